#pragma once
// A roster entry as the UI roster keeps it, for the multi-person and history
// tests: online, with face and group.

#include "app/roster_records.h"

#include <string>

namespace windows_test {

inline BuddyRecord Buddy(const char* number, const char* nickname, int face,
                         const QString& group = kGroupMyBuddies) {
    BuddyRecord b;
    b.number = QString::fromLatin1(number);
    b.fullId = std::string(number) + "@vesk";
    b.nickname = QString::fromUtf8(nickname);
    b.groupName = group;
    b.face = face;
    b.status = 1;
    return b;
}

} // namespace windows_test
