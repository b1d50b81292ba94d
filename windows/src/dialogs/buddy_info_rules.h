#pragma once
// The profile dialog's rules: what it shows for an identifier before any
// answer, its labels, and which answers it takes.

#include <QString>
#include <QStringList>

// How the dialog treats its identifier.
struct ProfileTarget {
    bool ask = false;  // a service identifier: its vCard is asked for
    QString requestId; // with "@vesk", for the request
    QString number;    // what the number field shows at once (gateway buddies)
};

// A service identifier is asked for; an MSN identifier shows the address
// without "@msn.vesk" and with its first '%' (not the first character) as
// '@'; a QQ identifier shows the number without "@qq.vesk". An empty
// identifier asks nothing.
ProfileTarget ProfileTargetOf(const QString& buddyId);

// The gateway buddy's nickname field: the roster name, or the identifier
// without domain when the roster knows no other name than the identifier.
QString GatewayNickname(const QString& buddyId, const QString& rosterName);

// The row labels in order: nickname, number, sex, age, region, birthday,
// mood phrase. The number label follows the roster group ("QQ", "MSN").
QStringList ProfileLabels(const QString& groupName);

// Whether an answer is the profile of the identifier asked for: the bare
// addresses match, the domain without regard to case.
bool IsAnswerFor(const QString& requestId, const QString& answerId);
