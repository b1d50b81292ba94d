// The local stand-in for the chat service: dispatch, the TLS and plain XML
// streams, the HTTP session mode, file and portrait transfers, and the voice
// relay, for a set of accounts read from a file.

#include "accounts.h"
#include "certs.h"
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
#include <QStandardPaths>
#include <QTextStream>
#include <csignal>

using namespace svc;

namespace {

int fail(const QString& why) {
    QTextStream(stderr) << "vesk-service: " << why << Qt::endl;
    return 1;
}

} // namespace

// Startup runs in a fixed order: options, accounts, certificates, sockets, ready file, event loop.
// A step that fails ends the process with code 1. The objects live on main's stack and are
// destroyed in reverse, so the listeners go before the hub, and the hub before the store it refers
// to.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vesk-service"));
    // Without this, a write to a connection the client has closed could kill the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Local stand-in for the Talvex chat service.\n"
        "Serves dispatch, the TLS and plain XML streams, the HTTP session mode, file and\n"
        "portrait transfers on one TCP port, and the voice relay on one UDP port.\n\n"
        "Example: vesk-service --accounts tools/service/sample-accounts.txt --port 8000 --udp-port 8002"));
    cli.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
                              QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port; 0 picks a free one (0)."),
                            QStringLiteral("port"), QStringLiteral("0"));
    // The default is -1 because 0 already means a free port, as with the other two; a negative
    // value leaves the second listener off.
    QCommandLineOption altPort(QStringLiteral("alt-port"),
                               QStringLiteral("Second stream port named as the alternative (none)."),
                               QStringLiteral("port"), QStringLiteral("-1"));
    QCommandLineOption udpPort(QStringLiteral("udp-port"), QStringLiteral("UDP voice port; 0 picks a free one (0)."),
                               QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption accounts(QStringLiteral("accounts"), QStringLiteral("Accounts file."),
                                QStringLiteral("file"));
    QCommandLineOption data(QStringLiteral("data"),
                            QStringLiteral("Data folder: certificates and uploaded files."),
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
    // Exits by itself after --help or on an unknown option.
    cli.process(app);

    // Comes before the check for --accounts, since hashing needs no accounts file.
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

    // The fallback folder is derived from the application name, so that name has to be set first.
    const QString dataDir = cli.isSet(data)
                                ? cli.value(data)
                                : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    TlsIdentity identity;
    if (!loadOrCreateIdentity(dataDir, &identity, &error))
        return fail(error);

    const QHostAddress address(cli.value(listen));
    // Only a literal IP address is read; a host name such as "localhost" gives a null address and
    // ends here.
    if (address.isNull())
        return fail(QStringLiteral("bad --listen address"));
    ServiceAddress where;
    where.host = address.toString();
    // The hub takes its own copy of where, with the ports still 0. Each is filled in through
    // hub.address() once its socket is bound, and so before the event loop lets a client log in.
    Hub hub(store, where, cli.isSet(verbose));

    FrontDoor door(hub, dataDir, identity.certificate, identity.key);
    if (!door.listen(address, static_cast<quint16>(cli.value(port).toUInt())))
        return fail(QStringLiteral("cannot listen on TCP port %1").arg(cli.value(port)));
    // Read back from the socket, since a requested 0 becomes whatever port the system picked.
    hub.address().port = door.serverPort();

    // Shares the hub, data folder and certificate with the first door. Without --alt-port it does
    // not listen, and the hub's altPort stays 0.
    FrontDoor alt(hub, dataDir, identity.certificate, identity.key);
    if (cli.value(altPort).toInt() >= 0) {
        if (!alt.listen(address, static_cast<quint16>(cli.value(altPort).toUInt())))
            return fail(QStringLiteral("cannot listen on TCP port %1").arg(cli.value(altPort)));
        hub.address().altPort = alt.serverPort();
    }

    VoiceRelay relay(hub);
    if (!relay.listen(address, static_cast<quint16>(cli.value(udpPort).toUInt())))
        return fail(QStringLiteral("cannot listen on UDP port %1").arg(cli.value(udpPort)));
    hub.address().udpPort = relay.port();

    // With --port 8000, --udp-port 8002 and no alternative port this reads "8000 0 8002" and then
    // the CA path. The path is filled in last, so a percent sign in it is not taken for a place
    // marker.
    const QString summary = QStringLiteral("%1 %2 %3 %4")
                                .arg(hub.address().port)
                                .arg(hub.address().altPort)
                                .arg(hub.address().udpPort)
                                .arg(identity.caFile);
    if (cli.isSet(ready)) {
        // QSaveFile writes to a temporary file and renames it on commit, so whoever waits for the
        // ready file does not read half a line. The sockets are bound by then.
        QSaveFile f(cli.value(ready));
        if (!f.open(QIODevice::WriteOnly) || f.write(summary.toUtf8() + '\n') < 0 || !f.commit())
            return fail(QStringLiteral("cannot write %1").arg(cli.value(ready)));
    }
    QTextStream(stdout) << "vesk-service: listening on " << where.host << " tcp " << hub.address().port
                        << " udp " << hub.address().udpPort << ", " << store.all().size()
                        << " account(s), CA " << identity.caFile << Qt::endl;
    return app.exec();
}
