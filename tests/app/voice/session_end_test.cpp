// The server's errors that end the session (401 and 411 back to the login
// dialog, 600 and 506 a restart) stop a push-to-talk recording that runs, as
// a chat window starts it, before their message: the main window with its
// voice engine over fake devices.
#include "main_test_support.h"

#include "app/voice_session.h"
#include "fake_devices.h"
#include "testsupport/user_input.h"

using namespace maintest;

namespace {

class SessionEnd : public MainWindowFixture, public ::testing::WithParamInterface<int> {
  protected:
    void AdjustOptions(MainDlgOptions& options) override {
        options.voiceEngine = true;
        options.audioDevices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
    }
};

TEST_P(SessionEnd, AnErrorThatEndsTheSessionStopsARunningRecording) {
    const int code = GetParam();
    {
        LoggedIn();
        CVoiceSession* voice = VoiceSession();
        ASSERT_NE(voice, nullptr);
        voice->StartRecord();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return voice->m_recordActive; }, 3000));
        bool recordingAtTheBox = true;
        m_onBox = [&](const QString&) {
            QCoreApplication::sendPostedEvents();
            recordingAtTheBox = voice->m_recordActive;
        };
        auto p = std::make_unique<ServerErrorPayload>();
        p->text = QStringLiteral("会话结束");
        Post(WM_IM_SERVER_ERROR, code, std::move(p));
        EXPECT_FALSE(recordingAtTheBox) << "stopped before the message";
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !voice->m_recordActive; }, 3000));
        m_onBox = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SessionEnd, ::testing::Values(401, 411, 600, 506));

} // namespace
