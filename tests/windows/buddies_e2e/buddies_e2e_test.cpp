// The buddy search end to end: the application core logs in to the local
// service as 10001, the find, results, profile, add-buddy and request dialogs
// run on top, and a router stands where the main window will, handing each
// event to the core first and then to the windows as the main window does.
// Before Qt, whose "slots" keyword the request queue uses as a name.
#include "vesksrc/vesk_session.h"

#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/text_convert.h"
#include "app/window_messages.h"
#include "dialogs/add_buddy_dlg.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/buddy_request_dlg.h"
#include "dialogs/find_buddy_dlg.h"
#include "dialogs/search_result_dlg.h"
#include "main/roster_rebuild.h"
#include "skin/hlr_table.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_list_ctrl.h"
#include "uikit/small_controls.h"
#include "windows/vesk_window_factory.h"

#include "harness.h"
#include "support/core_router.h"
#include "support/core_session.h"
#include "testsupport/tempdir.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_requests.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The password 111111 in the service's stored form.
const char kHash[] =
    "sha256:69359d3a696080a1:397dac8972fd4e2b9e1d854335b1d05cae74cbc29d51cdec5be70665bb389251";

int FateAge() {
    return QDateTime::currentDateTimeUtc().date().year() - 1985 + 1;
}

// 10001 (the user) is a man of 深圳 born 1985-05-17. Carol (10003) and twelve
// others are young women of 深圳 born on 17 May; three women of the fate
// search's age; five men of 北京 who match nothing.
std::string MoreAccounts() {
    std::string text;
    auto profile = [&](const std::string& n, const std::string& sex, int age,
                       const std::string& birthday, int city, const std::string& region, int icon) {
        text += "profile " + n + " sex " + sex + "\nprofile " + n + " age " + std::to_string(age) +
                "\nprofile " + n + " birthday " + birthday + "\nprofile " + n + " city " +
                std::to_string(city) + "\nprofile " + n + " region " + region + "\nprofile " + n +
                " icon " + std::to_string(icon) + "\n";
    };
    profile("10001", "男", 22, "1985-05-17", 755, "深圳", 1);
    profile("10003", "女", 20, "1987-05-17", 755, "深圳", 6);
    text += "profile 10003 mood 周末去爬山\n";
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(20000 + i);
        text += "account " + n + " " + kHash + " 女孩" + std::to_string(i) + "\n";
        profile(n, "女", 18, "1990-05-17", 755, "深圳", 5 + i % 4);
    }
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(21000 + i);
        text += "account " + n + " " + kHash + " 姐姐" + std::to_string(i) + "\n";
        profile(n, "女", FateAge(), "1980-11-11", 21, "上海", 5);
    }
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(30000 + i);
        text += "account " + n + " " + kHash + " 男生" + std::to_string(i) + "\n";
        profile(n, "男", 30, "1977-01-01", 10, "北京", 2);
    }
    return text;
}

// Stands where the main window will: search pages and profiles to the
// windows.
class Router : public apptest::CoreRouter {
  public:
    explicit Router(CWindowFactory& windows) : m_windows(windows) {}
    int ownProfiles = 0;

  protected:
    void Route(CAppEvent& ev) override {
        switch (ev.Id()) {
        case WM_OWN_PROFILE:
            ++ownProfiles;
            m_windows.OwnProfileChanged();
            break;
        case WM_IM_SEARCH_RESULT:
            if (auto* p = ev.PayloadAs<SearchPagePayload>()) m_windows.ShowSearchResults(p->page);
            break;
        case WM_BUDDY_INFO_RESULT:
            if (auto* p = ev.PayloadAs<BuddyProfilePayload>()) m_windows.DeliverBuddyProfile(*p);
            break;
        default:
            break;
        }
    }

  private:
    CWindowFactory& m_windows;
};

// The peer's own requests: the library reports a subscription request as an
// event with the requester and his text.
struct PeerRequests {
    std::vector<std::pair<std::string, std::string>> seen; // requester, text
};
PeerRequests* g_peerRequests = nullptr;

void OnPeerEvent(int code, void* data, vesk_userdata) {
    if (code != VESK_EVENT_SUBSCRIBE_REQUEST || !data || !g_peerRequests) return;
    const auto* words = static_cast<const char* const*>(data);
    g_peerRequests->seen.emplace_back(words[0] ? words[0] : "", words[1] ? words[1] : "");
}

class BuddySearch : public ::testing::Test {
  protected:
    BuddySearch() : m_service(MoreAccounts()), m_router(m_windows) {}

    void SetUp() override {
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_work.path());
        std::filesystem::create_directories("data");
        std::filesystem::create_directories("config");
        QFile table(QStringLiteral("config/hlrlist.txt"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(EncodeHlrTable());
        table.close();
        theApp().m_appDir = QString::fromStdString(m_work.str()) + QLatin1Char('/');
        ASSERT_TRUE(apptest::PrepareCore(m_service, &m_boxes));
        SetEventTarget(&m_router);
        g_peerRequests = &m_peerRequests;
    }
    void TearDown() override {
        theApp().m_searchResultWnd.reset();
        theApp().g_searchPages.clear();
        theApp().ExitInstance();
        QCoreApplication::sendPostedEvents(&m_router);
        SetEventTarget(nullptr);
        theApp().m_roster.ClearRoster();
        apptest::ReleaseCore();
        g_peerRequests = nullptr;
        std::filesystem::current_path(m_oldCwd);
    }

    // The UI thread's side (posted events, the agent's tick, sped up) and the
    // peers', until the condition holds or the time is up.
    bool Pump(const std::function<bool()>& done, milliseconds limit = 10s) {
        const auto deadline = steady_clock::now() + limit;
        while (!done()) {
            if (steady_clock::now() >= deadline) return false;
            for (e2e::Client* peer : m_peers)
                peer->step(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (steady_clock::now() - m_lastTick >= 50ms) {
                m_lastTick = steady_clock::now();
                theApp().Session().Call([](vesk_agent* agent) { vesk_agent_tick(agent); });
            }
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Carol (10003) and 20007 online as peers of their own, then the user's
    // login up to his buddy list and own profile.
    void StartSession() {
        m_carol = std::make_unique<e2e::Client>(m_service, "10003", "333333");
        ASSERT_TRUE(m_carol->login(e2e::Transport::Tls));
        vesk_agent_set_event_cb(m_carol->agent(), OnPeerEvent);
        m_online = std::make_unique<e2e::Client>(m_service, "20007", "111111");
        ASSERT_TRUE(m_online->login(e2e::Transport::Tls));
        m_peers = {m_carol.get(), m_online.get()};
        ASSERT_EQ(apptest::LoginCore("10001", "111111"), 0);
        ASSERT_TRUE(Pump([&] { return m_router.buddyLists > 0 && m_router.ownProfiles > 0; }))
            << m_boxes.join('|').toStdString();
        EXPECT_EQ(theApp().m_own.gender, QStringLiteral("男"));
        EXPECT_EQ(theApp().m_own.birthYear, 1985);
    }
    // The main window's find window, searching 广东 深圳 for women of 16-22
    // (the window's choices for a man); null when no page came.
    CFindBuddyDlg* OpenCustomSearch() {
        m_windows.ShowFindBuddy(nullptr, kFindCustom);
        CFindBuddyDlg* find = m_windows.FindWindow();
        if (!find) return nullptr;
        auto* province = Find<CSkinComboBox>(find, kIdFindProvince);
        province->setCurrentIndex(province->findText(QStringLiteral("广东")));
        auto* city = Find<CSkinComboBox>(find, kIdFindCity);
        city->setCurrentIndex(city->findText(QStringLiteral("深圳")));
        return Search(find) ? find : nullptr;
    }

    // The service's log lines of the user's searches.
    std::vector<std::string> Searches() const {
        std::vector<std::string> out;
        const std::string log = m_service.log();
        const std::regex line("search by 10001: ([^\\n]*) -> ");
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
            out.push_back((*it)[1]);
        return out;
    }

    CSearchResultDlg* Results() const { return CSearchResultDlg::Instance(theApp()); }
    QStringList Rows() const {
        QStringList out;
        if (!Results()) return out;
        for (int i = 0; i < Results()->List()->topLevelItemCount(); ++i)
            out << Results()->List()->topLevelItem(i)->text(0);
        return out;
    }
    // Searches in the find window's current mode; true once a page came.
    bool Search(CFindBuddyDlg* find) {
        const std::size_t before = Searches().size();
        Find<QPushButton>(find, kIdFindSearch)->click();
        return Pump([&] { return Searches().size() > before && !theApp().g_searchPages.empty(); });
    }
    template <class T> static T* Find(QWidget* w, int id) {
        return w->findChild<T*>(ControlName(id));
    }
    static void ClickMode(CFindBuddyDlg* find, int row) {
        QTest::mouseClick(find->Modes(), Qt::LeftButton, {}, QPoint(5, row * 19 + 5));
    }
    void SelectRow(const QString& number) {
        const int row = int(Rows().indexOf(number));
        ASSERT_GE(row, 0) << number.toStdString();
        Results()->List()->setCurrentItem(Results()->List()->topLevelItem(row));
    }
    // Runs `check` once the modal window of type T shows, then closes it with
    // `finish`; both inside the window's own event loop.
    template <class T>
    void WhenShown(std::function<void(T*)> check, std::function<void(T*)> finish) {
        auto* timer = new QTimer(&m_router);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, check, finish] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<T*>(w);
                if (!dlg || !dlg->isVisible()) continue;
                timer->stop();
                timer->deleteLater();
                check(dlg);
                finish(dlg);
                return;
            }
        });
        timer->start();
    }

    e2e::Service m_service;
    CVeskWindowFactory m_windows{theApp()};
    Router m_router;
    QStringList m_boxes;
    std::unique_ptr<e2e::Client> m_carol;
    std::unique_ptr<e2e::Client> m_online;
    std::vector<e2e::Client*> m_peers;
    PeerRequests m_peerRequests;

  private:
    testsupport::TempDir m_work;
    std::filesystem::path m_oldCwd;
    steady_clock::time_point m_lastTick;
};

TEST_F(BuddySearch, EveryModesCriteriaThePagesAndADetail) {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    CFindBuddyDlg* find = OpenCustomSearch();
    ASSERT_TRUE(find);
    EXPECT_EQ(Searches().back(), "city=755 age=16-22 sex=女");

    // Thirteen match: the first ten, the online ones (Carol, 20007) on top.
    const QStringList first = Rows();
    ASSERT_EQ(first.size(), 10);
    EXPECT_EQ(QSet<QString>(first.begin(), first.begin() + 2),
              (QSet<QString>{QStringLiteral("10003"), QStringLiteral("20007")}));
    EXPECT_EQ(Results()->List()->topLevelItem(3)->text(1).left(2), QStringLiteral("女孩"));
    EXPECT_EQ(Results()->List()->topLevelItem(3)->text(3), QStringLiteral("18岁"));

    // Next asks the service again, which gives the next three.
    Find<QPushButton>(Results(), kIdResultNext)->click();
    ASSERT_TRUE(Pump([&] { return theApp().g_searchPages.size() == 2; }));
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_EQ(Searches().size(), 2u);
    EXPECT_EQ(Searches().back(), "city=755 age=16-22 sex=女"); // the same search
    Find<QPushButton>(Results(), kIdResultPrevious)->click();
    EXPECT_EQ(Rows(), first);
    Find<QPushButton>(Results(), kIdResultNext)->click(); // a page held: nothing asked
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_EQ(Searches().size(), 2u);

    // Details: Carol's card as the service keeps it.
    Find<QPushButton>(Results(), kIdResultPrevious)->click();
    SelectRow(QStringLiteral("10003"));
    QStringList shown;
    WhenShown<CBuddyInfoDlg>(
        [&](CBuddyInfoDlg* info) {
            ASSERT_TRUE(Pump([&] { return !info->FieldText(kIdInfoNickname).isEmpty(); }));
            for (int id : {kIdInfoNumber, kIdInfoNickname, kIdInfoSex, kIdInfoAge, kIdInfoRegion,
                           kIdInfoBirthday, kIdInfoMood})
                shown << info->FieldText(id);
        },
        [](CBuddyInfoDlg* info) { info->reject(); });
    Find<QPushButton>(Results(), kIdResultDetails)->click();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("10003"), QStringLiteral("Carol"), QStringLiteral("女"),
                           QStringLiteral("20"), QStringLiteral("深圳"),
                           QStringLiteral("1987-05-17"), QStringLiteral("周末去爬山")}));

    // The other modes, each with its criteria; the own number is never listed.
    ClickMode(find, 0);
    ASSERT_TRUE(Search(find));
    EXPECT_EQ(Searches().back(), "city=755");
    EXPECT_EQ(Rows().size(), 9); // the service's first ten hold the user himself
    EXPECT_FALSE(Rows().contains(QStringLiteral("10001")));
    ClickMode(find, 1);
    ASSERT_TRUE(Search(find));
    EXPECT_EQ(Searches().back(), "birthday=05-17");
    EXPECT_FALSE(Rows().contains(QStringLiteral("10001")));
    ClickMode(find, 2);
    ASSERT_TRUE(Search(find));
    EXPECT_EQ(
        Searches().back(),
        QStringLiteral("age=%1-%2 sex=女").arg(FateAge() - 5).arg(FateAge() + 5).toStdString());
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("21001"), QStringLiteral("21002"),
                                   QStringLiteral("21003")}));

    // Close: every page goes.
    Find<QPushButton>(Results(), kIdResultClose)->click();
    EXPECT_FALSE(Results()->isVisible());
    EXPECT_TRUE(theApp().g_searchPages.empty());
}

TEST_F(BuddySearch, APersonAddedFromTheResultsAgreesAndAddsBack) {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(OpenCustomSearch());

    // Carol is added from the results with a note.
    SelectRow(QStringLiteral("10003"));
    WhenShown<CAddBuddyDlg>(
        [](CAddBuddyDlg* add) {
            Find<QLineEdit>(add, kIdAddNote)->setText(QStringLiteral("我是Alice"));
        },
        [](CAddBuddyDlg* add) { add->OnOK(); });
    Find<QPushButton>(Results(), kIdResultAdd)->click();
    EXPECT_EQ(m_boxes.last(), QStringLiteral("已经发送请求，等待对方验证"));

    // While she has not answered she is on the roster, pending, and not offered
    // for an invitation.
    ASSERT_TRUE(Pump([&] {
        const BuddyRecord* b = theApp().m_roster.FindBuddyById("10003@vesk");
        return b && b->pending;
    }));
    for (const InviteGroup& g : InviteTree(theApp().m_roster, {}))
        for (const InviteBuddy& b : g.buddies)
            EXPECT_NE(b.id, "10003@vesk");

    // She gets the request with the note and answers "同意并添加对方".
    ASSERT_TRUE(Pump([&] { return !m_peerRequests.seen.empty(); }));
    EXPECT_EQ(m_peerRequests.seen[0].first, "10001@vesk");
    EXPECT_EQ(m_peerRequests.seen[0].second, "我是Alice");
    QString note, answer;
    WhenShown<CBuddyRequestDlg>(
        [&](CBuddyRequestDlg* dlg) {
            note = dlg->MessageLines().first + dlg->MessageLines().second;
            answer = dlg->Answer();
        },
        [](CBuddyRequestDlg* dlg) { Find<QPushButton>(dlg, kIdRequestOk)->click(); });
    const int code = m_windows.RunBuddyRequest(
        m_peerRequests.seen[0].first, QString::fromStdString(m_peerRequests.seen[0].second));
    EXPECT_EQ(note, QStringLiteral("我是Alice"));
    EXPECT_EQ(answer, QStringLiteral("同意并添加对方"));
    ASSERT_EQ(code, 3);
    ASSERT_EQ(vesk_agent_send_s10n(m_carol->agent(), "10001@vesk", code), 0);

    // Both rosters hold each other.
    ASSERT_TRUE(Pump([&] {
        const BuddyRecord* b = theApp().m_roster.FindBuddyById("10003@vesk");
        return b && !b->pending && vesk_agent_find_contact(m_carol->agent(), "10001@vesk");
    })) << m_service.log();
    bool offered = false;
    for (const InviteGroup& g : InviteTree(theApp().m_roster, {}))
        for (const InviteBuddy& b : g.buddies)
            offered = offered || b.id == "10003@vesk";
    EXPECT_TRUE(offered);
}

} // namespace
