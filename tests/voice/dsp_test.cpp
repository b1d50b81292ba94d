/*
 * Tests the FIR filter and the silence detector on made-up signals. The filter is held against
 * ReferenceFilter, a plain version of the same sum, and has to agree with it to the bit. The
 * detector's functions are static and share one state, so the fixture calls Init before each of
 * its tests, and the tests read or preset that state through Current. Several expected numbers
 * come from counting samples in blocks of 40.
 */
#include "voice/fir_filter.h"
#include "voice/silence_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The filter written the plain way: shift the history, sum the taps in order.
std::vector<int16_t> ReferenceFilter(const std::vector<int16_t>& in) {
    int history[CFirFilter::kTaps] = {};
    std::vector<int16_t> out;
    for (int16_t x : in) {
        for (int i = CFirFilter::kTaps - 1; i > 0; --i)
            history[i] = history[i - 1];
        history[0] = x;
        // The taps are added in index order because sums of doubles round differently in another
        // order, and the tests compare exact values.
        double y = 0;
        for (int i = 0; i < CFirFilter::kTaps; ++i)
            y += history[i] * CFirFilter::kCoefficients[i];
        // Clipping has to come before the cast, since converting a double outside the 16-bit range
        // is undefined. The cast then drops the fraction: -1.9 becomes -1.
        y = std::fmax(-32768.0, std::fmin(32767.0, y));
        out.push_back(static_cast<int16_t>(y));
    }
    return out;
}

TEST(FirFilter, MatchesThePlainSumToTheBitAcrossChunks) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int16_t> signal(5000);
    for (auto& s : signal)
        s = static_cast<int16_t>(sample(rng));
    const std::vector<int16_t> expected = ReferenceFilter(signal);
    CFirFilter filter;
    std::vector<int16_t> got = signal;
    // Uneven chunks: the history carries over from one call to the next.
    size_t at = 0;
    // The sizes add up to the 5000 samples. From the second chunk on, the first outputs depend on
    // samples from earlier calls.
    for (size_t n : {1u, 28u, 29u, 1600u, 3342u}) {
        filter.Filter(got.data() + at, n);
        at += n;
    }
    ASSERT_EQ(at, got.size());
    EXPECT_EQ(got, expected);
}

TEST(FirFilter, CoefficientsAreSymmetricAndPassAlmostNoDirectCurrent) {
    double sum = 0;
    for (int i = 0; i < CFirFilter::kTaps; ++i) {
        EXPECT_EQ(CFirFilter::kCoefficients[i],
                  CFirFilter::kCoefficients[CFirFilter::kTaps - 1 - i]);
        sum += CFirFilter::kCoefficients[i];
    }
    EXPECT_NEAR(sum, -0.0016, 0.0001);
    CFirFilter filter;
    int16_t last = 0;
    // Once the history holds only 10000s, the output settles near 10000 * -0.0016 = -16, inside
    // the limit of 20.
    for (int i = 0; i < 200; ++i)
        last = filter.Filter(10000);
    EXPECT_LE(std::abs(last), 20);
}

TEST(FirFilter, FullScaleTwoLevelInputClipsWithoutWrapping) {
    // Full-scale levels that line up with the taps' signs drive the sum to
    // about 1.75 times full scale, in both directions.
    std::vector<int16_t> input;
    for (int sign : {1, -1})
        for (int repeat = 0; repeat < 3; ++repeat)
            for (int k = CFirFilter::kTaps - 1; k >= 0; --k) {
                // Samples go in from the last tap to the first, so at the end of a round sample k
                // lies on tap k. All products then pull the same way, up for sign 1 and down for
                // sign -1. That is why the checks look at the last sample of the third and sixth
                // rounds.
                const bool up = (CFirFilter::kCoefficients[k] > 0) == (sign > 0);
                input.push_back(up ? int16_t{32767} : int16_t{-32768});
            }
    const std::vector<int16_t> expected = ReferenceFilter(input);
    CFirFilter filter;
    std::vector<int16_t> got = input;
    filter.Filter(got.data(), got.size());
    EXPECT_EQ(got, expected);
    const size_t period = CFirFilter::kTaps;
    EXPECT_EQ(got[3 * period - 1], 32767);
    EXPECT_EQ(got[6 * period - 1], -32768);
}

class SilenceDetector : public ::testing::Test {
  protected:
    void SetUp() override { CSilenceDetector::Init(); }
};

TEST_F(SilenceDetector, ZeroInputIsVoiceFor167BlocksThenSilence) {
    const std::vector<int16_t> zeros(CSilenceDetector::kBlock, 0);
    CSilenceDetector detector;
    int block = 0;
    int lastLoud = 0;
    for (block = 1; block <= 400; ++block) {
        const int voice =
            CSilenceDetector::VoiceActivityBlock(zeros.data(), CSilenceDetector::kBlock);
        // A loud block refills the hang-over to 4000 samples, the last time in block 67. The next
        // 100 blocks of 40 use it up to exactly 0 and still count as voice; block 168 finds
        // nothing left and is silence.
        if (CSilenceDetector::Current().hangOver == 4000) lastLoud = block;
        if (!voice) break;
    }
    EXPECT_EQ(block, 168);
    EXPECT_EQ(lastLoud, 67);
    EXPECT_EQ(CSilenceDetector::Current().decision, 0);
    EXPECT_EQ(CSilenceDetector::Current().energy, 511u);
    EXPECT_EQ(detector.IsSilence(zeros.data(), CSilenceDetector::kBlock), 1);
}

TEST_F(SilenceDetector, LoudnessThresholdIsStrictlyTenDecibelsAboveTheFloor) {
    // Voice at -63.9 dB resets the hang-over; -64.0 dB only spends it.
    CSilenceDetector::Current().hangOver = 100;
    EXPECT_EQ(CSilenceDetector::Decide(-63.9f, 40), 1);
    EXPECT_EQ(CSilenceDetector::Current().hangOver, 4000);
    CSilenceDetector::Current().hangOver = 100;
    EXPECT_EQ(CSilenceDetector::Decide(-64.0f, 40), 1);
    EXPECT_EQ(CSilenceDetector::Current().hangOver, 60);
    // 60 - 40 leaves 20, which is still voice. The next block needs 40, so it is silence, and the
    // count stops at 0 instead of going negative.
    EXPECT_EQ(CSilenceDetector::Decide(-64.0f, 40), 1);
    EXPECT_EQ(CSilenceDetector::Decide(-64.0f, 40), 0);
    EXPECT_EQ(CSilenceDetector::Current().hangOver, 0);
}

TEST_F(SilenceDetector, NoiseFloorFollowsAtOnceAndRisesOneDecibelPer12000Samples) {
    CSilenceDetector::TrackNoiseFloor(-80.0f, 40);
    EXPECT_EQ(CSilenceDetector::Current().noiseFloor, -80.0f);
    // 300 calls of 40 samples make 12000, and the floor still holds. The 301st call raises it by
    // one and has already spent 40 of the new count.
    for (int i = 0; i < 300; ++i)
        CSilenceDetector::TrackNoiseFloor(-50.0f, 40);
    EXPECT_EQ(CSilenceDetector::Current().noiseFloor, -80.0f);
    CSilenceDetector::TrackNoiseFloor(-50.0f, 40);
    EXPECT_EQ(CSilenceDetector::Current().noiseFloor, -79.0f);
    EXPECT_EQ(CSilenceDetector::Current().floorCounter, 12000 - 40);
}

bool SameState(const CSilenceDetector::State& a, const CSilenceDetector::State& b) {
    // The floats are compared exactly, as equal blocks must give equal bits. The enabled switch is
    // not compared.
    return a.energy == b.energy && a.rising == b.rising && a.decision == b.decision &&
           a.hangOver == b.hangOver && a.noiseFloor == b.noiseFloor &&
           a.floorCounter == b.floorCounter && a.previous == b.previous;
}

TEST_F(SilenceDetector, HundredSamplesAreBlocksOf40_40_20) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sample(-3000, 3000);
    std::vector<int16_t> x(100);
    for (auto& s : x)
        s = static_cast<int16_t>(sample(rng));
    CSilenceDetector::VoiceActivity(x.data(), 100);
    const CSilenceDetector::State whole = CSilenceDetector::Current();
    CSilenceDetector::Init();
    CSilenceDetector::VoiceActivityBlock(x.data(), 40);
    CSilenceDetector::VoiceActivityBlock(x.data() + 40, 40);
    CSilenceDetector::VoiceActivityBlock(x.data() + 80, 20);
    EXPECT_TRUE(SameState(whole, CSilenceDetector::Current()));
    CSilenceDetector::Init();
    // Other block borders lead to another state, which shows that the comparison is able to tell
    // them apart.
    CSilenceDetector::VoiceActivityBlock(x.data(), 50);
    CSilenceDetector::VoiceActivityBlock(x.data() + 50, 50);
    EXPECT_FALSE(SameState(whole, CSilenceDetector::Current()));
    EXPECT_EQ(CSilenceDetector::VoiceActivity(x.data(), 0), 0);
}

TEST_F(SilenceDetector, DisabledDetectorAlwaysHearsVoice) {
    CSilenceDetector::Current().enabled = 0;
    const std::vector<int16_t> zeros(8000, 0);
    EXPECT_EQ(CSilenceDetector::VoiceActivity(zeros.data(), 8000), 1);
    EXPECT_EQ(CSilenceDetector::IsSilence(zeros.data(), 8000), 0);
}

} // namespace
