#pragma once
// The summary of a benchmark run: a reporter that keeps each benchmark's
// figures, and the lines that print a path next to its floor or its smaller
// case with the ratio and whether the goal was met.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

struct Result {
    double seconds = 0; // real time of one iteration
    double bytes_per_second = 0;
    double per_second = 0; // messages or packets
    bool failed = false;
};

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
    const Result* get(const std::string& name) const;

  private:
    std::map<std::string, Result> m_results;
    std::set<std::string> m_medians; // names whose figure is a median of repetitions
};

void verdict(bool met);

// The larger case against the smaller, and each against its floor when one
// is given (floor empty: none).
void scaling_line(const SummaryReporter& rep, const char* label, const std::string& lib,
                  const std::string& floor, int small, int large, const char* unit = "ms");

} // namespace bench
