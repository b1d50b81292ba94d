// Runs the benchmarks, then prints one line per measured path: its figure,
// and its ratio against the dependency's floor or against the smaller case.
#include "bench_data.h"
#include "summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::Result;
using bench::scaling_line;
using bench::SummaryReporter;
using bench::verdict;

// Throughput of the library against the bare parser over the same bytes.
void intake_line(const SummaryReporter& rep, const char* label, const char* lib,
                 const char* floor) {
    const Result* a = rep.get(lib);
    const Result* f = rep.get(floor);
    if (!a || !f) {
        printf("%-22s not measured\n", label);
        return;
    }
    double ratio = f->seconds / a->seconds;
    printf("%-22s %8.1f MB/s %10.0f msg/s | bare SAX parse %8.1f MB/s | ratio %.2f (goal >= 0.50)",
           label, a->bytes_per_second / 1e6, a->per_second, f->bytes_per_second / 1e6, ratio);
    verdict(ratio >= 0.5);
}

void voice_line(const SummaryReporter& rep) {
    const Result* a = rep.get("BM_VoiceIntake");
    const Result* f = rep.get("BM_VoiceIntakeFloor");
    if (!a || !f) {
        printf("%-22s not measured\n", "voice intake");
        return;
    }
    printf("%-22s %8.1f us per minute of audio (%.0f packets/s) | copy and write %8.1f us | "
           "x floor %.1f\n",
           "voice intake", a->seconds * 1e6, a->per_second, f->seconds * 1e6,
           a->seconds / f->seconds);
}

} // namespace

int main(int argc, char** argv) {
    // The voice cache writes under data/ of the current folder.
    if (chdir(bench::scratch_dir().c_str()) != 0) return 1;
    mkdir("data", 0700);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    printf("\nSummary\n");
    intake_line(reporter, "stanza intake (TCP)", "BM_TcpIntake", "BM_TcpIntakeFloor");
    intake_line(reporter, "stanza intake (HTTP)", "BM_HttpIntake", "BM_HttpIntakeFloor");
    scaling_line(reporter, "roster result", "BM_Roster", "BM_RosterFloor", 5000, 10000);
    scaling_line(reporter, "inbox save", "BM_InboxSave", "BM_InboxSaveFloor", 10000, 20000);
    scaling_line(reporter, "inbox load", "BM_InboxLoad", "BM_InboxLoadFloor", 10000, 20000);
    voice_line(reporter);
    return 0;
}
