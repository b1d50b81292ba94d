/*
 * Implements the fake clock, capture, playback and mixer on state objects that tests hold as well.
 * Device methods take the state's lock, since the engine's threads and the test use it at the same
 * time. Captured sound goes from Push through the pending queue to Read, and played sound goes
 * from Write through the queue to Poll, which decides by the clock when a buffer has finished.
 * Because the state outlives the device object, counters and recorded data can still be read after
 * a close.
 */
#include "fake_devices.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace fakes {

// Moves virtual time instead of waiting, but never past the cap: at 95 with a cap of 100, a sleep
// of 10 ends at 100.
void ManualClock::SleepMs(int ms) {
    if (ms > 0 && m_now.load() < m_cap.load()) {
        m_now = std::min(m_now.load() + ms, m_cap.load());
        // Lets the other threads run between virtual sleeps.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        return;
    }
    // Sleeps of zero or less, and sleeps at the cap, wait a real millisecond so that a polling
    // loop does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CaptureState::Push(const std::vector<uint8_t>& buffer) {
    std::lock_guard<std::mutex> hold(lock);
    pending.push_back(buffer);
}

// With a size of 3200, 7000 bytes give two full buffers and one with 600 bytes of sound and 2600
// of silence. Empty PCM pushes nothing. The size is the loop's step, so it must be above zero.
void CaptureState::PushPcm(const std::vector<uint8_t>& pcm, size_t size) {
    for (size_t at = 0; at < pcm.size(); at += size) {
        std::vector<uint8_t> buffer(size, 0);
        const size_t n = pcm.size() - at < size ? pcm.size() - at : size;
        std::memcpy(buffer.data(), pcm.data() + at, n);
        Push(buffer);
    }
}

size_t CaptureState::Pending() {
    std::lock_guard<std::mutex> hold(lock);
    return pending.size();
}

bool FakeCapture::Open(const voice::PcmFormat& format, size_t bufferBytes) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // A refused open returns before the counter, so opens counts successes only.
    if (m_state->failOpen) return false;
    m_state->open = true;
    m_state->format = format;
    m_state->bufferBytes = bufferBytes;
    ++m_state->opens;
    return true;
}

bool FakeCapture::Start() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->running = true;
    ++m_state->starts;
    // The first buffer is due at once; later ones follow from this moment.
    if (m_state->pace) m_state->due = m_state->pace->TickMs();
    return m_state->open;
}

// Pending buffers survive both Stop and Close, so a restarted capture goes on with what is left.
void FakeCapture::Stop() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->running = false;
    ++m_state->stops;
}

void FakeCapture::Close() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->open = false;
    m_state->running = false;
}

int FakeCapture::Read(uint8_t* out, size_t bufferBytes) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (!m_state->running || m_state->pending.empty()) return 0;
    if (m_state->pace) {
        const auto now = m_state->pace->TickMs();
        // The signed difference keeps working when the 32-bit tick wraps: now 5 and due 0xFFFFFFFB
        // give 10, so the buffer is due.
        if (static_cast<int32_t>(now - m_state->due) < 0) return 0;
        const auto bytesPerMs =
            static_cast<uint32_t>(m_state->format.rate / 1000 * m_state->format.BlockAlign());
        // Counts on from the previous due time, not from now, so a late reader catches up instead
        // of slowing the stream. At 16 bytes per ms, 3200 bytes add 200.
        m_state->due += static_cast<uint32_t>(bufferBytes) / bytesPerMs;
    }
    std::vector<uint8_t>& front = m_state->pending.front();
    // A short buffer is filled up with silence and a long one is cut, so a successful read always
    // reports the full size.
    std::memset(out, 0, bufferBytes);
    std::memcpy(out, front.data(), front.size() < bufferBytes ? front.size() : bufferBytes);
    m_state->pending.pop_front();
    return static_cast<int>(bufferBytes);
}

size_t PlaybackState::Held() {
    std::lock_guard<std::mutex> hold(lock);
    return queued.size();
}

std::vector<uint8_t> PlaybackState::Played() {
    std::lock_guard<std::mutex> hold(lock);
    return played;
}

// Returns a copy made under the lock, so a test can look through it while the engine keeps
// writing.
std::vector<std::vector<uint8_t>> PlaybackState::Writes() {
    std::lock_guard<std::mutex> hold(lock);
    return writes;
}

bool FakePlayback::Open(const voice::PcmFormat&, size_t, int) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->failOpen) return false;
    m_state->open = true;
    m_state->paused = false;
    m_state->playing = false;
    return true;
}

// Buffers still queued are dropped without counting as played, but they stay in the list of
// writes.
void FakePlayback::Close() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->open = false;
    m_state->queued.clear();
}

bool FakePlayback::Write(int index, const uint8_t* data, size_t bytes) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (!m_state->open) return false;
    std::vector<uint8_t> copy(data, data + bytes);
    m_state->writes.push_back(copy);
    m_state->queued.push_back({index, std::move(copy)});
    return true;
}

void FakePlayback::Pause() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->paused = true;
    // Forgets the front buffer's progress, so after Restart it is timed again from its full
    // length.
    m_state->playing = false;
}

void FakePlayback::Restart() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->paused = false;
    ++m_state->restarts;
}

// Returns the index of one finished buffer per call, or -1 when none has finished or the device is
// closed, paused or empty.
int FakePlayback::Poll() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (!m_state->open || m_state->paused || m_state->queued.empty()) return -1;
    const uint32_t now = m_state->clock->TickMs();
    PlaybackState::Queued& front = m_state->queued.front();
    // 16 bytes are one millisecond of 8 kHz 16-bit mono, so 640 bytes last 40 ms. The format given
    // to Open is not used.
    const auto length = static_cast<uint32_t>(front.data.size() / 16);
    // After idling, time starts at the first poll that finds a buffer, not at the write.
    if (!m_state->playing) {
        m_state->playing = true;
        m_state->frontEnds = now + length;
    }
    if (static_cast<int32_t>(now - m_state->frontEnds) < 0) return -1;
    const int index = front.index;
    m_state->played.insert(m_state->played.end(), front.data.begin(), front.data.end());
    m_state->queued.pop_front();
    if (m_state->queued.empty()) {
        m_state->playing = false;
    } else {
        const auto next = static_cast<uint32_t>(m_state->queued.front().data.size() / 16);
        // The next buffer starts where this one ended, so late polls add no gap: if the first ends
        // at 1040 and is polled at 1050, a second of 40 ms still ends at 1080.
        m_state->frontEnds += next;
    }
    return index;
}

void FakePlayback::SetVolume(uint32_t volume) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->volume = volume;
}

bool FakeMixer::Open() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return !m_state->failOpen;
}

int FakeMixer::SourceCount() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return static_cast<int>(m_state->sources.size());
}

voice::MixerLine FakeMixer::Source(int index) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // An index out of range throws instead of reading past the list.
    return m_state->sources.at(static_cast<size_t>(index));
}

// Setters only note the call and report success; the line returned by Source does not change.
bool FakeMixer::SetSourceVolume(int index, unsigned volume) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->calls.push_back("volume " + std::to_string(index) + " " + std::to_string(volume));
    return true;
}

bool FakeMixer::SetSourceMute(int index, bool mute) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->calls.push_back("mute " + std::to_string(index) + " " + std::to_string(mute));
    return true;
}

voice::MixerLine FakeMixer::Destination() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->destination;
}

bool FakeMixer::SetDestinationVolume(unsigned volume) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->calls.push_back("dest volume " + std::to_string(volume));
    return true;
}

bool FakeMixer::SetDestinationMute(bool mute) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->calls.push_back("dest mute " + std::to_string(mute));
    return true;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Without the environment variable the path is relative to the working directory. A missing file
// gives no samples, and an odd last byte is dropped.
std::vector<int16_t> LoadSpeech() {
    const char* folder = std::getenv("VOICE_TEST_DATA");
    const std::vector<uint8_t> bytes =
        ReadFile(std::string(folder ? folder : "tests/voice/data") + "/speech8k.raw");
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace fakes
