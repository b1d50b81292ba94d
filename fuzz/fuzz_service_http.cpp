// The local service's HTTP request reader (dispatch, the HTTP session mode,
// uploads and downloads all come through it): any bytes as one connection's
// requests, fed in pieces (the first byte: the piece size, 0 whole). Each
// request it gives has the head's parts and the body its length names (a
// refused head closes the connection, so reading stops there). The names the service keeps files
// under, and the session mode's XML bodies, are read from what the requests carry.
#include "frontdoor.h"
#include "xmlnode.h"

#include "fuzz_support.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = data[0] ? data[0] : size;
    svc::HttpReader reader;
    size_t fed = 0;
    size_t taken = 0;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        fed += n;
        svc::HttpReader::State state =
            reader.feed(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        while (state == svc::HttpReader::State::Ready) {
            const svc::HttpRequest req = reader.take();
            if (req.method.contains(' ') || req.target.contains(' ')) abort();
            if (!req.target.startsWith(req.path)) abort();
            bool ok = true;
            const qlonglong length = req.headers.value("content-length", "0").toLongLong(&ok);
            if (!ok || length != req.body.size()) abort();
            for (auto it = req.headers.begin(); it != req.headers.end(); ++it)
                if (it.key() != it.key().toLower()) abort();
            taken += size_t(req.body.size());
            if (taken > fed) abort();
            const QString name =
                svc::safeFileName(QString::fromUtf8(req.path.mid(req.path.lastIndexOf('/') + 1)));
            if (name.isEmpty() || name.size() > 120 || name.contains(QLatin1Char('/')) ||
                name.startsWith(QLatin1Char('.')))
                abort();
            if (req.method == "POST") fuzzsupport::sink(svc::parseDocument(req.body) != nullptr);
            state = reader.feed({});
        }
        if (state == svc::HttpReader::State::Bad) break;
    }
    return 0;
}
