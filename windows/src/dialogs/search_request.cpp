/*
 * Turns a find mode, the own profile and the find window's choices into one SearchRequest, and
 * passes a finished request to the session. BuildSearchRequest picks the search type and fills
 * just the criteria that type uses, taking derived values from FateAgeRange, OppositeSex and
 * BirthdayMonthDay. A criterion without a usable value stays empty, while an unknown mode or an
 * unusable own birthday yields no request at all.
 */
#include "dialogs/search_request.h"

#include "app/agent_session.h"
#include "dialogs/hlr_list.h"

#include <QDate>

namespace {

const QString kAny = QStringLiteral("不限");

// A criterion that does not fit is left out whole, never cut inside a character.
QByteArray Criterion(const QString& text) {
    // The limit counts UTF-8 bytes, not characters: ten Chinese characters of three bytes each
    // (30) pass, eleven (33) give an empty criterion.
    const QByteArray utf8 = text.toUtf8();
    return utf8.size() <= kCriterionMaxBytes ? utf8 : QByteArray();
}

QByteArray RangeText(const std::pair<int, int>& range) {
    return QByteArray::number(range.first) + '-' + QByteArray::number(range.second);
}

} // namespace

QString FindModeName(int mode) {
    switch (mode) {
    case kFindFate:
        return QStringLiteral("缘分速配");
    case kFindCustom:
        return QStringLiteral("自定义查找");
    case kFindSameCity:
        return QStringLiteral("同城速配");
    case kFindBirthday:
        return QStringLiteral("同生日速配");
    default:
        return QString();
    }
}

int FindModeOf(const QString& name) {
    // Searching through FindModeName keeps both directions in step. 0 can mean "no mode" because
    // the modes start at 1.
    for (int mode : {kFindFate, kFindCustom, kFindSameCity, kFindBirthday})
        if (FindModeName(mode) == name) return mode;
    return 0;
}

std::optional<std::pair<int, int>> FateAgeRange(int birthYear, int currentYear) {
    if (birthYear <= 0 || birthYear > currentYear) return std::nullopt;
    // The birth year itself counts as one: born 2000, asked in 2024, n is 25 and the range 20-30.
    // Born 2019 gives n = 6 and 1-11, so the lower end stays above 0.
    const int n = currentYear - birthYear + 1;
    if (n <= 5) return std::make_pair(0, 10);
    return std::make_pair(n - 5, n + 5);
}

QString OppositeSex(const QString& ownGender) {
    return ownGender == QStringLiteral("男") ? QStringLiteral("女") : QStringLiteral("男");
}

std::optional<std::pair<int, int>> BirthdayMonthDay(const QString& birthday) {
    if (birthday.size() != 10) return std::nullopt;
    bool yearOk = false, monthOk = false, dayOk = false;
    birthday.left(4).toInt(&yearOk);
    const int month = birthday.mid(5, 2).toInt(&monthOk);
    const int day = birthday.mid(8, 2).toInt(&dayOk);
    // toInt alone also accepts a sign, so "+5" would pass as a month without this digit test.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!birthday[i].isDigit()) return std::nullopt;
    if (!yearOk || !monthOk || !dayOk || month < 1 || month > 12 || day < 1) return std::nullopt;
    // Any leap year gives the longest month.
    if (day > QDate(2000, month, 1).daysInMonth()) return std::nullopt;
    return std::make_pair(month, day);
}

std::optional<SearchRequest> BuildSearchRequest(int mode, const OwnSearchProfile& own,
                                                const CustomSelections& custom, int currentYear) {
    SearchRequest r;
    switch (mode) {
    case kFindCustom:
        r.type = CAgentSession::kSearchCityAgeSex;
        r.city = custom.cityNumber > 0 ? custom.cityNumber : kHlrDefaultCity;
        // "不限" means no filter, so the field stays empty instead of carrying that text.
        if (custom.sex != kAny) r.sex = Criterion(custom.sex);
        if (!custom.age.isEmpty() && custom.age != kAny) r.age = Criterion(custom.age);
        return r;
    case kFindFate: {
        r.type = CAgentSession::kSearchAgeSex;
        r.sex = Criterion(OppositeSex(own.gender));
        // No age at all rather than one computed from an unknown birth year.
        if (const auto range = FateAgeRange(own.birthYear, currentYear)) r.age = RangeText(*range);
        return r;
    }
    case kFindSameCity:
        r.type = CAgentSession::kSearchCity;
        r.city = own.city;
        return r;
    case kFindBirthday: {
        const auto monthDay = BirthdayMonthDay(own.birthday);
        if (!monthDay) return std::nullopt;
        r.type = CAgentSession::kSearchBirthday;
        // Both parts are padded to two digits: 7 March becomes "03-07".
        r.birthday = QStringLiteral("%1-%2")
                         .arg(monthDay->first, 2, 10, QLatin1Char('0'))
                         .arg(monthDay->second, 2, 10, QLatin1Char('0'))
                         .toUtf8();
        return r;
    }
    default:
        return std::nullopt;
    }
}

QString BirthdayUnknownText() {
    return QStringLiteral("您的资料中还没有生日，无法进行同生日速配。");
}

bool SendSearchRequest(CAgentSession& session, const SearchRequest& request) {
    return session.SearchBuddies(request.type, request.city, request.birthday.toStdString(),
                                 request.age.toStdString(), request.sex.toStdString());
}
