/*
 * Keeps accounts, portraits, offline messages and ports on disk and reads them back at start. The
 * accounts share one JSON file, while a portrait and an offline queue get a file per account. A
 * change only marks what is dirty and starts one shared timer; flush() then takes the contents
 * from the objects given to watch(). open() has to come before anything is written, since it makes
 * the folders, and a flush() before watch() writes nothing.
 */
#include "datastore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

namespace svc {

namespace {

// loadAccounts() refuses any other value, and a missing one reads as 0, so changing this number
// makes the files already on disk unreadable.
constexpr int kFormat = 1;
// Bounds on what is read back: the service never writes more than these.
constexpr qint64 kAccountsFileLimit = 64 * 1024 * 1024;
constexpr qint64 kPortraitLimit = 32 * 1024 * 1024;
constexpr qint64 kQueueFileLimit = 64 * 1024 * 1024;
constexpr qsizetype kListLimit = 1000;
constexpr qsizetype kTextLimit = 1024;
// A stored message carries what the service added to it on its way.
constexpr qsizetype kStoredStanzaLimit = 4 * kStanzaLimit;
constexpr int kWriteDelayMs = 100;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// mkpath() also succeeds for a folder that is already there, so open() narrows an existing folder
// to its owner too.
bool makeFolder(const QString& path, QString* error) {
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, kOwnerFolder)) {
        *error = QStringLiteral("cannot make %1").arg(path);
        return false;
    }
    return true;
}

// The size is checked before reading, so a file past its limit costs no memory. On failure error
// is set and out keeps what it held.
bool readBounded(const QString& path, qint64 limit, QByteArray* out, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    if (f.size() > limit) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
        return false;
    }
    *out = f.readAll();
    return true;
}

// A missing key or a value that is not a string gives an empty text, and a longer one is cut
// without an error.
QString text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString().left(kTextLimit);
}

QJsonObject profileJson(const Profile& p) {
    return {{QStringLiteral("sex"), p.sex},           {QStringLiteral("age"), p.age},
            {QStringLiteral("birthday"), p.birthday}, {QStringLiteral("city"), p.city},
            {QStringLiteral("region"), p.region},     {QStringLiteral("icon"), p.icon},
            {QStringLiteral("mood"), p.mood}};
}

// Reads the keys profileJson() writes, so the two change together. A missing or non-numeric age,
// city or icon becomes 0.
Profile profileFrom(const QJsonObject& o) {
    Profile p;
    p.sex = text(o, "sex");
    p.age = o.value(QLatin1String("age")).toInt();
    p.birthday = text(o, "birthday");
    p.city = o.value(QLatin1String("city")).toInt();
    p.region = text(o, "region");
    p.icon = o.value(QLatin1String("icon")).toInt();
    p.mood = text(o, "mood");
    return p;
}

} // namespace

// The permissions are set before the bytes go in, so the contents do not lie on disk under wider
// ones. The old file stays as it was until commit() renames the new one over it.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(kOwnerOnly) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

DataStore::DataStore(QString dir) : m_dir(std::move(dir)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kWriteDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
}

// Changes still waiting for the timer are written here through the pointers given to watch(), so
// the accounts and queues have to outlive this object.
DataStore::~DataStore() {
    flush();
}

bool DataStore::open(QString* error) {
    for (const QString& folder :
         {m_dir, m_dir + QStringLiteral("/portraits"), m_dir + QStringLiteral("/offline")})
        if (!makeFolder(folder, error)) return false;
    // A missing ports file is normal on a first run, so the result is not looked at and both ports
    // stay 0.
    loadPorts();
    return true;
}

void DataStore::watch(const AccountStore* accounts, const OfflineQueues* offline) {
    m_accounts = accounts;
    m_offline = offline;
}

// Numbers are digits in the accounts file, but the file is the user's: any
// other name is written so that it stays one safe component.
QString DataStore::fileOf(const QString& folder, const QString& number,
                          const QString& suffix) const {
    // Up to 32 digits are used as they are: "10001" stays "10001", while "a/b" becomes "x-612f62".
    // The prefix keeps the two kinds from meeting in one file name.
    bool digits = !number.isEmpty() && number.size() <= 32;
    for (QChar c : number)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const QString name =
        digits ? number : QStringLiteral("x-") + QString::fromLatin1(number.toUtf8().toHex());
    return QStringLiteral("%1/%2/%3%4").arg(m_dir, folder, name, suffix);
}

bool DataStore::loadPorts() {
    QFile f(m_dir + QStringLiteral("/ports"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    // "5222 5223" gives two words. A missing or non-numeric word reads as 0, and so does one past
    // 65535 such as 70000, which would otherwise wrap to another port.
    const QList<QByteArray> words = f.read(64).simplified().split(' ');
    const uint tcp = words.value(0).toUInt();
    const uint udp = words.value(1).toUInt();
    m_lastPort = tcp <= 65535 ? quint16(tcp) : 0;
    m_lastUdpPort = udp <= 65535 ? quint16(udp) : 0;
    return true;
}

bool DataStore::savePorts(quint16 port, quint16 udpPort, QString* error) {
    return writeFileAtomically(m_dir + QStringLiteral("/ports"),
                               QByteArray::number(port) + ' ' + QByteArray::number(udpPort) + '\n',
                               error);
}

bool DataStore::load(AccountStore& accounts, OfflineQueues& offline, QString* error) {
    // When the accounts fail, the queues are not read. Accounts put in before the failure stay, so
    // after false the store may be partly filled.
    return loadAccounts(accounts, error) && loadOffline(offline, error);
}

bool DataStore::loadAccounts(AccountStore& accounts, QString* error) {
    const QString path = m_dir + QStringLiteral("/accounts.json");
    if (!QFile::exists(path)) return true;
    QByteArray bytes;
    if (!readBounded(path, kAccountsFileLimit, &bytes, error)) return false;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // A text that failed to parse gives an empty object; the check below turns it away before it
    // could pass for a store without accounts.
    const QJsonObject top = doc.object();
    if (parseError.error != QJsonParseError::NoError ||
        top.value(QLatin1String("format")).toInt() != kFormat) {
        *error = QStringLiteral("%1 is damaged (%2); move it away to start from the accounts file")
                     .arg(path, parseError.error != QJsonParseError::NoError
                                    ? parseError.errorString()
                                    : QStringLiteral("unknown format"));
        return false;
    }
    for (const QJsonValue& value : top.value(QLatin1String("accounts")).toArray()) {
        const QJsonObject o = value.toObject();
        Account a;
        a.number = text(o, "number");
        a.passwordHash = text(o, "password");
        // An incomplete entry is skipped, not refused, so it does not keep the rest from loading.
        if (a.number.isEmpty() || a.passwordHash.isEmpty()) continue;
        a.nickname = text(o, "nickname");
        for (const QJsonValue& v : o.value(QLatin1String("roster")).toArray()) {
            const QJsonObject item = v.toObject();
            if (a.roster.size() >= kListLimit) break;
            RosterItem it{text(item, "number"), text(item, "name"), text(item, "group"),
                          text(item, "subscription"), item.value(QLatin1String("ask")).toBool()};
            if (!it.number.isEmpty()) a.roster.append(it);
        }
        for (const QJsonValue& v : o.value(QLatin1String("blocked")).toArray())
            if (a.blocked.size() < kListLimit && !v.toString().isEmpty())
                a.blocked.append(v.toString().left(kTextLimit));
        a.profile = profileFrom(o.value(QLatin1String("profile")).toObject());
        // No portrait file is normal and leaves the portrait empty; one that is there but cannot
        // be read fails the load.
        const QString portrait = fileOf(QStringLiteral("portraits"), a.number, {});
        if (QFile::exists(portrait) && !readBounded(portrait, kPortraitLimit, &a.portrait, error))
            return false;
        // Replaces the whole account of that number, so the stored password, nickname and roster
        // win over the accounts file even if that was edited since.
        accounts.put(std::move(a));
    }
    return true;
}

bool DataStore::loadOffline(OfflineQueues& offline, QString* error) {
    const QDir dir(m_dir + QStringLiteral("/offline"));
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QByteArray bytes;
        if (!readBounded(dir.filePath(name), kQueueFileLimit, &bytes, error)) return false;
        StanzaReader reader(kStoredStanzaLimit);
        reader.feed(bytes);
        if (reader.next() != StanzaReader::Event::StreamStart) {
            *error = QStringLiteral("%1 is damaged; move it away to start without it")
                         .arg(dir.filePath(name));
            return false;
        }
        // The owner comes from the root element, not from the file name, which may be the hex form
        // fileOf() makes.
        const QString number = reader.root().attr(QStringLiteral("for"));
        QList<NodePtr> queue;
        // The end of the root is the one good way out: a file cut short gives another event and is
        // refused. Messages past kListLimit are still parsed but not kept.
        for (auto e = reader.next(); e != StanzaReader::Event::StreamEnd; e = reader.next()) {
            if (e != StanzaReader::Event::Stanza || number.isEmpty()) {
                *error = QStringLiteral("%1 is damaged (%2); move it away to start without it")
                             .arg(dir.filePath(name), reader.errorText());
                return false;
            }
            if (queue.size() < kListLimit) queue.append(reader.stanza());
        }
        if (!queue.isEmpty()) offline.insert(number, queue);
    }
    return true;
}

// The keys have to match those loadAccounts() reads. m_accounts must be set, which flush() checks
// first.
QByteArray DataStore::accountsBytes() const {
    QJsonArray list;
    for (const Account& a : m_accounts->all()) {
        QJsonArray roster;
        for (const RosterItem& it : a.roster)
            roster.append(QJsonObject{{QStringLiteral("number"), it.number},
                                      {QStringLiteral("name"), it.name},
                                      {QStringLiteral("group"), it.group},
                                      {QStringLiteral("subscription"), it.subscription},
                                      {QStringLiteral("ask"), it.ask}});
        list.append(QJsonObject{{QStringLiteral("number"), a.number},
                                {QStringLiteral("password"), a.passwordHash},
                                {QStringLiteral("nickname"), a.nickname},
                                {QStringLiteral("roster"), roster},
                                {QStringLiteral("blocked"), QJsonArray::fromStringList(a.blocked)},
                                {QStringLiteral("profile"), profileJson(a.profile)}});
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("format"), kFormat}, {QStringLiteral("accounts"), list}})
        .toJson(QJsonDocument::Indented);
}

void DataStore::accountsChanged() {
    m_accountsDirty = true;
    // Starting a running timer begins the delay anew: changes at 0, 60 and 120 ms are written
    // once, at 220 ms.
    m_timer.start();
}

void DataStore::portraitChanged(const QString& number) {
    m_portraits.insert(number);
    m_timer.start();
}

void DataStore::offlineChanged(const QString& number) {
    // The set holds a number once however many messages arrive. With messages at 0, 60 and 120 ms,
    // the first two are written at 100 and the third at 220.
    m_queues.insert(number);
    if (!m_timer.isActive())
        m_timer.start(); // a burst into a queue is written once it pauses or every delay
}

bool DataStore::flush() {
    m_timer.stop();
    if (!m_accounts || !m_offline) return true;
    bool ok = true;
    QString error;
    // Reports a failed write and passes the result on. A mark is cleared only on success, so the
    // failed part waits for a later flush while the others are still written.
    auto note = [&](bool written) {
        if (!written) {
            QTextStream(stderr) << "vesk-service: " << error << Qt::endl;
            ok = false;
        }
        return written;
    };
    if (m_accountsDirty && note(writeFileAtomically(m_dir + QStringLiteral("/accounts.json"),
                                                    accountsBytes(), &error)))
        m_accountsDirty = false;
    for (auto it = m_portraits.begin(); it != m_portraits.end();) {
        const auto account = m_accounts->all().constFind(*it);
        const QString path = fileOf(QStringLiteral("portraits"), *it, {});
        // An account that is gone or has no portrait loses its file. remove() also fails when
        // there is no file, hence the exists() test.
        const bool written = account == m_accounts->all().constEnd() || account->portrait.isEmpty()
                                 ? (QFile::remove(path) || !QFile::exists(path))
                                 : writeFileAtomically(path, account->portrait, &error);
        it = note(written) ? m_portraits.erase(it) : std::next(it);
    }
    for (auto it = m_queues.begin(); it != m_queues.end();) {
        const QString path = fileOf(QStringLiteral("offline"), *it, QStringLiteral(".xml"));
        // A number without a queue gives an empty list here, and its file is removed; left in
        // place, it would bring the old messages back at the next start.
        const QList<NodePtr> queue = m_offline->value(*it);
        bool written = true;
        if (queue.isEmpty()) {
            written = QFile::remove(path) || !QFile::exists(path);
            if (!written) error = QStringLiteral("cannot remove %1").arg(path);
        } else {
            QByteArray bytes = "<offline for='" + escapeXml(*it).toUtf8() + "'>\n";
            for (const NodePtr& stanza : queue)
                bytes += stanza->toXml() + '\n';
            bytes += "</offline>\n";
            written = writeFileAtomically(path, bytes, &error);
        }
        it = note(written) ? m_queues.erase(it) : std::next(it);
    }
    return ok;
}

} // namespace svc
