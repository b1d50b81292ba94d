#include "voice/agent_voice_stream.h"

#include <vesksrc/vesk_msg.h>
#include <vesksrc/vesk_util.h>
#include <vesksrc/vesk_voice.h>

CAgentVoiceStream::CAgentVoiceStream(std::recursive_mutex& agentLock,
                                     std::function<vesk_agent*()> agent,
                                     std::function<bool()> liveLink)
    : m_agentLock(agentLock), m_agent(std::move(agent)), m_liveLink(std::move(liveLink)) {}

bool CAgentVoiceStream::HasAgent() {
    std::lock_guard<std::recursive_mutex> hold(m_agentLock);
    return m_agent && m_agent() != nullptr;
}

bool CAgentVoiceStream::IsLive() {
    return HasAgent() && m_liveLink && m_liveLink();
}

vesk_msg* CAgentVoiceStream::Begin() {
    std::lock_guard<std::recursive_mutex> hold(m_agentLock);
    vesk_agent* agent = m_agent ? m_agent() : nullptr;
    return agent ? vesk_agent_voice_begin(agent) : nullptr;
}

int CAgentVoiceStream::Feed(const uint8_t* data, int length) {
    std::lock_guard<std::recursive_mutex> hold(m_agentLock);
    vesk_agent* agent = m_agent ? m_agent() : nullptr;
    if (!agent || !data || length <= 0) return 0;
    return static_cast<uint16_t>(vesk_agent_voice_feed(agent, data, length));
}

vesk_msg* CAgentVoiceStream::End() {
    std::lock_guard<std::recursive_mutex> hold(m_agentLock);
    vesk_agent* agent = m_agent ? m_agent() : nullptr;
    return agent ? vesk_agent_voice_end(agent) : nullptr;
}

void CAgentVoiceStream::SetRecordText(vesk_msg* record, const char* path) {
    std::lock_guard<std::recursive_mutex> hold(m_agentLock);
    if (record && path) vesk_set_string(&record->text, path);
}

uint64_t CAgentVoiceStream::RecordId(const vesk_msg* record) {
    std::lock_guard<std::recursive_mutex> hold(m_agentLock);
    return record ? vesk_msg_get_id(record) : 0;
}
