/*
 * Moves profile data between text and an account's fields, and searches accounts by it.
 * parseProfileLine and storeVcard write a profile and addProfileElements puts it back into XML;
 * both writers go through bounded and toNumber, which cap texts and leave a number alone when the
 * input is none. A search runs from fromQuery through searchMatches, which tests every account
 * with matches, to nextSearchPage, which cuts out one page. The text from describe tells a
 * repeated search from a new one.
 */
#include "profiles.h"

#include "accounts.h"
#include "xmlnode.h"

#include <algorithm>

namespace svc {

namespace {

// Clients may send any length; what an account keeps stays small.
constexpr qsizetype kFieldLimit = 256;

QString bounded(const QString& text) {
    return text.left(kFieldLimit);
}

// Leaves *out untouched on failure, which storeVcard and fromQuery rely on to keep the earlier
// value.
bool toNumber(const QString& text, int* out) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok) *out = value;
    return ok;
}

// "16-22" as its two ends.
bool ageRange(const QString& text, int* low, int* high) {
    // "16-22" gives 16 and 22; "16", "22-16" and "-5-20" (three parts) are refused.
    const QStringList ends = text.split(QLatin1Char('-'));
    return ends.size() == 2 && toNumber(ends[0], low) && toNumber(ends[1], high) && *low <= *high;
}

} // namespace

bool parseProfileLine(Account& a, const QString& field, const QString& value, QString* why) {
    Profile& p = a.profile;
    if (field == QLatin1String("sex"))
        p.sex = bounded(value);
    else if (field == QLatin1String("birthday"))
        p.birthday = bounded(value);
    else if (field == QLatin1String("region"))
        p.region = bounded(value);
    else if (field == QLatin1String("mood"))
        p.mood = bounded(value);
    else if (field == QLatin1String("age") || field == QLatin1String("city") ||
             field == QLatin1String("icon")) {
        // The three numeric fields share one parse, and nothing is stored unless it succeeds.
        int number = 0;
        if (!toNumber(value, &number)) {
            *why = QStringLiteral("profile %1 needs a number").arg(field);
            return false;
        }
        (field == QLatin1String("age")    ? p.age
         : field == QLatin1String("city") ? p.city
                                          : p.icon) = number;
    } else {
        *why = QStringLiteral("unknown profile field %1").arg(field);
        return false;
    }
    return true;
}

void addProfileElements(Node& v, const Account& a, bool online) {
    const Profile& p = a.profile;
    v.add(QStringLiteral("NICKNAME"), a.nickname);
    Node& adr = v.add(QStringLiteral("ADR"));
    adr.add(QStringLiteral("PCODE"), p.sex);
    adr.add(QStringLiteral("REGION"), p.region);
    adr.add(QStringLiteral("HLR_CITY"), QString::number(p.city));
    v.add(QStringLiteral("ROLE"), QString::number(p.age));
    v.add(QStringLiteral("BIRTHDAY"), p.birthday);
    v.add(QStringLiteral("ONLINE"), online ? QStringLiteral("yes") : QStringLiteral("no"));
    v.add(QStringLiteral("ICON"), QString::number(p.icon));
    v.add(QStringLiteral("DESC"), p.mood);
}

// An element that is there but empty clears a text field, while a number keeps its value because
// toNumber refuses empty text.
void storeVcard(Account& a, const Node& v) {
    Profile& p = a.profile;
    if (v.child(QStringLiteral("NICKNAME")))
        a.nickname = bounded(v.childText(QStringLiteral("NICKNAME")));
    if (const Node* adr = v.child(QStringLiteral("ADR"))) {
        if (adr->child(QStringLiteral("PCODE")))
            p.sex = bounded(adr->childText(QStringLiteral("PCODE")));
        if (adr->child(QStringLiteral("REGION")))
            p.region = bounded(adr->childText(QStringLiteral("REGION")));
        if (adr->child(QStringLiteral("HLR_CITY")))
            toNumber(adr->childText(QStringLiteral("HLR_CITY")), &p.city);
    }
    if (v.child(QStringLiteral("BIRTHDAY")))
        p.birthday = bounded(v.childText(QStringLiteral("BIRTHDAY")));
    if (v.child(QStringLiteral("DESC"))) p.mood = bounded(v.childText(QStringLiteral("DESC")));
    if (v.child(QStringLiteral("ROLE"))) toNumber(v.childText(QStringLiteral("ROLE")), &p.age);
    if (v.child(QStringLiteral("ICON"))) toNumber(v.childText(QStringLiteral("ICON")), &p.icon);
}

SearchCriteria SearchCriteria::fromQuery(const Node& q) {
    SearchCriteria c;
    // A missing or unreadable city stays 0, which matches takes as no criterion.
    if (q.child(QStringLiteral("HLR_CITY")))
        toNumber(q.childText(QStringLiteral("HLR_CITY")), &c.city);
    c.birthday = bounded(q.childText(QStringLiteral("BIRTHDAY")));
    c.age = bounded(q.childText(QStringLiteral("age")));
    c.sex = bounded(q.childText(QStringLiteral("sex")));
    return c;
}

bool SearchCriteria::matches(const Account& a) const {
    const Profile& p = a.profile;
    if (city != 0 && p.city != city) return false;
    // For "1990-04-23" this cuts out "04-23". A birthday that was not set yields empty text and
    // fails any birthday criterion.
    if (!birthday.isEmpty() && p.birthday.mid(5, 5) != birthday) return false;
    if (!sex.isEmpty() && p.sex != sex) return false;
    // Both ends count: "16-22" accepts 16 and 22. An age that was not set is 0 and falls outside
    // such a range.
    int low = 0, high = 0;
    // A range that does not read as one matches nobody rather than everybody.
    if (!age.isEmpty() && (!ageRange(age, &low, &high) || p.age < low || p.age > high))
        return false;
    return true;
}

// Keeps a fixed order and never returns empty text, so a cleared cursor.last cannot equal it.
QString SearchCriteria::describe() const {
    QStringList parts;
    if (city != 0) parts << QStringLiteral("city=%1").arg(city);
    if (!birthday.isEmpty()) parts << QStringLiteral("birthday=%1").arg(birthday);
    if (!age.isEmpty()) parts << QStringLiteral("age=%1").arg(age);
    if (!sex.isEmpty()) parts << QStringLiteral("sex=%1").arg(sex);
    return parts.isEmpty() ? QStringLiteral("(everyone)") : parts.join(QLatin1Char(' '));
}

QStringList searchMatches(const AccountStore& accounts, const SearchCriteria& criteria) {
    QStringList numbers;
    for (const Account& a : accounts.all())
        if (criteria.matches(a)) numbers << a.number;
    std::sort(numbers.begin(), numbers.end(), [](const QString& x, const QString& y) {
        // Length decides first, so "9" comes before "10", which plain text order would reverse.
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return numbers;
}

QStringList nextSearchPage(SearchCursor& cursor, const SearchCriteria& criteria,
                           const QStringList& matches, int* from) {
    const QString key = criteria.describe();
    // With 23 matches the same search gives offsets 0, 10 and 20 (the last with 3 numbers), then
    // 30, which is past the end; the call after that starts at 0 again.
    if (cursor.last == key)
        cursor.offset += kSearchPageSize;
    else
        cursor = {key, 0};
    *from = cursor.offset;
    if (cursor.offset >= matches.size()) {
        // An empty answer ends the list; asking again starts over.
        cursor.last.clear();
        return {};
    }
    return matches.mid(cursor.offset, kSearchPageSize);
}

} // namespace svc
