#pragma once
// Delivery timing for the benchmarks: with --write-times FILE, every message
// stanza the service writes to a client is noted in FILE as one line,
// "<monotonic nanoseconds> <body>", the moment its bytes go to the socket
// (a stream) or into the answer of the next poll (the HTTP session mode).
// Off unless the option is given; nothing else changes.

#include <QByteArray>
#include <QString>

namespace svc {

// Starts noting into the file (appended); false when it cannot be opened.
bool startWriteTimes(const QString& path);
bool writeTimesOn();
// Notes the message stanzas in bytes about to be written.
void noteWrittenMessages(const QByteArray& bytes);

} // namespace svc
