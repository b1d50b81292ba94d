// Large rosters in the program: the rebuild of the roster model from the
// library's contact list, one presence change from its stanza to the updated
// and relaid-out list, and a repaint of the buddy list, for 5,000 and 10,000
// contacts in 50 groups (one in four online).
#include "app_bench.h"

#include "bench_data.h"

#include "app/client_app.h"
#include "app/roster_model.h"
#include "main/buddy_list_wnd.h"
#include "main/roster_rebuild.h"

#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_contacts.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kGroups = 50;

void Feed(vesk_agent* a, const std::string& text) {
    for (size_t at = 0; at < text.size(); at += bench::kPiece) {
        size_t n = text.size() - at < bench::kPiece ? text.size() - at : bench::kPiece;
        vesk_agent_recv(a, text.data() + at, static_cast<int>(n));
    }
}

std::string Presence(int contact, bool online) {
    char out[160];
    std::snprintf(out, sizeof out, "<presence from='%d@vesk/pc'%s><pc>yes</pc></presence>",
                  10000 + contact, online ? "" : " type='unavailable'");
    return out;
}

// A logged-in agent holding n contacts in 50 groups, one in four online.
vesk_agent* RosterAgent(int n) {
    vesk_agent* a = bench::stream_agent();
    vesk_agent_set_im_status(a, 0, 1);
    Feed(a, bench::roster_result(n, kGroups));
    std::string presences;
    for (int i = 0; i < n; i += 4)
        presences += Presence(i, true);
    Feed(a, presences);
    return a;
}

// The UI's side of one roster: the model and the buddy list as the main
// window holds them, every group expanded.
struct Ui {
    CRosterModel roster;
    std::unique_ptr<CBuddyListWnd> list;
    explicit Ui(vesk_agent* a) {
        list = std::make_unique<CBuddyListWnd>(roster);
        list->resize(240, 560);
        roster.SetLayoutChanged([this] { list->Relayout(); });
        RebuildRoster(a, roster);
        for (auto& g : roster.m_groupList)
            g->expanded = 1;
        list->Relayout();
    }
};

void BM_RosterRebuild(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vesk_agent* a = RosterAgent(n);
    Ui ui(a);
    for (auto _ : state)
        RebuildRoster(a, ui.roster);
    if (ui.roster.BuddyCount() != n) state.SkipWithError("the roster was not rebuilt whole");
    bench::free_agent(a);
}

// The presence callback of the bridge copies the contact's values; the main
// window's handler then updates the one record and the list relayouts.
struct PresenceSink {
    CRosterModel* roster = nullptr;
    int seen = 0;
};
PresenceSink g_presence;

void OnPresence(int, int, vesk_contact* c, vesk_userdata) {
    if (g_presence.roster && g_presence.roster->UpdateBuddyStatus(StatusFromContact(c)))
        ++g_presence.seen;
}

void BM_PresenceChange(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vesk_agent* a = RosterAgent(n);
    Ui ui(a);
    vesk_agent_set_presence_cb(a, OnPresence);
    g_presence = {&ui.roster, 0};
    // A contact in the middle of the list, online and offline in turn.
    const std::string on = Presence(n / 2 + 1, true), off = Presence(n / 2 + 1, false);
    bool online = false;
    for (auto _ : state) {
        online = !online;
        Feed(a, online ? on : off);
    }
    if (g_presence.seen != static_cast<int>(state.iterations()))
        state.SkipWithError("a presence change did not reach the roster");
    g_presence = {};
    bench::free_agent(a);
}

void BM_BuddyListPaint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    vesk_agent* a = RosterAgent(n);
    Ui ui(a);
    QImage target(ui.list->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        ui.list->render(&p);
    }
    bench::free_agent(a);
}

} // namespace

BENCHMARK(BM_RosterRebuild)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PresenceChange)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_BuddyListPaint)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5);
