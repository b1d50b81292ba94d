// Runs the benchmarks, then prints one line per measured path: its figure,
// and its ratio against the dependency's floor or against the smaller case.
#include "bench_data.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Result {
    double seconds = 0; // real time of one iteration
    double bytes_per_second = 0;
    double per_second = 0; // messages or packets
    bool failed = false;
};

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            Result& out = m_results[name];
            out.failed = r.error_occurred;
            out.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto find = [&r](const char* name) {
                auto it = r.counters.find(name);
                return it == r.counters.end() ? 0.0 : static_cast<double>(it->second);
            };
            out.bytes_per_second = find("bytes_per_second");
            out.per_second = find("msg/s") + find("items_per_second");
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const Result* get(const std::string& name) const {
        auto it = m_results.find(name);
        return it == m_results.end() || it->second.failed ? nullptr : &it->second;
    }

  private:
    std::map<std::string, Result> m_results;
};

void verdict(bool met) {
    printf("  %s\n", met ? "goal met" : "GOAL MISSED");
}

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

// The larger case against the smaller, and each against its floor.
void scaling_line(const SummaryReporter& rep, const char* label, const std::string& lib,
                  const std::string& floor, int small, int large) {
    const Result* a = rep.get(lib + "/" + std::to_string(small));
    const Result* b = rep.get(lib + "/" + std::to_string(large));
    const Result* fa = rep.get(floor + "/" + std::to_string(small));
    const Result* fb = rep.get(floor + "/" + std::to_string(large));
    if (!a || !b) {
        printf("%-22s not measured\n", label);
        return;
    }
    double ratio = b->seconds / a->seconds;
    printf("%-22s %6d: %8.2f ms  %6d: %8.2f ms", label, small, a->seconds * 1e3, large,
           b->seconds * 1e3);
    if (fa && fb)
        printf(" | x floor %.1f / %.1f", a->seconds / fa->seconds, b->seconds / fb->seconds);
    printf(" | ratio %.2f (goal <= 2.20)", ratio);
    verdict(ratio <= 2.2);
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
