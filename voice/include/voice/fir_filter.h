#pragma once
// 29-tap FIR high-pass filter with 16-bit clipping for 8 kHz speech: takes
// the direct-current offset and the rumble of cheap microphones out before
// encoding. The history lives as long as the filter, so consecutive chunks
// are filtered as one signal.

#include <cstddef>
#include <cstdint>

class CFirFilter {
  public:
    static constexpr int kTaps = 29;
    static const double kCoefficients[kTaps];

    CFirFilter();
    virtual ~CFirFilter();

    int16_t Filter(int16_t x);
    void Filter(int16_t* samples, size_t count);

  private:
    // Ring of the last kTaps inputs; m_newest indexes x[n].
    int m_history[kTaps] = {};
    int m_newest = 0;
    int m_tapCount = kTaps;
    double m_minimum;
    double m_maximum;
};
