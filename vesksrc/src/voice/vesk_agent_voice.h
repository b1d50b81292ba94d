#pragma once
// The agent's voice records: the receive and send caches and the session list.

struct vesk_agent;

int vesk_agent_init_voice_records(vesk_agent* agent);
void vesk_agent_free_voice_records(vesk_agent* agent);
