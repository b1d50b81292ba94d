#pragma once
// The agent's session calls (login, tick, keep-alive). Their header names a
// record field "slots", which Qt reserves as a word, so they are reached
// from Qt code through these plain functions. The caller holds the agent lock.

struct vesk_agent;

int AgentLogin(vesk_agent* agent, const char* number, const char* password, const char* version,
               int invisible);
int AgentTick(vesk_agent* agent);
int AgentKeepAlive(vesk_agent* agent);
