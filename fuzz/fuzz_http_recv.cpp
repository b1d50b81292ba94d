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
    fuzzsupport::feed_and_free(a, data, size, piece, tick);
    return 0;
}
