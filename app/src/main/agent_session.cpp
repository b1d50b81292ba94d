/*
 * Forwards each session call with its arguments unchanged and returns the library's result; no
 * lock is taken here.
 */
#include "main/agent_session.h"

#include "vesksrc/vesk_session.h"

int AgentLogin(vesk_agent* agent, const char* number, const char* password, const char* version,
               int invisible) {
    return vesk_agent_login(agent, number, password, version, invisible);
}

int AgentTick(vesk_agent* agent) {
    return vesk_agent_tick(agent);
}

int AgentKeepAlive(vesk_agent* agent) {
    return vesk_agent_keepalive(agent);
}
