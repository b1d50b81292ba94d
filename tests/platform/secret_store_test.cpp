// The secret store: the fake the tests use, and the keychain's bound when no
// Secret Service answers.
#include "platform/secret_store.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

// Tries two implementations of one store interface: the one in memory for what it keeps, and the
// keychain for how long it takes when its bus cannot be reached. The second test changes the
// process environment before it makes the store and puts it back afterwards.
TEST(SecretStore, MemoryStoreKeepsReplacesAndForgets) {
    CMemorySecretStore store;
    QString s;
    EXPECT_EQ(store.Read(QStringLiteral("k"), &s), ISecretStore::ReadResult::NotFound);
    store.Write(QStringLiteral("k"), QStringLiteral("one"));
    store.Write(QStringLiteral("k"), QStringLiteral("two"));
    EXPECT_EQ(store.Read(QStringLiteral("k"), &s), ISecretStore::ReadResult::Found);
    EXPECT_EQ(s, QStringLiteral("two"));
    store.Remove(QStringLiteral("k"));
    EXPECT_EQ(store.Read(QStringLiteral("k"), &s), ISecretStore::ReadResult::NotFound);
    // The key was removed above, so the empty entry list below shows that this write left nothing.
    // Reading now reports Unavailable, not NotFound.
    store.SetAvailable(false);
    store.Write(QStringLiteral("k"), QStringLiteral("three"));
    EXPECT_EQ(store.Read(QStringLiteral("k"), &s), ISecretStore::ReadResult::Unavailable);
    EXPECT_TRUE(store.Entries().empty());
}

TEST(SecretStore, KeychainWithoutASessionBusAnswersWithinItsBound) {
    // A bus that does not exist: the store must say so in bounded time, and
    // writes must not wait for it.
    const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vesk-test-bus");
    // QCoreApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char name[] = "secret_store_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        // The inner block destroys the store while the application object still exists.
        auto store = MakeKeychainSecretStore(QStringLiteral("vesk-test"), 1500);
        const auto start = std::chrono::steady_clock::now();
        QString s;
        const auto result = store->Read(QStringLiteral("nobody"), &s);
        store->Write(QStringLiteral("nobody"), QStringLiteral("x"));
        store->Remove(QStringLiteral("nobody"));
        // NotFound and Unavailable are both accepted.
        EXPECT_NE(result, ISecretStore::ReadResult::Found);
        EXPECT_TRUE(s.isEmpty());
        EXPECT_TRUE(store->Flush(3000));
        // A read that uses its full 1500 ms and a flush that uses its 3000 ms take 4.5 seconds,
        // which leaves 1.5 for the rest.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    }
    if (old.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", old);
}
