/*
 * Joins player, recorder, silence detector, filter and encoder behind one engine lock. Received
 * AMR goes through InsertExternalAudioData to the player; ObtainInternalAudioData takes captured
 * PCM, may drop it as silence, then filters and encodes it. Initialize creates the parts, and
 * SetAudioCodecRX and SetAudioCodecTX must configure each side before it can start. The lock is
 * recursive because the locked methods call one another. InitVoiceEngine runs the whole sequence
 * and ReleaseVoiceEngine undoes it.
 */
#include "voice/audio_engine.h"

#include <cstring>

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

namespace {

constexpr uint32_t kEntry = CRecordLog::kLevelEntry;
constexpr int kPriority = 15;
constexpr int kMaxFrameMs = 1000;

} // namespace

CAudioEngineBase::~CAudioEngineBase() = default;

// The 0 turns discontinuous transmission off, so quiet passages are encoded as ordinary speech
// frames.
CAmrEncoder::CAmrEncoder() : m_state(Encoder_Interface_init(0)) {}

CAmrEncoder::~CAmrEncoder() {
    if (m_state) Encoder_Interface_exit(m_state);
}

// Expects 160 samples, 20 ms at 8000 Hz. The largest AMR narrowband frame has 32 bytes, so the
// output array has ample room. Without an encoder state nothing is appended, and the caller sees
// an empty result.
void CAmrEncoder::EncodeFrame(int16_t* samples) {
    unsigned char out[250] = {};
    if (!m_state) return;
    const int n = Encoder_Interface_Encode(m_state, static_cast<Mode>(m_mode), samples, out, 0);
    if (n > 0 && n <= static_cast<int>(sizeof out))
        m_encoded.AppendData(out, static_cast<uint32_t>(n));
}

CAudioEngine::CAudioEngine(std::shared_ptr<voice::IAudioDevices> devices)
    : m_devices(std::move(devices)) {
    m_logger.SetModuleName("AMRHandle");
}

CAudioEngine::~CAudioEngine() {
    Uninitialize();
}

int CAudioEngine::SetLogLevel(uint32_t mask) {
    m_logger.SetLevelMask(mask);
    return 0;
}

// A second call leaves the existing parts alone. It returns 0 even without devices; the player and
// recorder are then null, and the codec setters refuse.
int CAudioEngine::Initialize() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "Initialize\n");
    // Linux sleeps already resolve to well below 2 ms: nothing to raise.
    m_timerPeriod = 2;
    if (!m_initialised && m_devices) {
        m_player = std::make_unique<CAmrPlayer>(m_devices->CreatePlayback(), m_devices->Clock());
        m_recorder =
            std::make_unique<CRecordBuffer>(m_devices->CreateCapture(), m_devices->CreateMixer());
        CSilenceDetector::Init();
        m_filter = std::make_unique<CFirFilter>();
        m_playbackFrameMs = 20;
        m_captureFrameMs = 20;
        m_playbackRunning = false;
        m_captureRunning = false;
        m_playbackStreamId = -1;
        m_captureStreamId = -1;
        m_initialised = true;
    }
    m_logger.Log(kEntry, "~Initialize\n");
    return 0;
}

// Each side is stopped, which joins its threads, before its object is destroyed. A later
// Initialize builds new parts that must be configured again.
int CAudioEngine::Uninitialize() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    if (m_initialised) {
        StopRX();
        StopTX();
        if (m_player) m_player->Stop();
        m_player.reset();
        if (m_recorder) m_recorder->Stop();
        m_recorder.reset();
        m_filter.reset();
        m_initialised = false;
    }
    m_timerPeriod = 0;
    return 0;
}

// The arguments are checked before anything is stopped. A running player is closed, set up with 8
// buffers of the new size and started again; at 16 bytes per ms, 40 ms gives 640 bytes. The result
// is 0 or one of the error constants.
int CAudioEngine::SetAudioCodecRX(int codec, int frameMs, int extra1, int extra2) {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "SetAudioCodecRX : %d %d %d %d\n", codec, frameMs, extra1, extra2);
    m_logger.Log(kEntry, "SetAudioCodecRX : brxRunning = %d\n", m_playbackRunning ? 1 : 0);
    int result = 0;
    // A refused configuration leaves the running side as it was.
    if (codec < 0 || codec > 8) {
        m_logger.Log(CRecordLog::kLevelCodec, "SetAudioCodecRX : Invalid Codec # %d\n", codec);
        result = kInvalid;
    } else if (frameMs < 5 || frameMs > kMaxFrameMs || !m_player) {
        result = kInvalid;
    }
    if (result == 0) {
        const bool wasRunning = m_playbackRunning;
        if (wasRunning && StopRX() < 0) result = kStopFailed;
        if (result == 0) {
            m_logger.Log(CRecordLog::kLevelCodec, "SetAudioCodecRX : Valid Codec # %d\n", codec);
            // A player already configured is closed and opened again with the new size.
            const bool started = m_player->IsRunning();
            // Close also stops the player, which is why its running state was read beforehand.
            if (m_player->IsConfigured()) m_player->Close();
            const int ok = m_player->Init(
                [this](CAmrPlayer* player, int event) { OnPlayDeviceEvent(player, event); },
                kPriority, 8, static_cast<uint32_t>(frameMs) * 16, 1, 8000, 16);
            if (!ok) {
                result = kInvalid;
            } else {
                m_playbackFrameMs = frameMs;
                if (started && !m_player->Start()) result = kRestartFailed;
            }
            // StopRX cleared the flag, so StartRX calls Start once more; on a player already
            // restarted above, that does nothing.
            if (result == 0 && wasRunning && StartRX(m_playbackStreamId, true) < 0)
                result = kRestartFailed;
        }
    }
    m_logger.Log(kEntry, "~SetAudioCodecRX : %d\n", result);
    return result;
}

// Sizes the recorder so that its ring holds about two seconds: 20 ms gives 100 buffers of 320
// bytes, 200 ms gives 10 of 3200, 32000 bytes each time. The codec number becomes the encoder
// mode.
int CAudioEngine::SetAudioCodecTX(int codec, int frameMs, int extra1, int silence, int extra2,
                                  int extra3) {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "SetAudioCodecTX : %d %d %d %d %d %d\n", codec, frameMs, extra1, silence,
                 extra2, extra3);
    m_logger.Log(kEntry, "SetAudioCodecTX : btxRunning = %d\n", m_captureRunning ? 1 : 0);
    // Taken over before the checks, so it changes even when the codec or frame length is refused.
    m_silenceSuppression = silence != 0;
    int result = 0;
    int count = 0;
    uint32_t size = 0;
    if (codec < 0 || codec > 8) {
        m_logger.Log(CRecordLog::kLevelCodec, "SetAudioCodecTX : Invalid Codec # %d\n", codec);
        result = kInvalid;
    } else if (frameMs < 20 || frameMs > kMaxFrameMs || !m_recorder) {
        result = kInvalid;
    } else {
        // Integer division, with at least 8 buffers required by IsValidFormat: 259 ms still gives
        // 100 / 12 = 8, while 260 ms gives 100 / 13 = 7 and is refused.
        count = 100 / (frameMs / 20);
        size = static_cast<uint32_t>(frameMs) * 16;
        // Checked here, before StopTX and Close, so that a format Open would refuse does not
        // interrupt a running capture.
        if (!CRecordBuffer::IsValidFormat(kPriority, count, size, 1, 8000, 16)) result = kInvalid;
    }
    if (result == 0) {
        const bool wasRunning = m_captureRunning;
        if (wasRunning && StopTX() < 0) result = kStopFailed;
        if (result == 0) {
            m_logger.Log(CRecordLog::kLevelCodec, "SetAudioCodecTX : Valid Codec # %d\n", codec);
            const bool capturing = m_recorder->IsRunning();
            if (m_recorder->IsConfigured()) m_recorder->Close();
            const int ok =
                m_recorder->Open([this](CRecordBuffer* recorder,
                                        int event) { OnRecordDeviceEvent(recorder, event); },
                                 kPriority, count, size, 1, 8000, 16);
            if (!ok) {
                result = kInvalid;
            } else {
                m_encoder.m_mode = codec;
                m_captureFrameMs = frameMs;
                if (capturing && !m_recorder->Start()) result = kRestartFailed;
            }
            if (result == 0 && wasRunning && StartTX(m_captureStreamId) < 0)
                result = kRestartFailed;
        }
    }
    m_logger.Log(kEntry, "~SetAudioCodecTX : %d\n", result);
    return result;
}

// Returns the full length or 0, never a part, because the player's Write takes all or nothing.
int CAudioEngine::InsertExternalAudioData(const uint8_t* bytes, int length) {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "InsertExternalAudioData %d\n", length);
    int accepted = 0;
    if (m_player && bytes && length > 0 && m_player->Write(bytes, static_cast<uint32_t>(length)))
        accepted = length;
    m_logger.Log(kEntry, "~InsertExternalAudioData : %d\n", accepted);
    return accepted;
}

// Returns the PCM bytes consumed, while outLength receives the encoded length; the two differ, and
// the second can be 0 when the first is not. With 200 ms frames and mode 0, 3200 bytes of PCM
// become ten frames of 13 bytes, 130 in all. The pointer leads into m_output, which a later call
// overwrites.
int CAudioEngine::ObtainInternalAudioData(const uint8_t** out, int* outLength) {
    // The receive and recording threads call in while the UI may tear the
    // engine down: the player, recorder and filter are used under its lock.
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    if (out) *out = nullptr;
    if (outLength) *outLength = 0;
    if (!m_recorder || !m_filter) return 0;
    int chunk = m_captureFrameMs * 16;
    if (chunk > kChunkMax) chunk = kChunkMax;
    if (m_recorder->GetAvailable() < static_cast<uint32_t>(chunk)) {
        m_logger.Log(CRecordLog::kLevelDetail, "~ObtainInternalAudioData empty\n");
        return 0;
    }
    if (!m_recorder->Read(m_pcm, static_cast<uint32_t>(chunk))) return 0;
    int16_t samples[kChunkMax / 2];
    std::memcpy(samples, m_pcm, static_cast<size_t>(chunk));
    const int count = chunk / 2;
    // Silence is consumed from the recorder but reported like an empty one: null, length 0 and
    // result 0. It is dropped before the filter, so the filter's history does not see it.
    if (m_silenceSuppression && m_silenceDetector.IsSilence(samples, count)) {
        m_logger.Log(CRecordLog::kLevelSilence, "Silence : %dms\n", chunk / 16);
        return 0;
    }
    m_filter->Filter(samples, static_cast<size_t>(count));
    std::memcpy(m_pcm, samples, static_cast<size_t>(chunk));
    m_encoder.m_encoded.Clear();
    const int frames = count / 160;
    for (int f = 0; f < frames; ++f) {
        // The engine lock stays held during these pauses; ten frames bring nine of them.
        if (f > 0) m_devices->Clock().SleepMs(1);
        m_encoder.EncodeFrame(samples + f * 160);
    }
    int taken = 0;
    // Output that does not fit is dropped whole, because TakeData would cut it in the middle of a
    // frame.
    if (m_encoder.m_encoded.Length() <= kOutputSize) {
        taken = m_encoder.m_encoded.TakeData(m_output, kOutputSize);
        // TakeData gives -1 for an empty buffer; callers get a length of 0 instead.
        if (taken < 0) taken = 0;
    } else {
        m_encoder.m_encoded.Clear();
    }
    if (out) *out = m_output;
    if (outLength) *outLength = taken;
    if (taken >= 1)
        m_logger.Log(CRecordLog::kLevelDetail, "~ObtainInternalAudioData : Datalen %d\n", taken);
    return chunk;
}

// 1 means started, 0 that the recorder refused or was already running, and -1 that there is no
// recorder.
int CAudioEngine::StartRecording() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    return m_recorder ? m_recorder->Start() : -1;
}

int CAudioEngine::StopRecording() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    return m_recorder ? m_recorder->Stop() : -1;
}

// Only notes the stream and the flag; capture itself begins with StartRecording.
int CAudioEngine::StartTX(int streamId) {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "StartTX\n");
    m_logger.Log(kEntry, "StartTX : 0\n");
    m_captureStreamId = streamId;
    m_captureRunning = true;
    m_logger.Log(kEntry, "~StartTX : %d\n", 0);
    return 0;
}

int CAudioEngine::StopTX() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "StopTX\n");
    m_captureRunning = false;
    m_logger.Log(kEntry, "~StopTX : %d\n", 0);
    return 0;
}

int CAudioEngine::StartPlayback() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    return m_player ? m_player->Start() : -1;
}

int CAudioEngine::StopPlayback() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    return m_player ? m_player->Stop() : -1;
}

// Returns 0 whether or not the player started. The flag keeps a second call from starting the
// player again.
int CAudioEngine::StartRX(int streamId, bool startPlayer) {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "StartRX\n");
    m_logger.Log(kEntry, "StartRX : brxRunning = %d\n", m_playbackRunning ? 1 : 0);
    m_playbackStreamId = streamId;
    if (!m_playbackRunning && startPlayer) StartPlayback();
    m_playbackRunning = true;
    m_logger.Log(kEntry, "~StartRX : returning %d\n", 0);
    return 0;
}

// Clears the flag only; the player runs on until StopPlayback, a new configuration or
// Uninitialize.
int CAudioEngine::StopRX() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    m_logger.Log(kEntry, "StopRX\n");
    m_playbackRunning = false;
    m_logger.Log(kEntry, "~StopRX : %d\n", 0);
    return 0;
}

int CAudioEngine::ClearPlaybackQueue() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    if (m_player) m_player->Flush();
    return 0;
}

int CAudioEngine::GetPlaybackQueueLength() {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    return m_player ? static_cast<int>(m_player->GetQueued() / 320) : 0;
}

int CAudioEngine::SetRecordVolume(int streamId, int percent) {
    std::lock_guard<std::recursive_mutex> hold(m_engineLock);
    if (m_recorder) m_recorder->SetVolume(percent);
    return 0;
}

// Runs on the recorder's thread and must not take the engine lock: Stop joins that thread while
// the engine lock is held, so waiting for it here would deadlock. Resume discards the full ring
// and lets capture go on.
void CAudioEngine::OnRecordDeviceEvent(CRecordBuffer* recorder, int event) {
    if (event == CRecordBuffer::kEventFull && recorder) recorder->Resume();
}

void CAudioEngine::OnPlayDeviceEvent(CAmrPlayer* player, int event) {
    if (event == 2 && player) player->Flush();
}

// The order matters: Initialize creates the player and recorder that the codec calls configure,
// and the player must be configured before StartRX can start it. Playback gets 8 buffers of 40 ms,
// capture 10 of 200 ms. The player runs on return, but capture waits for StartRecording. The
// results of these steps are not passed on; -1 stands only for a failed work area.
int InitVoiceEngine(VoiceEngineSlot& slot, std::shared_ptr<voice::IAudioDevices> devices) {
    ReleaseVoiceEngine(slot);
    slot.playWork.reset(new (std::nothrow) uint8_t[VoiceEngineSlot::kPlayWorkSize]());
    if (!slot.playWork) return -1;
    slot.engine = std::make_unique<CAudioEngine>(std::move(devices));
    CAudioEngine& engine = *slot.engine;
    engine.Logger().SetModuleName("AMRHandle");
    engine.SetLogLevel(0x100000);
    engine.Initialize();
    engine.SetAudioCodecRX(0, 40, 0, 0);
    engine.SetAudioCodecTX(0, 200, 0, 0, 0, 0);
    engine.StartRX(-1, true);
    engine.StartTX(-1);
    engine.SetRecordVolume(-1, 100);
    return 0;
}

// Uninitialize joins the device threads before the engine is destroyed. An empty slot is accepted,
// which lets InitVoiceEngine call this first.
void ReleaseVoiceEngine(VoiceEngineSlot& slot) {
    if (slot.engine) {
        slot.engine->StopRX();
        slot.engine->StopTX();
        slot.engine->Uninitialize();
        slot.engine.reset();
    }
    slot.playWork.reset();
}
