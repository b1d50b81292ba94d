// Login responsiveness: the login dialog and the main window of the program,
// in this process, log in against a dispatch server that names a stream
// server which accepts and then says nothing, so the login waits out the TLS
// handshake's bound (10 s). A 5 ms timer on the UI thread notes how late each
// of its ticks comes during that wait: the event loop's lag, worst and 99th
// percentile. The floor is the same probe with the dialog idle.
#include "app_bench.h"
#include "summary.h"

#include "app/client_app.h"
#include "app/service_config.h"
#include "program_objects.h"
#include "proxies.h"
#include "testsupport/tempdir.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

constexpr int kProbeMs = 5;

struct Lag {
    double worst = 0;
    double p99 = 0;
    double spanMs = 0;
};

// Runs the event loop with the probe until done() holds or limitMs passed.
Lag Probe(const std::function<bool()>& done, int limitMs) {
    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, double(now - last) / 1e6 - kProbeMs));
        last = now;
    });
    probe.start(kProbeMs);
    while (!done() && clock.elapsed() < limitMs)
        QTest::qWait(1);
    probe.stop();
    Lag lag;
    lag.spanMs = double(clock.elapsed());
    if (!late.empty()) {
        lag.worst = *std::max_element(late.begin(), late.end());
        lag.p99 = Percentile(late, 99);
    }
    return lag;
}

} // namespace

void RunLoginResponsiveness() {
    e2e::SilentStream silent;
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.str()) + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Config"));
    {
        std::ofstream conf((dir / "Config/service.conf").string());
        conf << "dispatch_host=127.0.0.1\ndispatch_port=" << silent.dispatchPort()
             << "\nservice_name=vesk\n";
    }
    CClientApp& app = theApp();
    const QString oldCwd = QDir::currentPath();
    app.m_appDir = folder;
    QDir::setCurrent(folder);
    SetProgramFolder(QString::fromStdString(Beside("../program")) + QLatin1Char('/'));
    app.m_service = LoadServiceConfig(folder + QStringLiteral("Config/service.conf"), folder);
    app.SetSecretStore(std::make_unique<CMemorySecretStore>());
    int busy = 0;
    app.SetMessageBoxHandler([&](const QString&, unsigned) {
        ++busy;
        return 1;
    });
    MainDlgOptions options = QuietMainDlgOptions();
    options.autoLogin = false;
    CMainDlg* main = StartProgramObjects(options);
    if (!main) {
        std::printf("%-22s not measured (the program's objects could not start)\n",
                    "login responsiveness");
        return;
    }
    CLoginDlg* login = app.m_pLoginDlg.get();

    const Lag idle = Probe([] { return false; }, 2000);

    QTest::keyClicks(login->findChild<CSkinComboBox*>(ControlName(kIdAccountCombo))->lineEdit(),
                     QStringLiteral("10001"));
    QTest::keyClicks(login->findChild<QLineEdit*>(ControlName(kIdPasswordEdit)),
                     QStringLiteral("111111"));
    auto* button = login->findChild<CSkinButton*>(ControlName(kIdLoginButton));
    QElapsedTimer bound;
    bound.start();
    QTest::mouseClick(button, Qt::LeftButton);
    const double clickMs = double(bound.elapsed());
    // From the click to the login's end (its message after the bound).
    const Lag during = Probe([&] { return !main->LoginRunning() && busy > 0; }, 30000);
    const bool held = silent.held() > 0;

    std::printf("%-22s worst %6.1f ms  p99 %6.1f ms over %.1f s of the handshake's bound"
                " (click %.0f ms)%s | dialog idle %6.1f / %6.1f ms | goal worst <= 100 ms",
                "login responsiveness", during.worst, during.p99, during.spanMs / 1000.0, clickMs,
                held ? "" : " (the server was never reached)", idle.worst, idle.p99);
    bench::verdict(held && busy > 0 && during.worst <= 100 && clickMs <= 100);

    main->CloseApp();
    QCoreApplication::processEvents();
    app.ExitInstance();
    app.SetMessageBoxHandler(nullptr);
    app.SetSecretStore(nullptr);
    QDir::setCurrent(oldCwd);
}
