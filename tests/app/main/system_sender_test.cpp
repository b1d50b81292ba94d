// Who counts as the service when it sends a notice.
#include "app/system_sender.h"

#include "vesksrc/vesk_msg.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SystemSender, ServiceIdentifiersOnly) {
    struct Case {
        const char* sender;
        bool system;
    } cases[] = {
        {"vesk", true},          {"vesknews", true},
        {"vesk@vesk", true},     {"veskupdate@vesk/res", true},
        {"vesk/res", true},      {"vesk123@msn.vesk", false}, // gateway addresses
        {"vesk@qq.vesk", false}, {"vesk@vesk.example", false},
        {"vesk@evil", false},    {"10002@vesk", false},
        {"VESK", false},         {"", false},
        {"ves", false},          {"xvesk@vesk", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSystemSenderId(c.sender), c.system) << c.sender;
}

TEST(SystemSender, RoomAndClusterNicknamesNeverAre) {
    const char* sender = "vesknews";
    EXPECT_TRUE(IsSystemSender(0, sender));
    for (int flag : {VESK_MSG_ROOM, VESK_MSG_GROUPCHAT, VESK_MSG_CLUSTER})
        EXPECT_FALSE(IsSystemSender(flag, sender)) << flag;
    // A foreign domain gets the outside mark; the service's own sender too,
    // since "vesk" has no "@vesk" in it: the mark does not decide.
    EXPECT_TRUE(IsSystemSender(VESK_MSG_OUTSIDE, sender));
    EXPECT_FALSE(IsSystemSender(0, ""));
}
