#pragma once
// The engine's debug logger. Lines go to the debug output, which on this
// system is standard error while VESK_DEBUG_OUTPUT is set, or to a sink a
// caller installs.

#include <cstdint>
#include <functional>
#include <string>

class CRecordLog {
  public:
    using Sink = std::function<void(const char* line)>;

    static constexpr uint32_t kLevelEntry = 0x100000;
    static constexpr uint32_t kLevelCodec = 0x10000;
    static constexpr uint32_t kLevelDetail = 0x200000;
    static constexpr uint32_t kLevelSilence = 0x400000;
    static constexpr int kMaxLine = 255;

    CRecordLog();

    void SetModuleName(const char* name);
    void SetInstanceName(const char* name);
    void SetLevelMask(uint32_t mask) { m_levelMask = mask; }
    uint32_t LevelMask() const { return m_levelMask; }
    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    // Replaces the debug output, for instance to read the lines in a test.
    void SetSink(Sink sink) { m_sink = std::move(sink); }

    void Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  private:
    int32_t m_enabled = 1;
    uint32_t m_levelMask = 0;
    char m_instanceName[64] = {};
    char m_moduleName[64] = {};
    Sink m_sink;
};
