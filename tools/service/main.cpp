// The local stand-in for the chat service: dispatch, the TLS and plain XML
// streams, the HTTP session mode, file and portrait transfers, and the voice
// relay, for a set of accounts read from a file.

#include "accounts.h"
#include "certs.h"
#include "datastore.h"
#include "frontdoor.h"
#include "hub.h"
#include "voicerelay.h"
#include "writetimes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace svc;

namespace {

int fail(const QString& why) {
    QTextStream(stderr) << "vesk-service: " << why << Qt::endl;
    return 1;
}

// TERM and INT end the event loop, so what changed last is written before
// the service ends.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The port asked for; for 0, the one of the last run first, so that clients
// pointed at it find the service again after a restart.
template <typename Listen>
bool listenKeeping(quint16 asked, quint16 last, Listen listen) {
    if (asked == 0 && last != 0 && listen(last))
        return true;
    return listen(asked);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesk-service"));
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral(
            "Local stand-in for the Talvex chat service.\n"
            "Serves dispatch, the TLS and plain XML streams, the HTTP session mode, file and\n"
            "portrait transfers on one TCP port, and the voice relay on one UDP port.\n\n"
            "Keeps what changes (passwords, rosters, blacklists, profiles, portraits, messages for\n"
            "accounts that are offline) in its data folder, over what the accounts file says.\n"
            "A peer's stanza may be %1 bytes long (from the \"<\" of its start tag to the \">\"\n"
            "of its end tag), its elements nested %2 deep, UTF-8 only; past that, or not\n"
            "well-formed, the peer gets a stream error and its connection is closed. A post of\n"
            "the HTTP session mode may be %3 bytes, an HTTP request head %4.\n\n"
            "Example: vesk-service --accounts tools/service/sample-accounts.txt --port 8000 --udp-port 8002")
            .arg(kStanzaLimit)
            .arg(kDepthLimit)
            .arg(kSessionBodyLimit)
            .arg(kHeadLimit));
    cli.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
                              QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port; 0 takes the one of the last run in the data folder when it is free, else a free one (0)."),
                            QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption altPort(QStringLiteral("alt-port"),
                               QStringLiteral("Second stream port named as the alternative (none)."),
                               QStringLiteral("port"), QStringLiteral("-1"));
    QCommandLineOption udpPort(QStringLiteral("udp-port"), QStringLiteral("UDP voice port; 0 as for --port (0)."),
                               QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption accounts(QStringLiteral("accounts"), QStringLiteral("Accounts file."),
                                QStringLiteral("file"));
    QCommandLineOption data(QStringLiteral("data"),
                            QStringLiteral("Data folder: certificates, uploaded files, and what changed in the accounts."),
                            QStringLiteral("folder"));
    QCommandLineOption ready(QStringLiteral("ready-file"),
                             QStringLiteral("Once listening, write \"<port> <alt-port> <udp-port> <ca-file>\" here."),
                             QStringLiteral("file"));
    QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Log each exchange as one line."));
    QCommandLineOption hash(QStringLiteral("hash-password"),
                            QStringLiteral("Print the stored form of a password and exit."),
                            QStringLiteral("password"));
    QCommandLineOption writeTimes(
        QStringLiteral("write-times"),
        QStringLiteral("Note each message stanza written to a client as \"<monotonic ns> <body>\" here."),
        QStringLiteral("file"));
    cli.addOptions({listen, port, altPort, udpPort, accounts, data, ready, verbose, hash, writeTimes});
    cli.process(app);

    if (cli.isSet(hash)) {
        QTextStream(stdout) << hashPassword(cli.value(hash)) << Qt::endl;
        return 0;
    }
    if (!cli.isSet(accounts))
        return fail(QStringLiteral("--accounts is required (see --help)"));
    if (cli.isSet(writeTimes) && !startWriteTimes(cli.value(writeTimes)))
        return fail(QStringLiteral("cannot open %1").arg(cli.value(writeTimes)));

    AccountStore store;
    QString error;
    if (!store.load(cli.value(accounts), &error))
        return fail(error);

    const QString dataDir = cli.isSet(data)
                                ? cli.value(data)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    DataStore kept(dataDir);
    OfflineQueues queues;
    if (!kept.open(&error) || !kept.load(store, queues, &error))
        return fail(error);
    TlsIdentity identity;
    if (!loadOrCreateIdentity(dataDir, &identity, &error))
        return fail(error);

    const QHostAddress address(cli.value(listen));
    if (address.isNull())
        return fail(QStringLiteral("bad --listen address"));
    ServiceAddress where;
    where.host = address.toString();
    Hub hub(store, where, cli.isSet(verbose));
    hub.keepIn(&kept, std::move(queues));
    quitOnSignals(app);

    FrontDoor door(hub, dataDir, identity.certificate, identity.key);
    if (!listenKeeping(static_cast<quint16>(cli.value(port).toUInt()), kept.lastPort(),
                       [&](quint16 p) { return door.listen(address, p); }))
        return fail(QStringLiteral("cannot listen on TCP port %1").arg(cli.value(port)));
    hub.address().port = door.serverPort();

    FrontDoor alt(hub, dataDir, identity.certificate, identity.key);
    if (cli.value(altPort).toInt() >= 0) {
        if (!alt.listen(address, static_cast<quint16>(cli.value(altPort).toUInt())))
            return fail(QStringLiteral("cannot listen on TCP port %1").arg(cli.value(altPort)));
        hub.address().altPort = alt.serverPort();
    }

    VoiceRelay relay(hub);
    if (!listenKeeping(static_cast<quint16>(cli.value(udpPort).toUInt()), kept.lastUdpPort(),
                       [&](quint16 p) { return relay.listen(address, p); }))
        return fail(QStringLiteral("cannot listen on UDP port %1").arg(cli.value(udpPort)));
    hub.address().udpPort = relay.port();
    if (!kept.savePorts(hub.address().port, hub.address().udpPort, &error))
        return fail(error);

    const QString summary = QStringLiteral("%1 %2 %3 %4")
                                .arg(hub.address().port)
                                .arg(hub.address().altPort)
                                .arg(hub.address().udpPort)
                                .arg(identity.caFile);
    if (cli.isSet(ready)) {
        QSaveFile f(cli.value(ready));
        if (!f.open(QIODevice::WriteOnly) || f.write(summary.toUtf8() + '\n') < 0 || !f.commit())
            return fail(QStringLiteral("cannot write %1").arg(cli.value(ready)));
    }
    QTextStream(stdout) << "vesk-service: listening on " << where.host << " tcp " << hub.address().port
                        << " udp " << hub.address().udpPort << ", " << store.all().size()
                        << " account(s), CA " << identity.caFile << Qt::endl;
    return app.exec();
}
