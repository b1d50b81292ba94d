// The dispatch reply: after the dispatch request went out (over the stream
// connection, or in HTTP mode when the first byte is odd) the rest of the
// input comes back as the server's answer.
#include "agent_fixture.h"
#include "fuzz_support.h"

#include "vesksrc/vesk_dispatch.h"

namespace {

void on_dispatch(const char* host, int, vesk_userdata) {
    fuzzsupport::touch(host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vesk_agent* a = fuzzsupport::make_agent(data[0] & 1);
    if (!a) return 0;
    vesk_agent_set_dispatch_cb(a, on_dispatch);
    vesk_agent_dispatch(a, "10001", "2.0", "a");
    // The reply is handled in one piece, as the receive path hands it on.
    vesk_agent_recv(a, reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    fuzzsupport::touch(vesk_agent_get_server_host(a));
    fuzzsupport::touch(vesk_agent_get_alt_host(a));
    fuzzsupport::touch(vesk_agent_get_dispatch_url(a));
    fuzzsupport::touch(vesk_agent_get_dispatch_version(a));
    vesk_agent_free(a);
    return 0;
}
