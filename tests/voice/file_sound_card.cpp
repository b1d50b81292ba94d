/*
 * Stands in for a sound card by writing an ALSA configuration whose default device records from
 * one file and plays into others. A test prepares the capture file, points the process at the
 * configuration, and afterwards reads the played samples back. The other helpers make test speech
 * with command-line tools and compare what was heard with what was spoken, using loudness
 * envelopes of 20 ms frames so that the two need not match sample by sample.
 */
#include "file_sound_card.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace soundcard {

namespace fs = std::filesystem;

namespace {

// Enough silence after the prepared sound for the longest recording.
constexpr size_t kTailSamples = 30 * kRate;

std::string Quoted(const fs::path& p) {
    return "\"" + p.string() + "\"";
}

// Looks for an executable file in each PATH directory, much as a shell would, without starting
// anything.
bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // The "<=" also visits an empty last entry. For "/a:/b" the entries end at 2 and 5, and the
    // next start, 6, ends the loop.
    while (at <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(at, end - at)) / tool;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

} // namespace

// The parameter has been moved from by the time the two paths are built, so they use the member,
// which must be declared before them in the class.
FileSoundCard::FileSoundCard(fs::path folder)
    : m_folder(std::move(folder)), m_config(m_folder / "asound.conf"),
      m_capture(m_folder / "capture.raw") {
    fs::create_directories(m_folder);
    // Needs the folder to exist, and leaves a silent recording so that the capture file is there
    // before a test supplies sound.
    SetCapture({});
    // Sounds of other rates (the program's notices) land in files of their own.
    std::ofstream conf(m_config);
    // Recording and playback get separate definitions, each on a null device so that no hardware
    // is needed. ALSA replaces %r with the sample rate, which gives the names that Played builds.
    conf << "pcm.!default {\n"
         << "  type asym\n"
         << "  capture.pcm {\n"
         << "    type file\n"
         << "    slave.pcm { type null }\n"
         << "    file \"/dev/null\"\n"
         << "    infile " << Quoted(m_capture) << "\n"
         << "    format \"raw\"\n"
         << "  }\n"
         << "  playback.pcm {\n"
         << "    type file\n"
         << "    slave.pcm { type null }\n"
         << "    file " << Quoted(m_folder / "played-%r.raw") << "\n"
         << "    format \"raw\"\n"
         << "  }\n"
         << "}\n";
}

// Replaces the previous recording as a whole; the added zeros keep a reader supplied for 30
// seconds after the sound ends.
void FileSoundCard::SetCapture(const std::vector<int16_t>& samples) const {
    std::vector<int16_t> all(samples);
    all.resize(samples.size() + kTailSamples, 0);
    std::ofstream out(m_capture, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(all.data()),
              static_cast<std::streamsize>(all.size() * sizeof(int16_t)));
}

fs::path FileSoundCard::Played(int rate) const {
    return m_folder / ("played-" + std::to_string(rate) + ".raw");
}

// Gives no samples if nothing was played at this rate, as the file is then missing.
std::vector<int16_t> FileSoundCard::PlayedSamples(int rate) const {
    std::ifstream in(Played(rate), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Has to run before the process opens its first ALSA device; programs started later inherit the
// setting.
void FileSoundCard::UseInThisProcess() const {
    ::setenv("ALSA_CONFIG_PATH", m_config.c_str(), 1);
}

// Returns the absent tools separated by spaces, or an empty string when all three are found.
std::string MissingSoundTools() {
    std::string missing;
    for (const char* tool : {"espeak-ng", "sox", "ffmpeg"})
        if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
    return missing;
}

// The file names depend on the voice alone, so a second call with the same voice and folder
// overwrites the first. Returns no samples if either tool fails.
std::vector<int16_t> Speak(const fs::path& folder, const std::string& voice,
                           const std::string& text) {
    const fs::path wav = folder / ("spoken-" + voice + ".wav");
    const fs::path raw = folder / ("spoken-" + voice + ".raw");
    if (!Run({"espeak-ng", "-v", voice, "-w", wav.string(), text})) return {};
    // Converts to headerless 16-bit mono at the card's rate, so the bytes can be copied straight
    // into samples.
    if (!Run({"sox", wav.string(), "-r", std::to_string(kRate), "-b", "16", "-c", "1", "-e",
              "signed-integer", "-t", "raw", raw.string()}))
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<double> RmsEnvelope(const std::vector<int16_t>& samples, int rate) {
    // A fiftieth of a second: 160 samples at 8000 Hz, so one second gives 50 values. A shorter
    // rest at the end is left out. The rate must be at least 50, or the loop would not advance.
    const size_t frame = static_cast<size_t>(rate / 50);
    std::vector<double> out;
    for (size_t at = 0; at + frame <= samples.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        out.push_back(std::sqrt(sum / static_cast<double>(frame)));
    }
    return out;
}

// Slides the source along the heard envelope and returns the best Pearson correlation, which
// ignores overall volume. The lag is in frames, so 5 means 100 ms; it is left untouched when no
// offset scores.
double BestCorrelation(const std::vector<double>& source, const std::vector<double>& heard,
                       size_t* lag) {
    const size_t n = source.size();
    if (n == 0 || heard.size() < n) return -1;
    double ms = 0;
    for (double v : source)
        ms += v;
    ms /= static_cast<double>(n);
    double sss = 0;
    for (double v : source)
        sss += (v - ms) * (v - ms);
    double best = -1;
    for (size_t offset = 0; offset + n <= heard.size(); ++offset) {
        double mh = 0;
        for (size_t i = 0; i < n; ++i)
            mh += heard[offset + i];
        mh /= static_cast<double>(n);
        double sab = 0, shh = 0;
        for (size_t i = 0; i < n; ++i) {
            const double h = heard[offset + i] - mh;
            sab += (source[i] - ms) * h;
            shh += h * h;
        }
        // A flat stretch has no variance and would divide by zero, so it cannot be a match.
        if (sss <= 0 || shh <= 0) continue;
        const double r = sab / std::sqrt(sss * shh);
        if (r > best) {
            best = r;
            if (lag) *lag = offset;
        }
    }
    return best;
}

namespace {

// Anything above a tenth of the peak counts as speech, so the limit follows the recording's
// volume: a peak of 5000 gives 500.
double Loud(const std::vector<double>& envelope) {
    const double peak = envelope.empty() ? 0 : *std::max_element(envelope.begin(), envelope.end());
    return peak / 10;
}

} // namespace

// Returns the envelope's size when nothing is loud enough; SpokenFrames relies on that to report
// 0.
size_t FirstSpokenFrame(const std::vector<double>& envelope) {
    const double loud = Loud(envelope);
    for (size_t i = 0; i < envelope.size(); ++i)
        if (envelope[i] > loud && loud > 0) return i;
    return envelope.size();
}

// Measures from the first loud frame to the last, pauses included: for 0, 900, 20, 1000, 0 the
// limit is 100 and the result is 3.
size_t SpokenFrames(const std::vector<double>& envelope) {
    const size_t first = FirstSpokenFrame(envelope);
    if (first == envelope.size()) return 0;
    const double loud = Loud(envelope);
    size_t last = first;
    for (size_t i = first; i < envelope.size(); ++i)
        if (envelope[i] > loud) last = i;
    return last - first + 1;
}

// Starts the program directly, without a shell, so spoken text and paths need no quoting. Blocks
// until it ends.
bool Run(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end with a null pointer; the others point into argv, which outlives
    // the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    // Only a normal exit with code 0 is success; a program ended by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace soundcard
