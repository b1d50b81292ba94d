// The update progress dialog: the bar in 64 bits, the stop question, and the
// end of a download that comes while the question is open, with the real
// dialog and the real update download against a throttled local server.
#include "dialogs/update_progress_dlg.h"

#include "app/client_app.h"
#include "notify/update_download.h"
#include "skin_fixture.h"
#include "throttled_http_server.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_message_box.h"
#include "vesk_requests_test.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "windows/vesk_window_factory.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const QString kStopQuestion = QStringLiteral("您确定要停止自动升级吗？");

// Answers the skinned message boxes as they show: `answer` gets the text and
// gives the button (1 or 2), or 0 to leave the box open for now.
class BoxAnswerer : public QObject {
  public:
    // A message box blocks its caller in a nested event loop, but timers still fire there. Polling
    // every 10 ms therefore reaches a box from outside the code that opened it.
    explicit BoxAnswerer(std::function<int(const QString&)> answer) : m_answer(std::move(answer)) {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }
    std::vector<QString> seen;

  private:
    void Poll() {
        auto* box = qobject_cast<CSkinMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        auto* label = box->findChild<QLabel*>(ControlName(kIdMessageText));
        const QString text = label ? label->text() : QString();
        // A box left open is polled again and again but noted once: it is added only when the text
        // or the box differs from the last poll.
        if (seen.empty() || seen.back() != text || m_last != box) seen.push_back(text);
        m_last = box;
        if (int button = m_answer(text)) {
            // Forgotten before the button is pressed, so the next box is noted as new even if it
            // has the same text or is created at the same address.
            m_last = nullptr;
            box->OnButton(button);
        }
    }
    std::function<int(const QString&)> m_answer;
    QTimer m_timer;
    // Only compared with the current box, never dereferenced, so it may outlive the box it points
    // to.
    QObject* m_last = nullptr;
};

using UpdateProgress = SkinFixture;

TEST_F(UpdateProgress, TheBarIn64Bits) {
    // One dialog serves all rows, so the position carries over: 7 of 0 and 1 of -1 both keep the
    // 100 reached by 200 of 200. Fractions are cut off: 199 of 200 is 99.5 and shows 99, and 5 to
    // 8 (each shifted by 32 bits) is 62.5 and shows 62. 30000000 * 100 would already overflow a
    // signed 32-bit product.
    CUpdateProgressDlg dialog(theApp());
    struct Case {
        int64_t done, total;
        int position;
    } cases[] = {
        {50, 200, 25}, {199, 200, 99},           {200, 200, 100},
        {7, 0, 100}, // a total of 0 changes nothing
        {1, -1, 100},  {30000000, 40000000, 75}, {int64_t(5) << 32, int64_t(8) << 32, 62},
    };
    for (const Case& c : cases) {
        dialog.SetProgress(c.done, c.total);
        EXPECT_EQ(dialog.Position(), c.position) << c.done << "/" << c.total;
    }
    auto* button = dialog.findChild<CSkinButton*>(ControlName(CUpdateProgressDlg::kIdCancelUpdate));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->pos(), QPoint(dialog.width() - 85, dialog.height() - 30));
}

TEST_F(UpdateProgress, StoppingNeedsTheUsersYes) {
    struct Case {
        const char* name;
        std::vector<int> answers; // to the stop question, in turn
        bool finishWhileAsking;
        int result;
    } cases[] = {
        {"stop confirmed", {kIdOk}, false, kIdCancel},
        {"went on, then the download ended", {kIdCancel}, false, kIdOk},
        {"the download ended while asking, then went on", {kIdCancel}, true, kIdOk},
        {"the download ended while asking, then stopped", {kIdOk}, true, kIdCancel},
    };
    for (const Case& c : cases) {
        CUpdateProgressDlg dialog(theApp());
        size_t next = 0;
        BoxAnswerer answerer([&](const QString& text) -> int {
            EXPECT_EQ(text, kStopQuestion);
            // Until the dialog reports that it is asking, 0 keeps the box open and the next poll
            // tries again. Finish() then comes strictly before the answer, which is the order
            // these two cases are about.
            if (c.finishWhileAsking && !dialog.IsAsking()) return 0;
            if (c.finishWhileAsking) dialog.Finish();
            // Turns the wanted answer into the box's button number. With no answers left the box
            // stays open.
            return next < c.answers.size() ? (c.answers[next++] == kIdOk ? 1 : 2) : 0;
        });
        // Runs inside dialog.Run(). The click opens the question in a loop of its own, and the
        // line after the click counts on the question having been answered by then.
        QTimer::singleShot(20, &dialog, [&] {
            QTest::mouseClick(
                dialog.findChild<CSkinButton*>(ControlName(CUpdateProgressDlg::kIdCancelUpdate)),
                Qt::LeftButton);
            // Went on without the download ending: it ends now.
            if (!c.finishWhileAsking && c.answers[0] == kIdCancel) dialog.Finish();
        });
        EXPECT_EQ(dialog.Run(), c.result) << c.name;
        // Exactly one entry: the question must not come up a second time, not even when the
        // download ends while it is open.
        EXPECT_EQ(answerer.seen, std::vector<QString>{kStopQuestion}) << c.name;
    }
}

class RealDownload : public requests_test::Requests {
  protected:
    struct Host : IUpdateHost {
        QWidget* Window() override { return nullptr; }
        int MessageBox(const QString& text, unsigned type) override {
            return theApp().DoMessageBox(text, type);
        }
        void Repaint() override {}
        void SaveInbox() override {}
        void CloseApp() override { closed = true; }
        bool closed = false;
    };
    class Forwarder : public QObject {
      public:
        CUpdateDownload* target = nullptr;
        // Takes every application event, even with no target set; other events keep QObject's
        // handling.
        bool event(QEvent* e) override {
            if (e->type() != CAppEvent::EventType()) return QObject::event(e);
            if (target) target->HandleEvent(static_cast<CAppEvent*>(e));
            return true;
        }
    };

    void SetUp() override {
        Requests::SetUp();
        // The test expects the package under data/ in the temporary folder, so the working
        // directory moves there and TearDown puts the old one back.
        m_old = fs::current_path();
        fs::current_path(m_dir.path());
        vesk_agent_set_http_cb(
            agent, [](vesk_userdata w, long d, long t) { ForwardUpdateProgress(w, d, t); });
        theApp().Session().Install(agent);
        theApp().m_appDir = QString::fromStdString(m_dir.path().string()) + QLatin1Char('/');
        m_dir.write("PatchPilot", "#!/bin/sh\nexit 0\n");
        fs::permissions(m_dir.path() / "PatchPilot", fs::perms::owner_all);
        InstallWindowFactory(&m_factory);
        download = std::make_unique<CUpdateDownload>(host);
        forwarder.target = download.get();
        SetEventTarget(&forwarder);
    }
    // The event target is cleared before the download is destroyed, so no new event is sent
    // towards it.
    void TearDown() override {
        SetEventTarget(nullptr);
        download.reset();
        InstallWindowFactory(nullptr);
        theApp().Session().Release();
        theApp().m_unreadList.clear();
        fs::current_path(m_old);
        Requests::TearDown();
    }

    testsupport::TempDir m_dir;
    fs::path m_old;
    CVeskWindowFactory m_factory{theApp()};
    Host host;
    Forwarder forwarder;
    std::unique_ptr<CUpdateDownload> download;
};

TEST_F(RealDownload, TheEndOfTheDownloadWaitsForTheStopQuestion) {
    ThrottledHttpServer server(std::string(64 * 1024, 'p'), 2048, 10);
    feed("<message from='vesksys@vesk'><body>升级</body><x xmlns='jabber:x:oob'><url>" +
         server.Url("/zel-setup.exe") + "</url><desc/></x></message>");
    UnreadMessage record;
    record.sender = "vesksys@vesk";
    // Indexes run from 0, so count - 1 is the message just fed; the record must carry its id for
    // the download to find the notice.
    record.id = vesk_msg_get_id(vesk_agent_inbox_get(agent, vesk_agent_inbox_count(agent) - 1));

    bool asked = false;
    BoxAnswerer answerer([&](const QString& text) -> int {
        if (text == kStopQuestion) {
            // Kept open until the package is all there: "go on".
            return server.Finished() && !download->Running() ? 2 : 0;
        }
        // The quit question: stay.
        asked = true;
        return 2;
    });
    // Set up before OnNoticeConfirmed, which blocks: the click lands on the progress dialog that
    // this call shows.
    QTimer::singleShot(30, qApp, [] {
        auto* dialog = qobject_cast<CUpdateProgressDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(
            dialog->findChild<CSkinButton*>(ControlName(CUpdateProgressDlg::kIdCancelUpdate)),
            Qt::LeftButton);
    });
    EXPECT_EQ(download->OnNoticeConfirmed(record), CUpdateDownload::Result::Declined);
    EXPECT_TRUE(asked);
    // The order matters: the quit question may come only after the stop question is answered,
    // although the download ended while that one was still open.
    ASSERT_EQ(answerer.seen.size(), 2u);
    EXPECT_EQ(answerer.seen[0], kStopQuestion);
    EXPECT_TRUE(answerer.seen[1].contains(QStringLiteral("zel-setup.exe")));
    EXPECT_FALSE(host.closed);
    // Declining to quit keeps the package: all 65536 bytes are on disk.
    EXPECT_EQ(testsupport::TempDir::read(m_dir.path() / "data" / "zel-setup.exe"),
              std::string(64 * 1024, 'p'));
}

} // namespace
