#include "main/voice_glue.h"

#include "app/app_event.h"
#include "app/bridge_payloads.h"
#include "app/client_app.h"
#include "app/window_messages.h"
#include "fake_devices.h"
#include "testsupport/tempdir.h"
#include "testsupport/user_input.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_stanza.h"
#include "voice/audio_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Records what the glue asks of its window. SelectedBuddy hands out a pointer into selected, so a
// test that assigns selected changes what an earlier pointer shows.
struct Host : IVoiceGlueHost {
    QWidget window;
    std::optional<BuddyRecord> selected;
    int releases = 0;
    std::vector<QString> progress;
    std::vector<std::unique_ptr<UnreadMessage>> delivered;
    QWidget* Window() override { return &window; }
    const BuddyRecord* SelectedBuddy() override { return selected ? &*selected : nullptr; }
    void ReleasePttButton() override { ++releases; }
    void SetProgressText(const QString& text) override { progress.push_back(text); }
    void DeliverMessage(std::unique_ptr<UnreadMessage> r) override {
        delivered.push_back(std::move(r));
    }
};

// Stands in for the main window: the voice events go to the glue.
struct Forward : QObject {
    // While this is null, voice events are swallowed but still count as handled; TearDown relies
    // on that.
    CVoiceGlue* glue = nullptr;
    bool event(QEvent* e) override {
        // The type test has to come before the static_cast, since nothing else tells that the
        // event is a CAppEvent.
        if (e->type() != CAppEvent::EventType()) return QObject::event(e);
        if (glue) glue->HandleEvent(*static_cast<CAppEvent*>(e));
        return true;
    }
};

class VoiceGlue : public ::testing::Test {
  protected:
    void SetUp() override {
        CClientApp& app = theApp();
        app.m_appDir = QString::fromStdString(dir.str()) + QLatin1Char('/');
        // Recordings get a path below data/, relative to the application folder, so the folder is
        // there before the glue can write.
        std::filesystem::create_directory(dir / "data");
        app.m_setting = DefaultSystemSetting();
        app.m_setting.bMsgSound = 0;
        // Answers each box with OK at once and keeps its text, so a test can compare the boxes
        // without a user.
        app.SetMessageBoxHandler([this](const QString& text, unsigned) {
            boxes.push_back(text.toStdString());
            return kIdOk;
        });
        ASSERT_EQ(vesk_agent_init(&agent), 0);
        ASSERT_EQ(vesk_agent_set_identity(agent, "10001", nullptr), 0);
        app.Session().Install(agent);
        // The test keeps its own share of the devices, to push captured sound and read what was
        // played while the engine uses them.
        devices = std::make_shared<fakes::FakeDevices>(voice::SystemClock());
        ASSERT_EQ(InitVoiceEngine(slot, devices), 0);
        glue = std::make_unique<CVoiceGlue>(host);
        glue->AttachEngine(slot.engine.get());
        forward.glue = glue.get();
        SetEventTarget(&forward);
    }
    void TearDown() override {
        // Order matters: the glue is cut off from Forward before it is destroyed, so events still
        // queued are dropped by the flush below and don't reach a dead object. The engine goes
        // after the glue that was attached to it.
        forward.glue = nullptr;
        glue.reset();
        QCoreApplication::sendPostedEvents();
        SetEventTarget(nullptr);
        ReleaseVoiceEngine(slot);
        CClientApp& app = theApp();
        app.SetMessageBoxHandler(nullptr);
        app.m_setting = DefaultSystemSetting();
        app.m_roster.ClearRoster();
        // The session was given the agent by Install and has to let go of it before it is freed.
        app.Session().Release();
        vesk_agent_free(agent);
    }
    // The defaults give a buddy that can be recorded for; terminal 4 with status 1 is refused, and
    // terminal 4 with status 0 is not.
    BuddyRecord Buddy(int terminal = 1, int status = 1) {
        BuddyRecord b;
        b.fullId = "10002@vesk";
        b.nickname = QStringLiteral("Bob");
        b.groupName = kGroupMyBuddies;
        b.terminalType = terminal;
        b.status = status;
        return b;
    }
    // An announced voice message of the sender, filed in the inbox.
    vesk_msg* VoiceMessage(const char* sender, int hundredths) {
        const std::string stanza =
            std::string("<stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
                        "xmlns='jabber:client' id='1'><message from='") +
            sender + "/pc' to='10001@vesk'><body/></message>";
        theApp().Session().Call(
            [&](vesk_agent* a) { vesk_agent_recv(a, stanza.data(), int(stanza.size())); });
        // The newest entry is taken as the message just received; with an empty inbox the result
        // is null, which callers assert on before they rely on it.
        const int n = vesk_agent_inbox_count(agent);
        vesk_msg* m = n > 0 ? vesk_agent_inbox_get(agent, n - 1) : nullptr;
        if (m) {
            // The stanza has an empty body, so what makes it a finished voice message is set by
            // hand. The length is in hundredths of a second: 1234 means 12.34 seconds. It is
            // stored in 16 bits, so values above 65535 would wrap.
            m->kind = VESK_MSG_KIND_VOICE_COMPLETE;
            m->length = static_cast<uint16_t>(hundredths);
        }
        return m;
    }
    void PostBegin(const std::string& sender) {
        auto p = std::make_unique<MessagePayload>();
        p->message.sender = sender;
        PostAppEvent(WM_IM_RECORD_BEGIN, 0, 0, std::move(p));
    }
    // The complete message's event with its copy, as the bridge posts it.
    void PostEnd(vesk_msg* m) {
        auto p = std::make_unique<MessagePayload>();
        p->message = theApp().Session().Call(
            [m](vesk_agent* a) { return CAgentSession::CopyMessage(a, m); });
        PostAppEvent(WM_IM_RECORD_END, 0, 0, std::move(p));
    }
    void PostFrames(int frames) {
        auto p = std::make_unique<VoiceFramePayload>();
        // One frame is a header byte and 12 bytes of data, 13 in all, so 25 frames make a payload
        // of 325 bytes.
        for (int i = 0; i < frames; ++i) {
            p->frame.append(char(0x04));
            p->frame.append(QByteArray(12, char(i)));
        }
        PostAppEvent(WM_IM_RECORD_DATA, 0, 0, std::move(p));
    }

    testsupport::TempDir dir;
    vesk_agent* agent = nullptr;
    std::shared_ptr<fakes::FakeDevices> devices;
    VoiceEngineSlot slot;
    Host host;
    Forward forward;
    std::unique_ptr<CVoiceGlue> glue;
    std::vector<std::string> boxes;
};

TEST_F(VoiceGlue, ThePressIsCheckedAgainstTheSelectedBuddy) {
    struct Case {
        const char* name;
        std::optional<BuddyRecord> buddy;
        const char* box; // "" when it records
        int releases;
    };
    // The blacklisted and the pending buddy differ from the default one in a single field, so that
    // field alone causes the refusal. These two refusals show a box but don't release the button,
    // unlike the other two.
    BuddyRecord blocked = Buddy();
    blocked.groupName = kGroupBlacklist;
    BuddyRecord pending = Buddy();
    pending.pending = true;
    const Case cases[] = {
        {"nobody selected", std::nullopt, "请选择要发送的好友。", 1},
        {"blacklisted", blocked, "该用户在黑名单中，不能向他发送信息", 0},
        {"not yet accepted", pending, "尚未通过对方验证，不能向他发送信息", 0},
        {"an online SMS client", Buddy(4, 1), "不能发送音频，对方终端类型不支持音频!", 1},
    };
    for (const Case& c : cases) {
        boxes.clear();
        host.releases = 0;
        host.selected = c.buddy;
        glue->OnPttButtonDown();
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.name;
        EXPECT_EQ(host.releases, c.releases) << c.name;
        EXPECT_FALSE(glue->m_pttPressed) << c.name;
        // The button comes up after a refused press too, and the next case starts from a released
        // state.
        glue->OnPttButtonUp();
    }
    // An offline SMS client is recorded for without a question.
    boxes.clear();
    host.selected = Buddy(4, 0);
    glue->OnPttButtonDown();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(glue->m_pttPressed);
    glue->OnPttButtonUp();
    EXPECT_FALSE(glue->m_pttPressed);
}

TEST_F(VoiceGlue, ARecordingReportsItsLengthAndWritesItsFile) {
    host.selected = Buddy();
    // Six blocks of silence. A block of 3200 bytes is 1600 samples of 16 bits, 0.2 seconds at 8000
    // samples a second, which gives the progress steps of 0.2 and 0.4 below.
    devices->capture->PushPcm(std::vector<uint8_t>(3200 * 6, 0), 3200);
    glue->OnPttButtonDown();
    ASSERT_TRUE(glue->m_pttPressed);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return glue->m_recordActive; }, 8000));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return host.progress.size() >= 3; }, 8000));
    EXPECT_EQ(host.progress[0], QStringLiteral("0.2 秒"));
    EXPECT_EQ(host.progress[1], QStringLiteral("0.4 秒"));
    glue->OnPttButtonUp();
    glue->OnPttButtonUp(); // once per press
    EXPECT_FALSE(glue->m_pttPressed);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !glue->m_recordActive; }, 8000));
    const std::string path = glue->VoicePath();
    ASSERT_FALSE(path.empty());
    // With position 0, rfind can match only at the start, so this checks a prefix.
    EXPECT_EQ(path.rfind("data/vesk", 0), 0u);
    // The 6 bytes are the "#!AMR\n" header. Each 0.2 second block becomes ten 20 ms frames of 13
    // bytes, 130 bytes, so the file has 786. All six blocks count, even if the button was released
    // after the third report.
    EXPECT_EQ(std::filesystem::file_size(dir / path), 6u + 6 * 130);
}

TEST_F(VoiceGlue, ARefusedPressRecordsAndSendsNothing) {
    host.selected = Buddy();
    glue->m_voiceIncoming = true;
    glue->OnPttButtonDown();
    EXPECT_FALSE(glue->m_pttPressed);
    glue->OnPttButtonUp();
    EXPECT_EQ(devices->capture->starts, 0);
    // The first reason is cleared before the second is set, so each refusal is shown to work
    // alone. The start count staying 0 proves that the capture device was not touched.
    glue->m_voiceIncoming = false;
    glue->m_recordActive = true;
    glue->OnPttButtonDown();
    EXPECT_FALSE(glue->m_pttPressed);
    glue->OnPttButtonUp();
    EXPECT_EQ(devices->capture->starts, 0);
}

TEST_F(VoiceGlue, TheSixtySecondLimitReleasesOnce) {
    // The second argument is in milliseconds and shown with one decimal: 12345 gives 12.3. From
    // 60000 on the button is released and the box shown, but a later report of 61000 must not
    // repeat either. A first argument of -1 clears the text.
    glue->OnRecordProgress(0, 12345);
    EXPECT_EQ(host.progress.back(), QStringLiteral("12.3 秒"));
    glue->OnRecordProgress(0, 60000);
    glue->OnRecordProgress(0, 61000);
    EXPECT_EQ(host.releases, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"发送语音的最大长度为60秒！"});
    glue->OnRecordProgress(-1, 0);
    EXPECT_TRUE(host.progress.back().isEmpty());
}

TEST_F(VoiceGlue, AnIncomingStreamPlaysDrainsAndLeavesAnUnreadItem) {
    vesk_msg* m = VoiceMessage("10002@vesk", 1234);
    ASSERT_NE(m, nullptr);
    PostBegin("10002@vesk");
    PostFrames(25);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(glue->m_voiceIncoming);
    // A 20 ms frame decodes to 160 samples of 16 bits, 320 bytes, so the whole stream has been
    // played once 8000 bytes arrived. At least that many is asked for, as idle silence may add to
    // it.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return devices->playback->Played().size() >= 25u * 320; }, 8000));
    PostEnd(m);
    QCoreApplication::sendPostedEvents();
    // The handler returned at once; the stop comes with the drain.
    EXPECT_TRUE(glue->Draining());
    EXPECT_TRUE(glue->m_voiceIncoming);
    ASSERT_EQ(host.delivered.size(), 1u);
    // 1234 hundredths are shown as 12.3. The sender comes without the "/pc" that the stanza
    // carried.
    EXPECT_EQ(host.delivered[0]->text, QStringLiteral("语音信息[12.3 秒]"));
    EXPECT_EQ(host.delivered[0]->sender, "10002@vesk");
    EXPECT_EQ(host.delivered[0]->id, vesk_msg_get_id(m));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !glue->m_voiceIncoming; }, 8000));
    EXPECT_FALSE(glue->Draining());
}

TEST_F(VoiceGlue, AStreamThatStartsWhileTheLastDrainsKeepsPlaying) {
    vesk_msg* m = VoiceMessage("10002@vesk", 100);
    PostBegin("10002@vesk");
    PostFrames(5);
    // Begin, data and end are delivered in one go, so the first stream is still draining when the
    // second begins. The new begin has to cancel the drain, or the pending stop would cut off the
    // second stream.
    PostEnd(m);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(glue->Draining());
    PostBegin("10002@vesk");
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(glue->Draining());
    EXPECT_TRUE(glue->m_voiceIncoming);
}

TEST_F(VoiceGlue, ARefusedStrangersStreamIsNotPlayed) {
    // The test puts nobody in the roster, so this sender counts as a stranger.
    theApp().m_setting.bRefuseStranger = 1;
    vesk_msg* m = VoiceMessage("13900000000@vesk", 500);
    ASSERT_NE(m, nullptr);
    PostBegin("13900000000@vesk");
    PostFrames(10);
    PostEnd(m);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(glue->IncomingRefused() || !glue->m_voiceIncoming);
    EXPECT_FALSE(glue->m_voiceIncoming);
    EXPECT_TRUE(host.delivered.empty());
    // A refused message is marked read in the inbox and not delivered, so it doesn't turn up as
    // unread. Its frames must not stay in the feeder either.
    EXPECT_TRUE(vesk_msg_get_flag(m) & VESK_MSG_READ);
    EXPECT_EQ(glue->Feeder().Pending(), 0u);
    // With incoming voice off nothing plays, but the item still comes.
    theApp().m_setting.bRefuseStranger = 0;
    theApp().m_setting.bVoiceIn = 0;
    vesk_msg* second = VoiceMessage("10002@vesk", 200);
    PostBegin("10002@vesk");
    PostFrames(3);
    PostEnd(second);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(glue->m_voiceIncoming);
    EXPECT_EQ(host.delivered.size(), 1u);
}

TEST_F(VoiceGlue, ARefusedBatchIsTriedAgainWithoutSleeping) {
    int calls = 0;
    // The callback returns how many bytes it took, and 0 means refused. Twelve frames make two
    // batches; three refusals and two accepted calls give the 5 calls checked below.
    CAmrBatchFeeder feeder([&](const uint8_t*, int n) { return ++calls <= 3 ? 0 : n; });
    QByteArray frames;
    for (int i = 0; i < 12; ++i)
        frames.append(char(0x04)).append(QByteArray(12, 'x'));
    QElapsedTimer t;
    t.start();
    feeder.Feed(frames);
    EXPECT_LT(t.elapsed(), 10); // returned at once
    EXPECT_EQ(feeder.Pending(), 2u);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return feeder.Pending() == 0; }, 8000));
    EXPECT_EQ(calls, 5);
    // A queue that never takes anything drops the batch after the tries.
    int refused = 0;
    // The comma expression counts the call and then returns 0, a refusal each time.
    CAmrBatchFeeder stuck([&](const uint8_t*, int) { return ++refused, 0; });
    stuck.Feed(QByteArray(1, char(0x7C)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stuck.Pending() == 0; }, 20000));
    EXPECT_EQ(refused, CAmrBatchFeeder::kMaxTries);
}

TEST_F(VoiceGlue, AStoredFileIsPlayedOnlyFromData) {
    vesk_msg* m = VoiceMessage("10002@vesk", 100);
    ASSERT_NE(m, nullptr);
    std::string file = "#!AMR\n";
    // Fifty frames are one second of sound, long enough for IsPlaying to be still true right after
    // the start.
    for (int i = 0; i < 50; ++i)
        file += std::string(1, '\x04') + std::string(12, char(i));
    dir.write("data/x.amr", file);
    dir.write("outside.amr", file);
    // The file outside data/ does exist, so its refusal comes from the path and not from a failed
    // open.
    for (const char* link : {"http://127.0.0.1/x.amr", "../outside.amr"}) {
        vesk_set_string(&m->text, link);
        glue->PlayVoiceFile(vesk_msg_get_id(m));
        EXPECT_FALSE(VoicePlayback().IsPlaying()) << link;
    }
    vesk_set_string(&m->text, "data/x.amr");
    glue->PlayVoiceFile(0); // no message: nothing
    EXPECT_FALSE(VoicePlayback().IsPlaying());
    glue->PlayVoiceFile(vesk_msg_get_id(m));
    EXPECT_TRUE(VoicePlayback().IsPlaying());
    // The file's frames reach the sound device, decoded (not the idle silence).
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            // Idle output is all zero bytes, so one nonzero byte proves that decoded sound
            // arrived.
            const auto played = devices->playback->Played();
            return std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; });
        },
        8000));
    VoicePlayback().Stop(2000);
    EXPECT_FALSE(VoicePlayback().IsPlaying());
}

} // namespace

TEST_F(VoiceGlue, WithStrangersRefusedTheServicesOwnStreamStillPlays) {
    // Both service senders must pass the stranger check although the test adds neither to the
    // roster.
    theApp().m_setting.bRefuseStranger = 1;
    struct Case {
        const char* sender;
        bool plays;
    } cases[] = {{"vesk", true}, {"vesknotice@vesk", true}, {"13900000000@vesk", false}};
    for (const Case& c : cases) {
        PostBegin(c.sender);
        PostFrames(3);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(glue->m_voiceIncoming, c.plays) << c.sender;
        EXPECT_EQ(glue->IncomingRefused(), !c.plays) << c.sender;
        // The end event carries no payload here, so the glue has to end the stream without a
        // message. Waiting for the drain lets the next case start with no stream active.
        PostAppEvent(WM_IM_RECORD_END, 0, 0);
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !glue->m_voiceIncoming; }, 8000))
            << c.sender;
    }
}
