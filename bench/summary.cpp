/*
 * Collects the figures of finished benchmarks and turns them into summary lines. ReportRuns stores
 * one Result per name while still passing the runs on to the console table; get then serves those
 * results by name. scaling_line reads them through get, so it has to run after the benchmarks, and
 * it ends its line with verdict.
 */
#include "summary.h"

#include <cstdio>
#include <unistd.h>

namespace bench {

SummaryReporter::SummaryReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        // A benchmark run several times is summed up by its median, which a
        // passing build or a frequency step on this shared machine moves least.
        const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
        if (r.run_type != Run::RT_Iteration && !median) continue;
        // Leaves out the min_time and repeats parts of the library's full name, giving keys such
        // as BM_Roster/5000, the form the lookups use.
        std::string name = r.run_name.function_name;
        if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
        // Single repetitions overwrite each other until the median arrives; from then on they
        // can't replace it.
        if (!median && m_medians.count(name)) continue;
        if (median) m_medians.insert(name);
        Result& out = m_results[name];
        out.failed = r.error_occurred;
        // The adjusted time is per iteration in the run's own unit: 250 ms divided by 1e3 is 0.25
        // s.
        out.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        auto find = [&r](const char* name) {
            auto it = r.counters.find(name);
            return it == r.counters.end() ? 0.0 : static_cast<double>(it->second);
        };
        out.bytes_per_second = find("bytes_per_second");
        // A missing counter reads as 0, so the sum is whichever of the two the benchmark set.
        out.per_second = find("msg/s") + find("items_per_second");
    }
    ConsoleReporter::ReportRuns(runs);
}

// Missing and failed runs both give null, so callers need one test. The pointer is into the map
// and lives no longer than the reporter.
const Result* SummaryReporter::get(const std::string& name) const {
    auto it = m_results.find(name);
    return it == m_results.end() || it->second.failed ? nullptr : &it->second;
}

void verdict(bool met) {
    printf("  %s\n", met ? "goal met" : "GOAL MISSED");
}

void scaling_line(const SummaryReporter& rep, const char* label, const std::string& lib,
                  const std::string& floor, int small, int large, const char* unit) {
    const Result* a = rep.get(lib + "/" + std::to_string(small));
    const Result* b = rep.get(lib + "/" + std::to_string(large));
    const Result* fa = floor.empty() ? nullptr : rep.get(floor + "/" + std::to_string(small));
    const Result* fb = floor.empty() ? nullptr : rep.get(floor + "/" + std::to_string(large));
    if (!a || !b) {
        printf("%-22s not measured\n", label);
        return;
    }
    const double scale = std::string(unit) == "us" ? 1e6 : 1e3;
    // The goal fits a large case twice the small: 100 ms growing to 210 ms gives 2.10 and passes,
    // while quadratic growth would give about 4.
    double ratio = b->seconds / a->seconds;
    printf("%-22s %6d: %8.2f %s  %6d: %8.2f %s", label, small, a->seconds * scale, unit, large,
           b->seconds * scale, unit);
    if (fa && fb)
        printf(" | x floor %.1f / %.1f", a->seconds / fa->seconds, b->seconds / fb->seconds);
    printf(" | ratio %.2f (goal <= 2.20)", ratio);
    verdict(ratio <= 2.2);
}

} // namespace bench
