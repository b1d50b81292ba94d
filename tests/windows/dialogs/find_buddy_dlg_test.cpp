// The find-buddy window: the number-segment table, the request each search
// mode sends, and the window driven as a user would.
#include "dialog_fixture.h"

#include "app/text_convert.h"
#include "dialogs/hlr_list.h"
#include "dialogs/search_request.h"
#include "skin/hlr_table.h"
#include "testsupport/tempdir.h"

#include <QFile>

namespace {

using dialogtest::RecordingAgent;

// GBK of the names the table cases use.
const QByteArray kGuangdong = "\xB9\xE3\xB6\xAB"; // 广东
const QByteArray kShenzhen = "\xC9\xEE\xDB\xDA";  // 深圳
const QByteArray kBeijing = "\xB1\xB1\xBE\xA9";   // 北京

struct Offered {
    QString province, city;
    int number;
};

// Leaves out the code as written and keeps its number, so the cases compare "0755" and "755" as
// the same 755.
std::vector<Offered> Parse(const QByteArray& bytes) {
    std::vector<Offered> out;
    for (const HlrRecord& r : ParseHlrList(bytes))
        out.push_back({r.province, r.city, r.cityNumber});
    return out;
}

// A line yields a record only if it has two TABs and a code of digits that is neither zero nor too
// long. The first two TABs split the line and the rest belongs to the city. Trailing blanks are
// cut from each of the three fields, and a line that fails is skipped without a record.
TEST(HlrList, LinesOnGoldenGbkBytes) {
    const QString gd = QStringLiteral("广东"), sz = QStringLiteral("深圳");
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<std::tuple<QString, QString, int>> records;
    } cases[] = {
        {"LF",
         "755\t" + kGuangdong + "\t" + kShenzhen + "\n10\t" + kBeijing + "\t" + kBeijing + "\n",
         {{gd, sz, 755}, {QStringLiteral("北京"), QStringLiteral("北京"), 10}}},
        {"CRLF, no final line end",
         "755\t" + kGuangdong + "\t" + kShenzhen + "\r\n10\t" + kBeijing + "\t" + kBeijing,
         {{gd, sz, 755}, {QStringLiteral("北京"), QStringLiteral("北京"), 10}}},
        {"empty lines", "\n\r\n755\t" + kGuangdong + "\t" + kShenzhen + "\n\n", {{gd, sz, 755}}},
        {"one TAB", "755\t" + kGuangdong + kShenzhen + "\n", {}},
        {"no TAB", "755 " + kGuangdong + " " + kShenzhen + "\n", {}},
        {"an extra TAB stays in the city",
         "755\t" + kGuangdong + "\t" + kShenzhen + "\tx\n",
         {{gd, sz + QStringLiteral("\tx"), 755}}},
        {"0755", "0755\t" + kGuangdong + "\t" + kShenzhen + "\n", {{gd, sz, 755}}},
        {"non-digit code", "75a\t" + kGuangdong + "\t" + kShenzhen + "\n", {}},
        {"12-digit code", "123456789012\t" + kGuangdong + "\t" + kShenzhen + "\n", {}},
        {"empty and zero codes",
         "\t" + kGuangdong + "\t" + kShenzhen + "\n000\t" + kGuangdong + "\t" + kShenzhen + "\n",
         {}},
        {"trailing blanks", "755 \t" + kGuangdong + " \t" + kShenzhen + " \r\n", {{gd, sz, 755}}},
    };
    // Offered has no comparison of its own, so the records are turned into tuples, which compare
    // field by field and in order.
    for (const auto& c : cases) {
        std::vector<std::tuple<QString, QString, int>> got;
        for (const Offered& o : Parse(c.bytes))
            got.emplace_back(o.province, o.city, o.number);
        EXPECT_EQ(got, c.records) << c.name;
    }
}

TEST(HlrList, BoundsOnSizeAndLineLength) {
    // The city alone fills the line bound, so code, province and TABs push the line over it. Such
    // a line is dropped whole, not shortened.
    QByteArray longLine = "755\t" + kGuangdong + "\t" + QByteArray(kHlrMaxLineBytes, 'x') + "\n";
    EXPECT_TRUE(ParseHlrList(longLine).empty());

    QByteArray many;
    // The lines are all the same, so this also shows that duplicates are kept: they count towards
    // the bound like other records.
    for (int i = 0; i < kHlrMaxRecords + 5; ++i)
        many += "1\tA\tB\n";
    EXPECT_EQ(ParseHlrList(many).size(), std::size_t(kHlrMaxRecords));

    // Nothing past the byte bound is read, whatever it holds.
    QByteArray big(kHlrMaxBytes, '\n');
    // The filler is empty lines, which give no records, so this valid line begins exactly at the
    // first byte past the bound.
    big += "755\t" + kGuangdong + "\t" + kShenzhen + "\n";
    EXPECT_TRUE(ParseHlrList(big).empty());
}

TEST(HlrList, RoundTripOverTheSkinGeneratorsTable) {
    // The generator's encoder and the window's parser must agree on the format. Reading back what
    // was encoded and comparing it row by row finds a change made to only one of them.
    const QByteArray bytes = EncodeHlrTable();
    ASSERT_FALSE(bytes.isEmpty());
    const std::vector<HlrRecord> records = ParseHlrList(bytes);
    // Equal sizes are required before the loop, which uses one index for both tables.
    ASSERT_EQ(records.size(), HlrRows().size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].code, QString::fromUtf8(HlrRows()[i].code));
        EXPECT_EQ(records[i].province, QString::fromUtf8(HlrRows()[i].province));
        EXPECT_EQ(records[i].city, QString::fromUtf8(HlrRows()[i].city));
    }
    // Every province of the table is one the window offers, and each offers a city.
    for (const HlrRecord& r : records)
        EXPECT_TRUE(HlrProvinces().contains(r.province)) << r.province.toStdString();
    // The check above goes from the table to the offered list, this one the other way: a province
    // without a city would leave the city box empty.
    for (const QString& p : HlrProvinces())
        EXPECT_FALSE(HlrCitiesOf(records, p).empty()) << p.toStdString();
    EXPECT_EQ(HlrProvinces().size(), 31);
    EXPECT_EQ(HlrProvinces()[29], QStringLiteral("内蒙"));
}

TEST(HlrList, ReadFromTheLowerCaseConfigFolder) {
    testsupport::TempDir dir;
    // The folder is handed over with its trailing slash, the same form the window tests give
    // m_appDir.
    const QString folder = QString::fromStdString(dir.str()) + QLatin1Char('/');
    EXPECT_TRUE(ReadHlrList(folder).empty()); // missing
    QDir().mkpath(folder + QStringLiteral("config"));
    QFile f(folder + QStringLiteral("config/hlrlist.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("755\t" + kGuangdong + "\t" + kShenzhen + "\r\n");
    // Closing writes out the buffered bytes; the read below opens the file anew and might
    // otherwise find it empty.
    f.close();
    ASSERT_EQ(ReadHlrList(folder).size(), 1u);
    // HlrCitiesOf gives positions in the table, not city numbers: 0 here is the first record,
    // whose number is 755.
    EXPECT_EQ(HlrCitiesOf(ReadHlrList(folder), QStringLiteral("广东")), std::vector<int>{0});
}

// With n = year - birth year + 1 the range is n - 5 to n + 5. Born 1985, seen from 2007: n = 23,
// so 18 to 28. For n = 5 the range starts at 0. An unknown birth year (0) or one in the future
// gives no range.
TEST(FateAgeRange, BirthYearAndClock) {
    EXPECT_EQ(FateAgeRange(1985, 2007), std::make_pair(18, 28));
    EXPECT_EQ(FateAgeRange(2003, 2007), std::make_pair(0, 10)); // n = 5
    EXPECT_EQ(FateAgeRange(2002, 2007), std::make_pair(1, 11)); // n = 6
    EXPECT_EQ(FateAgeRange(0, 2007), std::nullopt);
    EXPECT_EQ(FateAgeRange(2030, 2007), std::nullopt);
}

TEST(BirthdayMonthDay, OnlyValidDates) {
    EXPECT_EQ(BirthdayMonthDay(QStringLiteral("1980-05-17")), std::make_pair(5, 17));
    // 1981 was no leap year, yet the 29th is accepted: the year does not decide how long February
    // is. The search sends only month and day.
    EXPECT_EQ(BirthdayMonthDay(QStringLiteral("1981-02-29")), std::make_pair(2, 29));
    // The form is strict: two digits each for month and day, digits in the year too, and nothing
    // after the day. A day must also exist in its month, so April 31 is refused.
    for (const char* bad : {"", "1980-5-17", "1980-13-01", "1980-00-10", "1980-04-31",
                            "1980-05-17x", "1980-0a-17", "abcd-05-17", "1980-05- 7"})
        EXPECT_EQ(BirthdayMonthDay(QString::fromLatin1(bad)), std::nullopt) << bad;
}

// mode x own profile x selections x clock -> the stanza the agent sends.
TEST(SearchRequests, EachModeSendsItsStanza) {
    const OwnSearchProfile man{QStringLiteral("男"), QStringLiteral("1985-05-17"), 1985, 755};
    // The fate search asks for 女 when the own sex is 男, and for 男 with this undisclosed one.
    // Without a birth year the age is left out.
    const OwnSearchProfile unknown{QStringLiteral("保密"), QString(), 0, 0};
    // City 0 is treated differently by mode: a custom search sends it as 10, while a same-city
    // search with own city 0 leaves the element out.
    const CustomSelections anyone{QStringLiteral("不限"), QStringLiteral("不限"), 0};
    const CustomSelections chosen{QStringLiteral("女"), QStringLiteral("16-22"), 755};
    // Eleven characters are too many for the age, which is then dropped whole while city and sex
    // still go out.
    const CustomSelections tooLong{QStringLiteral("女"), QStringLiteral("一二三四五六七八九十一"),
                                   21};
    const std::string head = "<iq type='get' to='search.vesk'><query xmlns='jabber:iq:newsearch'>";
    const struct {
        const char* name;
        int mode;
        OwnSearchProfile own;
        CustomSelections custom;
        const char* stanza; // after the head; null: nothing sent
    } cases[] = {
        {"custom, chosen", kFindCustom, man, chosen,
         "<HLR_CITY>755</HLR_CITY><age>16-22</age><sex>女</sex></query></iq>"},
        {"custom, any sex and age: only the city", kFindCustom, man, anyone,
         "<HLR_CITY>10</HLR_CITY></query></iq>"},
        {"custom, a criterion too long is left out", kFindCustom, man, tooLong,
         "<HLR_CITY>21</HLR_CITY><sex>女</sex></query></iq>"},
        {"fate", kFindFate, man, chosen, "<age>18-28</age><sex>女</sex></query></iq>"},
        {"fate, unknown birth year and sex", kFindFate, unknown, chosen,
         "<sex>男</sex></query></iq>"},
        {"same city", kFindSameCity, man, chosen, "<HLR_CITY>755</HLR_CITY></query></iq>"},
        {"same city, no own city", kFindSameCity, unknown, chosen, "</query></iq>"},
        {"same birthday", kFindBirthday, man, chosen, "<BIRTHDAY>05-17</BIRTHDAY></query></iq>"},
        {"same birthday, unknown", kFindBirthday, unknown, chosen, nullptr},
    };
    for (const auto& c : cases) {
        // A new agent for each case starts with an empty record, and its destructor releases the
        // session before the next one is installed.
        RecordingAgent agent;
        // The year is passed in, so the expected 18-28 does not depend on the day the test runs.
        const auto request = BuildSearchRequest(c.mode, c.own, c.custom, 2007);
        // A birthday search without a birthday must give no request at all. An empty query is a
        // different result, which the same-city mode does send.
        ASSERT_EQ(request.has_value(), c.stanza != nullptr) << c.name;
        if (!request) continue;
        ASSERT_TRUE(SendSearchRequest(theApp().Session(), *request)) << c.name;
        const auto sent = agent.Take();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        std::string expected = head + c.stanza;
        // A query without criteria goes out as one self-closed element, so head and tail joined
        // together would not match it.
        if (std::string(c.stanza) == "</query></iq>")
            expected = "<iq type='get' to='search.vesk'><query xmlns='jabber:iq:newsearch'/></iq>";
        EXPECT_EQ(sent[0], expected) << c.name;
    }
}

TEST(SearchRequests, ModeNames) {
    for (int mode : {kFindFate, kFindCustom, kFindSameCity, kFindBirthday})
        EXPECT_EQ(FindModeOf(FindModeName(mode)), mode);
    // 2 lies among the mode numbers but names no mode; it gives an empty name, and an unknown name
    // gives 0.
    EXPECT_EQ(FindModeName(2), QString());
    EXPECT_EQ(FindModeOf(QStringLiteral("其他")), 0);
}

} // namespace

// The window itself, opened by the factory as the main window would.
#include "dialogs/find_buddy_dlg.h"
#include "dialogs/search_result_dlg.h"
#include "uikit/skin_combo_box.h"
#include "uikit/small_controls.h"
#include "windows/vesk_window_factory.h"

#include <QPushButton>
#include <QTest>

namespace {

using dialogtest::Find;
using dialogtest::MessageBoxes;

// A program folder with a small table: two cities named 吉林, one of them in 广东.
class FindWindow : public ::testing::Test {
  protected:
    // The table has to be on disk and m_appDir set before Open, because the window reads the table
    // when it is made. The own profile feeds the three modes that take no choices from the user:
    // 1985 for fate, 755 and 深圳 for the same city, 05-17 for the birthday.
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        m_folder = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        QDir().mkpath(m_folder + QStringLiteral("config"));
        QFile f(m_folder + QStringLiteral("config/hlrlist.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString table =
            QStringLiteral("10\t北京\t北京\r\n755\t广东\t深圳\r\n0756\t广东\t珠海\r\n"
                           "432\t吉林\t吉林\r\n999\t广东\t吉林\r\n");
        // The table is converted to GBK, the encoding ParseHlrList expects, as in the byte cases
        // above.
        f.write(ToGbk(table));
        f.close();
        CClientApp& app = theApp();
        m_savedDir = app.m_appDir;
        app.m_appDir = m_folder;
        app.m_own.jid = QStringLiteral("10001");
        app.m_own.gender = QStringLiteral("男");
        app.m_own.birthday = QStringLiteral("1985-05-17");
        app.m_own.birthYear = 1985;
        app.m_own.city = 755;
        app.m_own.region = QStringLiteral("深圳");
    }
    // The application object outlives each test, so what SetUp changed is put back. The results
    // window and its pages go too, since a later test expects that no results window exists.
    void TearDown() override {
        CClientApp& app = theApp();
        app.m_appDir = m_savedDir;
        for (QString* s :
             {&app.m_own.jid, &app.m_own.gender, &app.m_own.birthday, &app.m_own.region})
            s->clear();
        app.m_own.birthYear = 0;
        app.m_own.city = 0;
        app.m_searchResultWnd.reset();
        app.g_searchPages.clear();
    }

    // Can return null: EXPECT_TRUE records the failure but does not stop, and ASSERT_TRUE cannot
    // be used in a function that returns a value.
    CFindBuddyDlg* Open() {
        m_factory.ShowFindBuddy(nullptr, kFindCustom);
        CFindBuddyDlg* dlg = m_factory.FindWindow();
        EXPECT_TRUE(dlg && dlg->isVisible());
        return dlg;
    }
    // The rows of the mode list are 19 pixels high, and the click lands 5 below a row's top: row 2
    // is hit at y = 43. From the top the rows are same city, same birthday, fate and custom.
    static void ClickMode(CFindBuddyDlg* dlg, int row) {
        QTest::mouseClick(dlg->Modes(), Qt::LeftButton, {}, QPoint(5, row * 19 + 5));
    }
    static std::string Query(const std::string& inner) {
        return "<iq type='get' to='search.vesk'><query xmlns='jabber:iq:newsearch'>" + inner +
               "</query></iq>";
    }

    testsupport::TempDir m_dir;
    QString m_folder;
    QString m_savedDir;
    CVeskWindowFactory m_factory{theApp()};
    // Declared after the factory, so it is destroyed first: the session is released before the
    // factory goes.
    RecordingAgent m_agent;
};

TEST_F(FindWindow, CustomModeOffersTheChosenProvincesCitiesAndSendsTheChosenRecord) {
    CFindBuddyDlg* dlg = Open();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->SearchMode(), kFindCustom);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("自定义查找"));
    EXPECT_EQ(dlg->Modes()->Value(), QStringLiteral("自定义查找"));
    auto* sex = Find<CSkinComboBox>(dlg, kIdFindSex);
    auto* age = Find<CSkinComboBox>(dlg, kIdFindAge);
    auto* province = Find<CSkinComboBox>(dlg, kIdFindProvince);
    auto* city = Find<CSkinComboBox>(dlg, kIdFindCity);
    // The box offers the fixed list of 31 provinces, although this table has cities for only three
    // of them.
    EXPECT_EQ(province->count(), 31);
    EXPECT_EQ(province->currentText(), QStringLiteral("北京"));
    EXPECT_EQ(city->count(), 1);
    EXPECT_EQ(sex->currentText(), QStringLiteral("女"));
    EXPECT_EQ(age->currentText(), QStringLiteral("16-22"));
    ASSERT_TRUE(age->EditPart());
    EXPECT_TRUE(age->EditPart()->isReadOnly());

    // Changing the province refills the city box, so the cities are read only after this.
    province->setCurrentIndex(province->findText(QStringLiteral("广东")));
    QStringList cities;
    for (int i = 0; i < city->count(); ++i)
        cities << city->itemText(i);
    EXPECT_EQ(cities, (QStringList{QStringLiteral("深圳"), QStringLiteral("珠海"),
                                   QStringLiteral("吉林")}));
    dialogtest::Shot(dlg, QStringLiteral("find_custom"));

    city->setCurrentIndex(2); // 吉林 of 广东, not the first 吉林 of the table
    Find<QPushButton>(dlg, kIdFindSearch)->click();
    // Number 999 shows that the chosen record is sent. A lookup by the name 吉林 would have found
    // 432 first.
    EXPECT_EQ(m_agent.Take(), std::vector<std::string>{
                                  Query("<HLR_CITY>999</HLR_CITY><age>16-22</age><sex>女</sex>")});
    CSearchResultDlg* results = CSearchResultDlg::Instance(theApp());
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->m_pFindDlg.data(), dlg);
    EXPECT_EQ(results->parentWidget(), nullptr); // owned by the application object

    // "0756" is sent as 756; any sex and age send only the city.
    city->setCurrentIndex(1);
    sex->setCurrentIndex(0);
    age->setCurrentIndex(0);
    Find<QPushButton>(dlg, kIdFindSearch)->click();
    EXPECT_EQ(m_agent.Take(), std::vector<std::string>{Query("<HLR_CITY>756</HLR_CITY>")});
}

TEST_F(FindWindow, ModesShowTheirFieldsAndKeepTheCustomChoices) {
    CFindBuddyDlg* dlg = Open();
    auto* sex = Find<CSkinComboBox>(dlg, kIdFindSex);
    auto* age = Find<CSkinComboBox>(dlg, kIdFindAge);
    // A value other than the starting 16-22, so that the checks after coming back can tell a kept
    // choice from a reset one.
    age->setCurrentIndex(age->findText(QStringLiteral("31-40")));

    ClickMode(dlg, 2); // 缘分速配
    EXPECT_EQ(dlg->SearchMode(), kFindFate);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("缘分速配"));
    EXPECT_FALSE(sex->isEnabled());
    EXPECT_FALSE(age->isEnabled());
    EXPECT_FALSE(Find<QWidget>(dlg, kIdFindProvince)->isVisible());
    // The same sum as in FateAgeRange, but with the current UTC year, since the window takes no
    // year from the test.
    const int n = QDateTime::currentDateTimeUtc().date().year() - 1985 + 1;
    EXPECT_EQ(age->currentText(), QStringLiteral("%1-%2").arg(n - 5).arg(n + 5));
    dialogtest::Shot(dlg, QStringLiteral("find_fate"));

    ClickMode(dlg, 0); // 同城速配
    EXPECT_TRUE(Find<QLineEdit>(dlg, kIdFindRegion)->isVisible());
    EXPECT_EQ(Find<QLineEdit>(dlg, kIdFindRegion)->text(), QStringLiteral("深圳"));
    EXPECT_FALSE(sex->isVisible());
    dialogtest::Shot(dlg, QStringLiteral("find_same_city"));
    Find<QPushButton>(dlg, kIdFindSearch)->click();
    // The edit shows the region's name, but the request carries the own city's number.
    EXPECT_EQ(m_agent.Take(), std::vector<std::string>{Query("<HLR_CITY>755</HLR_CITY>")});

    ClickMode(dlg, 1); // 同生日速配
    EXPECT_EQ(Find<CSkinComboBox>(dlg, kIdFindMonth)->currentText(), QStringLiteral("05"));
    EXPECT_EQ(Find<CSkinComboBox>(dlg, kIdFindDay)->currentText(), QStringLiteral("17"));
    EXPECT_FALSE(Find<QWidget>(dlg, kIdFindMonth)->isEnabled());
    dialogtest::Shot(dlg, QStringLiteral("find_birthday"));
    Find<QPushButton>(dlg, kIdFindSearch)->click();
    EXPECT_EQ(m_agent.Take(), std::vector<std::string>{Query("<BIRTHDAY>05-17</BIRTHDAY>")});

    ClickMode(dlg, 3); // back: the custom choices are as they were
    EXPECT_TRUE(sex->isEnabled());
    EXPECT_EQ(sex->currentText(), QStringLiteral("女"));
    EXPECT_EQ(age->currentText(), QStringLiteral("31-40"));

    // The main window's command shows the window again: the choices stay.
    sex->setCurrentIndex(0);
    // Open asks for the custom mode again and must get the same window back with its choices
    // untouched, not a reset or second one.
    EXPECT_EQ(Open(), dlg);
    EXPECT_EQ(sex->currentText(), QStringLiteral("不限"));
    EXPECT_EQ(age->currentText(), QStringLiteral("31-40"));
}

TEST_F(FindWindow, SameBirthdayWithoutAValidBirthdaySendsNothing) {
    // Set before Open, so the window sees it from the start. February 30 is refused even though
    // the 29th passes in any year.
    theApp().m_own.birthday = QStringLiteral("1985-02-30");
    MessageBoxes boxes;
    CFindBuddyDlg* dlg = Open();
    ClickMode(dlg, 1);
    // The month is still shown, so the fields are filled without requiring a valid date; only the
    // search does.
    EXPECT_EQ(Find<CSkinComboBox>(dlg, kIdFindMonth)->currentText(), QStringLiteral("02"));
    Find<QPushButton>(dlg, kIdFindSearch)->click();
    // The box may appear after the click has returned, so the test waits up to two seconds for its
    // text.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), BirthdayUnknownText());
    EXPECT_TRUE(m_agent.Take().empty());
    EXPECT_EQ(CSearchResultDlg::Instance(theApp()), nullptr);
}

TEST_F(FindWindow, MoreResendsTheSearchBeingBrowsed) {
    CFindBuddyDlg* dlg = Open();
    Find<QPushButton>(dlg, kIdFindSearch)->click();
    const std::vector<std::string> first = m_agent.Take();
    ASSERT_EQ(first.size(), 1u);
    // The window now shows another mode; the results still ask for the first.
    ClickMode(dlg, 0);
    // More must repeat the request that was sent, not build one from the window: in the mode now
    // shown that would ask only for the own city, 755.
    dlg->OnSearchMore();
    EXPECT_EQ(m_agent.Take(), first);
}

TEST_F(FindWindow, SpaceDoesNothingEscapeHidesCancelDestroys) {
    CFindBuddyDlg* dlg = Open();
    auto* search = Find<QPushButton>(dlg, kIdFindSearch);
    search->setFocus();
    // Space normally presses a focused button in Qt. Here it must not start a search.
    QTest::keyClick(search, Qt::Key_Space);
    EXPECT_TRUE(m_agent.Take().empty());

    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(m_factory.FindWindow(), dlg); // only hidden
    EXPECT_EQ(Open(), dlg);

    Find<QPushButton>(dlg, kIdFindCancel)->click();
    // Cancel destroys the window by deferred deletion, which waits for the event loop. The test
    // runs no loop here, so it delivers the event itself; dlg must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_factory.FindWindow(), nullptr);
    CFindBuddyDlg* again = Open(); // made again, reading the table again
    ASSERT_TRUE(again);
    // Five records, one for each line SetUp wrote.
    EXPECT_EQ(again->Table().size(), 5u);
}

TEST_F(FindWindow, FateSearchRunsWindowModalOnceAndLeavesTheResultsUsable) {
    QWidget main;
    main.show();
    // An ASSERT that fails inside the lambda leaves only the lambda, so this flag tells the test
    // whether the steps were reached.
    bool checked = false;
    // Queued before RunFindBuddy, which blocks until the dialog ends; the timer then fires inside
    // the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* fate = qobject_cast<CFindBuddyDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(fate);
        EXPECT_EQ(fate->SearchMode(), kFindFate);
        EXPECT_EQ(fate->windowModality(), Qt::WindowModal);
        // With the search already open this call has to return at once. A second modal run would
        // block here, and the steps below would not be reached.
        m_factory.RunFindBuddy(&main, kFindFate); // not a second time
        Find<QPushButton>(fate, kIdFindSearch)->click();
        const int n = QDateTime::currentDateTimeUtc().date().year() - 1985 + 1;
        EXPECT_EQ(m_agent.Take(),
                  std::vector<std::string>{Query(QStringLiteral("<age>%1-%2</age><sex>女</sex>")
                                                     .arg(n - 5)
                                                     .arg(n + 5)
                                                     .toStdString())});
        CSearchResultDlg* results = CSearchResultDlg::Instance(theApp());
        ASSERT_TRUE(results);
        EXPECT_TRUE(results->isVisible());
        EXPECT_TRUE(results->isWindow());
        EXPECT_EQ(results->parentWidget(), nullptr); // outside the modal window's reach
        checked = true;
        // Ends the modal run, so that the outer RunFindBuddy returns and the checks after it can
        // run.
        Find<QPushButton>(fate, kIdFindCancel)->click();
    });
    m_factory.RunFindBuddy(&main, kFindFate);
    EXPECT_TRUE(checked);
    // The search was already taken inside the lambda, so an empty record shows that closing the
    // window sends nothing more.
    EXPECT_TRUE(m_agent.Take().empty());
}

} // namespace
