#pragma once
// The HTTP halves of the transport functions of vesk_stanza.h.

#include "vesksrc/vesk_types.h"

int vesk_http_transport_send(vesk_agent* agent, const char* data, int len);
int vesk_http_send_hook(vesk_agent* agent, const char* data, int len);
int vesk_http_recv(vesk_agent* agent, const char* data, int len);
void vesk_http_tick(vesk_agent* agent);
