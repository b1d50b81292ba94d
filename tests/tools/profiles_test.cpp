// The service's profiles: the accounts file's profile lines, vCards read and
// set, and the buddy search with its criteria, order and ten-at-a-time cursor.
#include "accounts.h"
#include "hub.h"
#include "profiles.h"
#include "xmlnode.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace svc;

namespace {

// QCoreApplication keeps a reference to argc, so argc and argv live at namespace scope and stand
// above app, which is built before the tests run and must find them ready.
int argc = 1;
char arg0[] = "service_profiles_test";
char* argv[] = {arg0, nullptr};
QCoreApplication app(argc, argv);

// 10001 to 10025: odd numbers women of 755 born in May, even ones men of 10;
// age = 15 + the last two digits.
QString accountsText() {
    QString text;
    // One hash serves all 25 accounts, which is why login() can use 111111 for whichever number it
    // is given.
    const QString hash = hashPassword(QStringLiteral("111111"));
    for (int i = 1; i <= 25; ++i) {
        const QString n = QString::number(10000 + i);
        const bool odd = i % 2 == 1;
        // The two-string arg() fills %1 and %2 in one pass and leaves %3 for the counter, so i = 3
        // gives account 10003 the nickname 人3.
        text += QStringLiteral("account %1 %2 人%3\n").arg(n, hash).arg(i);
        text += QStringLiteral("profile %1 sex %2\n")
                    .arg(n, odd ? QStringLiteral("女") : QStringLiteral("男"));
        text += QStringLiteral("profile %1 age %2\n").arg(n).arg(15 + i);
        text += QStringLiteral("profile %1 city %2\n").arg(n).arg(odd ? 755 : 10);
        text += QStringLiteral("profile %1 birthday 1990-%2-17\n")
                    .arg(n, odd ? QStringLiteral("05") : QStringLiteral("11"));
        text += QStringLiteral("profile %1 region %2\n")
                    .arg(n, odd ? QStringLiteral("深圳") : QStringLiteral("北京"));
        // The icon is the remainder by 9: 10003 gets 3, 10009 gets 0 and 10010 starts again at 1.
        text += QStringLiteral("profile %1 icon %2\n").arg(n).arg(i % 9);
    }
    text += QStringLiteral("profile 10003 mood 今天 天气 很好\n");
    return text;
}

// Each test gets a store and hub of its own, so a card set in one test is not seen in the next.
// The hub works on this very store and is declared after it, so it is destroyed first.
struct Profiles : ::testing::Test {
    AccountStore store;
    std::unique_ptr<Hub> hub;

    void SetUp() override {
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null hub.
        ASSERT_TRUE(store.parse(accountsText(), &error)) << error.toStdString();
        hub = std::make_unique<Hub>(store, ServiceAddress{}, false);
    }

    // A logged-in stream session; what it is sent is kept.
    struct Peer {
        // Members are destroyed in reverse order: the session goes first, and anything it still
        // sends on its way out finds the list alive.
        QList<NodePtr> got;
        std::unique_ptr<Session> session;
        void send(const QString& xml) { session->onStanza(parseDocument(xml.toUtf8())); }
        // Looks at the newest stanza only. The node belongs to that entry of got, so use it before
        // the entry is dropped.
        const Node* lastQuery() const {
            return got.isEmpty() ? nullptr : got.last()->child(QStringLiteral("query"));
        }
    };
    std::unique_ptr<Peer> login(const QString& number) {
        auto p = std::make_unique<Peer>();
        // The callback keeps this raw pointer. The Peer is on the heap, so its address stays the
        // same when the unique_ptr is moved out to the caller.
        Peer* raw = p.get();
        p->session =
            std::make_unique<Session>(*hub, Session::Mode::Stream, [raw](const QByteArray& b) {
                raw->got.append(parseDocument(b));
            });
        p->send(
            QStringLiteral("<iq type='set' id='jcl-0'><query xmlns='jabber:iq:auth'><username>%1"
                           "</username><password>111111</password></query></iq>")
                .arg(number));
        // ASSERT_TRUE needs a function returning void, so a failed login is only recorded here and
        // the caller still receives the Peer.
        EXPECT_TRUE(p->session->online());
        return p;
    }

    // Reduces each item's jid to its number, in the order received. A null query counts as one
    // without items.
    static QStringList itemNumbers(const Node* query) {
        QStringList out;
        for (const auto& c : query ? query->children : QList<NodePtr>())
            if (c->name == QLatin1String("item")) out << numberOf(c->attr(QStringLiteral("jid")));
        return out;
    }
};

TEST_F(Profiles, AccountsFileProfileLines) {
    // For 10003, i is 3 and odd: sex 女, city 755, age 15 + 3 = 18, icon 3 % 9 = 3.
    const Profile& p = store.find(QStringLiteral("10003"))->profile;
    EXPECT_EQ(p.sex, QStringLiteral("女"));
    EXPECT_EQ(p.age, 18);
    EXPECT_EQ(p.city, 755);
    EXPECT_EQ(p.birthday, QStringLiteral("1990-05-17"));
    EXPECT_EQ(p.region, QStringLiteral("深圳"));
    EXPECT_EQ(p.icon, 3);
    EXPECT_EQ(p.mood, QStringLiteral("今天 天气 很好")); // the rest of the line

    // Each line is added after the whole valid text: an age that is no number, an unknown key, an
    // undeclared account, a missing value. The last one is the counter-check: a second icon line
    // for 10001 is accepted, even without a line end.
    const struct {
        const char* line;
        bool ok;
    } cases[] = {
        {"profile 10001 age x", false}, {"profile 10001 colour red", false},
        {"profile 99999 age 3", false}, {"profile 10001 age", false},
        {"profile 10001 icon 7", true},
    };
    for (const auto& c : cases) {
        // A store of its own for each line, so nothing read in one case is left for the next.
        AccountStore s;
        QString error;
        EXPECT_EQ(s.parse(accountsText() + QString::fromUtf8(c.line), &error), c.ok) << c.line;
    }
}

TEST_F(Profiles, VcardOfAnotherAccountAndTheOwnCardSetAndReadBack) {
    auto a = login(QStringLiteral("10001"));
    a->send(QStringLiteral(
        "<iq type='get' id='jcl-1' to='10003@vesk'><query xmlns='vcard-temp' version='2'/></iq>"));
    ASSERT_FALSE(a->got.isEmpty());
    const NodePtr card = a->got.last();
    // The answer bears the address of the card's owner, although 10003 has no session and the card
    // comes from the store.
    EXPECT_EQ(card->attr(QStringLiteral("from")), QStringLiteral("10003@vesk"));
    const Node* v = card->child(QStringLiteral("vCard"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->childText(QStringLiteral("NICKNAME")), QStringLiteral("人3"));
    // The element names do not tell what they hold: PCODE carries the sex, ROLE the age and DESC
    // the mood line.
    EXPECT_EQ(v->child(QStringLiteral("ADR"))->childText(QStringLiteral("PCODE")),
              QStringLiteral("女"));
    EXPECT_EQ(v->child(QStringLiteral("ADR"))->childText(QStringLiteral("REGION")),
              QStringLiteral("深圳"));
    EXPECT_EQ(v->child(QStringLiteral("ADR"))->childText(QStringLiteral("HLR_CITY")),
              QStringLiteral("755"));
    EXPECT_EQ(v->childText(QStringLiteral("ROLE")), QStringLiteral("18"));
    EXPECT_EQ(v->childText(QStringLiteral("BIRTHDAY")), QStringLiteral("1990-05-17"));
    EXPECT_EQ(v->childText(QStringLiteral("ICON")), QStringLiteral("3"));
    EXPECT_EQ(v->childText(QStringLiteral("DESC")), QStringLiteral("今天 天气 很好"));
    EXPECT_EQ(v->childText(QStringLiteral("ONLINE")), QStringLiteral("no"));

    // The own card as the client sets it: the answer is the stored card, from
    // the account itself; what the set leaves out keeps its value.
    a->send(QStringLiteral(
                "<iq type='set' id='jcl-2'><query xmlns='vcard-temp'><ADR><PCODE>男</PCODE></ADR>"
                "<NICKNAME>新名字</NICKNAME><BIRTHDAY>1985-02-03</BIRTHDAY>"
                "<DESC>%1</DESC><ICON>5</ICON></query></iq>")
                .arg(QString(300, QLatin1Char('x'))));
    // The set has its fields directly under query, while the answer wraps them in a vCard element,
    // as the answer to a get does.
    const NodePtr answer = a->got.last();
    EXPECT_EQ(answer->attr(QStringLiteral("type")), QStringLiteral("result"));
    EXPECT_EQ(answer->attr(QStringLiteral("from")), QStringLiteral("10001@vesk"));
    const Account* mine = store.find(QStringLiteral("10001"));
    EXPECT_EQ(mine->nickname, QStringLiteral("新名字"));
    EXPECT_EQ(mine->profile.birthday, QStringLiteral("1985-02-03"));
    EXPECT_EQ(mine->profile.icon, 5);
    // 300 characters were sent, so the text is cut to the bound and the set is not refused.
    EXPECT_EQ(mine->profile.mood.size(), 256); // bounded
    // Age 15 + 1 = 16 and city 755 are still the values of the accounts file.
    EXPECT_EQ(mine->profile.age, 16);          // not in the set
    EXPECT_EQ(mine->profile.city, 755);
    ASSERT_TRUE(answer->child(QStringLiteral("vCard")));
    EXPECT_EQ(answer->child(QStringLiteral("vCard"))->childText(QStringLiteral("NICKNAME")),
              QStringLiteral("新名字"));
    EXPECT_EQ(answer->child(QStringLiteral("vCard"))->childText(QStringLiteral("ONLINE")),
              QStringLiteral("yes"));

    // The own card read at the next request (no "to") is the stored one.
    a->send(
        QStringLiteral("<iq type='get' id='jcl-3'><query xmlns='vcard-temp' version='2'/></iq>"));
    // PCODE was 女 in the accounts file, so 男 shows that the set also reached the fields nested in
    // ADR.
    EXPECT_EQ(a->got.last()
                  ->child(QStringLiteral("vCard"))
                  ->child(QStringLiteral("ADR"))
                  ->childText(QStringLiteral("PCODE")),
              QStringLiteral("男"));
}

TEST_F(Profiles, SearchCriteriaSelectInAStableOrder) {
    // A page holds ten at most, in ascending order of number. City 755 fits the 13 odd accounts,
    // so the list stops at 10019; the birthday is compared by month and day without the year and
    // fits the 12 even ones, cut at 10020.
    const struct {
        const char* query;
        // Both ends of an age range count: 16-22 takes 10001 (16) and 10007 (22). In 20-21 the one
        // aged 20 is the woman 10005, so only 10006 is left. An unreadable age selects nobody
        // instead of being ignored.
        QStringList numbers;
    } cases[] = {
        {"<HLR_CITY>755</HLR_CITY>",
         {"10001", "10003", "10005", "10007", "10009", "10011", "10013", "10015", "10017",
          "10019"}},
        {"<BIRTHDAY>11-17</BIRTHDAY>",
         {"10002", "10004", "10006", "10008", "10010", "10012", "10014", "10016", "10018",
          "10020"}},
        {"<HLR_CITY>755</HLR_CITY><age>16-22</age><sex>女</sex>",
         {"10001", "10003", "10005", "10007"}},
        {"<age>20-21</age><sex>男</sex>", {"10006"}},
        {"<age>nonsense</age>", {}},
        {"<BIRTHDAY>05-18</BIRTHDAY>", {}},
    };
    for (const auto& c : cases) {
        // The session ends with each turn of the loop, so every case starts at the first result
        // with no cursor from the case before.
        auto a = login(QStringLiteral("10001"));
        a->send(
            QStringLiteral(
                "<iq type='get' id='jcl-9' to='search.vesk'><query xmlns='jabber:iq:newsearch'>%1"
                "</query></iq>")
                .arg(QString::fromUtf8(c.query)));
        ASSERT_FALSE(a->got.isEmpty());
        EXPECT_EQ(a->got.last()->attr(QStringLiteral("from")), QStringLiteral("search.vesk"));
        EXPECT_EQ(itemNumbers(a->lastQuery()), c.numbers) << c.query;
    }
}

TEST_F(Profiles, TheSameSearchAgainGivesTheNextTenThenStartsOver) {
    auto a = login(QStringLiteral("10002"));
    auto b = login(QStringLiteral("10004")); // another session keeps its own cursor
    // With no criteria the search selects all 25 accounts, which makes pages of 10, 10, 5 and then
    // an empty one.
    const QString all = QStringLiteral(
        "<iq type='get' id='x' to='search.vesk'><query xmlns='jabber:iq:newsearch'/></iq>");
    const QString men =
        QStringLiteral("<iq type='get' id='x' to='search.vesk'><query xmlns='jabber:iq:newsearch'>"
                       "<sex>男</sex></query></iq>");
    a->send(all);
    const QStringList first = itemNumbers(a->lastQuery());
    ASSERT_EQ(first.size(), 10);
    EXPECT_EQ(first.first(), QStringLiteral("10001")); // the searcher is not left out here
    a->send(all);
    const QStringList second = itemNumbers(a->lastQuery());
    ASSERT_EQ(second.size(), 10);
    EXPECT_EQ(second.first(), QStringLiteral("10011"));
    // The first session already stands at 20, yet this one starts at 10001.
    b->send(all);
    EXPECT_EQ(itemNumbers(b->lastQuery()).first(), QStringLiteral("10001"));
    a->send(all);
    EXPECT_EQ(itemNumbers(a->lastQuery()).size(), 5);
    a->send(all);
    EXPECT_TRUE(itemNumbers(a->lastQuery()).isEmpty()); // the end
    // The empty page ended the round, so the same query now begins again at the first ten.
    a->send(all);
    EXPECT_EQ(itemNumbers(a->lastQuery()), first); // over again
    a->send(men);                                  // other criteria start from the first
    EXPECT_EQ(itemNumbers(a->lastQuery()).first(), QStringLiteral("10002"));

    // The first man is 10002, the searcher himself: online through this session, and aged 15 + 2 =
    // 17.
    const Node* item = a->lastQuery()->child(QStringLiteral("item"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->childText(QStringLiteral("ONLINE")), QStringLiteral("yes"));
    EXPECT_EQ(item->childText(QStringLiteral("NICKNAME")), QStringLiteral("人2"));
    EXPECT_EQ(item->childText(QStringLiteral("ROLE")), QStringLiteral("17"));
    EXPECT_EQ(item->child(QStringLiteral("ADR"))->childText(QStringLiteral("REGION")),
              QStringLiteral("北京"));
}

// Criteria that are set are joined by single spaces and unset ones are left out; with none set the
// text says so instead of being empty.
TEST(SearchCriteria, DescribeNamesEachCriterion) {
    SearchCriteria c;
    EXPECT_EQ(c.describe(), QStringLiteral("(everyone)"));
    c.city = 755;
    c.age = QStringLiteral("16-22");
    c.sex = QStringLiteral("女");
    EXPECT_EQ(c.describe(), QStringLiteral("city=755 age=16-22 sex=女"));
}

} // namespace
