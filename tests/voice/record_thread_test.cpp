#include "fake_devices.h"
#include "testsupport/poll.h"
#include "testsupport/tempdir.h"
#include "voice/amr_record_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Encoded audio at the clock's pace: one 130-byte chunk per 200 ms while
// capturing, then the tail left in the ring once capture stops.
class PacedSource : public voice::IEncodedAudioSource {
  public:
    PacedSource(fakes::ManualClock& clock, int tailChunks) : m_clock(clock), m_tail(tailChunks) {}

    // The tick kept here is the zero point from which the chunks due are counted.
    int StartRecording() override {
        std::lock_guard<std::mutex> hold(lock);
        capturing = true;
        start = m_clock.TickMs();
        return 1;
    }
    int StopRecording() override {
        std::lock_guard<std::mutex> hold(lock);
        capturing = false;
        stoppedAt = m_clock.TickMs();
        // Lifts the cap so that the wait for the tail can move the clock again. With the cap in
        // place the time between stop and first pump could not be measured.
        m_clock.SetCap(INT64_MAX);
        return 1;
    }
    // Hands out at most one chunk per call and returns 0 when none is due. While capturing, the
    // clock sets the number due; after the stop, the tail does.
    int ObtainInternalAudioData(const uint8_t** out, int* n) override {
        std::lock_guard<std::mutex> hold(lock);
        *out = nullptr;
        *n = 0;
        // Notes the first pump after the stop, even when it gets nothing, so it has to come before
        // the early returns.
        if (!capturing && stoppedAt >= 0 && firstPumpAfterStop < 0)
            firstPumpAfterStop = m_clock.TickMs();
        // While capturing, one chunk is due per full 200 ms, so 700 ms give three. Afterwards the
        // tail counts down as delivered counts up, which keeps the sum steady: 15 delivered and a
        // tail of 2 give 17, then 16 + 1 again 17, until 17 are delivered and the pump returns 0.
        const int64_t due = capturing ? (m_clock.TickMs() - start) / 200 : delivered + m_tail;
        if (!capturing && delivered >= due) return 0;
        if (capturing && delivered >= due) return 0;
        if (!capturing) --m_tail;
        // Kept in a member because the caller gets a pointer into it, which stays good until the
        // next chunk replaces it.
        m_chunk = Chunk(delivered++);
        *out = m_chunk.data();
        *n = 130;
        return 3200;
    }
    // Ten MR475-looking frames marked with the chunk's number.
    static std::vector<uint8_t> Chunk(int64_t index) {
        std::vector<uint8_t> chunk;
        // Each frame is one header byte and 12 body bytes, so ten make 130. Chunk 3 carries the
        // marks 30 to 39; the marks wrap at 256, so frame 6 of chunk 25 carries 0 again.
        for (int f = 0; f < 10; ++f) {
            chunk.push_back(0x04);
            chunk.insert(chunk.end(), 12, static_cast<uint8_t>(index * 10 + f));
        }
        return chunk;
    }

    std::mutex lock;
    bool capturing = false;
    uint32_t start = 0;
    // Both times use -1 for "not yet", because 0 is a real tick of the manual clock.
    int64_t stoppedAt = -1;
    int64_t firstPumpAfterStop = -1;
    int64_t delivered = 0;

  private:
    fakes::ManualClock& m_clock;
    int m_tail;
    std::vector<uint8_t> m_chunk;
};

// One list shared by Window and Stream, so a test can check the order of calls made to different
// objects.
struct Journal {
    std::mutex lock;
    std::vector<std::string> entries;
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> hold(lock);
        entries.push_back(e);
    }
    std::vector<std::string> All() {
        std::lock_guard<std::mutex> hold(lock);
        return entries;
    }
};

// Sorts what the recording posts: values sent with flag 0 are milliseconds of progress, values
// sent with another flag go to ended.
class Window : public voice::IRecordWindow {
  public:
    explicit Window(Journal& journal) : m_journal(journal) {}
    void PostRecordThread(int state) override {
        std::lock_guard<std::mutex> hold(lock);
        states.push_back(state);
    }
    void PostRecordProgress(int flag, intptr_t value) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (flag == 0)
                progress.push_back(static_cast<int>(value));
            else
                ended.push_back(value);
        }
        // Added after the window's own lock is released, so the two locks are not held together.
        if (flag != 0) m_journal.Add("progress -1");
    }
    std::vector<int> Progress() {
        std::lock_guard<std::mutex> hold(lock);
        return progress;
    }

    std::mutex lock;
    std::vector<int> states;
    std::vector<int> progress;
    std::vector<intptr_t> ended;

  private:
    Journal& m_journal;
};

// Lends its address to serve as a message record. The pointer is compared and passed on, and this
// code does not look behind it.
int g_messageRecord;

class Stream : public voice::IVoiceStream {
  public:
    explicit Stream(Journal& journal) : m_journal(journal) {}
    bool HasAgent() override { return agent; }
    bool IsLive() override {
        const bool now = live;
        // The connection may change during a recording; the mode must not.
        live = false;
        return now;
    }
    vesk_msg* Begin() override {
        m_journal.Add("begin");
        return Record();
    }
    int Feed(const uint8_t*, int length) override {
        m_journal.Add("feed " + std::to_string(length));
        return 7;
    }
    vesk_msg* End() override {
        m_journal.Add("end");
        return Record();
    }
    void SetRecordText(vesk_msg* record, const char* path) override {
        m_journal.Add(std::string("text ") + path + (record == Record() ? "" : " (wrong record)"));
    }
    // The window is told the record's id, never its address.
    uint64_t RecordId(const vesk_msg* record) override {
        return record == Record() ? kRecordId : 0;
    }
    static vesk_msg* Record() { return reinterpret_cast<vesk_msg*>(&g_messageRecord); }
    static constexpr uint64_t kRecordId = 4711;

    bool agent = true;
    bool live = false;

  private:
    Journal& m_journal;
};

class RecordThread : public ::testing::Test {
  protected:
    void Record(int capMs, int tailChunks) {
        source = std::make_unique<PacedSource>(clock, tailChunks);
        recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
        recording->SetOwnerWindow(&owner);
        recording->SetProgressWindow(&owner);
        recording->SetVoiceStream(&stream);
        clock.SetCap(capMs);
        recording->StartRecord();
        const int chunks = capMs / 200;
        ASSERT_TRUE(testsupport::PollUntil(
            [&] { return static_cast<int>(owner.Progress().size()) >= chunks; }, 20000));
        recording->StopRecord();
    }
    std::vector<uint8_t> FileBytes() {
        return fakes::ReadFile((dir.path() / recording->VoicePath()).string());
    }

    // The order matters: members are destroyed from last to first, so recording goes before the
    // source, stream, window and clock it was given.
    testsupport::TempDir dir;
    fakes::ManualClock clock{1700000000123};
    Journal journal;
    Window owner{journal};
    Stream stream{journal};
    std::unique_ptr<PacedSource> source;
    std::unique_ptr<CVoiceRecording> recording;
};

TEST(VoiceFileName, IsTheLocalTimeToTheMillisecond) {
    struct tm local = {};
    // The year counts from 1900 and the month from 0, so 2 stands for the 03 in the name.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    // Lets mktime find out whether daylight saving applies. Together with the local fields this
    // makes the test independent of the machine's time zone.
    local.tm_isdst = -1;
    const int64_t ms = static_cast<int64_t>(mktime(&local)) * 1000 + 45;
    EXPECT_EQ(voice::VoiceFileName(ms), "data/vesk20240305070809045.amr");
}

TEST_F(RecordThread, ThreeSecondsMakeFifteenChunksPlusTheTail) {
    Record(3000, 2);
    // The name carries the time 200 ms into the recording, when the first chunk is due, not the
    // time of the start.
    EXPECT_EQ(recording->VoicePath(), voice::VoiceFileName(1700000000123 + 200));
    std::vector<uint8_t> expected(CVoiceRecording::kMagic, CVoiceRecording::kMagic + 6);
    // Fifteen chunks from 3000 ms of capture and two from the tail follow the six header bytes in
    // order.
    for (int i = 0; i < 17; ++i) {
        const auto chunk = PacedSource::Chunk(i);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(FileBytes(), expected);
    std::vector<int> progress;
    // Progress counts audio, not clock time: the two tail chunks carry it on to 3400 although
    // capture ended at 3000.
    for (int i = 1; i <= 17; ++i)
        progress.push_back(200 * i);
    EXPECT_EQ(owner.Progress(), progress);
    EXPECT_EQ(owner.states, std::vector<int>({1, 0}));
    // Stopped after 3 s: half a second for the tail, then ten empty pumps.
    EXPECT_EQ(source->firstPumpAfterStop - source->stoppedAt, 500);
    EXPECT_FALSE(recording->Recording());
    EXPECT_EQ(recording->RecordedBytes(), 0u);
    EXPECT_FALSE(recording->HasRecordThread());
    // Nothing is announced through the other flag, because this recording was not live.
    EXPECT_TRUE(owner.ended.empty());
}

TEST_F(RecordThread, ShortRecordingWaitsASecondForItsTail) {
    Record(1000, 0);
    // After one second of sound the wait is twice the 500 ms that a recording of three seconds
    // gets.
    EXPECT_EQ(source->firstPumpAfterStop - source->stoppedAt, 1000);
    EXPECT_EQ(FileBytes().size(), 6u + 5u * 130u);
}

TEST_F(RecordThread, SixtySecondsReport60000Milliseconds) {
    Record(60000, 0);
    const std::vector<int> progress = owner.Progress();
    // 60000 / 200 gives 300 reports, with no chunk lost or counted twice over the whole length.
    ASSERT_EQ(progress.size(), 300u);
    EXPECT_EQ(progress.back(), 60000);
    EXPECT_EQ(FileBytes().size(), 6u + 300u * 130u);
}

TEST_F(RecordThread, StopAskedBeforeTheLoopRunsIsKept) {
    source = std::make_unique<PacedSource>(clock, 0);
    recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
    // The thread is used here without StartRecord, so the test has to start the source itself.
    source->StartRecording();
    {
        CAmrRecordThread thread(*recording, *source, &owner, clock);
        // Asked before Start on purpose: starting must not reset the request. The thread still
        // posts both states and stops the source, but takes no chunk.
        thread.RequestStop();
        thread.Start();
        EXPECT_TRUE(thread.WaitEnded(2000));
    }
    EXPECT_EQ(owner.states, std::vector<int>({1, 0}));
    EXPECT_EQ(source->delivered, 0);
    EXPECT_GE(source->stoppedAt, 0);
}

TEST_F(RecordThread, LiveRecordingStreamsAndNamesTheFileBeforeAnnouncingIt) {
    stream.live = true;
    Record(600, 1);
    const std::string path = recording->VoicePath();
    EXPECT_EQ(journal.All(),
              std::vector<std::string>({"begin", "feed 130", "feed 130", "feed 130", "feed 130",
                                        "end", "text " + path, "progress -1"}));
    EXPECT_EQ(owner.ended, std::vector<intptr_t>({intptr_t(Stream::kRecordId)}));
    EXPECT_EQ(FileBytes().size(), 6u + 4u * 130u);
}

TEST_F(RecordThread, WithoutAnAgentNothingIsRecorded) {
    stream.agent = false;
    source = std::make_unique<PacedSource>(clock, 0);
    recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
    recording->SetVoiceStream(&stream);
    recording->SetProgressWindow(&owner);
    // All three steps return 0 without an agent, and not even the folder for voice files is made.
    EXPECT_EQ(recording->BeginVoiceFile(), 0);
    EXPECT_EQ(recording->OnRecordData(PacedSource::Chunk(0).data(), 130), 0);
    EXPECT_EQ(recording->EndVoiceFile(1), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));
    EXPECT_TRUE(owner.Progress().empty());
    EXPECT_EQ(recording->RecordedBytes(), 0u);
}

TEST_F(RecordThread, EachRecordingGetsANewPrivateFile) {
    source = std::make_unique<PacedSource>(clock, 0);
    recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
    recording->SetVoiceStream(&stream);
    const auto chunk = PacedSource::Chunk(3);
    std::vector<std::string> paths;
    // No thread sleeps between the two rounds, so the clock stands still and both recordings ask
    // for the same name.
    for (int i = 0; i < 2; ++i) {
        recording->BeginVoiceFile();
        recording->OnRecordData(chunk.data(), 130);
        recording->EndVoiceFile(1);
        paths.push_back(recording->VoicePath());
    }
    // Same millisecond: the second takes the next one instead of replacing the first.
    EXPECT_EQ(paths[0], voice::VoiceFileName(1700000000123));
    EXPECT_EQ(paths[1], voice::VoiceFileName(1700000000124));
    struct stat folder = {}, file = {};
    ASSERT_EQ(stat((dir.path() / "data").c_str(), &folder), 0);
    // The mask drops the file type bits. Folder and files must be open to their owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (const std::string& p : paths) {
        ASSERT_EQ(stat((dir.path() / p).c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        // Both files hold one header and one chunk, 136 bytes, so the second recording neither
        // replaced nor extended the first.
        EXPECT_EQ(file.st_size, 6 + 130);
    }
}

TEST_F(RecordThread, FileThatCannotBeMadeStillFeedsTheLiveStream) {
    // A plain file takes the place of the folder, so no voice file can be created below it.
    dir.write("data", "not a folder");
    stream.live = true;
    source = std::make_unique<PacedSource>(clock, 0);
    recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
    recording->SetVoiceStream(&stream);
    recording->BeginVoiceFile();
    EXPECT_EQ(recording->OnRecordData(PacedSource::Chunk(0).data(), 130), 7);
    recording->EndVoiceFile(1);
    // Entry 0 is "begin", so the chunk reached the stream right after it.
    EXPECT_EQ(journal.All()[1], "feed 130");
    EXPECT_EQ(testsupport::TempDir::read(dir.path() / "data"), "not a folder");
}

TEST_F(RecordThread, FileThatCannotBeWrittenWholeIsRemovedAndNotNamed) {
    source = std::make_unique<PacedSource>(clock, 0);
    recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
    recording->SetVoiceStream(&stream);
    const auto chunk = PacedSource::Chunk(0);
    // Files of this process may not grow past 16 bytes while the recording runs.
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The signal ends the process by default when a write passes the limit. Ignored, it lets the
    // write fail with an error that the recording can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Lowering just the soft limit allows it to be raised again afterwards. The header's 6 bytes
    // fit, the 136 of header and chunk do not.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    for (const bool live : {true, false}) {
        stream.live = live;
        recording->BeginVoiceFile();
        recording->OnRecordData(chunk.data(), 130);
        recording->EndVoiceFile(1);
        EXPECT_EQ(recording->VoicePath(), "") << live;
    }
    // The limit holds for the whole process, so it must be put back before other tests write
    // files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "data"));
    // rfind with position 0 tests for a prefix: no entry may start with "text", in either mode.
    for (const std::string& e : journal.All())
        EXPECT_NE(e.rfind("text", 0), 0u) << e;
}

TEST_F(RecordThread, FileThatCannotBeMadeLeavesThePreviousRecordingsNameAlone) {
    source = std::make_unique<PacedSource>(clock, 0);
    recording = std::make_unique<CVoiceRecording>(*source, clock, dir.str());
    recording->SetVoiceStream(&stream);
    const auto chunk = PacedSource::Chunk(0);
    stream.live = true;
    recording->BeginVoiceFile();
    recording->OnRecordData(chunk.data(), 130);
    recording->EndVoiceFile(1);
    const std::string first = recording->VoicePath();
    ASSERT_FALSE(first.empty());

    std::filesystem::remove_all(dir.path() / "data");
    dir.write("data", "not a folder");
    // Set again because the first recording's question has used it up.
    stream.live = true;
    recording->BeginVoiceFile();
    recording->OnRecordData(chunk.data(), 130);
    recording->EndVoiceFile(1);
    // The path must be cleared, not left at the first recording's name, or the second message
    // would point to the wrong sound.
    EXPECT_EQ(recording->VoicePath(), "");
    const std::vector<std::string> all = journal.All();
    // Only the first message names the first file.
    EXPECT_EQ(std::count(all.begin(), all.end(), "text " + first), 1);
}

} // namespace
