// Stanza intake: the agent's receive path over a session's message stanzas,
// against iksemel's bare SAX parse of the same bytes.
#include "bench_data.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_inbox.h"

#include <benchmark/benchmark.h>

namespace {

// 20 MiB, or 2560 pieces of kPiece bytes.
constexpr size_t kTotal = 20u << 20;

// Built on the first call and then shared, so the floor and the agent read the same bytes. n comes
// before data because building data fills it.
const std::string& stanzas(int* count) {
    static int n = 0;
    static const std::string data = bench::message_stanzas(kTotal, &n);
    if (count) *count = n;
    return data;
}

// messages is the count for one iteration: the counter flag multiplies it by the iterations before
// dividing by the time, while the bytes are multiplied here. 1000 messages in iterations of 0.01 s
// show as 100000 msg/s.
void set_rates(benchmark::State& state, size_t bytes, int messages) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["msg/s"] = benchmark::Counter(static_cast<double>(messages),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TcpIntakeFloor(benchmark::State& state) {
    int count = 0;
    const std::string& data = stanzas(&count);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::sax_parse(data, bench::kPiece));
    set_rates(state, data.size(), count);
}

void BM_TcpIntake(benchmark::State& state) {
    int count = 0;
    const std::string& data = stanzas(&count);
    for (auto _ : state) {
        state.PauseTiming();
        // The inbox keeps what it receives, so a reused agent would hold twice count after the
        // second round and fail the check below.
        vesk_agent* a = bench::stream_agent();
        state.ResumeTiming();
        for (size_t at = 0; at < data.size(); at += bench::kPiece) {
            // Pieces ignore stanza borders, so a tag or a multi-byte character can be split
            // between two calls.
            size_t n = data.size() - at < bench::kPiece ? data.size() - at : bench::kPiece;
            vesk_agent_recv(a, data.data() + at, static_cast<int>(n));
        }
        state.PauseTiming();
        if (vesk_inbox_count(vesk_agent_get_inbox(a), VESK_INBOX_MESSAGES) != count)
            state.SkipWithError("not every message was filed");
        bench::free_agent(a);
        state.ResumeTiming();
    }
    set_rates(state, data.size(), count);
}

// HTTP session mode: the same kind of stanzas in poll answers of 50 each.
struct PollAnswers {
    std::string responses; // what the agent receives
    std::string bodies;    // their XML alone, for the bare parser
    int count = 0;
};

const PollAnswers& poll_answers() {
    static const PollAnswers data = [] {
        PollAnswers p;
        // One pass fills both strings, so bodies is responses without the HTTP headers, in the
        // same order. The count is already final when the first answer is visited.
        for (const std::string& body : bench::poll_answers(kTotal, 50, &p.count)) {
            p.responses += bench::http_response(body);
            p.bodies += body;
        }
        return p;
    }();
    return data;
}

void BM_HttpIntakeFloor(benchmark::State& state) {
    const PollAnswers& data = poll_answers();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::sax_parse(data.bodies, bench::kPiece));
    set_rates(state, data.bodies.size(), data.count);
}

void BM_HttpIntake(benchmark::State& state) {
    const PollAnswers& data = poll_answers();
    const std::string& bytes = data.responses;
    for (auto _ : state) {
        state.PauseTiming();
        vesk_agent* a = bench::http_agent();
        state.ResumeTiming();
        for (size_t at = 0; at < bytes.size(); at += bench::kPiece) {
            size_t n = bytes.size() - at < bench::kPiece ? bytes.size() - at : bench::kPiece;
            vesk_agent_recv(a, bytes.data() + at, static_cast<int>(n));
        }
        state.PauseTiming();
        if (vesk_inbox_count(vesk_agent_get_inbox(a), VESK_INBOX_MESSAGES) != data.count)
            state.SkipWithError("not every message was filed");
        bench::free_agent(a);
        state.ResumeTiming();
    }
    // Only the XML bytes count, as in the floor, though the agent reads the headers too: 66 more
    // bytes for a body whose length has five digits.
    set_rates(state, data.bodies.size(), data.count);
}

} // namespace

BENCHMARK(BM_HttpIntakeFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HttpIntake)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TcpIntakeFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TcpIntake)->Unit(benchmark::kMillisecond)->MinTime(2.0);
