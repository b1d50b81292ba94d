// The WAV header reader of the sound player: only PCM it can play, and never
// more samples than the file holds; and the program's own player on a sound
// card made of files.
#include "app/sound_player.h"
#include "fake_devices.h"
#include "file_sound_card.h"
#include "testsupport/poll.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// Low byte first, as WAV stores its numbers: 8000 is 0x1F40 and becomes the bytes 40 1F.
void U16(QByteArray* b, uint16_t v) {
    b->append(char(v & 0xFF)).append(char(v >> 8));
}
// Low half first, so 8000 becomes 40 1F 00 00.
void U32(QByteArray* b, uint32_t v) {
    U16(b, uint16_t(v & 0xFFFF));
    U16(b, uint16_t(v >> 16));
}

// The defaults describe a playable file: mono, 16 bit, 8000 Hz, four samples. The case table fills
// the fields by position, so their order must not change.
struct Wav {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    // Kept apart from the bytes really written, so a test can make a header that promises more
    // than the file holds.
    uint32_t claimed = 8; // data chunk size as written
    int present = 8;      // data bytes really there
    bool extraChunk = false;
};

QByteArray Make(const Wav& w) {
    QByteArray b("RIFF");
    // The RIFF size stays 0 in every file made here, so the playable cases also show that the
    // reader does not depend on it.
    U32(&b, 0);
    b.append("WAVE");
    if (w.extraChunk) {
        b.append("LIST");
        // A reader has to step over 8 header bytes, 3 data bytes and 1 pad byte. Without the pad
        // it would look for the next chunk one byte too early.
        U32(&b, 3); // odd: padded to 4
        b.append("abc").append('\0');
    }
    b.append("fmt ");
    U32(&b, 16);
    U16(&b, w.format);
    U16(&b, w.channels);
    U32(&b, w.rate);
    // Bytes per second, then bytes per frame: 8000 Hz mono at 16 bit gives 16000 and 2.
    U32(&b, w.rate * w.channels * w.bits / 8);
    U16(&b, uint16_t(w.channels * w.bits / 8));
    U16(&b, w.bits);
    b.append("data");
    U32(&b, w.claimed);
    b.append(QByteArray(w.present, '\x01'));
    return b;
}

} // namespace

TEST(ParseWav, PlayableFilesAndTheirData) {
    struct Case {
        const char* name;
        Wav wav;
        bool ok;
        qsizetype bytes;
    } cases[] = {
        {"mono 16", {}, true, 8},
        {"stereo 8 bit", {1, 2, 22050, 8, 6, 6}, true, 6},
        {"after another chunk", {1, 1, 8000, 16, 4, 4, true}, true, 4},
        {"data cut short", {1, 1, 8000, 16, 1000, 10}, true, 10},
        {"odd byte of a frame dropped", {1, 1, 8000, 16, 7, 7}, true, 6},
        {"compressed", {2, 1, 8000, 16, 8, 8}, false, 0},
        {"24 bit", {1, 1, 8000, 24, 9, 9}, false, 0},
        {"six channels", {1, 6, 8000, 16, 12, 12}, false, 0},
        {"rate zero", {1, 1, 0, 16, 8, 8}, false, 0},
        {"no samples", {1, 1, 8000, 16, 0, 0}, false, 0},
    };
    // The expected size is the smaller of claimed and present, cut to whole frames: 1000 claimed
    // with 10 present gives 10, and 7 bytes in 2-byte frames give 6.
    for (const Case& c : cases) {
        WavSound s;
        const QByteArray file = Make(c.wav);
        EXPECT_EQ(ParseWav(file, &s), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(s.dataBytes, c.bytes) << c.name;
        EXPECT_LE(s.dataOffset + s.dataBytes, file.size()) << c.name;
        EXPECT_EQ(s.channels, c.wav.channels) << c.name;
    }
}

TEST(ParseWav, BrokenHeadersAreRefused) {
    WavSound s;
    EXPECT_FALSE(ParseWav(QByteArray(), &s));
    // The length is passed because the text holds zero bytes; without it the array would end after
    // "RIFF".
    EXPECT_FALSE(ParseWav(QByteArray("RIFF\0\0\0\0WAVX", 12), &s));
    // The data chunk is intact, but no fmt chunk tells how to play it.
    QByteArray noFormat("RIFF\0\0\0\0WAVEdata\x04\0\0\0abcd", 24);
    EXPECT_FALSE(ParseWav(noFormat, &s));
    // A chunk size that runs past the end stops the walk.
    QByteArray huge("RIFF\0\0\0\0WAVELIST\xff\xff\xff\x7f", 20);
    // The claimed size is 0x7FFFFFFF, so adding it to a 32-bit signed offset would overflow
    // instead of landing past the end.
    EXPECT_FALSE(ParseWav(huge, &s));
    EXPECT_FALSE(ParseWav(Make({}), nullptr));
}

namespace {
struct RecordingPlayer : ISoundPlayer {
    QStringList played;
    void Play(const QString& path) override { played << path; }
};
} // namespace

TEST(SoundPlayer, InstalledPlayerGetsTheProgramFoldersFile) {
    RecordingPlayer player;
    // The player is a local object, so it is taken out again right after the call and before the
    // ASSERT, which could leave the test early.
    InstallSoundPlayer(&player);
    PlaySoundFile(QStringLiteral("Sound\\msg.wav"));
    InstallSoundPlayer(nullptr);
    ASSERT_EQ(player.played.size(), 1);
    // The backslash has become a slash and a folder stands in front of the relative path.
    EXPECT_TRUE(player.played[0].endsWith(QStringLiteral("/Sound/msg.wav")))
        << player.played[0].toStdString();
}

namespace {

// Whether this process holds the file open.
bool OpenHere(const std::filesystem::path& file) {
    // With an error code, a descriptor that closes during the walk counts as no match instead of
    // throwing.
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec))
        if (std::filesystem::read_symlink(fd.path(), ec) == file) return true;
    return false;
}

class CardPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        card.UseInThisProcess();
        InstallSoundPlayer(nullptr);
    }
    // Runs before the members are destroyed, so playback is told to stop while the card and its
    // folder still exist.
    void TearDown() override { SoundPlayer().Stop(); }

    // Declared before the card, which lives inside it, and therefore destroyed after it.
    testsupport::TempDir dir;
    soundcard::FileSoundCard card{dir / "card"};
};

} // namespace

TEST_F(CardPlayer, TheProgramsSoundReachesTheCardSampleForSample) {
    QFile file(QStringLiteral(VESK_PROGRAM_DIR "/Sound/msg.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    WavSound sound;
    ASSERT_TRUE(ParseWav(bytes, &sound));
    std::vector<int16_t> samples(size_t(sound.dataBytes) / 2);
    // Copied rather than cast, as the samples may start at an offset not aligned for int16_t.
    std::memcpy(samples.data(), bytes.constData() + sound.dataOffset, samples.size() * 2);

    QElapsedTimer took;
    // Started before Play, so the elapsed time covers the whole playback.
    took.start();
    SoundPlayer().Play(file.fileName());
    std::vector<int16_t> heard;
    ASSERT_TRUE(testsupport::PollUntil(
        [&] { return (heard = card.PlayedSamples(sound.rate)).size() >= samples.size(); }, 10000))
        << heard.size() << " of " << samples.size() << " samples";
    // The card may have received more than the file's samples; only that many are compared.
    heard.resize(samples.size());
    EXPECT_EQ(heard, samples);
    // At its own pace: the device closes (the card's file with it) only once
    // the end has played, as closing drops what a card still holds.
    EXPECT_TRUE(testsupport::PollUntil([&] { return !OpenHere(card.Played(sound.rate)); }, 5000));
    // The length of the sound in milliseconds, less 20 for tolerance: 22050 mono samples at 22050
    // Hz would need at least 980.
    EXPECT_GE(took.elapsed(), 1000 * qint64(samples.size()) / sound.rate - 20);
}

TEST_F(CardPlayer, WithoutACardTheSoundIsSilentAndNothingFails) {
    // Points the default device at card number 31, which the test expects not to exist.
    std::ofstream(card.Config()) << "pcm.!default { type hw card 31 }\n";
    SoundPlayer().Play(QStringLiteral(VESK_PROGRAM_DIR "/Sound/msg.wav"));
    SoundPlayer().Stop();
    EXPECT_FALSE(std::filesystem::exists(card.Played(22050)));
}
