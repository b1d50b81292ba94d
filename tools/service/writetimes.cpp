/*
 * Appends a timestamp and the body text of each message stanza found in written bytes to a log
 * file; the file opened by startWriteTimes is also the switch, so before that noteWrittenMessages
 * does nothing.
 */
#include "writetimes.h"

#include <cstdio>
#include <ctime>

namespace svc {

namespace {

FILE* g_times = nullptr;

// Unaffected by changes to the wall clock, so differences between lines are real elapsed time.
long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

bool startWriteTimes(const QString& path) {
    g_times = std::fopen(path.toLocal8Bit().constData(), "a");
    return g_times != nullptr;
}

bool writeTimesOn() { return g_times != nullptr; }

void noteWrittenMessages(const QByteArray& bytes) {
    if (!g_times)
        return;
    const long long now = monotonicNs();
    for (qsizetype at = bytes.indexOf("<message"); at >= 0; at = bytes.indexOf("<message", at + 1)) {
        const qsizetype end = bytes.indexOf("</message>", at);
        const qsizetype body = bytes.indexOf("<body>", at);
        // A body found past this stanza's end belongs to a later one.
        if (body < 0 || (end >= 0 && body > end))
            continue;
        const qsizetype from = body + 6;
        const qsizetype to = bytes.indexOf("</body>", from);
        if (to < 0)
            continue;
        // One line per stanza: a body's line breaks would split it.
        QByteArray text = bytes.mid(from, qMin<qsizetype>(to - from, 200));
        text.replace('\n', ' ');
        std::fprintf(g_times, "%lld %s\n", now, text.constData());
    }
    // Flushing makes the lines readable while the process still runs.
    std::fflush(g_times);
}

} // namespace svc
