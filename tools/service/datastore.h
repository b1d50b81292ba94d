#pragma once
// What the service learns while it runs (changed passwords, rosters and
// blacklists, profiles and portraits, messages kept for accounts that are
// offline, the ports it listened on) kept in its data folder, so a restart
// finds it again. Every file is written whole to a temporary file beside it
// and renamed over the old one; the folders are the owner's alone.

#include "accounts.h"
#include "xmlnode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

namespace svc {

using OfflineQueues = QHash<QString, QList<NodePtr>>;

// Writes bytes to path through a temporary file that is renamed over it once
// written whole; the file is the owner's alone.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

class DataStore : public QObject {
    Q_OBJECT
  public:
    explicit DataStore(QString dir);
    ~DataStore() override;

    // Makes the folders. False with the reason when it cannot.
    bool open(QString* error);
    // Lays what an earlier run kept over the accounts read from the accounts
    // file (an account of the file that was never stored stays as the file
    // has it) and fills the offline queues. False with the reason when a
    // stored file is damaged: it is left alone for the user to look at.
    bool load(AccountStore& accounts, OfflineQueues& offline, QString* error);

    // The ports of the last run, 0 for none.
    quint16 lastPort() const { return m_lastPort; }
    quint16 lastUdpPort() const { return m_lastUdpPort; }
    bool savePorts(quint16 port, quint16 udpPort, QString* error);

    // Something changed; it is written shortly, with whatever else changes
    // meanwhile.
    void accountsChanged();
    void portraitChanged(const QString& number);
    void offlineChanged(const QString& number);
    // Writes what is waiting now. False when a file could not be written
    // (said on stderr; it is tried again at the next change).
    bool flush();

    // What flush() writes from, set by the hub.
    void watch(const AccountStore* accounts, const OfflineQueues* offline);

  private:
    QString fileOf(const QString& folder, const QString& number, const QString& suffix) const;
    bool loadAccounts(AccountStore& accounts, QString* error);
    bool loadOffline(OfflineQueues& offline, QString* error);
    bool loadPorts();
    QByteArray accountsBytes() const;

    QString m_dir;
    const AccountStore* m_accounts = nullptr;
    const OfflineQueues* m_offline = nullptr;
    bool m_accountsDirty = false;
    QSet<QString> m_portraits;
    QSet<QString> m_queues;
    QTimer m_timer;
    quint16 m_lastPort = 0;
    quint16 m_lastUdpPort = 0;
};

} // namespace svc
