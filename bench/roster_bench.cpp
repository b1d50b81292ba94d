// A roster result parsed into the contact list, the roster callback fired.
#include "bench_data.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_contacts.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kGroups = 50;

int g_roster_calls = 0;
void count_roster(vesk_contacts*, vesk_userdata) {
    ++g_roster_calls;
}

int contacts_in(const vesk_contacts* list) {
    int n = 0;
    for (const vesk_group* g = list->groups.first; g; g = g->next)
        for (const vesk_contact* c = g->first; c; c = c->next)
            ++n;
    return n;
}

void BM_RosterFloor(benchmark::State& state) {
    const std::string data = bench::roster_result(static_cast<int>(state.range(0)), kGroups);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::sax_parse(data, bench::kPiece));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// One agent serves all iterations, so its contacts are cleared outside the timing each round;
// otherwise the senders stream_agent loads, or the contacts of the round before, would upset the
// count.
void BM_Roster(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string data = bench::roster_result(n, kGroups);
    vesk_agent* a = bench::stream_agent();
    // Set after stream_agent has fed its own roster, so that one goes to the callback that does
    // nothing.
    vesk_agent_set_roster_cb(a, count_roster);
    for (auto _ : state) {
        state.PauseTiming();
        vesk_contacts_clear(vesk_agent_get_groups(a));
        g_roster_calls = 0;
        state.ResumeTiming();
        for (size_t at = 0; at < data.size(); at += bench::kPiece) {
            size_t k = data.size() - at < bench::kPiece ? data.size() - at : bench::kPiece;
            vesk_agent_recv(a, data.data() + at, static_cast<int>(k));
        }
        state.PauseTiming();
        // However many pieces the result came in, it must give one callback and exactly n
        // contacts; a second call or a dropped contact fails the run.
        if (g_roster_calls != 1 || contacts_in(vesk_agent_get_groups(a)) != n)
            state.SkipWithError("the roster was not applied whole");
        state.ResumeTiming();
    }
    bench::free_agent(a);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

} // namespace

// main asks for these names with the sizes 5000 and 10000, so a change here has to be made there
// too.
BENCHMARK(BM_RosterFloor)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_Roster)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
