/*
 * Makes short notification sounds from sine waves and wraps samples as a mono 16-bit PCM WAV file.
 * SynthesizeSkinSound picks the notes for a tone name and Render mixes them into samples;
 * EncodeWav takes samples from any source. Both need the same sample rate, or the sound plays at
 * the wrong pitch and speed.
 */
#include "skin/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

void PutU32(QByteArray* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->append(char((v >> (8 * i)) & 0xFF));
}
void PutU16(QByteArray* out, uint16_t v) {
    out->append(char(v & 0xFF));
    out->append(char((v >> 8) & 0xFF));
}

struct Note {
    double startS;
    double lengthS;
    double hz;
};

// Bell-like notes: a fundamental with a soft octave, a 5 ms attack and an
// exponential decay, so that the sound is short and not harsh.
std::vector<int16_t> Render(const std::vector<Note>& notes, int rate) {
    double end = 0;
    for (const Note& n : notes)
        end = std::max(end, n.startS + n.lengthS);
    std::vector<double> mix(size_t(end * rate) + 1, 0.0);
    for (const Note& n : notes) {
        const size_t first = size_t(n.startS * rate);
        const size_t count = size_t(n.lengthS * rate);
        for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double t = double(i) / rate;
            const double attack = std::min(1.0, t / 0.005);
            // Scaled to the note's length, so any note has faded to exp(-5), about 0.7 percent, at
            // its end and stops without a click.
            const double decay = std::exp(-t * 5.0 / n.lengthS);
            const double w = 2 * std::numbers::pi * n.hz * t;
            // Added, not assigned, because notes overlap: in "message" the second starts at 0.11 s
            // while the first lasts until 0.18 s.
            mix[first + i] += attack * decay * (std::sin(w) + 0.25 * std::sin(2 * w));
        }
    }
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(mix[i] * 0.3, -1.0, 1.0) * 32767));
    return out;
}

} // namespace

QByteArray EncodeWav(const std::vector<int16_t>& samples, int sampleRate) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF", 4);
    // The header has 44 bytes, and this size leaves out the first 8.
    PutU32(&out, 36 + dataBytes);
    out.append("WAVEfmt ", 8);
    PutU32(&out, 16);
    PutU16(&out, 1); // PCM
    PutU16(&out, 1); // mono
    PutU32(&out, uint32_t(sampleRate));
    // Bytes per second: two for each sample.
    PutU32(&out, uint32_t(sampleRate) * 2);
    PutU16(&out, 2);
    PutU16(&out, 16);
    out.append("data", 4);
    PutU32(&out, dataBytes);
    for (int16_t s : samples)
        PutU16(&out, uint16_t(s));
    return out;
}

// An unknown tone gives no samples.
std::vector<int16_t> SynthesizeSkinSound(const QString& tone, int sampleRate) {
    if (tone == QLatin1String("message"))
        return Render({{0.0, 0.18, 1318.5}, {0.11, 0.30, 987.8}}, sampleRate);
    if (tone == QLatin1String("online"))
        return Render({{0.0, 0.16, 784.0}, {0.09, 0.16, 987.8}, {0.18, 0.34, 1174.7}}, sampleRate);
    return {};
}
