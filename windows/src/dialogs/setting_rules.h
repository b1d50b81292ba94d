#pragma once
// The rules of the settings window apart from its widgets: the page titles,
// the region list, the checks of the personal page and the vCard it sends,
// what OK copies into the settings record, and the portrait size limit.

#include "app/system_setting.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// Pages of the window.
constexpr int kSettingPersonal = 1;
constexpr int kSettingSystem = 3;
constexpr int kSettingPermission = 6;

constexpr int kNicknameBytes = 20;
constexpr int kMoodBytes = 320;

QString SettingPageTitle(int page);
// The 36 regions of the region combo, in its order.
const QStringList& RegionItems();
// The add-buddy choices for policies 1, 2 and 3.
const QStringList& AddPolicyTexts();
// The radio item of a policy, or -1 when it is none of the three.
int AddPolicyIndex(int policy);

// A short date "y-m-d" as four digits, two and two ("2007-9-5" -> "2007-09-05");
// a text of 10 or more characters is kept as it is.
QString NormaliseBirthday(const QString& shortDate);

// What the personal page holds when OK is pressed.
struct PersonalInput {
    QString nickname;
    QString sex;
    QString mood;
    int portrait = -1; // the portrait combo's item data
    QDate date;        // the date control's value
    bool dateTouched = false;
    // The birthday as the own profile gave it, and whether it is a date.
    QString storedBirthday;
    bool birthdayKnown = false;
};

// The arguments of the own vCard, in UTF-8.
struct VcardArguments {
    QByteArray nickname;
    QByteArray sex; // carried as the postcode
    QByteArray birthday;
    QByteArray mood;
    int icon = 0;
};

struct PersonalCheck {
    QString refusal; // empty: the vCard may be sent
    VcardArguments vcard;
};

// The checks in order (nickname not blank, portrait 0..8, sex exactly "男" or
// "女"), then the vCard. An unknown birthday goes unchanged unless the user
// changed the date.
PersonalCheck CheckPersonalPage(const PersonalInput& input);

// The options of the system and permission pages.
struct OptionInput {
    bool autoStart = false;
    bool alwaysOnTop = false;
    bool msgSound = false;
    bool onlineSound = false;
    bool refuseStranger = false;
    int addPolicyIndex = -1; // the selected radio item, -1 for none
};

// Copies the options into the record; the incoming-voice option and the
// call-in policy stay as they are, and so does the add-buddy policy when no
// item is selected. True when the start-with-the-system option changed.
bool ApplyOptions(const OptionInput& input, SystemSetting* record);

// The portrait upload takes pictures under 100 KB: size / 1024 + 1 must not pass 100.
bool PortraitTooLarge(qint64 size);
