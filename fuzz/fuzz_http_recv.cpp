// The agent's receive path in HTTP session mode: responses to the login
// request, or to polls after its result. The first byte picks the state, the
// piece size and whether the second's tick runs between pieces; the rest is
// what the server answers.
#include "agent_fixture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enter_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int state = data[0] % fuzzsupport::STATE_COUNT;
    const bool tick = data[0] & 4;
    const size_t piece = data[0] >> 3 ? data[0] >> 3 : size;
    vesk_agent* a = fuzzsupport::make_agent(true);
    if (!a) return 0;
    fuzzsupport::enter_state(a, state);
    for (size_t at = 1; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        vesk_agent_recv(a, reinterpret_cast<const char*>(data + at), static_cast<int>(n));
        if (tick) vesk_agent_tick(a);
    }
    vesk_agent_free(a);
    return 0;
}
