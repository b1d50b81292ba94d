#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A RIFF/WAVE file with 16-bit mono PCM samples.
QByteArray EncodeWav(const std::vector<int16_t>& samples, int sampleRate);

// The short notification sounds: "message" (two falling notes) and "online"
// (three rising notes). Empty for an unknown name.
std::vector<int16_t> SynthesizeSkinSound(const QString& tone, int sampleRate);
