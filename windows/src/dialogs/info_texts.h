#pragma once
// The texts of the information dialog.

#include "app/service_config.h"

#include <QString>

enum InfoMode {
    kInfoIntroduction = 0,
    kInfoVoiceHelp = 1,
    kInfoPictureHelp = 2,
    kInfoAbout = 3,
    kInfoPromotion = 4,
};

// The text of a mode, line breaks as "\r\n"; "ERROR" for another mode. The
// rights lines, the hotline and the sign-up SMS are the service settings'.
QString InfoText(int mode, const ServiceConfig& config);
