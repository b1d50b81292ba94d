#pragma once
// What a buddy search sends, from the search mode, the own profile, the find
// window's selections and the clock. Pure, so every mode is tested without a
// window or a connection.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

class CAgentSession;

// The find window's modes (its m_searchMode).
enum FindMode {
    kFindFate = 1,     // "缘分速配"
    kFindCustom = 4,   // "自定义查找"
    kFindSameCity = 5, // "同城速配"
    kFindBirthday = 6, // "同生日速配"
};

// The mode's name (the radio item and the window title); empty for another number.
QString FindModeName(int mode);
// The mode of a radio item's name, or 0.
int FindModeOf(const QString& name);

// What the search needs of the own profile.
struct OwnSearchProfile {
    QString gender;    // the own sex text
    QString birthday;  // "yyyy-MM-dd"
    int birthYear = 0; // 0 while unknown
    int city = 0;      // the city number of the own profile
};

// The find window's selections of the custom mode.
struct CustomSelections {
    QString sex;        // "不限", "男", "女"
    QString age;        // "不限" or a range such as "16-22"
    int cityNumber = 0; // the chosen record's number; 0 when none was chosen
};

// One request as the library's search takes it; empty texts are left out.
struct SearchRequest {
    int type = 0; // 1 same city, 2 birthday, 3 age and sex, 4 custom
    int city = 0;
    QByteArray birthday; // UTF-8
    QByteArray age;
    QByteArray sex;
    bool operator==(const SearchRequest&) const = default;
};

// Each criterion the library sends is at most this many UTF-8 bytes.
constexpr int kCriterionMaxBytes = 31;

// The fate search's age range: n = year - birth year + 1; n of 5 or less
// gives 0-10, otherwise n-5 to n+5. Nothing while the birth year is unknown
// (0) or lies after the year.
std::optional<std::pair<int, int>> FateAgeRange(int birthYear, int currentYear);
// "女" for "男", "男" for anything else.
QString OppositeSex(const QString& ownGender);

// Month and day of a "yyyy-MM-dd" birthday, when it is one (the month 1-12,
// the day within that month; 29 February counts).
std::optional<std::pair<int, int>> BirthdayMonthDay(const QString& birthday);

// The request of a mode, or nothing when the mode cannot search yet: the
// same-birthday search needs a valid own birthday. currentYear is the
// clock's year in universal time.
std::optional<SearchRequest> BuildSearchRequest(int mode, const OwnSearchProfile& own,
                                                const CustomSelections& custom, int currentYear);

// The message the same-birthday search shows when the own birthday is unknown.
QString BirthdayUnknownText();

// Sends the request; the answer comes to the main window. False when there
// is no agent or the library refused it.
bool SendSearchRequest(CAgentSession& session, const SearchRequest& request);
