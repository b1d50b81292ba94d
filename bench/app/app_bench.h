#pragma once
// The benchmarks of the program (the application over the library): large
// rosters (Google Benchmark), delivery latency and start-up (own runs, each
// printing its summary line).

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/types.h>
#include <vector>

// Delivery latency over the core's receive threads and bridge, TLS and
// HTTP-proxy modes, against the library alone.
void RunLatency();

// Start-up of the program to its login dialog on the X display, and its
// resident memory 5 s later, against a bare dialog started the same way.
void RunStartup();

// Resident memory of the program logged in with the sample roster and with
// 10,000 contacts in 50 groups, logged in through its login dialog.
void RunLoggedInMemory();

// The login dialog's event loop while the login waits on a stream server that
// accepts and stays silent.
void RunLoginResponsiveness();
// A burst of 10,000 messages through the local service into the logged-in
// program with the chat window open, against the library alone; and the cost
// of message 10,000 of a long conversation against message 100.
void RunBurst();

// A process's VmRSS in MB (0 when it is gone).
double RssMb(pid_t pid);
// A file beside this benchmark's executable.
std::string Beside(const char* name);

// The p-th percentile (nearest rank) of the values.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}
