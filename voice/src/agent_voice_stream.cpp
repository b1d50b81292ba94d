/*
 * Turns the stream operations into lambdas handed to m_call, which supplies the agent pointer.
 * Results come back through locals captured by reference, so a lambda has to finish before m_call
 * returns. An empty m_call or a null agent leaves those locals at false, null or 0, which is what
 * the caller then sees.
 */
#include "voice/agent_voice_stream.h"

#include <vesksrc/vesk_msg.h>
#include <vesksrc/vesk_util.h>
#include <vesksrc/vesk_voice.h>

CAgentVoiceStream::CAgentVoiceStream(AgentCall call, std::function<bool()> liveLink)
    : m_call(std::move(call)), m_liveLink(std::move(liveLink)) {}

bool CAgentVoiceStream::HasAgent() {
    bool has = false;
    if (m_call) m_call([&](vesk_agent* agent) { has = agent != nullptr; });
    return has;
}

bool CAgentVoiceStream::IsLive() {
    return HasAgent() && m_liveLink && m_liveLink();
}

vesk_msg* CAgentVoiceStream::Begin() {
    vesk_msg* record = nullptr;
    if (m_call)
        m_call([&](vesk_agent* agent) {
            if (agent) record = vesk_agent_voice_begin(agent);
        });
    return record;
}

int CAgentVoiceStream::Feed(const uint8_t* data, int length) {
    if (!m_call || !data || length <= 0) return 0;
    int sent = 0;
    m_call([&](vesk_agent* agent) {
        // Only the low 16 bits survive: 65537 would come back as 1 and -1 as 65535.
        if (agent) sent = static_cast<uint16_t>(vesk_agent_voice_feed(agent, data, length));
    });
    return sent;
}

vesk_msg* CAgentVoiceStream::End() {
    vesk_msg* record = nullptr;
    if (m_call)
        m_call([&](vesk_agent* agent) {
            if (agent) record = vesk_agent_voice_end(agent);
        });
    return record;
}

void CAgentVoiceStream::SetRecordText(vesk_msg* record, const char* path) {
    if (!m_call || !record || !path) return;
    // The agent pointer is ignored here; only m_call and the record decide whether the text is
    // set.
    m_call([&](vesk_agent*) { vesk_set_string(&record->text, path); });
}

uint64_t CAgentVoiceStream::RecordId(const vesk_msg* record) {
    uint64_t id = 0;
    if (m_call && record) m_call([&](vesk_agent*) { id = vesk_msg_get_id(record); });
    return id;
}
