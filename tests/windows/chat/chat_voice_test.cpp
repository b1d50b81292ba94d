#include "chat/chat_dlg.h"
#include "chat_test_support.h"
#include "fake_devices.h"
#include "main/voice_glue.h"
#include "uikit/chat_rich_edit.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "voice/audio_engine.h"
#include "voice_test_host.h"

#include <QProgressBar>
#include <QTest>
#include <QTextDocument>

#include <filesystem>

namespace {

using namespace chat_test;

// Forwards the voice events to the glue and the transfer results to the
// transfer center, as the main window does.
struct VoiceForward : ForwardTarget {
    // Null until SetUp has built the glue and again once TearDown starts to dismantle it;
    // meanwhile events go straight to the base class.
    CVoiceGlue* glue = nullptr;
    bool event(QEvent* e) override {
        // An event the glue takes stops here, so its id is not added to seen and the transfer
        // center does not get it.
        if (e->type() == CAppEvent::EventType() && glue &&
            glue->HandleEvent(*static_cast<CAppEvent*>(e)))
            return true;
        return ForwardTarget::event(e);
    }
};

class ChatVoice : public ChatAgent {
  protected:
    void SetUp() override {
        ChatAgent::SetUp();
        devices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
        ASSERT_EQ(InitVoiceEngine(slot, devices), 0);
        glue = std::make_unique<CVoiceGlue>(host);
        glue->AttachEngine(slot.engine.get());
        voiceTarget.glue = glue.get();
        SetEventTarget(&voiceTarget);
        // Uploads go nowhere: the send of a recorded file fails at once.
        vesk_agent_set_upload_url(agent, "http://127.0.0.1:1/");
        BuddyRecord b;
        b.nickname = QStringLiteral("Bob");
        b.fullId = "10002@vesk";
        b.status = 1;
        b.terminalType = 1;
        window = std::make_unique<CChatDlg>(theApp(), b);
        window->show();
        talk = window->findChild<CSkinButton*>(ControlName(kIdChatTalk));
        ASSERT_NE(talk, nullptr);
    }
    void TearDown() override {
        window.reset();
        voiceTarget.glue = nullptr;
        glue.reset();
        ReleaseVoiceEngine(slot);
        ChatAgent::TearDown();
    }
    void Press() {
        QTest::mousePress(talk, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCoreApplication::processEvents();
    }
    void Release() {
        QTest::mouseRelease(talk, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCoreApplication::processEvents();
    }

    std::shared_ptr<fakes::FakeDevices> devices;
    VoiceEngineSlot slot;
    NoMainWindow host;
    VoiceForward voiceTarget;
    std::unique_ptr<CVoiceGlue> glue;
    std::unique_ptr<CChatDlg> window;
    CSkinButton* talk = nullptr;
    // As a member it is in place before SetUp and until after TearDown, so boxes raised in either
    // are answered as well.
    MessageBoxes boxes;
};

TEST_F(ChatVoice, ARecordingIsShownAndItsFileSent) {
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 5, 0), 3200);
    Press();
    EXPECT_TRUE(glue->m_pttPressed);
    auto* bar = window->findChild<QProgressBar*>(ControlName(kIdChatRecordBar));
    EXPECT_TRUE(bar->isVisible());
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return window->AttachLine() == QStringLiteral("1.0 秒"); }));
    Release();
    EXPECT_FALSE(glue->m_pttPressed);
    EXPECT_FALSE(bar->isVisible());
    // Not live (no voice socket): the file is uploaded, which fails here.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !boxes.texts.empty(); }));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"发送失败！"});
    const std::string recorded = glue->VoicePath();
    // The recording waits for another try as a voice message, not as the attachment.
    EXPECT_TRUE(window->AttachPath().isEmpty());
    EXPECT_EQ(window->AttachLine(), QStringLiteral("1.0 秒"));
    EXPECT_TRUE(std::filesystem::exists(dir / recorded));
    EXPECT_EQ(vesk_agent_contacts_count_flagged(agent), 0);

    // 发送 tries the recording again, as a voice upload (which fails again here).
    QWidget* send = window->findChild<QWidget*>(ControlName(kIdChatSend));
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes.texts.size() == 2; }));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"发送失败！", "发送失败！"}));
    EXPECT_TRUE(window->AttachPath().isEmpty());
    EXPECT_EQ(window->AttachLine(), QStringLiteral("1.0 秒"));
}

TEST_F(ChatVoice, ARefusedPressNeverSendsTheLastRecordingAgain) {
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 2, 0), 3200);
    Press();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !window->VoiceLength().isEmpty(); }));
    Release();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return boxes.texts.size() == 1; }));
    // A stream is playing: the next press records nothing and sends nothing.
    glue->m_voiceIncoming = true;
    Press();
    EXPECT_FALSE(glue->m_pttPressed);
    Release();
    // The release decides at once: no upload started, so no box can follow.
    EXPECT_FALSE(window->VoiceUploadRuns());
    EXPECT_EQ(boxes.texts.size(), 1u);
    // A press that captures nothing makes no file: nothing is sent either.
    glue->m_voiceIncoming = false;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !glue->m_recordActive; }));
    Press();
    ASSERT_TRUE(glue->m_pttPressed);
    Release();
    EXPECT_FALSE(window->VoiceUploadRuns());
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(ChatVoice, TheSixtySecondLimitGivesOneBoxAndOneSend) {
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 2, 0), 3200);
    Press();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !window->VoiceLength().isEmpty(); }));
    // The recorded length reaches the limit: the button is released for the user.
    window->OnRecordProgress(0, 60000);
    window->OnRecordProgress(0, 60200);
    // The send that the release started has ended: no box can follow.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return boxes.texts.size() >= 2 && !window->VoiceUploadRuns(); }));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"发送语音的最大长度为60秒！", "发送失败！"}));
    EXPECT_FALSE(glue->m_pttPressed);
    EXPECT_FALSE(talk->IsPressed());
    // The user's own release afterwards does nothing more.
    Release();
    EXPECT_FALSE(window->VoiceUploadRuns());
    EXPECT_EQ(boxes.texts.size(), 2u);
}

TEST_F(ChatVoice, AnOnlinePeerWithoutVoiceIsRefused) {
    BuddyRecord sms = window->Buddy();
    sms.terminalType = 4;
    window->SetBuddy(sms);
    Press();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"不能发送音频，对方终端类型不支持音频!"});
    EXPECT_FALSE(glue->m_pttPressed);
    EXPECT_FALSE(talk->IsPressed());
}

TEST_F(ChatVoice, ALiveRecordingsEndIsEchoedWithItsLength) {
    window->OnRecordProgress(0, 3400);
    // The library's record of the message, named by its id.
    vesk_msg* own = Receive("<message from='10002@vesk/pc' to='10001@vesk'><body/></message>");
    ASSERT_NE(own, nullptr);
    window->OnRecordProgress(-1, static_cast<intptr_t>(vesk_msg_get_id(own)));
    const QString text = window->Display()->document()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("语音信息[3.4 秒]"))) << text.toStdString();
    EXPECT_TRUE(window->AttachLine().isEmpty());
    ASSERT_FALSE(window->Display()->Pictures().empty());
    EXPECT_NE(window->Display()->Pictures().back().value, 0u);
    // A message that is gone by then is echoed without its record.
    window->OnRecordProgress(0, 1200);
    window->OnRecordProgress(-1, static_cast<intptr_t>(vesk_msg_get_id(own) + 1000));
    EXPECT_TRUE(
        window->Display()->document()->toPlainText().contains(QStringLiteral("语音信息[1.2 秒]")));
    EXPECT_EQ(window->Display()->Pictures().back().value, 0u);
}

} // namespace
