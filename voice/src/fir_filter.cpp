/*
 * Applies a 29-tap FIR filter to 16-bit samples. The history is kept between calls, so successive
 * chunks are filtered as one stream, and each stream needs its own object.
 */
#include "voice/fir_filter.h"

#include <cmath>

// Symmetric around index 14, which gives a constant delay of 14 samples; a changed value needs the
// same change in its mirror.
const double CFirFilter::kCoefficients[kTaps] = {
    0.001554,  -0.004377, -0.017541, -0.009891, -0.005435, -0.014788, -0.015432, -0.013299,
    -0.026527, 0.012746,  -0.061046, 0.020939,  -0.12897,  -0.165718, 0.853968,  -0.165718,
    -0.12897,  0.020939,  -0.061046, 0.012746,  -0.026527, -0.013299, -0.015432, -0.014788,
    -0.005435, -0.009891, -0.017541, -0.004377, 0.001554};

CFirFilter::CFirFilter() : m_minimum(-std::pow(2.0, 15)), m_maximum(std::pow(2.0, 15) - 1) {}

CFirFilter::~CFirFilter() = default;

int16_t CFirFilter::Filter(int16_t x) {
    // Moves backwards, so that walking forwards from m_newest goes from newer to older samples.
    m_newest = m_newest == 0 ? m_tapCount - 1 : m_newest - 1;
    m_history[m_newest] = x;
    // Summed in tap order 0..28 (newest first) so the result is the same to the bit.
    double y = 0.0;
    int at = m_newest;
    for (int i = 0; i < m_tapCount; ++i) {
        y += m_history[at] * kCoefficients[i];
        if (++at == m_tapCount) at = 0;
    }
    // Converting a double outside the int16_t range is undefined, so it is clamped first.
    if (y < m_minimum)
        y = m_minimum;
    else if (y > m_maximum)
        y = m_maximum;
    return static_cast<int16_t>(y);
}

void CFirFilter::Filter(int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i)
        samples[i] = Filter(samples[i]);
}
