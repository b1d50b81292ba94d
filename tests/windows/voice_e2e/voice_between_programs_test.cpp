// Push-to-talk between two real programs, each on a sound card made of
// files, through the local service. 10001 is the program in this process
// (its login dialog, main window and chat window driven with QTest); its
// card records a spoken sentence. 10002 is the built executable in a child
// process on an X server of its own, logged in from outside with xdotool;
// what its card plays is compared with the sentence by the loudness over
// time. The two programs need two ALSA configurations, and the program has
// one application object per process: hence the second process.
#include "desktop.h"
#include "e2e_main_support.h"
#include "file_sound_card.h"
#include "program_run.h"
#include "proxies.h"

#include "app/sound_player.h"
#include "chat/chat_dlg.h"
#include "main/buddy_list_rules.h"
#include "main/buddy_list_wnd.h"
#include "main/voice_glue.h"
#include "windows/vesk_window_factory.h"

#include <QFile>
#include <QImage>

#include <cstring>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using soundcard::FileSoundCard;

constexpr double kMinCorrelation = 0.8;

std::string Read(const fs::path& file) {
    return testsupport::TempDir::read(file);
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The spoken part of a recording's envelope, silence around it left out.
std::vector<double> Spoken(const std::vector<double>& envelope) {
    const size_t first = soundcard::FirstSpokenFrame(envelope);
    const size_t n = soundcard::SpokenFrames(envelope);
    return std::vector<double>(envelope.begin() + std::ptrdiff_t(first),
                               envelope.begin() + std::ptrdiff_t(first + n));
}

class VoiceBetweenPrograms : public e2emain::ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        InstallWindowFactory(&m_windows);
        const std::string missing = whole::Desktop::Missing() + soundcard::MissingSoundTools();
        if (!missing.empty())
            GTEST_SKIP() << "not installed (scripts/setup installs it): " << missing;
        m_mine.UseInThisProcess();
        // A short Chinese and English sentence, after a little silence.
        m_sentence.assign(soundcard::kRate * 3 / 10, 0);
        for (const auto& [voice, text] :
             {std::pair<std::string, std::string>{"cmn", "你好，我是小明。"},
              {"en", "Can you hear me?"}}) {
            const std::vector<int16_t> said = soundcard::Speak(m_dir.path(), voice, text);
            ASSERT_GT(said.size(), size_t(soundcard::kRate / 2)) << voice;
            m_sentence.insert(m_sentence.end(), said.begin(), said.end());
        }
        m_mine.SetCapture(m_sentence);
    }
    void TearDown() override {
        if (m_peer) {
            m_peer->Stop();
            const std::string log = Read(m_peerLog);
            for (const char* report : {"ERROR: AddressSanitizer", "runtime error:"})
                EXPECT_EQ(log.find(report), std::string::npos) << log;
        }
        ProgramFixture::TearDown();
        InstallWindowFactory(nullptr);
    }

    // 10001 in this process, with its voice engine on its card.
    void StartMe() {
        m_adjustOptions = [](MainDlgOptions& options) { options.voiceEngine = true; };
        Start();
        TypeLogin(QStringLiteral("10001"), QStringLiteral("111111"));
        ASSERT_TRUE(Until([&] { return LoggedIn(); }, 20000)) << ::testing::PrintToString(m_boxes);
    }

    // 10002: the program started from a program folder of its own, its card
    // the other one, logged in through its login dialog.
    void StartPeer() {
        m_desktop = std::make_unique<whole::Desktop>();
        ASSERT_TRUE(m_desktop->Ready()) << m_desktop->Log();
        const fs::path run = m_dir / "peer";
        m_peerFolder = run / "program";
        whole::MakeProgramFolder(VESK_PROGRAM_DIR, m_peerFolder);
        whole::WriteServiceConf(m_peerFolder, m_service);
        whole::Env env = whole::ProgramEnvironment(*m_desktop, run);
        env["ALSA_CONFIG_PATH"] = m_theirs.Config().string();
        m_peerLog = (run / "program.log").string();
        m_peer = std::make_unique<whole::Child>();
        ASSERT_TRUE(m_peer->Start({(m_peerFolder / "vesk").string()}, env, m_peerLog));
        std::optional<whole::XWindow> login;
        ASSERT_TRUE(Until(
            [&] { return bool(login = whole::LoginDialog(*m_desktop, m_peer->Pid())); }, 40000))
            << Read(m_peerLog);
        whole::FillInLogin(*m_desktop, *login, "10002", "222222");
        m_desktop->Key("Return");
        ASSERT_TRUE(Until(
            [&] {
                const BuddyRecord* b = theApp().m_roster.FindBuddyById("10002@vesk");
                return b && b->status > 0;
            },
            40000))
            << "10002 never came online\n"
            << Read(m_peerLog);
    }

    // Holds the talk button until the recording holds the whole sentence.
    void SayTheSentence(QWidget* talk) {
        const size_t chunks = m_sentence.size() / (soundcard::kRate / 5);
        CVoiceGlue* glue = m_main->VoiceGlue();
        const std::string before = glue->VoicePath();
        QTest::mousePress(talk, Qt::LeftButton);
        ASSERT_TRUE(Until(
            [&] {
                const std::string path = glue->VoicePath();
                return path != before && Read(m_dir / path).size() >= 6 + 130 * chunks;
            },
            20000))
            << ::testing::PrintToString(m_boxes);
        QTest::mouseRelease(talk, Qt::LeftButton);
        ASSERT_TRUE(Until([&] { return !glue->m_recordActive; }, 10000));
    }

    // Clicks the buddy's row in the main window's list, opening his group
    // first when it is closed.
    bool SelectBuddy(const std::string& id) {
        auto click = [&](const std::function<bool(const buddylist::Row&)>& which) {
            CBuddyListWnd* list = m_main->BuddyList();
            for (const buddylist::Row& row : list->CurrentLayout().rows) {
                if (!which(row)) continue;
                QTest::mouseClick(list, Qt::LeftButton, {},
                                  row.rect.center() - QPoint(0, list->ScrollPosition()));
                return true;
            }
            return false;
        };
        auto isBuddy = [&](const buddylist::Row& row) {
            return !row.header &&
                   theApp().m_roster.m_groupList[row.group]->buddies[row.buddy]->fullId == id;
        };
        if (!click(isBuddy)) {
            click([](const buddylist::Row& row) {
                return row.header &&
                       theApp().m_roster.m_groupList[row.group]->name == kGroupMyBuddies;
            });
            click(isBuddy);
        }
        const BuddyRecord* selected = m_main->BuddyList()->SelectedBuddy();
        return selected && selected->fullId == id;
    }

    // Where the peer's screen shows the voice picture of a message (found by
    // its pixels, the transparent ones left out).
    std::optional<QPoint> VoicePictureOnPeersScreen() {
        const std::string shot = (m_dir / "peer-screen.png").string();
        if (!m_desktop->Shot(shot)) return std::nullopt;
        const QImage screen =
            QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
        const QImage pic = QImage(QStringLiteral(VESK_PROGRAM_DIR "/SmileFace/2.bmp"))
                               .convertToFormat(QImage::Format_RGB32);
        if (screen.isNull() || pic.isNull()) return std::nullopt;
        const QRgb key = pic.pixel(0, 0);
        std::vector<QPoint> solid;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x)
                if (pic.pixel(x, y) != key) solid.emplace_back(x, y);
        const size_t allowed = solid.size() / 10;
        for (int top = 0; top + pic.height() <= screen.height(); ++top)
            for (int left = 0; left + pic.width() <= screen.width(); ++left) {
                size_t wrong = 0;
                for (const QPoint& p : solid)
                    if (screen.pixel(left + p.x(), top + p.y()) != pic.pixel(p) &&
                        ++wrong > allowed)
                        break;
                if (!solid.empty() && wrong <= allowed)
                    return QPoint(left + pic.width() / 2, top + pic.height() / 2);
            }
        return std::nullopt;
    }

    // Waits until the sound a card took in holds the sentence: its loudness
    // over time follows the sentence's, and the spoken part is as long.
    void ExpectTheSentenceIn(const std::function<std::vector<int16_t>()>& heard,
                             const std::string& where) {
        const std::vector<double> source = Spoken(soundcard::RmsEnvelope(m_sentence));
        double correlation = -1;
        size_t lag = 0;
        std::vector<double> envelope;
        Until(
            [&] {
                envelope = soundcard::RmsEnvelope(heard());
                correlation = soundcard::BestCorrelation(source, envelope, &lag);
                // Settled once a little of what follows the best match is in.
                return correlation >= kMinCorrelation &&
                       envelope.size() >= lag + source.size() + 10;
            },
            30000);
        EXPECT_GE(correlation, kMinCorrelation) << where;
        const double spoken = double(soundcard::SpokenFrames(envelope));
        EXPECT_NEAR(spoken, double(source.size()), 0.1 * double(source.size()))
            << where << ": the spoken part lasts " << spoken * 20 << " ms instead of "
            << source.size() * 20 << " ms";
    }

    testsupport::TempDir m_cards;
    FileSoundCard m_mine{m_cards / "10001"};
    FileSoundCard m_theirs{m_cards / "10002"};
    std::vector<int16_t> m_sentence;
    CVeskWindowFactory m_windows{theApp()};
    std::unique_ptr<whole::Desktop> m_desktop;
    std::unique_ptr<whole::Child> m_peer;
    fs::path m_peerFolder;
    std::string m_peerLog;
};

TEST_F(VoiceBetweenPrograms, TheMainWindowsTalkButtonSpeaksLiveAndThePeerPlaysIt) {
    ASSERT_NO_FATAL_FAILURE(StartMe());
    ASSERT_NO_FATAL_FAILURE(StartPeer());
    EXPECT_TRUE(theApp().HasVoiceSocket()) << "the voice goes out live";
    ASSERT_TRUE(SelectBuddy("10002@vesk"));
    CSkinButton* talk = m_main->Button(kIdTalkButton);
    ASSERT_NE(talk, nullptr);
    ASSERT_NO_FATAL_FAILURE(SayTheSentence(talk));
    ExpectTheSentenceIn([&] { return m_theirs.PlayedSamples(); }, "10002's card");

    // The incoming voice's message sound went to the card as the file holds it.
    QFile wav(QStringLiteral(VESK_PROGRAM_DIR "/Sound/msg.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    WavSound sound;
    ASSERT_TRUE(ParseWav(bytes, &sound));
    const std::vector<int16_t> notice =
        Samples(bytes.mid(sound.dataOffset, sound.dataBytes).toStdString());
    std::vector<int16_t> heard;
    EXPECT_TRUE(Until(
        [&] {
            heard = m_theirs.PlayedSamples(sound.rate);
            return heard.size() >= notice.size() &&
                   std::equal(notice.begin(), notice.end(), heard.begin());
        },
        10000))
        << heard.size() << " samples of " << notice.size();
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

TEST_F(VoiceBetweenPrograms, ThroughAnHttpProxyTheChatWindowSendsAnAmrFileThePeerFetches) {
    e2e::HttpProxy proxy(e2e::HttpProxy::Mode::Relay, m_service.port());
    CClientApp& app = theApp();
    app.m_setting.nConnType = kConnHttpProxy;
    std::strcpy(app.m_setting.szHttpHost, "127.0.0.1");
    app.m_setting.nHttpPort = static_cast<uint16_t>(proxy.port());
    ASSERT_NO_FATAL_FAILURE(StartMe());
    EXPECT_FALSE(app.HasVoiceSocket()) << "no live voice through the proxy";
    ASSERT_NO_FATAL_FAILURE(StartPeer());

    const BuddyRecord* buddy = app.m_roster.FindBuddyById("10002@vesk");
    ASSERT_NE(buddy, nullptr);
    ASSERT_EQ(m_main->OpenChatWindowFor(*buddy), 0);
    auto* window = dynamic_cast<CChatDlg*>(m_main->FindChatWindow("10002@vesk"));
    ASSERT_NE(window, nullptr);
    auto* talk = window->findChild<CSkinButton*>(ControlName(kIdChatTalk));
    ASSERT_NE(talk, nullptr);
    ASSERT_NO_FATAL_FAILURE(SayTheSentence(talk));

    // The peer fetches the file of the link into its data folder.
    fs::path cached;
    ASSERT_TRUE(Until(
        [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(m_peerFolder / "data", ec))
                if (e.path().extension() == ".amr" && fs::file_size(e.path(), ec) > 6)
                    cached = e.path();
            return !cached.empty() &&
                   Read(cached) == Read(m_dir / m_main->VoiceGlue()->VoicePath());
        },
        30000))
        << Read(m_peerLog);
    const fs::path decoded = m_dir / "decoded.raw";
    ASSERT_TRUE(soundcard::Run({"ffmpeg", "-loglevel", "error", "-y", "-i", cached.string(), "-f",
                                "s16le", "-ar", "8000", "-ac", "1", decoded.string()}))
        << "ffmpeg does not take " << cached;
    ExpectTheSentenceIn([&] { return Samples(Read(decoded)); }, "the fetched file");

    // 10002 clicks the voice picture in the chat window that the message
    // opened, and its card plays the sentence.
    std::optional<QPoint> picture;
    ASSERT_TRUE(Until([&] { return bool(picture = VoicePictureOnPeersScreen()); }, 10000))
        << "no voice picture on 10002's screen";
    m_desktop->Click(*picture);
    ExpectTheSentenceIn([&] { return m_theirs.PlayedSamples(); }, "10002's card");
    EXPECT_TRUE(m_boxes.empty()) << ::testing::PrintToString(m_boxes);
}

} // namespace
