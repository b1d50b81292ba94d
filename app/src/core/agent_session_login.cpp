// The session header of the library names a record field "slots", a word Qt
// reserves: it comes after the Qt headers with the word undefined.
#include "app/agent_session.h"

#undef slots
#include "vesksrc/vesk_session.h"

int CAgentSession::Login(const std::string& number, const std::string& password,
                         const std::string& version, bool invisible) {
    Hold hold(*this);
    if (!m_agent) return -1;
    // Only a negative result sent nothing.
    return vesk_agent_login(m_agent, number.c_str(), password.c_str(), version.c_str(),
                            invisible ? 1 : 0) < 0
               ? -1
               : 0;
}

void CAgentSession::Tick() {
    Hold hold(*this);
    if (m_agent) vesk_agent_tick(m_agent);
}

void CAgentSession::KeepAlive() {
    Hold hold(*this);
    if (m_agent) vesk_agent_keepalive(m_agent);
}
