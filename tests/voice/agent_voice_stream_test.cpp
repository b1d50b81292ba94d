#include "voice/agent_voice_stream.h"

#include <vesksrc/vesk_agent.h>
#include <vesksrc/vesk_api.h>
#include <vesksrc/vesk_contacts.h>
#include <vesksrc/vesk_msg.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> g_datagrams;

int CollectSend(const char* host, int, vesk_socket, const void* data, int len, vesk_userdata) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Keeps only datagrams that have a host and at least the 12-byte voice prefix, so AudioLengths
    // can read the type in byte 8.
    if (host && len >= 12) g_datagrams.emplace_back(bytes, bytes + len);
    return len;
}

// Audio bytes of every type 1 packet sent, in order.
std::vector<int> AudioLengths() {
    std::vector<int> lengths;
    for (const auto& d : g_datagrams)
        if (d.size() >= 14 && d[8] == 1) lengths.push_back(d[12] << 8 | d[13]);
    return lengths;
}

// The application's call: the function with the agent under a lock.
CAgentVoiceStream::AgentCall CallWith(std::recursive_mutex& lock, vesk_agent*& agent) {
    return [&](const std::function<void(vesk_agent*)>& f) {
        std::lock_guard<std::recursive_mutex> hold(lock);
        f(agent);
    };
}

TEST(AgentVoiceStream, WithoutAnAgentNothingIsLive) {
    std::recursive_mutex lock;
    vesk_agent* none = nullptr;
    CAgentVoiceStream stream(CallWith(lock, none), [] { return true; });
    EXPECT_FALSE(stream.HasAgent());
    EXPECT_FALSE(stream.IsLive());
    EXPECT_EQ(stream.Begin(), nullptr);
    const uint8_t frame[13] = {0x04};
    EXPECT_EQ(stream.Feed(frame, 13), 0);
    EXPECT_EQ(stream.End(), nullptr);
}

TEST(AgentVoiceStream, RecordingGoesOutAsBatchesOfTenFramesAndTwoEndPackets) {
    vesk_agent* agent = nullptr;
    ASSERT_EQ(vesk_agent_init(&agent), 0);
    vesk_agent_set_send_cb(agent, &CollectSend);
    vesk_agent_set_udp_socket(agent, 5);
    ASSERT_EQ(vesk_agent_set_audio_server(agent, "127.0.0.1", 0), 0);
    // The live stream goes to the marked contacts.
    ASSERT_GE(vesk_contacts_add_stranger(vesk_agent_get_groups(agent), "13800000000@vesk"), 0);
    ASSERT_EQ(vesk_agent_contact_mark(agent, "13800000000@vesk"), 0);
    std::recursive_mutex lock;
    bool udpOpen = false;
    CAgentVoiceStream stream(CallWith(lock, agent), [&] { return udpOpen; });
    EXPECT_TRUE(stream.HasAgent());
    EXPECT_FALSE(stream.IsLive());
    udpOpen = true;
    EXPECT_TRUE(stream.IsLive());

    g_datagrams.clear();
    vesk_msg* begun = stream.Begin();
    ASSERT_NE(begun, nullptr);
    std::vector<uint8_t> frames;
    for (int i = 0; i < 25; ++i) {
        frames.push_back(0x04);
        frames.insert(frames.end(), 12, static_cast<uint8_t>(i));
    }
    stream.Feed(frames.data(), 130);
    stream.Feed(frames.data() + 130, static_cast<int>(frames.size()) - 130);
    vesk_msg* record = stream.End();
    EXPECT_EQ(record, begun);
    EXPECT_EQ(AudioLengths(), std::vector<int>({130, 130, 65, 0, 0}));
    stream.SetRecordText(record, "data/vesk20240305070809045.amr");
    EXPECT_STREQ(vesk_msg_get_text(record), "data/vesk20240305070809045.amr");
    // The window is told the message's id.
    EXPECT_NE(stream.RecordId(record), 0u);
    EXPECT_EQ(stream.RecordId(record), vesk_msg_get_id(record));
    EXPECT_EQ(stream.RecordId(nullptr), 0u);
    vesk_agent_free(agent);
}

} // namespace
