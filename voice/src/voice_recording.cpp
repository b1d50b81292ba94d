/*
 * Keeps the encoded audio of one recording at a time in a file of its own and reports its
 * progress. StartRecord and StopRecord own the recording thread. BeginVoiceFile settles from the
 * stream whether the recording is live and whether it is counted, and OnRecordData and
 * EndVoiceFile follow those two flags until the next beginning. A file whose writing failed is
 * removed together with its name, so a name that is still set after the end belongs to a file that
 * closed properly.
 */
#include "voice/amr_record_thread.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voice {

// The name is relative to the program folder and in local time: 1700000000123 splits into
// 1700000000 seconds and 123 ms, in a UTC zone "data/vesk20231114221320123.amr".
std::string VoiceFileName(int64_t epochMs) {
    const time_t seconds = static_cast<time_t>(epochMs / 1000);
    const int millis = static_cast<int>(epochMs % 1000);
    struct tm local = {};
    localtime_r(&seconds, &local);
    char name[64];
    std::snprintf(name, sizeof name, "data/vesk%d%02d%02d%02d%02d%02d%03d.amr",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, millis);
    return name;
}

} // namespace voice

CVoiceRecording::CVoiceRecording(voice::IEncodedAudioSource& engine, voice::IClock& clock,
                                 std::string programFolder)
    : m_engine(engine), m_clock(clock), m_folder(std::move(programFolder)) {}

CVoiceRecording::~CVoiceRecording() {
    // The thread was started with this object, so it ends before the file is closed and the
    // members go.
    StopRecord();
    CloseVoiceFile();
}

void CVoiceRecording::StartRecord() {
    m_engine.StartRecording();
    if (!m_recordThread) {
        m_recordThread = std::make_unique<CAmrRecordThread>(*this, m_engine, m_owner, m_clock);
        m_recordThread->Start();
    }
}

void CVoiceRecording::StopRecord() {
    if (!m_recordThread) return;
    m_recordThread->RequestStop();
    // The first wait is bounded; when it runs out, the request is repeated and the thread is
    // waited for without a limit.
    if (!m_recordThread->WaitEnded(2000)) {
        m_recordThread->RequestStop();
        m_recordThread->WaitEnded();
    }
    m_recordThread.reset();
}

bool CVoiceRecording::CloseVoiceFile() {
    if (!m_voiceFile) return true;
    // Read before fclose, after which the stream may not be touched. The flag also covers short
    // writes in OnRecordData, which does not look at fwrite's result.
    const bool failed = std::ferror(m_voiceFile) != 0;
    const bool closed = std::fclose(m_voiceFile) == 0;
    m_voiceFile = nullptr;
    return closed && !failed;
}

void CVoiceRecording::FinishVoiceFile() {
    // Taken first, because CloseVoiceFile clears the pointer and returns true when no file was
    // open.
    const bool open = m_voiceFile != nullptr;
    if (CloseVoiceFile() || !open || m_voicePath.empty()) return;
    const std::string base = m_folder.empty() ? std::string() : m_folder + "/";
    unlink((base + m_voicePath).c_str());
    m_voicePath.clear();
}

FILE* CVoiceRecording::CreateVoiceFile() {
    const std::string base = m_folder.empty() ? std::string() : m_folder + "/";
    const std::string folder = base + "data";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    int64_t when = m_clock.EpochMs();
    // Each recording gets a file of its own: a name already taken (two
    // recordings within one millisecond) moves on to the next millisecond.
    for (int attempt = 0; attempt < 1000; ++attempt, ++when) {
        const std::string name = voice::VoiceFileName(when);
        const std::string path = base + name;
        // O_EXCL makes the test for a free name and the creation one step, so an existing
        // recording is never overwritten.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* file = fdopen(fd, "wb+");
        if (!file) {
            close(fd);
            return nullptr;
        }
        m_voicePath = name;
        return file;
    }
    return nullptr;
}

int CVoiceRecording::BeginVoiceFile() {
    // Live mode holds for the whole recording, however the connection changes.
    m_live = m_stream && m_stream->IsLive();
    m_counting = m_live || (m_stream && m_stream->HasAgent());
    if (m_live)
        m_stream->Begin();
    else if (!m_counting)
        return 0;
    m_recording = 1;
    m_recordedBytes = 0;
    CloseVoiceFile();
    // A file that cannot be made leaves no name behind: the message must not
    // point at the previous recording.
    m_voicePath.clear();
    m_voiceFile = CreateVoiceFile();
    if (m_voiceFile && std::fwrite(kMagic, 1, 6, m_voiceFile) != 6) FinishVoiceFile();
    return 0;
}

int CVoiceRecording::OnRecordData(const uint8_t* bytes, int n) {
    if (!m_counting || !bytes || n <= 0) return 0;
    m_recordedBytes += static_cast<uint32_t>(n);
    // Multiplied in 64 bits so that a long recording cannot overflow: 1300 bytes are posted as
    // 2000.
    if (voice::IRecordWindow* window = m_progressWindow.load())
        window->PostRecordProgress(
            0, static_cast<intptr_t>(static_cast<int64_t>(m_recordedBytes) * 200 / 130));
    if (m_voiceFile) std::fwrite(bytes, 1, static_cast<size_t>(n), m_voiceFile);
    if (m_live) return m_stream->Feed(bytes, n);
    return 0;
}

int CVoiceRecording::EndVoiceFile(int send) {
    if (send && m_recording) {
        m_recordedBytes = 0;
        if (m_live) {
            vesk_msg* record = m_stream->End();
            // Closed before the path is read: a failed close empties m_voicePath, and the record
            // then gets no path.
            FinishVoiceFile();
            // The path is on the record before the window hears of it.
            if (record && !m_voicePath.empty())
                m_stream->SetRecordText(record, m_voicePath.c_str());
            // The window looks the message up by the library's id when it
            // gets there; by then it may be gone.
            const uint64_t id = record ? m_stream->RecordId(record) : 0;
            if (voice::IRecordWindow* window = m_progressWindow.load())
                window->PostRecordProgress(-1, static_cast<intptr_t>(id));
        } else {
            FinishVoiceFile();
        }
    }
    m_recording = 0;
    return 0;
}
