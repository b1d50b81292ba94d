/*
 * Puts the chat window and the emoticon picker on a real X screen, saves a picture of each and
 * checks what can be read back from them. The fixture skips everything on other platforms and
 * turns a library message into the record the window takes. The chat test builds the voice engine,
 * the glue and the window in that order, brings the window into a state with many parts visible at
 * once, and takes it all down in reverse.
 */
#include "app/vesk_html_view.h"
#include "chat/chat_dlg.h"
#include "chat/emoticon_dlg.h"
#include "chat_test_support.h"
#include "fake_devices.h"
#include "main/skin_images.h"
#include "main/voice_glue.h"
#include "testsupport/screen_shot.h"
#include "testsupport/window_checks.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "vesksrc/vesk_util.h"
#include "voice/audio_engine.h"
#include "voice_test_host.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {

using namespace chat_test;

class ChatShots : public ChatAgent {
  protected:
    // A skip leaves SetUp before the agent exists, and TearDown still runs after it; that is why
    // TearDown asks for the agent before it calls the base.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        ChatAgent::SetUp();
        QDir().mkpath(QStringLiteral(VESK_SHOTS_DIR));
        boxes = std::make_unique<MessageBoxes>();
    }
    void TearDown() override {
        boxes.reset();
        if (agent) ChatAgent::TearDown();
    }
    std::unique_ptr<MessageBoxes> boxes;
    // Returns a value, so it can use just the EXPECT checks: an ASSERT needs a void function. A
    // null image is caught later by Save.
    static QImage Grab(QWidget& w) {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        bool shown = false;
        QImage shot = testsupport::GrabWindowShown(w, &shown);
        EXPECT_TRUE(shown);
        return shot;
    }
    static void Save(const QString& name, const QImage& shot) {
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QStringLiteral(VESK_SHOTS_DIR "/%1.png").arg(name)));
    }
    // A null message gives id 0. The session's copy is taken at this moment, so a change to the
    // message must be made before this call.
    std::unique_ptr<UnreadMessage> Record(vesk_msg* m, const QString& text) {
        auto r = std::make_unique<UnreadMessage>();
        r->text = text;
        r->sender = "10002@vesk";
        // A fixed local date and time: the seconds differ between time zones, but the clock time
        // they stand for locally stays 9:05.
        r->time =
            static_cast<uint32_t>(QDateTime(QDate(2024, 3, 3), QTime(9, 5)).toSecsSinceEpoch());
        r->id = m ? vesk_msg_get_id(m) : 0;
        if (const auto copy = theApp().Session().Message(r->id)) r->copy = *copy;
        r->style = QStringLiteral("<font name='宋体',size='240',color='16711680',bold='yes',"
                                  "italic='no',underline='no',strike-out='no'/>");
        return r;
    }
};

TEST_F(ChatShots, TheChatWindowWithAHeaderAnOfferAVoiceLineTransferAndRecording) {
    // The portraits: the default one for the peer, an own one for the user.
    QDir().mkpath(theApp().m_appDir + QStringLiteral("SkinBmp"));
    // QFile::copy neither creates folders nor overwrites a file, hence the mkpath before it.
    QFile::copy(ProgramPath(QStringLiteral("SkinBmp\\默认头像.bmp")),
                theApp().m_appDir + QStringLiteral("SkinBmp/默认头像.bmp"));
    auto devices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
    VoiceEngineSlot slot;
    ASSERT_EQ(InitVoiceEngine(slot, devices), 0);
    NoMainWindow host;
    auto glue = std::make_unique<CVoiceGlue>(host);
    glue->AttachEngine(slot.engine.get());

    BuddyRecord peer;
    peer.nickname = QStringLiteral("小王");
    peer.fullId = "10002@vesk";
    peer.groupName = kGroupMyBuddies;
    peer.status = 1;
    peer.terminalType = 2;
    // Neither has a portrait at the service: each pane shows the face of the
    // portrait number.
    peer.face = 6;
    theApp().m_own.portrait = 2;
    theApp().m_own.portraitPath.clear();
    // Made before the window so that pictures it fails to find while it is being built are
    // reported too.
    testsupport::MissingPictures missing;
    auto window = std::make_unique<CChatDlg>(theApp(), peer);
    window->move(40, 40);
    window->resize(560, 480);

    vesk_msg* text =
        Receive("<message from='10002@vesk/pc' to='10001@vesk'><body>x</body></message>");
    auto r1 = Record(text, QStringLiteral("你好！今天下午开会吗？ :) 资料在 www.talvex.example"));
    window->ShowReceivedMessage(*r1);
    vesk_msg* offer = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body/>"
                              "<x xmlns='jabber:x:oob'><url>http://127.0.0.1:9/f/会议纪要.doc</url>"
                              "</x></message>");
    auto r2 = Record(offer, QString());
    window->ShowReceivedMessage(*r2);
    dir.write("data/v.amr", std::string(6 + 130 * 17, '\x04'));
    vesk_msg* voice = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body/>"
                              "<x xmlns='jabber:x:oob'><url>http://127.0.0.1:9/f/v.doc</url></x>"
                              "</message>");
    // Changed before Record, which copies the message out of the session.
    vesk_set_string(&voice->text, "data/v.amr");
    auto r3 = Record(voice, QString());
    window->ShowReceivedMessage(*r3);
    window->Input()->setPlainText(QStringLiteral("好的，我三点到。"));

    // A download that runs while the shot is taken (its result is not awaited).
    SetEventTarget(nullptr);
    // Takes the place of a mouse click: the field is set by hand and the handler called directly.
    window->Display()->m_leftClickedPicture = 2;
    window->OnDisplayLClick();
    EXPECT_TRUE(window->TransferGroupVisible());
    window->SetTransferProgress(40, 100);

    // The recording bar of a press.
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 20, 0), 3200);
    window->OnTalkButtonDown();
    window->OnRecordProgress(0, 3400);
    const QImage shot = Grab(*window);
    Save(QStringLiteral("chat_window"), shot);
    testsupport::ExpectWindowLooksRight(window.get());
    EXPECT_TRUE(missing.Reports().isEmpty()) << missing.Reports().join('\n').toStdString();
    const CImageList faces = LargeFaceList();
    std::vector<QImage> shown;
    // findChildren answers in the order of the child tree; the checks below count on the own pane
    // coming before the peer's.
    for (const CVeskHtmlView* pane : window->findChildren<CVeskHtmlView*>())
        shown.push_back(pane->Picture());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], faces.Picture(2).toImage()) << "own";
    EXPECT_EQ(shown[1], faces.Picture(6).toImage()) << "peer";
    // The press and the transfer are ended while the window still exists. After it go the glue,
    // which has the engine attached, and then the engine.
    window->OnTalkButtonUp();
    window->OnCancelTransfer();
    window.reset();
    glue.reset();
    ReleaseVoiceEngine(slot);
}

TEST_F(ChatShots, TheEmoticonPickerWithItsHoverFrame) {
    QWidget owner;
    owner.setGeometry(300, 400, 200, 100);
    owner.show();
    CEmoticonDlg* picker = OpenFacePicker(theApp(), &owner, QPoint(400, 420));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    // The move goes to the picker itself: other windows on the same screen
    // do not move this pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(2 * 36 + 10, 36 + 10),
                     picker->mapToGlobal(QPointF(2 * 36 + 10, 36 + 10)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(picker, &move);
    // Paints at once instead of queuing an update, so the frame is drawn before the picture is
    // taken.
    picker->repaint();
    // The pointer is at (82, 46). With cells of 36 pixels that is column 2, row 1, whose corner is
    // (72, 36); the frame starts 2 pixels right of it and 3 below.
    EXPECT_EQ(picker->HoverRect(), QRect(74, 39, 32, 32));
    bool shown = false;
    const QImage shot = testsupport::GrabWindowShown(*picker, &shown);
    EXPECT_TRUE(shown);
    Save(QStringLiteral("emoticon_picker"), shot);
    // The frame is blue (COLORREF 0xFF0000), on each of its sides.
    for (const QPoint at : {QPoint(74 + 16, 39), QPoint(74, 39 + 16), QPoint(74 + 32, 39 + 16),
                            QPoint(74 + 16, 39 + 32)})
        EXPECT_EQ(shot.pixelColor(at), QColor(0, 0, 255)) << at.x() << "," << at.y();
    // The picker was opened for a widget that is local to this test, so it is closed before that
    // widget goes.
    CloseFacePicker(theApp());
}

} // namespace
