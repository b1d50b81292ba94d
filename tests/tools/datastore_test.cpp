// What the service keeps in its data folder, read back: a stored change lies
// over the accounts file, and a damaged file stops the start with its name
// instead of being overwritten.
#include "accounts.h"
#include "datastore.h"

#include "testsupport/tempdir.h"
#include "three_accounts.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace svc;

namespace {

int argc = 1;
char arg0[] = "service_datastore_test";
char* argv[] = {arg0, nullptr};
QCoreApplication app(argc, argv);

AccountStore sampleAccounts() {
    AccountStore store;
    ParseThreeAccounts(store);
    return store;
}

} // namespace

TEST(ServiceDataStore, KeptChangesLieOverTheAccountsFile) {
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.str()) + QStringLiteral("/data");
    {
        AccountStore store = sampleAccounts();
        OfflineQueues queues;
        DataStore kept(folder);
        QString error;
        ASSERT_TRUE(kept.open(&error)) << error.toStdString();
        ASSERT_TRUE(kept.load(store, queues, &error));
        kept.watch(&store, &queues);
        store.find(QStringLiteral("10001"))->passwordHash = hashPassword(QStringLiteral("changed"));
        store.find(QStringLiteral("10001"))->roster.first().name = QStringLiteral("Bobby");
        store.find(QStringLiteral("10001"))->portrait = "JPEG";
        auto stanza = std::make_shared<Node>(QStringLiteral("message"));
        stanza->add(QStringLiteral("body"), QStringLiteral("a < b & 你好"));
        queues[QStringLiteral("10002")].append(stanza);
        kept.accountsChanged();
        kept.portraitChanged(QStringLiteral("10001"));
        kept.offlineChanged(QStringLiteral("10002"));
        ASSERT_TRUE(kept.flush());
        kept.watch(nullptr, nullptr);
    }
    // The accounts file of the next start adds an account the store never saw.
    AccountStore store = sampleAccounts();
    QString error;
    ASSERT_TRUE(store.parse(
        QStringLiteral("account 10004 %1 Dave\n").arg(hashPassword(QStringLiteral("y"))), &error));
    OfflineQueues queues;
    DataStore kept(folder);
    ASSERT_TRUE(kept.open(&error));
    ASSERT_TRUE(kept.load(store, queues, &error)) << error.toStdString();
    const Account* alice = store.find(QStringLiteral("10001"));
    EXPECT_TRUE(checkPassword(alice->passwordHash, QStringLiteral("changed")));
    EXPECT_EQ(alice->roster.first().name, QStringLiteral("Bobby"));
    EXPECT_EQ(alice->portrait, QByteArray("JPEG"));
    EXPECT_TRUE(store.find(QStringLiteral("10004")));
    ASSERT_EQ(queues.value(QStringLiteral("10002")).size(), 1);
    EXPECT_EQ(queues.value(QStringLiteral("10002")).first()->childText(QStringLiteral("body")),
              QStringLiteral("a < b & 你好"));
}

TEST(ServiceDataStore, ADamagedFileStopsTheStartAndIsLeftAlone) {
    const struct {
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"accounts.json", "{\"format\": 1, \"accounts\": ["},
        {"accounts.json", "{\"format\": 99, \"accounts\": []}"},
        {"offline/10002.xml", "<offline for='10002'><message><body>cut off"},
        {"offline/10002.xml", "<offline for='10002'><message>\xff</message></offline>"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const QString folder = QString::fromStdString(dir.str());
        DataStore kept(folder);
        QString error;
        ASSERT_TRUE(kept.open(&error));
        ASSERT_TRUE(writeFileAtomically(folder + QLatin1Char('/') + QLatin1String(c.file), c.bytes,
                                        &error));
        AccountStore store = sampleAccounts();
        OfflineQueues queues;
        EXPECT_FALSE(kept.load(store, queues, &error)) << c.file;
        EXPECT_TRUE(error.contains(QLatin1String(c.file))) << error.toStdString();
        QFile f(folder + QLatin1Char('/') + QLatin1String(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
    }
}
