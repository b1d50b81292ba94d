#pragma once
// The functions the application registers in the agent (CreateVeskAgent) and
// gives with its requests. They run inside a call into the agent, on the
// calling thread, with the agent lock held: each copies what the UI thread
// needs into a payload and posts (app_event.h); none waits for another thread.

#include "vesksrc/vesk_types.h"

#include <QByteArray>

#include <cstdint>

// Dispatch result: the assigned server into m_remoteip, m_remoteport and
// m_altPort; the plain send ends.
void application_dispatch(const char* host, int port, vesk_userdata ud);
// Every byte the library sends: stream data through the TLS stream (queued for
// the TCP receive thread) or, during the dispatch, the plain socket; HTTP-proxy
// requests on a connection of their own; datagrams through the voice socket.
// Returns the bytes sent (queued), 0 when nothing could go out: the library
// takes anything short of the whole data as a failed send.
int application_send_message(const char* host, int port, vesk_socket sock, const void* data,
                             int length, vesk_userdata ud);
void application_s2c_error(int code, const char* text, vesk_userdata ud);
void application_update_buddy_list(vesk_contacts* contacts, vesk_userdata ud);
void OnMessageReceived(vesk_msg* message, vesk_userdata ud);
void OnInfoResult(int type, void* data, vesk_userdata ud);
void application_presence_status(int presence, int previous, vesk_contact* contact,
                                 vesk_userdata ud);
void application_status_changed(int service, int status, vesk_userdata ud);
void application_audio_message(void* owner, const void* frame, int length, unsigned sequence,
                               vesk_userdata ud);
void OnTransferProgress(vesk_userdata request, long done, long total);
// What OnTransferProgress hands every report first (the update download's
// filter; any thread): true when the filter took the report.
using TransferProgressFilter = bool (*)(vesk_userdata request, long done, long total);
void SetTransferProgressFilter(TransferProgressFilter filter);
// The library's reset: closes the HTTP-proxy connection of the last request.
void CloseTunnelSocket(vesk_userdata ud);

// Given with a buddy search (vesk_agent_search) and a profile request
// (vesk_agent_get_vcard).
void OnSearchResult(void* result, vesk_userdata ud);
void OnBuddyInfoResult(void* profile, vesk_userdata ud);

// The response head of the HTTP proxy says the credentials were refused.
bool IsProxyUnauthorized(const QByteArray& responseHead);
// The dispatch reply read so far is complete: its head ends, it names a
// positive Content-Length and that many body bytes are there.
bool DispatchReplyComplete(const char* text);
// Its head has not ended yet, or it names a positive Content-Length whose
// body is not all there yet.
bool DispatchReplyAwaitsMore(const char* text);

