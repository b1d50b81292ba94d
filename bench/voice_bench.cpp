// Voice intake: a minute of relayed audio datagrams into the receive cache,
// ending in the cached AMR file; against copying the same frames and writing
// them out with stdio.
#include "bench_data.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_voice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kFrameBytes = 13; // MR475 with its header byte
constexpr int kFramesPerPacket = VESK_VOICE_BATCH_FRAMES;
// A minute is 3000 frames; at ten frames to a packet that makes 300 packets and 39000 bytes of
// frames.
constexpr int kPackets = 60 * 50 / kFramesPerPacket; // 20 ms frames
constexpr uint32_t kSession = 300;
constexpr uint16_t kMessage = 40;
constexpr char kRelay[] = "10.0.0.9";
constexpr int kRelayPort = 7000;

// Most significant byte first: 300 goes out as 0, 0, 1, 44.
void put32(std::vector<uint8_t>& p, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        p.push_back(static_cast<uint8_t>(v >> s));
}

// Packet k + 1 carries frames 10k..10k+9; the last one is the end mark.
std::vector<std::vector<uint8_t>> datagrams() {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t seq = 1; seq <= kPackets + 1; ++seq) {
        std::vector<uint8_t> p;
        put32(p, kSession);
        put32(p, seq);
        p.push_back(VESK_VOICE_RELAYED);
        p.push_back(kMessage >> 8);
        p.push_back(kMessage & 0xFF);
        p.push_back(0);
        // The header takes 14 bytes, the last two being the length of the frames: 130 for ten
        // frames, 0 for the end mark, which carries none.
        int len = seq <= kPackets ? kFramesPerPacket * kFrameBytes : 0;
        p.push_back(static_cast<uint8_t>(len >> 8));
        p.push_back(static_cast<uint8_t>(len));
        for (int f = 0; f < len / kFrameBytes; ++f) {
            p.push_back(0x04);
            for (int b = 1; b < kFrameBytes; ++b)
                p.push_back(static_cast<uint8_t>(seq * 31 + f * 7 + b));
        }
        out.push_back(std::move(p));
    }
    return out;
}

// A missing file gives -1, which can never equal the expected size.
long file_size(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void BM_VoiceIntakeFloor(benchmark::State& state) {
    const auto packets = datagrams();
    // Must hold the frames of all packets, since the copy below checks no bound; a longer
    // recording needs a larger area.
    std::vector<uint8_t> area(65536);
    for (auto _ : state) {
        state.PauseTiming();
        remove("data/floor.amr");
        state.ResumeTiming();
        size_t at = 0;
        for (const auto& p : packets) {
            // Leaves out the header, so the end mark adds 0 bytes.
            size_t n = p.size() - VESK_VOICE_PREFIX - 2;
            memcpy(area.data() + at, p.data() + VESK_VOICE_PREFIX + 2, n);
            at += n;
        }
        // Closing is timed and checked as well, because it writes out what stdio still buffers.
        FILE* f = fopen("data/floor.amr", "wb+");
        if (!f || fwrite("#!AMR\n", 1, 6, f) != 6 || fwrite(area.data(), 1, at, f) != at ||
            fclose(f) != 0)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
}

void BM_VoiceIntake(benchmark::State& state) {
    const auto packets = datagrams();
    // Six bytes of file mark, then the frames: 6 + 39000 = 39006 at ten frames to a packet.
    const long expected = 6 + static_cast<long>(kPackets) * kFramesPerPacket * kFrameBytes;
    char path[64];
    snprintf(path, sizeof path, "data/%u_%u.amr", kSession, kMessage);
    for (auto _ : state) {
        state.PauseTiming();
        vesk_agent* a = bench::stream_agent();
        // Just a number here: send_nothing ignores the socket it is given.
        vesk_agent_set_udp_socket(a, 7);
        auto* msg = static_cast<vesk_msg*>(vesk_port_calloc(sizeof(vesk_msg)));
        msg->kind = VESK_MSG_KIND_VOICE;
        // Both ids must be the ones datagrams writes into each packet; path is made from them too.
        msg->session_id = kSession;
        msg->message_id = kMessage;
        // Without this, the file of the round before could pass the size check.
        remove(path);
        state.ResumeTiming();
        vesk_agent_voice_queue(a, msg, kRelay, kRelayPort);
        for (const auto& p : packets)
            vesk_agent_parsez(a, p.data(), static_cast<int>(p.size()), kRelay, kRelayPort);
        state.PauseTiming();
        if (msg->kind != VESK_MSG_KIND_VOICE_COMPLETE || file_size(path) != expected)
            state.SkipWithError("the voice file was not written whole");
        // The queue call gave the agent this pointer, and the agent changes kind through it, so it
        // has to let go before the record is destroyed. The record is in no inbox, so it is
        // destroyed here.
        vesk_agent_voice_detach(a, msg);
        vesk_msg_destroy(msg);
        bench::free_agent(a);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
}

} // namespace

BENCHMARK(BM_VoiceIntakeFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceIntake)->Unit(benchmark::kMicrosecond);
