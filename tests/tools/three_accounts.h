#pragma once
// The accounts the service's tests log in with: 10001 Alice, 10002 Bob and
// 10003 Carol, passwords 111111, 222222 and 333333; Alice and Bob are buddies.
#include "accounts.h"

#include <gtest/gtest.h>

inline void ParseThreeAccounts(svc::AccountStore& store) {
    using svc::hashPassword;
    QString error;
    const QString text =
        QStringLiteral("account 10001 %1 Alice\naccount 10002 %2 Bob\n"
                       "account 10003 %3 Carol\nbuddy 10001 10002 -\n")
            .arg(hashPassword(QStringLiteral("111111")), hashPassword(QStringLiteral("222222")),
                 hashPassword(QStringLiteral("333333")));
    ASSERT_TRUE(store.parse(text, &error)) << error.toStdString();
}
