// Runs the program's benchmarks: the roster paths under Google Benchmark,
// then the delivery latency, the start-up, the logged-in memory and the login's
// responsiveness, and prints one summary line per
// path with its figure, its floor or smaller case, its ratio and its goal.
// --skip-latency, --skip-startup, --skip-memory, --skip-login and --skip-burst leave those
// runs out.
#include "app_bench.h"
#include "bench_data.h"
#include "summary.h"

#include "app/client_app.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    bool latency = true, startup = true, memory = true, login = true, burst = true;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-latency") == 0)
            latency = false;
        else if (std::strcmp(argv[i], "--skip-startup") == 0)
            startup = false;
        else if (std::strcmp(argv[i], "--skip-memory") == 0)
            memory = false;
        else if (std::strcmp(argv[i], "--skip-login") == 0)
            login = false;
        else if (std::strcmp(argv[i], "--skip-burst") == 0)
            burst = false;
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    // The roster paths paint offscreen; the start-up run gives its programs
    // the X display.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CClientApp app(n, args.data());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary\n");
    bench::scaling_line(reporter, "roster rebuild", "BM_RosterRebuild", "", 5000, 10000);
    bench::scaling_line(reporter, "presence change", "BM_PresenceChange", "", 5000, 10000, "us");
    bench::scaling_line(reporter, "buddy list repaint", "BM_BuddyListPaint", "", 5000, 10000, "us");
    std::fflush(stdout);
    if (latency) RunLatency();
    std::fflush(stdout);
    if (startup) {
        if (display.isEmpty())
            std::printf("%-22s not measured (no X display)\n", "start-up");
        else
            RunStartup();
    }
    std::fflush(stdout);
    if (memory) RunLoggedInMemory();
    std::fflush(stdout);
    if (login) RunLoginResponsiveness();
    if (burst) RunBurst();
    return 0;
}
