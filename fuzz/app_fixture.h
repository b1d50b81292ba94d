#pragma once
// The application object for the targets over the program's stores and its
// callback bridge: made once, on the offscreen platform (no display), with
// its program folder in the private working folder, a secret store in
// memory and message boxes answered at once.

#include "app/client_app.h"
#include "platform/secret_store.h"

#include "fuzz_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <memory>

namespace fuzzsupport {

inline CClientApp& start_app() {
    static CClientApp* app = [] {
        enter_work_dir();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vesk-fuzz";
        static char* argv[] = {name, nullptr};
        auto* made = new CClientApp(argc, argv);
        made->m_appDir = QDir::currentPath() + QLatin1Char('/');
        made->SetMessageBoxHandler([](const QString&, unsigned) { return 1; });
        return made;
    }();
    return *app;
}

// A fresh secret store, so what one input stored does not reach the next.
inline CMemorySecretStore* fresh_secret_store(CClientApp& app) {
    auto store = std::make_unique<CMemorySecretStore>();
    CMemorySecretStore* raw = store.get();
    app.SetSecretStore(std::move(store));
    return raw;
}

// Writes a file of the program folder (its folders made on the way).
inline void write_program_file(const QString& relative, const QByteArray& bytes) {
    const QString path = QDir::currentPath() + QLatin1Char('/') + relative;
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    FILE* f = fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) abort();
    if (!bytes.isEmpty() &&
        fwrite(bytes.constData(), 1, size_t(bytes.size()), f) != size_t(bytes.size()))
        abort();
    fclose(f);
}

} // namespace fuzzsupport
