#pragma once
// The texts of the information dialog.

#include <QString>

// The configured parts of the about and promotion texts.
struct InfoTextConfig {
    QString rightsHolder;
    QString rightsNotice;
    QString hotline;
    QString signupKeyword;
    QString shortCode;
};

// The built-in values, used where the service settings name none.
InfoTextConfig DefaultInfoTextConfig();

enum InfoMode {
    kInfoIntroduction = 0,
    kInfoVoiceHelp = 1,
    kInfoPictureHelp = 2,
    kInfoAbout = 3,
    kInfoPromotion = 4,
};

// The text of a mode, line breaks as "\r\n"; "ERROR" for another mode.
QString InfoText(int mode, const InfoTextConfig& config);
