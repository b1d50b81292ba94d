// The search results window: its pager, the rows of a page, and the window
// itself browsing pages and adding a person.
#include "dialog_fixture.h"

#include "dialogs/search_pager.h"

namespace {

// Fills the person details with fixed values, so rows in these tests differ only in what a test
// passes in.
SearchSlot Slot(const std::string& jid, int online, int portrait, const std::string& nick = "n") {
    SearchSlot s;
    s.jid = jid;
    s.nickname = nick;
    s.sex = "女";
    s.area = "深圳";
    s.age = 20;
    s.online = online;
    s.portrait = portrait;
    return s;
}

// Puts the entries at the front of a page. The remaining slots keep an empty jid, which marks them
// as unused. There must be no more entries than the page has slots.
SearchPage Page(std::initializer_list<SearchSlot> entries) {
    SearchPage p;
    std::size_t i = 0;
    for (const SearchSlot& s : entries)
        p[i++] = s;
    return p;
}

// An online person is put at the top, an offline one at the end. Here 20001 is added, 20002 goes
// above it, the own number and the empty slot are skipped, 20003 goes to the top and 20004 to the
// end. Offline people get the offline picture whatever their portrait is.
TEST(ResultRows, OnlineFirstOwnNumberAndEmptySlotsLeftOut) {
    const SearchPage page =
        Page({Slot("20001@vesk", 0, 4), Slot("20002@vesk", 1, 4), Slot("10001@vesk", 1, 1),
              Slot("", 1, 1), Slot("20003@vesk", 1, 7), Slot("20004@vesk", 0, 2)});
    const std::vector<ResultRow> rows = BuildResultRows(page, QStringLiteral("10001"));
    std::vector<std::pair<QString, int>> got;
    for (const ResultRow& r : rows)
        got.emplace_back(r.number, r.picture);
    // Each online person goes to the top, so the later one is above.
    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral("20003"), 7},
        {QStringLiteral("20002"), 4},
        {QStringLiteral("20001"), kOfflinePicture},
        {QStringLiteral("20004"), kOfflinePicture}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rows[0].age, QStringLiteral("20岁"));
    EXPECT_EQ(rows[0].sex, QStringLiteral("女"));
    EXPECT_EQ(rows[0].area, QStringLiteral("深圳"));

    // A gateway identifier loses its own suffix; a page of nobody gives no rows.
    EXPECT_EQ(BuildResultRows(Page({Slot("123@qq.vesk", 0, 0)}), QString())[0].number,
              QStringLiteral("123"));
    EXPECT_TRUE(BuildResultRows(SearchPage(), QStringLiteral("10001")).empty());
}

// Pages are added to the vector after the pager was made, and the pager sees them, so it works on
// the caller's list and not on a copy.
TEST(SearchPager, WalksPagesAndAsksForMore) {
    std::vector<SearchPage> pages;
    CSearchPager pager(pages);
    using Step = CSearchPager::Step;

    // Nothing to show: every step does nothing.
    EXPECT_FALSE(pager.ShowNewest());
    EXPECT_EQ(pager.Next(true), Step::None);
    EXPECT_EQ(pager.Previous(), Step::None);
    EXPECT_EQ(pager.Buttons(), PagerButtons());

    pages.push_back(Page({Slot("20001@vesk", 1, 1)}));
    ASSERT_TRUE(pager.ShowNewest());
    EXPECT_EQ(pager.Current(), 0u);
    // With one page shown, the first two buttons wait for a selection and previous is off. The
    // last is on even at the newest page, because it can ask for more.
    EXPECT_EQ(pager.Buttons(), (PagerButtons{false, false, false, true}));
    pager.Select(true);
    EXPECT_EQ(pager.Buttons(), (PagerButtons{true, true, false, true}));

    // At the newest page next asks the find window, when there is one.
    EXPECT_EQ(pager.Next(false), Step::None);
    EXPECT_EQ(pager.Next(true), Step::AskMore);
    // Asking for more drops the selection and already turns previous on, before a second page has
    // arrived.
    EXPECT_EQ(pager.Buttons(), (PagerButtons{false, false, true, true}));
    pages.push_back(Page({Slot("20002@vesk", 0, 1)}));
    ASSERT_TRUE(pager.ShowNewest());
    EXPECT_EQ(pager.Current(), 1u);

    EXPECT_EQ(pager.Previous(), Step::Show);
    EXPECT_EQ(pager.Current(), 0u);
    EXPECT_EQ(pager.Previous(), Step::None); // at the first page
    EXPECT_EQ(pager.Current(), 0u);
    EXPECT_FALSE(pager.Buttons().previous);
    // A page that is already held is simply shown, even though more could be asked for.
    EXPECT_EQ(pager.Next(true), Step::Show);
    EXPECT_EQ(pager.Current(), 1u);
    EXPECT_TRUE(pager.Buttons().previous);
}

// Whoever empties the page list must also reset the pager, since a position such as 2 would point
// past the end of the list.
TEST(SearchPager, FreedPagesLeaveNoPositionBehind) {
    std::vector<SearchPage> pages(3);
    CSearchPager pager(pages);
    ASSERT_TRUE(pager.ShowPage(2));
    pager.Select(true);
    pages.clear();
    pager.Reset();
    EXPECT_EQ(pager.Current(), std::nullopt);
    EXPECT_EQ(pager.Buttons(), PagerButtons());
    // The old position must not be used on the emptied list.
    EXPECT_EQ(pager.Next(true), CSearchPager::Step::None);
    EXPECT_EQ(pager.Previous(), CSearchPager::Step::None);
    // Index 0 is refused as well when there are no pages.
    EXPECT_FALSE(pager.ShowPage(0));
}

} // namespace

// The window, with a find window that searched and pages arriving as the
// main window hands them on.
#include "dialogs/add_buddy_dlg.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/find_buddy_dlg.h"
#include "dialogs/search_result_dlg.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_list_ctrl.h"
#include "windows/vesk_window_factory.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using dialogtest::Find;
using dialogtest::MessageBoxes;
using dialogtest::RecordingAgent;

// Makes a full page of ten with rising numbers. Indexes 0, 3, 6 and 9 are online, and the
// portraits run from 0 to 8 and start again. With withOwn, slot 5 becomes the own number, so first
// + 5 is not on that page.
SearchPage TenFrom(int first, bool withOwn = false) {
    SearchPage p;
    for (int i = 0; i < kSearchPageSlots; ++i)
        p[std::size_t(i)] = Slot(std::to_string(first + i) + "@vesk", i % 3 == 0, i % 9,
                                 "人" + std::to_string(first + i));
    if (withOwn) p[5] = Slot("10001@vesk", 1, 1, "我");
    return p;
}

// Brings the application to the point where a search was sent and its results window exists but
// holds no page yet.
class Results : public ::testing::Test {
  protected:
    // The order matters: the own number and the roster are in place before the search, and the
    // results window is looked up only after the search button was pressed.
    void SetUp() override {
        dialogtest::UseBuiltSkin();
        theApp().m_own.jid = QStringLiteral("10001");
        dialogtest::FillRoster({{QStringLiteral("我的好友"), {QStringLiteral("20005@vesk")}},
                                {QStringLiteral("陌生人"), {}}});
        m_factory.ShowFindBuddy(nullptr, kFindCustom);
        Find<QPushButton>(m_factory.FindWindow(), kIdFindSearch)->click();
        // Keeps the request that was sent, to compare it with the one that "next" sends later.
        // Taking it also empties the recorder, so later checks see only new traffic.
        m_search = m_agent.Take();
        m_results = CSearchResultDlg::Instance(theApp());
        ASSERT_TRUE(m_results);
    }
    // These are members of the shared application object. The window is dropped before the pages
    // it browses, and the list of empty groups is cleared on its own.
    void TearDown() override {
        CClientApp& app = theApp();
        app.m_own.jid.clear();
        app.m_searchResultWnd.reset();
        app.g_searchPages.clear();
        app.m_roster.ClearRoster();
        app.m_roster.m_emptyGroups.clear();
    }
    // Reads the first column from top to bottom, so comparing two results also compares the row
    // order.
    QStringList Numbers() const {
        QStringList out;
        for (int i = 0; i < m_results->List()->topLevelItemCount(); ++i)
            out << m_results->List()->topLevelItem(i)->text(0);
        return out;
    }
    bool Enabled(int id) const { return Find<QWidget>(m_results, id)->isEnabled(); }
    void SelectRow(int row) {
        m_results->List()->setCurrentItem(m_results->List()->topLevelItem(row));
    }

    RecordingAgent m_agent;
    CVeskWindowFactory m_factory{theApp()};
    std::vector<std::string> m_search;
    // Not owned by the fixture; it must not be used once a test has dropped the results window.
    CSearchResultDlg* m_results = nullptr;
};

// Follows one window through arrival, paging, closing and a second search.
TEST_F(Results, PagesArriveAndAreBrowsed) {
    ASSERT_EQ(m_search.size(), 1u);
    for (int id : {kIdResultDetails, kIdResultAdd, kIdResultPrevious, kIdResultNext})
        EXPECT_FALSE(Enabled(id)) << id;

    m_factory.ShowSearchResults(TenFrom(20000, true));
    ASSERT_EQ(theApp().g_searchPages.size(), 1u);
    const QStringList first = Numbers();
    // The page has ten slots, and slot 5 holds the own number.
    EXPECT_EQ(first.size(), 9); // without the own number
    EXPECT_FALSE(first.contains(QStringLiteral("10001")));
    // Online people in reverse order of arrival: each one was put above those before it.
    EXPECT_EQ(first.mid(0, 4), (QStringList{QStringLiteral("20009"), QStringLiteral("20006"),
                                            QStringLiteral("20003"), QStringLiteral("20000")}));
    EXPECT_EQ(m_results->List()->topLevelItem(0)->text(3), QStringLiteral("20岁"));
    // Next is available on the only page, since it can ask for another one.
    EXPECT_TRUE(Enabled(kIdResultNext));
    EXPECT_FALSE(Enabled(kIdResultPrevious));
    SelectRow(0);
    EXPECT_TRUE(Enabled(kIdResultDetails));
    EXPECT_TRUE(Enabled(kIdResultAdd));
    dialogtest::Shot(m_results, QStringLiteral("search_results"));

    // Next at the newest page asks the find window, which sends the same search.
    Find<QPushButton>(m_results, kIdResultNext)->click();
    EXPECT_FALSE(Enabled(kIdResultDetails));
    EXPECT_TRUE(Enabled(kIdResultPrevious));
    // Take empties the recorder on each try, so the comparison holds only because the search is a
    // single message that arrives whole.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_agent.Take() == m_search; }, 2000));
    m_factory.ShowSearchResults(TenFrom(20010));
    EXPECT_EQ(Numbers().size(), 10);
    EXPECT_TRUE(Numbers().contains(QStringLiteral("20010")));

    Find<QPushButton>(m_results, kIdResultPrevious)->click();
    EXPECT_EQ(Numbers(), first);
    // A second step back at the first page changes nothing.
    Find<QPushButton>(m_results, kIdResultPrevious)->click();
    EXPECT_EQ(Numbers(), first);
    EXPECT_FALSE(Enabled(kIdResultPrevious));
    Find<QPushButton>(m_results, kIdResultNext)->click(); // a held page: nothing is asked
    EXPECT_TRUE(Numbers().contains(QStringLiteral("20010")));
    EXPECT_TRUE(m_agent.Take().empty());

    // Close frees every page; the next search starts empty.
    Find<QPushButton>(m_results, kIdResultClose)->click();
    EXPECT_FALSE(m_results->isVisible());
    EXPECT_TRUE(theApp().g_searchPages.empty());
    EXPECT_EQ(m_results->List()->topLevelItemCount(), 0);
    for (int id : {kIdResultDetails, kIdResultAdd, kIdResultPrevious, kIdResultNext})
        EXPECT_FALSE(Enabled(id)) << id;
    // Both buttons are disabled now, and click() on a disabled button does nothing, so no request
    // may appear.
    Find<QPushButton>(m_results, kIdResultNext)->click();
    Find<QPushButton>(m_results, kIdResultPrevious)->click();
    EXPECT_TRUE(m_agent.Take().empty());
    // Closing only hid the window; the new search shows the same one again, without the old rows.
    Find<QPushButton>(m_factory.FindWindow(), kIdFindSearch)->click();
    EXPECT_TRUE(m_results->isVisible());
    EXPECT_EQ(m_results->List()->topLevelItemCount(), 0);
}

// Covers a missing window on either side: first the find window that would ask for more, then the
// results window that would show the answer.
TEST_F(Results, AGoneFindWindowIsNoOwnerAndNoWindowDropsTheAnswer) {
    m_factory.ShowSearchResults(TenFrom(20000));
    Find<QPushButton>(m_factory.FindWindow(), kIdFindCancel)->click();
    // A window deleted with deleteLater goes only when that event is delivered, and processEvents
    // alone does not do this here, so it is forced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The results window holds a guarded pointer, which turns null by itself once the find window
    // is gone.
    EXPECT_TRUE(m_results->m_pFindDlg.isNull());
    Find<QPushButton>(m_results, kIdResultNext)->click();
    // Gives a request that was merely queued the chance to be sent, so that the empty recorder
    // means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_agent.Take().empty());

    // From here on m_results points to nothing. The page list is emptied too, so a page found
    // below could only come from the new answer.
    theApp().m_searchResultWnd.reset();
    theApp().g_searchPages.clear();
    m_factory.ShowSearchResults(TenFrom(20000));
    EXPECT_TRUE(theApp().g_searchPages.empty());
}

// Covers the details button without a selection and with one.
TEST_F(Results, DetailsOpenTheSelectedPersonsProfile) {
    MessageBoxes boxes;
    m_factory.ShowSearchResults(TenFrom(20000));
    m_results->List()->clearSelection();
    // Without a selection the button is disabled, so it is enabled by hand to reach the check
    // behind it.
    Find<QPushButton>(m_results, kIdResultDetails)->setEnabled(true);
    Find<QPushButton>(m_results, kIdResultDetails)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("请选择一个用户"));

    SelectRow(0);
    // Set before the click, so the timer can close the profile while it is open.
    QTimer::singleShot(20, [] {
        if (auto* info = CBuddyInfoDlg::Registered()) info->reject();
    });
    Find<QPushButton>(m_results, kIdResultDetails)->click();
    // Row 0 is 20009, the last online person of the page, and the request goes to that person.
    EXPECT_EQ(m_agent.Take(), std::vector<std::string>{"<iq type='get' to='20009@vesk'><query "
                                                       "xmlns='vcard-temp' version='2'/></iq>"});
}

// Runs the add-buddy dialog that the results open, choosing a group.
void AnswerAddBuddy(const QString& group) {
    // Has to be called before the click that opens the dialog. The group is captured by value
    // because this function has returned by the time the timer fires.
    QTimer::singleShot(20, [group] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* add = qobject_cast<CAddBuddyDlg*>(w);
            // Skips other windows and hidden dialogs; if no add dialog is open after 20 ms,
            // nothing is answered.
            if (!add || !add->isVisible()) continue;
            auto* combo = Find<CSkinComboBox>(add, kIdAddGroup);
            // The group must already be in the list: findText gives -1 otherwise, which would
            // leave nothing selected.
            combo->setCurrentIndex(combo->findText(group));
            Find<QLineEdit>(add, kIdAddNote)->setText(QStringLiteral("我是小明"));
            add->OnOK();
        }
    });
}

// Runs the same add three times, as a duplicate, without a connection and successfully. The group
// may leave the empty ones only in the last case, when a request really went out.
TEST_F(Results, AddSendsTheRequestAndOnlyThenTakesTheGroupOutOfTheEmptyOnes) {
    MessageBoxes boxes;
    // The group is in the roster so the dialog can offer it, and also in the list of groups that
    // have no members yet.
    theApp().m_roster.AddGroup(QStringLiteral("新朋友"), 0);
    theApp().m_roster.m_emptyGroups = {QStringLiteral("新朋友")};
    m_factory.ShowSearchResults(TenFrom(20000));
    const QStringList rows = Numbers();

    // Somebody already in a group is refused; nothing is sent.
    SelectRow(int(rows.indexOf(QStringLiteral("20005"))));
    AnswerAddBuddy(QStringLiteral("新朋友"));
    Find<QPushButton>(m_results, kIdResultAdd)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.Texts().isEmpty(); }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("您要添加的好友已经存在了"));
    EXPECT_TRUE(m_agent.Take().empty());
    EXPECT_EQ(theApp().m_roster.m_emptyGroups.size(), 1u);

    // Without a connection the request fails, and says so.
    SelectRow(0);
    // Takes the connection away for this one attempt; it is installed again before the next.
    theApp().Session().Release();
    AnswerAddBuddy(QStringLiteral("新朋友"));
    Find<QPushButton>(m_results, kIdResultAdd)->click();
    // The recorder keeps earlier messages, so the test waits for the count to grow instead of for
    // any text.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes.Texts().size() == 2; }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("发送请求失败，请稍后再试。"));
    EXPECT_EQ(theApp().m_roster.m_emptyGroups.size(), 1u);
    theApp().Session().Install(m_agent.Agent());

    SelectRow(0);
    AnswerAddBuddy(QStringLiteral("新朋友"));
    Find<QPushButton>(m_results, kIdResultAdd)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes.Texts().size() == 3; }, 2000));
    EXPECT_EQ(boxes.Last(), QStringLiteral("已经发送请求，等待对方验证"));
    EXPECT_TRUE(theApp().m_roster.m_emptyGroups.empty());
    const std::vector<std::string> sent = m_agent.Take();
    // Two messages in a fixed order: first the roster entry with its group, then the subscription
    // request that carries the note.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "<iq type='set'><query xmlns='jabber:iq:roster'><item jid='20009@vesk'>"
                       "<group>新朋友</group></item></query></iq>");
    EXPECT_EQ(sent[1],
              "<presence type='subscribe' to='20009@vesk'><status>我是小明</status></presence>");
}

} // namespace
