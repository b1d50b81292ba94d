/*
 * Plays generated AMR files through CVoicePlayback into a recording IVoiceOutput and compares what
 * arrived with the bytes of the file. A test writes a file through the fixture, starts it, polls
 * until playback ends or the bytes are there, and then looks at the recorded batches and calls.
 * The constructor argument scales the waits: 0.001 lets a file run through quickly, 1.0 keeps it
 * playing until it is stopped. Batches come in while the test thread polls, so the output guards
 * its records with a mutex.
 */
#include "testsupport/poll.h"
#include "testsupport/tempdir.h"
#include "voice/amr_split.h"
#include "voice/voice_file_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the engine would be given; can refuse the first batches.
class Output : public IVoiceOutput {
  public:
    int InsertExternalAudioData(const uint8_t* bytes, int length) override {
        std::lock_guard<std::mutex> hold(lock);
        // A refusal returns 0 and records nothing, so these bytes reach the batches only if the
        // player offers them again.
        if (refuse > 0) {
            --refuse;
            ++refused;
            return 0;
        }
        batches.emplace_back(bytes, bytes + length);
        return length;
    }
    int ClearPlaybackQueue() override { return calls("clear"); }
    int StartPlayback() override { return calls("start"); }
    int StopPlayback() override { return calls("stop"); }

    std::vector<uint8_t> Played() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<uint8_t> all;
        for (const auto& b : batches)
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return log;
    }

    std::mutex lock;
    std::vector<std::vector<uint8_t>> batches;
    std::vector<std::string> log;
    // Set before Play: each refused insert takes one off here and adds one to refused, which lets
    // a test count the tries.
    int refuse = 0;
    int refused = 0;

  private:
    int calls(const char* what) {
        std::lock_guard<std::mutex> hold(lock);
        log.emplace_back(what);
        return 0;
    }
};

std::string AmrFile(int frames, uint8_t first = 0x04) {
    std::string bytes = "#!AMR\n";
    // Frame i is the type byte and a body filled with i, so lost or swapped frames show up in a
    // comparison. With 0x04 the body has 12 bytes, 13 in all; the fill repeats after 256 frames.
    for (int i = 0; i < frames; ++i) {
        bytes += static_cast<char>(first);
        bytes +=
            std::string(static_cast<size_t>(voice::AmrFrameBodySize(first)), static_cast<char>(i));
    }
    return bytes;
}

class Playback : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        return dir.write(name, bytes).string();
    }
    testsupport::TempDir dir;
    // Lives in the fixture, so it outlasts the player that each test creates in its own body.
    Output output;
};

TEST_F(Playback, AStoredFilePlaysWholeAndStopsAfterItsLength) {
    CVoicePlayback playback(0.001);
    playback.SetOutput(&output);
    const std::string file = AmrFile(300); // 6 + 3900 bytes
    ASSERT_EQ(file.size(), 3906u);
    ASSERT_TRUE(playback.Play(Write("a.amr", file)));
    // The length counts the six header bytes too: 3906 / 13 * 20 ms gives 6009, while the 300
    // frames alone give 6000.
    EXPECT_EQ(playback.LastLengthMs(), 6009);
    EXPECT_EQ(playback.LastFinalWaitMs(), 6000);
    ASSERT_TRUE(testsupport::PollUntil([&] { return !playback.IsPlaying(); }));
    playback.Stop(1000);
    EXPECT_EQ(output.Played(), std::vector<uint8_t>(file.begin() + 6, file.end()));
    // 3900 bytes in 30 batches makes ten frames, 130 bytes, a batch.
    EXPECT_EQ(output.batches.size(), 30u);
    EXPECT_EQ(output.Calls(), (std::vector<std::string>{"clear", "start", "clear", "stop"}));
}

TEST_F(Playback, AFrameCutByABlockArrivesWhole) {
    CVoicePlayback playback(0.001);
    playback.SetOutput(&output);
    // 102400 is not a multiple of 13: the block ends inside a frame.
    const std::string file = AmrFile(20000);
    ASSERT_TRUE(playback.Play(Write("long.amr", file)));
    ASSERT_TRUE(testsupport::PollUntil([&] { return !playback.IsPlaying(); }));
    playback.Stop(1000);
    const std::vector<uint8_t> played = output.Played();
    // The file runs past two block ends, at 102400 and 204800, and neither falls on a frame edge.
    EXPECT_EQ(played.size(), 20000u * 13);
    EXPECT_TRUE(played == std::vector<uint8_t>(file.begin() + 6, file.end()));
    for (const auto& b : output.batches)
        EXPECT_LE(b.size(), 130u);
}

TEST_F(Playback, AStopEndsItAndTheNextStartPlaysFromTheStart) {
    CVoicePlayback playback(1.0); // real waits: it plays until stopped
    playback.SetOutput(&output);
    const std::string path = Write("s.amr", AmrFile(500));
    ASSERT_TRUE(playback.Play(path));
    ASSERT_TRUE(testsupport::PollUntil([&] { return output.Played().size() == 500u * 13; }));
    EXPECT_TRUE(playback.IsPlaying());
    const auto before = std::chrono::steady_clock::now();
    playback.Stop(2000);
    // 500 frames last 10 s and were all handed over ahead of time, so only a Stop that breaks off
    // the remaining wait returns this soon.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_FALSE(playback.IsPlaying());
    // Emptied without the lock, which relies on Stop having ended the inserts.
    output.batches.clear();
    ASSERT_TRUE(playback.Play(path));
    ASSERT_TRUE(testsupport::PollUntil([&] { return output.Played().size() == 500u * 13; }));
    EXPECT_EQ(output.batches.front().front(), 0x04);
    EXPECT_EQ(output.batches.front()[1], 0); // the first frame again
    playback.Stop(2000);
}

TEST_F(Playback, AFileThatCannotBeOpenedLeavesNothingPlaying) {
    CVoicePlayback playback(0.001);
    playback.SetOutput(&output);
    EXPECT_FALSE(playback.Play(dir.str() + "/missing.amr"));
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_TRUE(output.Calls().empty());
    // The next start plays normally.
    EXPECT_TRUE(playback.Play(Write("ok.amr", AmrFile(10))));
    ASSERT_TRUE(testsupport::PollUntil([&] { return !playback.IsPlaying(); }));
    playback.Stop(1000);
    EXPECT_EQ(output.Played().size(), 130u);
    // Without an output nothing plays.
    CVoicePlayback silent;
    EXPECT_FALSE(silent.Play(Write("x.amr", AmrFile(1))));
    EXPECT_FALSE(silent.IsPlaying());
}

TEST_F(Playback, ARefusedBatchIsTriedAgain) {
    CVoicePlayback playback(0.001);
    playback.SetOutput(&output);
    output.refuse = 3;
    ASSERT_TRUE(playback.Play(Write("r.amr", AmrFile(20))));
    ASSERT_TRUE(testsupport::PollUntil([&] { return !playback.IsPlaying(); }));
    playback.Stop(1000);
    EXPECT_EQ(output.refused, 3);
    // 20 frames make two batches; the three refusals cost tries but no bytes, 20 * 13 = 260.
    EXPECT_EQ(output.Played().size(), 260u);
    // A queue that never takes anything costs at most the tries, then the batch goes.
    output.batches.clear();
    output.refuse = 1000;
    output.refused = 0;
    ASSERT_TRUE(playback.Play(Write("r2.amr", AmrFile(20))));
    ASSERT_TRUE(testsupport::PollUntil([&] { return !playback.IsPlaying(); }, 10000));
    // Both batches use up their tries; this needs refuse to start above that product.
    EXPECT_EQ(output.refused, 2 * CVoicePlayback::kMaxTries);
}

TEST_F(Playback, ChangingTheOutputStopsWhatPlays) {
    auto playback = std::make_unique<CVoicePlayback>(1.0);
    playback->SetOutput(&output);
    ASSERT_TRUE(playback->Play(Write("c.amr", AmrFile(100))));
    playback->SetOutput(nullptr);
    // No polling here: SetOutput must have ended the playback, including its last call to the old
    // output, before it returns.
    EXPECT_FALSE(playback->IsPlaying());
    const auto calls = output.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "stop");
    // Destroying a playing one joins its worker.
    playback->SetOutput(&output);
    ASSERT_TRUE(playback->Play(Write("d.amr", AmrFile(100))));
    playback.reset();
}

} // namespace
