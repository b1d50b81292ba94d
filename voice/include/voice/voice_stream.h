#pragma once
// The live stream of a recording: while a recording runs its audio is also
// sent through the library's voice calls. The recorder sees only this
// interface; the application's adapter holds the agent and its lock.

#include <vesksrc/vesk_types.h>

#include <cstdint>

namespace voice {

class IVoiceStream {
  public:
    virtual ~IVoiceStream() = default;
    // Whether an agent exists; without one and outside live mode nothing is recorded.
    virtual bool HasAgent() = 0;
    // Live mode: no HTTP proxy, the UDP voice socket open and an agent.
    virtual bool IsLive() = 0;
    // Announces the voice message; returns its record.
    virtual vesk_msg* Begin() = 0;
    // The 16-bit result of the library's last packet step.
    virtual int Feed(const uint8_t* data, int length) = 0;
    // Ends the message; returns the voice message record.
    virtual vesk_msg* End() = 0;
    // Makes the recorded file's path the record's text.
    virtual void SetRecordText(vesk_msg* record, const char* path) = 0;
    // The library's id of a record End returned (0 for none): what the
    // window is told, as the record may be gone when it looks.
    virtual uint64_t RecordId(const vesk_msg* record) {
        (void)record;
        return 0;
    }
};

} // namespace voice
