#pragma once
// What the service knows of a person beyond his number and nickname: the
// vCard fields a client sets and reads, and the buddy search over them.

#include <QString>
#include <QStringList>

namespace svc {

struct Account;
class AccountStore;
struct Node;

struct Profile {
    QString sex;      // "男", "女" or anything the client set; carried as ADR/PCODE
    int age = 0;      // carried as ROLE
    QString birthday; // "yyyy-MM-dd"
    int city = 0;     // the number-segment code of the city, ADR/HLR_CITY
    QString region;   // ADR/REGION
    int icon = 0;
    QString mood; // DESC
};

// "profile NUMBER FIELD VALUE" of the accounts file; FIELD is one of sex, age,
// birthday, city, region, icon, mood and VALUE the rest of the line. False
// with the reason for an unknown field or a number that is not a number.
bool parseProfileLine(Account& account, const QString& field, const QString& value, QString* why);

// Appends the account's vCard elements to a vCard or a search item.
void addProfileElements(Node& vcard, const Account& account, bool online);

// Takes what a client's own vCard set carries (elements it leaves out keep
// their values); every text is bounded.
void storeVcard(Account& account, const Node& vcard);

// One search's criteria, as the client's "jabber:iq:newsearch" query names
// them; an element the query lacks is no criterion.
struct SearchCriteria {
    int city = 0;
    QString birthday; // "MM-dd"
    QString age;      // "low-high"
    QString sex;

    static SearchCriteria fromQuery(const Node& query);
    bool matches(const Account& account) const;
    // Names every criterion; the same text for the same search.
    QString describe() const;
};

// Where a session's search stands: asking the same again gives the next ten.
struct SearchCursor {
    QString last; // describe() of the last search
    int offset = 0;
};

constexpr int kSearchPageSize = 10;

// The matching numbers in a stable order (shorter numbers first, then by
// text, so numeric numbers sort as numbers).
QStringList searchMatches(const AccountStore& accounts, const SearchCriteria& criteria);

// Moves the cursor for this search and gives the slice of matches to answer:
// the first ten for a new search, the next ten for the same one again; past
// the end the answer is empty and the next same search starts over.
QStringList nextSearchPage(SearchCursor& cursor, const SearchCriteria& criteria,
                           const QStringList& matches, int* from);

} // namespace svc
