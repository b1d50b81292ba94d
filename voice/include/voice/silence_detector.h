#pragma once
// Energy-based voice-activity test on 8 kHz 16-bit samples. Its state is one
// process-wide set of values that every instance shares (the program has one).

#include <cstdint>

class CSilenceDetector {
  public:
    struct State {
        uint8_t enabled;
        uint32_t energy;
        int32_t rising;
        int32_t decision;
        int32_t hangOver;
        float threshold;
        float noiseFloor;
        int32_t floorCounter;
        int16_t previous;
    };

    static constexpr int kBlock = 40;

    virtual ~CSilenceDetector();

    static void Init();
    // 1 when the samples are silence.
    static int IsSilence(const int16_t* samples, int count);
    // 1 voice, 0 silence; every block of 40 samples advances the state.
    static int VoiceActivity(const int16_t* samples, int count);
    static int VoiceActivityBlock(const int16_t* samples, int n);

    // The steps of one block, open for tests.
    static void DifferenceFilter(const int16_t* in, int16_t* out, int n);
    static void TrackEnergy(const int16_t* d, int n, uint32_t* maxEnergy, uint32_t* minEnergy);
    static float EnergyToDecibel(uint32_t energy);
    static void TrackNoiseFloor(float minDb, int n);
    static int Decide(float maxDb, int n);

    static State& Current();
};
