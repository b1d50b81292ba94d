#pragma once
// Packet builder shared by the voice sending and receiving code.

#include <cstdint>

// Writes the 12-byte prefix and, for len >= 0, a length word and len data
// bytes. Returns the packet length, or 0 when it does not fit cap or the
// data exceed one packet.
int vesk_voice_build(uint8_t* out, int cap, uint32_t session, uint32_t sequence, uint8_t type,
                     uint16_t message, uint8_t mode, const void* data, int len);

struct vesk_agent;

// The end of a sent message's audio: the batch's whole frames, then the two
// end packets (length 0) with the current sequence number.
void vesk_voice_send_rest(vesk_agent* agent);
