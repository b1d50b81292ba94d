/*
 * Builds the default settings on a zeroed struct, so a field not named here starts as zero.
 */
#include "app/system_setting.h"

#include <cstring>

SystemSetting DefaultSystemSetting() {
    SystemSetting s;
    std::memset(&s, 0, sizeof s);
    s.bAutoStart = 1;
    s.bAlwaysOnTop = 0;
    s.bVoiceIn = 1;
    s.bMsgSound = 1;
    s.bOnlineSound = 1;
    s.nConnType = kConnDirect;
    s.nSocksPort = 1080;
    s.bRefuseStranger = 0;
    s.nAddPolicy = 2;
    s.nCallInPolicy = 1;
    return s;
}
