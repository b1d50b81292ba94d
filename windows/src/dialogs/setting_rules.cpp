/*
 * Turns what the settings window's controls hold into data that can be sent or stored, without
 * touching a widget. CheckPersonalPage either refuses with a message or fills the vCard arguments,
 * using NormaliseBirthday for the date. ApplyOptions writes the option pages into the caller's
 * record and reports whether the auto-start flag changed. AddPolicyIndex and ApplyOptions are a
 * pair: one maps a stored policy to a radio item, the other maps it back. No state is shared
 * except the constant text lists, which are built on first use.
 */
#include "dialogs/setting_rules.h"

#include <QRegularExpression>

QString SettingPageTitle(int page) {
    switch (page) {
    case kSettingPersonal:
        return QStringLiteral("个人设置");
    case kSettingPermission:
        return QStringLiteral("权限设置");
    // The system page has no case of its own, so an unknown page number also gets its title.
    default:
        return QStringLiteral("系统设置");
    }
}

const QStringList& RegionItems() {
    static const QStringList items = {
        QStringLiteral("广东"), QStringLiteral("北京"),   QStringLiteral("上海"),
        QStringLiteral("天津"), QStringLiteral("重庆"),   QStringLiteral("河北"),
        QStringLiteral("山西"), QStringLiteral("内蒙古"), QStringLiteral("辽宁"),
        QStringLiteral("吉林"), QStringLiteral("黑龙江"), QStringLiteral("山东"),
        QStringLiteral("河南"), QStringLiteral("湖北"),   QStringLiteral("湖南"),
        QStringLiteral("广西"), QStringLiteral("海南"),   QStringLiteral("江苏"),
        QStringLiteral("浙江"), QStringLiteral("安徽"),   QStringLiteral("福建"),
        QStringLiteral("江西"), QStringLiteral("四川"),   QStringLiteral("贵州"),
        QStringLiteral("云南"), QStringLiteral("西藏"),   QStringLiteral("陕西"),
        QStringLiteral("甘肃"), QStringLiteral("宁夏"),   QStringLiteral("青海"),
        QStringLiteral("新疆"), QStringLiteral("香港"),   QStringLiteral("澳门"),
        QStringLiteral("台湾"), QStringLiteral("其他"),   QStringLiteral("保密"),
    };
    return items;
}

const QStringList& AddPolicyTexts() {
    static const QStringList texts = {QStringLiteral("任何人可以加我为好友"),
                                      QStringLiteral("需要验证才可以加我为好友"),
                                      QStringLiteral("拒绝任何人加我为好友")};
    return texts;
}

int AddPolicyIndex(int policy) {
    // Policy 2 gives item 1. Any value outside 1 to 3 gives -1, which ApplyOptions takes as
    // "nothing selected" and so leaves the stored policy alone.
    return policy >= 1 && policy <= 3 ? policy - 1 : -1;
}

QString NormaliseBirthday(const QString& shortDate) {
    if (shortDate.size() >= 10) return shortDate;
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch m = ymd.match(shortDate);
    // A text in another form, such as "2007-9", comes back unchanged rather than as an error.
    if (!m.hasMatch()) return shortDate;
    return m.captured(1) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) +
           QLatin1Char('-') + m.captured(3).rightJustified(2, QLatin1Char('0'));
}

PersonalCheck CheckPersonalPage(const PersonalInput& in) {
    PersonalCheck result;
    // The trimmed text is both checked and sent, so a nickname of spaces is refused and outer
    // spaces never reach the vCard.
    const QString nickname = in.nickname.trimmed();
    if (nickname.isEmpty()) {
        result.refusal = QStringLiteral("昵称不能为空");
        return result;
    }
    // The -1 that PersonalInput starts with fails here, so a portrait that was never filled in is
    // refused.
    if (in.portrait < 0 || in.portrait > 8) {
        result.refusal = QStringLiteral("获取头像失败");
        return result;
    }
    if (in.sex != QStringLiteral("男") && in.sex != QStringLiteral("女")) {
        result.refusal = QStringLiteral("您输入的性别不可识别");
        return result;
    }
    result.vcard.nickname = nickname.toUtf8();
    result.vcard.sex = in.sex.toUtf8();
    result.vcard.mood = in.mood.toUtf8();
    result.vcard.icon = in.portrait;
    // The control always shows some date; an unknown birthday is only replaced
    // by one the user chose.
    if (in.birthdayKnown || in.dateTouched) {
        // The numbers are joined without padding: 5 September 2007 becomes "2007-9-5", which
        // NormaliseBirthday widens to "2007-09-05".
        const QString shortDate =
            QStringLiteral("%1-%2-%3").arg(in.date.year()).arg(in.date.month()).arg(in.date.day());
        result.vcard.birthday = NormaliseBirthday(shortDate).toUtf8();
    } else {
        result.vcard.birthday = in.storedBirthday.toUtf8();
    }
    return result;
}

bool ApplyOptions(const OptionInput& in, SystemSetting* record) {
    if (!record) return false;
    const uint8_t autoStart = in.autoStart ? 1 : 0;
    // Compared before the next line overwrites the old value; afterwards the two would always be
    // equal and no change would be reported.
    const bool autoStartChanged = record->bAutoStart != autoStart;
    record->bAutoStart = autoStart;
    record->bAlwaysOnTop = in.alwaysOnTop ? 1 : 0;
    record->bMsgSound = in.msgSound ? 1 : 0;
    record->bOnlineSound = in.onlineSound ? 1 : 0;
    record->bRefuseStranger = in.refuseStranger ? 1 : 0;
    if (in.addPolicyIndex >= 0 && in.addPolicyIndex <= 2)
        record->nAddPolicy = in.addPolicyIndex + 1;
    return autoStartChanged;
}

bool PortraitTooLarge(qint64 size) {
    // The division drops the remainder: 102,399 bytes give 99 + 1 = 100 and pass, while 102,400
    // give 100 + 1 = 101 and are too large.
    return size / 1024 + 1 > 100;
}
