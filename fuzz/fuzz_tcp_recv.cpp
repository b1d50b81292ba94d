// The agent's receive path in stream mode: the first byte picks the state
// (stream open, login sent, logged in, stream login) and the piece size the
// bytes arrive in; the rest is what the server sends.
#include "agent_fixture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enter_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int state = data[0] % fuzzsupport::STATE_COUNT;
    const size_t piece = data[0] >> 2 ? data[0] >> 2 : size;
    vesk_agent* a = fuzzsupport::make_agent(false);
    if (!a) return 0;
    fuzzsupport::enter_state(a, state);
    fuzzsupport::feed_and_free(a, data, size, piece, false);
    return 0;
}
