#pragma once
// The one object through which the program records and plays voice: 8 kHz
// 16-bit mono microphone audio becomes AMR-NB frames in the storage format,
// and received AMR bytes become sound.

#include "voice/amr_player.h"
#include "voice/audio_device.h"
#include "voice/fir_filter.h"
#include "voice/locked_buffer.h"
#include "voice/record_buffer.h"
#include "voice/record_log.h"
#include "voice/silence_detector.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace voice {

// Where the recording pump takes its encoded chunks from.
class IEncodedAudioSource {
  public:
    virtual ~IEncodedAudioSource() = default;
    // PCM bytes consumed; *out and *outLength give the encoded bytes, if any.
    virtual int ObtainInternalAudioData(const uint8_t** out, int* outLength) = 0;
    virtual int StartRecording() = 0;
    virtual int StopRecording() = 0;
};

} // namespace voice

class CAudioEngineBase {
  public:
    virtual ~CAudioEngineBase();
    virtual int GetState() { return 0; }

    CRecordLog& Logger() { return m_logger; }

  protected:
    CRecordLog m_logger;
};

class CAmrEncoder {
  public:
    CAmrEncoder();
    ~CAmrEncoder();
    CAmrEncoder(const CAmrEncoder&) = delete;
    CAmrEncoder& operator=(const CAmrEncoder&) = delete;

    // Encodes one 20 ms frame of 160 samples, which the codec changes in place,
    // and appends the frame to the encoded bytes.
    void EncodeFrame(int16_t* samples);

    int32_t m_dtx = 0;
    int32_t m_mode = 0;
    void* m_state = nullptr;
    CLockedBuffer m_encoded{130};
};

class CAudioEngine : public CAudioEngineBase, public voice::IEncodedAudioSource {
  public:
    static constexpr int kStopFailed = -10;
    static constexpr int kRestartFailed = -20;
    static constexpr int kInvalid = -30;
    static constexpr int kChunkMax = 3200;
    static constexpr int kOutputSize = 320;

    explicit CAudioEngine(std::shared_ptr<voice::IAudioDevices> devices);
    ~CAudioEngine() override;

    int SetLogLevel(uint32_t mask);
    int Initialize();
    int Uninitialize();
    int SetAudioCodecRX(int codec, int frameMs, int extra1, int extra2);
    int SetAudioCodecTX(int codec, int frameMs, int extra1, int silence, int extra2, int extra3);
    int InsertExternalAudioData(const uint8_t* bytes, int length);
    int ObtainInternalAudioData(const uint8_t** out, int* outLength) override;
    int StartRecording() override;
    int StopRecording() override;
    int StartTX(int streamId);
    int StopTX();
    int StartPlayback();
    int StopPlayback();
    int StartRX(int streamId, bool startPlayer);
    int StopRX();
    int ClearPlaybackQueue();
    int GetPlaybackQueueLength();
    int SetRecordVolume(int streamId, int percent);

    void OnRecordDeviceEvent(CRecordBuffer* recorder, int event);
    void OnPlayDeviceEvent(CAmrPlayer* player, int event);

    bool IsInitialised() const { return m_initialised; }
    bool SilenceSuppression() const { return m_silenceSuppression; }
    bool PlaybackRunning() const { return m_playbackRunning; }
    bool CaptureRunning() const { return m_captureRunning; }
    int EncoderMode() const { return m_encoder.m_mode; }
    int CaptureFrameMs() const { return m_captureFrameMs; }
    int PlaybackFrameMs() const { return m_playbackFrameMs; }
    CRecordBuffer* Recorder() { return m_recorder.get(); }
    CAmrPlayer* Player() { return m_player.get(); }

  private:
    std::shared_ptr<voice::IAudioDevices> m_devices;
    CAmrEncoder m_encoder;
    CSilenceDetector m_silenceDetector;
    std::unique_ptr<CFirFilter> m_filter;
    std::unique_ptr<CRecordBuffer> m_recorder;
    std::unique_ptr<CAmrPlayer> m_player;
    uint8_t m_output[kOutputSize] = {};
    uint8_t m_pcm[kChunkMax] = {};
    bool m_initialised = false;
    bool m_silenceSuppression = false;
    bool m_playbackRunning = false;
    bool m_captureRunning = false;
    int32_t m_playbackFrameMs = 20;
    int32_t m_captureFrameMs = 20;
    int32_t m_playbackStreamId = -1;
    int32_t m_captureStreamId = -1;
    int32_t m_timerPeriod = 0;
    std::recursive_mutex m_engineLock;
};

// The application's engine and the zeroed playback work buffer that the
// voice glue uses.
struct VoiceEngineSlot {
    static constexpr size_t kPlayWorkSize = 10240;
    std::unique_ptr<CAudioEngine> engine;
    std::unique_ptr<uint8_t[]> playWork;
};

// Makes and starts the engine: MR475 in 200 ms chunks without silence
// suppression, playback in 40 ms buffers. 0, or -1 when it could not be made.
int InitVoiceEngine(VoiceEngineSlot& slot, std::shared_ptr<voice::IAudioDevices> devices);
void ReleaseVoiceEngine(VoiceEngineSlot& slot);
