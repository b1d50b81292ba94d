// The agent's receive path in HTTP session mode: poll answers after the login
// request, or after its result. The first byte picks the state and the piece
// size; the rest is what the server answers.
#include "agent_fixture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enter_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int state = data[0] % 3;
    const size_t piece = data[0] >> 2 ? data[0] >> 2 : size;
    vesk_agent* a = fuzzsupport::make_agent();
    if (!a) return 0;
    vesk_agent_set_http_mode(a, 1);
    if (vesk_agent_reset_parser(a) == 0) {
        fuzzsupport::enter_state(a, state);
        for (size_t at = 1; at < size; at += piece) {
            size_t n = size - at < piece ? size - at : piece;
            vesk_agent_recv(a, reinterpret_cast<const char*>(data + at), static_cast<int>(n));
        }
    }
    vesk_agent_free(a);
    return 0;
}
