#pragma once
// A sound card made of files for the tests of the real ALSA path: an ALSA
// configuration whose default PCM records from a prepared raw file (8 kHz,
// 16-bit mono, the engine's format) and plays into one raw file per sample
// rate, both through the file plugin over a null slave. Speech for it comes
// from espeak-ng and sox; and the measures the tests compare sound by.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace soundcard {

constexpr int kRate = 8000;

class FileSoundCard {
  public:
    // Writes the configuration and an empty capture file into the folder.
    explicit FileSoundCard(std::filesystem::path folder);

    const std::filesystem::path& Config() const { return m_config; }
    // What the card records from now on (each opening of the PCM reads it
    // from its start); a long tail of silence follows, so that the file
    // never runs out while a test records.
    void SetCapture(const std::vector<int16_t>& samples) const;
    // The file the card plays into at that rate ("played-8000.raw").
    std::filesystem::path Played(int rate = kRate) const;
    // Its 16-bit samples as far as written.
    std::vector<int16_t> PlayedSamples(int rate = kRate) const;

    // Points this process's ALSA at the card (before its first PCM opens).
    void UseInThisProcess() const;

  private:
    std::filesystem::path m_folder;
    std::filesystem::path m_config;
    std::filesystem::path m_capture;
};

// The sound tools the tests use that are missing ("espeak-ng sox ffmpeg"),
// or empty.
std::string MissingSoundTools();
// A sentence spoken by espeak-ng in the voice ("cmn", "en") and turned by
// sox into 8 kHz 16-bit mono samples; empty when that fails.
std::vector<int16_t> Speak(const std::filesystem::path& folder, const std::string& voice,
                           const std::string& text);

// Root-mean-square level of consecutive 20 ms frames.
std::vector<double> RmsEnvelope(const std::vector<int16_t>& samples, int rate = kRate);
// The highest normalised cross-correlation of the source envelope against
// the heard one over every lag at which the source lies wholly inside it;
// lag receives that offset in frames. -1 when heard is shorter.
double BestCorrelation(const std::vector<double>& source, const std::vector<double>& heard,
                       size_t* lag = nullptr);
// Frames from the first to the last one louder than a tenth of the loudest:
// the length of what was said, silence before and after left out.
size_t SpokenFrames(const std::vector<double>& envelope);
// The first frame louder than a tenth of the loudest, or the size.
size_t FirstSpokenFrame(const std::vector<double>& envelope);

// Runs a program (no shell) and tells whether it ended with status 0.
bool Run(const std::vector<std::string>& argv);

} // namespace soundcard
