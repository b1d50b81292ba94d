/*
 * Tells voice from silence in 16-bit samples by comparing a block's peak energy with a slowly
 * adapting noise floor. A block passes through the difference filter, the energy follower, the
 * decibel conversion and the floor update before Decide gives the verdict. The state is shared by
 * the whole process and carries over from block to block, so samples must arrive in order and from
 * one stream.
 */
#include "voice/silence_detector.h"

#include <cmath>

namespace {

CSilenceDetector::State g_state = {0, 10000, 1, 2, 4000, 10.0f, -74.0f, 12000, 1700};

} // namespace

CSilenceDetector::~CSilenceDetector() = default;

CSilenceDetector::State& CSilenceDetector::Current() {
    return g_state;
}

void CSilenceDetector::Init() {
    g_state.enabled = 1;
    g_state.energy = 10000;
    g_state.rising = 1;
    g_state.decision = 2;
    g_state.hangOver = 4000;
    g_state.threshold = 10.0f;
    g_state.noiseFloor = -74.0f;
    g_state.floorCounter = 12000;
    g_state.previous = 1700;
}

// A disabled detector reports voice, so nothing is silence then; empty input does count as
// silence.
int CSilenceDetector::IsSilence(const int16_t* samples, int count) {
    return VoiceActivity(samples, count) == 0 ? 1 : 0;
}

int CSilenceDetector::VoiceActivity(const int16_t* samples, int count) {
    if (!g_state.enabled) return 1;
    if (count <= 0 || !samples) return 0;
    int voice = 0;
    for (int at = 0; at < count; at += kBlock) {
        const int n = count - at < kBlock ? count - at : kBlock;
        // There is no early exit once voice is found: later blocks must still advance the filter,
        // energy, floor and hang-over.
        if (VoiceActivityBlock(samples + at, n)) voice = 1;
    }
    return voice;
}

int CSilenceDetector::VoiceActivityBlock(const int16_t* samples, int n) {
    if (n <= 0) return 0;
    if (n > kBlock) n = kBlock;
    int16_t d[kBlock];
    DifferenceFilter(samples, d, n);
    uint32_t maxEnergy = 0;
    uint32_t minEnergy = 0;
    TrackEnergy(d, n, &maxEnergy, &minEnergy);
    const float minDb = EnergyToDecibel(minEnergy);
    const float maxDb = EnergyToDecibel(maxEnergy);
    TrackNoiseFloor(minDb, n);
    return Decide(maxDb, n);
}

void CSilenceDetector::DifferenceFilter(const int16_t* in, int16_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        // The difference wraps modulo 65536: a jump from -30000 to 30000 gives -5536.
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(in[i]) -
                                      static_cast<uint16_t>(g_state.previous));
        g_state.previous = in[i];
    }
}

void CSilenceDetector::TrackEnergy(const int16_t* d, int n, uint32_t* maxEnergy,
                                   uint32_t* minEnergy) {
    uint32_t e = g_state.energy;
    uint32_t hi = e;
    uint32_t lo = e;
    for (int i = 0; i < n; ++i) {
        const uint32_t square = static_cast<uint32_t>(static_cast<int32_t>(d[i]) * d[i]);
        int32_t step;
        // Energy climbs eight times faster than it decays. With e and square both 10000 the step
        // is 312 - 156 = 156 when rising and 39 - 19 = 20 when falling.
        if (g_state.rising)
            step = static_cast<int32_t>(square >> 5) - static_cast<int32_t>(e >> 6);
        else
            step = static_cast<int32_t>(square >> 8) - static_cast<int32_t>(e >> 9);
        e += static_cast<uint32_t>(step);
        g_state.rising = step > 0 ? 1 : 0;
        if (e > hi) hi = e;
        if (e < lo) lo = e;
    }
    g_state.energy = e;
    *maxEnergy = hi;
    *minEnergy = lo;
}

float CSilenceDetector::EnergyToDecibel(uint32_t energy) {
    // The constants are doubles widened to the extended-precision logarithm.
    const long double db =
        static_cast<long double>(10.0) * std::log10(static_cast<long double>(energy)) -
        static_cast<long double>(93.32);
    return static_cast<float>(db);
}

void CSilenceDetector::TrackNoiseFloor(float minDb, int n) {
    if (minDb <= g_state.noiseFloor) {
        g_state.noiseFloor = minDb;
        g_state.floorCounter = 12000;
    } else if (g_state.floorCounter >= n) {
        g_state.floorCounter -= n;
    } else {
        g_state.noiseFloor += 1.0f;
        // Keeps the remainder, so that rises stay 12000 samples apart: 100 left with n = 160
        // becomes 11940.
        g_state.floorCounter += 12000 - n;
    }
}

int CSilenceDetector::Decide(float maxDb, int n) {
    if (maxDb > g_state.noiseFloor + g_state.threshold) {
        g_state.hangOver = 4000;
        g_state.decision = 1;
        return 1;
    }
    // The hang-over bridges short pauses: with blocks of 160 samples, 25 quiet blocks after a loud
    // one still return 1 and the 26th returns 0.
    if (g_state.hangOver < n) {
        g_state.hangOver = 0;
        g_state.decision = 0;
        return 0;
    }
    g_state.hangOver -= n;
    return 1;
}
