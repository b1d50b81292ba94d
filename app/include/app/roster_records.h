#pragma once
// The roster as the user interface sees it: groups in display order, each
// with its buddies (online first). Rebuilt from the library's roster on every
// roster change; display texts are QString, identifiers UTF-8 as the library
// has them. A record never points into the library: the library's contact is
// looked up again by fullId, under the agent lock, when it is needed.

#include <QRect>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// The special groups.
inline const QString kGroupMyBuddies = QStringLiteral("我的好友");
inline const QString kGroupStrangers = QStringLiteral("陌生人");
inline const QString kGroupBlacklist = QStringLiteral("黑名单");

constexpr int kRowKindBuddy = 2;

struct BuddyRecord {
    int rowKind = kRowKindBuddy;
    int face = 0;   // portrait number
    int status = 0; // presence; 0 and 7 count as offline
    bool dragging = false;
    bool pending = false;      // the contact has not answered our request yet
    bool voiceCapable = false; // either capability flag of the contact is 1
    QString nickname;          // in the strangers and blacklist groups the number
    QString groupName;
    QString number;        // the identifier without domain
    std::string fullId;    // the identifier with domain, as the library has it
    QRect rowRect;         // where the row was last drawn
    QString signature;     // mood phrase
    int terminalType = 0;  // 1 mobile, 2 PC, 4 SMS, 5 WAP; 0 unknown
    bool castFlag = false; // the contact's blog has news (the mark over the face)
};

inline bool IsOfflineStatus(int status) {
    return status == 0 || status == 7;
}

struct GroupRecord {
    int expanded = 0;
    QString name;
    QRect headerRect;                                  // where the header row was last drawn
    std::vector<std::unique_ptr<BuddyRecord>> buddies; // online first
    int onlineCount = 0;
    int totalCount = 0;
};
