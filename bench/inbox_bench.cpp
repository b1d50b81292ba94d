// The inbox file: save and load of a session's messages, against writing and
// reading the same bytes with stdio (the save also syncs and renames).
#include "bench_data.h"

#include "vesksrc/vesk_inbox.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBuffer = 8192;

std::string path_for(const char* what, int n) {
    return bench::scratch_dir() + "/" + what + std::to_string(n) + ".dat";
}

// Also the timed body of BM_InboxLoadFloor, so any work added here raises the floor that loads are
// measured against. A file that can't be opened aborts the whole run.
std::vector<char> file_bytes(const std::string& path) {
    std::vector<char> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) abort();
    char piece[kBuffer];
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, f)) > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    fclose(f);
    return bytes;
}

// The file the library writes for n messages, made once.
const std::string& saved_file(int n) {
    // One slot per size class: n up to 10000 uses slot 0, larger n slot 1, so 10000 and 20000 each
    // get their own file. A third size would share a slot and be handed the file of whichever size
    // came first.
    static std::string paths[2];
    std::string& p = paths[n > 10000 ? 1 : 0];
    if (p.empty()) {
        p = path_for("inbox", n);
        vesk_inbox* inbox = nullptr;
        vesk_inbox_init(&inbox, nullptr);
        bench::fill_inbox(inbox, n);
        std::vector<char> buffer(kBuffer);
        // The slot already holds the path by now, so a failed save must abort; otherwise later
        // calls would return a path with no good file behind it.
        if (vesk_inbox_save(inbox, buffer.data(), kBuffer, p.c_str()) != 0) abort();
        vesk_inbox_free(inbox);
    }
    return p;
}

// Writes the bytes the library itself produced for n messages, which keeps the byte count equal to
// that of BM_InboxSave.
void BM_InboxSaveFloor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<char> bytes = file_bytes(saved_file(n));
    const std::string path = path_for("floor", n), temp = path + ".tmp";
    for (auto _ : state) {
        FILE* f = fopen(temp.c_str(), "wb");
        // The order matters: fflush hands stdio's buffer to the kernel, and only then can fsync
        // push it to disk. The rename comes last, so path is replaced only after a complete write
        // and close. The chain stops at the first step that fails.
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fflush(f) != 0 ||
            fsync(fileno(f)) != 0 || fclose(f) != 0 || rename(temp.c_str(), path.c_str()) != 0)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Filling the inbox and allocating the buffer happen before the loop, so the time covers
// vesk_inbox_save alone. The size comes from the file of saved_file, as the save reports no byte
// count here.
void BM_InboxSave(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const size_t size = file_bytes(saved_file(n)).size();
    vesk_inbox* inbox = nullptr;
    vesk_inbox_init(&inbox, nullptr);
    bench::fill_inbox(inbox, n);
    std::vector<char> buffer(kBuffer);
    const std::string path = path_for("save", n);
    for (auto _ : state)
        if (vesk_inbox_save(inbox, buffer.data(), kBuffer, path.c_str()) != 0)
            state.SkipWithError("save failed");
    vesk_inbox_free(inbox);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Opening the file and growing the vector are timed along with the reads. DoNotOptimize keeps the
// otherwise unused bytes from being optimized away.
void BM_InboxLoadFloor(benchmark::State& state) {
    const std::string& path = saved_file(static_cast<int>(state.range(0)));
    size_t size = 0;
    for (auto _ : state) {
        std::vector<char> bytes = file_bytes(path);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// One inbox serves all iterations. Comparing the count with n catches a load that returns 0 but
// brings in only part of the messages.
void BM_InboxLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& path = saved_file(n);
    const size_t size = file_bytes(path).size();
    vesk_inbox* inbox = nullptr;
    vesk_inbox_init(&inbox, nullptr);
    std::vector<char> buffer(kBuffer);
    for (auto _ : state) {
        // Load drops what the inbox held first; that is part of every load.
        if (vesk_inbox_load(inbox, buffer.data(), kBuffer, path.c_str()) != 0 ||
            vesk_inbox_count(inbox, VESK_INBOX_MESSAGES) != n)
            state.SkipWithError("load failed");
    }
    vesk_inbox_free(inbox);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

} // namespace

// The sizes here and in the three registrations below must match those main passes to
// scaling_line, which looks results up as name/size, such as BM_InboxSave/10000. A size missing
// here makes the summary say "not measured".
BENCHMARK(BM_InboxSaveFloor)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);
BENCHMARK(BM_InboxSave)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);
BENCHMARK(BM_InboxLoadFloor)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);
BENCHMARK(BM_InboxLoad)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);
