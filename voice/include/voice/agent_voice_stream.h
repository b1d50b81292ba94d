#pragma once
// The live stream over the library's voice calls, each made under the
// application's agent lock.

#include "voice/voice_stream.h"

#include <functional>
#include <mutex>

class CAgentVoiceStream : public voice::IVoiceStream {
  public:
    // agent: the application's agent, null while none exists. liveLink: true
    // when the connection carries live voice (no HTTP proxy and the UDP voice
    // socket open).
    CAgentVoiceStream(std::recursive_mutex& agentLock, std::function<vesk_agent*()> agent,
                      std::function<bool()> liveLink);

    bool HasAgent() override;
    bool IsLive() override;
    vesk_msg* Begin() override;
    int Feed(const uint8_t* data, int length) override;
    vesk_msg* End() override;
    void SetRecordText(vesk_msg* record, const char* path) override;
    uint64_t RecordId(const vesk_msg* record) override;

  private:
    std::recursive_mutex& m_agentLock;
    std::function<vesk_agent*()> m_agent;
    std::function<bool()> m_liveLink;
};
