#pragma once
// The live stream over the library's voice calls, each made through the
// application's call into its agent (under the agent lock).

#include "voice/voice_stream.h"

#include <functional>

class CAgentVoiceStream : public voice::IVoiceStream {
  public:
    // Runs the function with the application's agent (null while none
    // exists) under the agent lock.
    using AgentCall = std::function<void(const std::function<void(vesk_agent*)>&)>;

    // liveLink: true when the connection carries live voice (no HTTP proxy
    // and the UDP voice socket open).
    CAgentVoiceStream(AgentCall call, std::function<bool()> liveLink);

    bool HasAgent() override;
    bool IsLive() override;
    vesk_msg* Begin() override;
    int Feed(const uint8_t* data, int length) override;
    vesk_msg* End() override;
    void SetRecordText(vesk_msg* record, const char* path) override;
    uint64_t RecordId(const vesk_msg* record) override;

  private:
    AgentCall m_call;
    std::function<bool()> m_liveLink;
};
