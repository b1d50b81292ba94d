// The inbox file: any bytes as inbox.dat are loaded, then saved and loaded
// again (what the program does at every login and logout).
#include "fuzz_support.h"

#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_msg.h"

// Runs once before the first input, as the target opens its files by relative name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enter_work_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen("inbox.dat", "wb");
    if (!f) return 0;
    // An empty input skips the write and leaves an empty file, which is loaded like any other. A
    // short write aborts, since the load would then see bytes other than the input.
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);

    vesk_inbox* inbox = nullptr;
    if (vesk_inbox_init(&inbox, nullptr) != 0) return 0;
    vesk_inbox_set_own(inbox, "100@vesk");
    uint8_t buffer[1024];
    if (vesk_inbox_load(inbox, buffer, sizeof buffer, "inbox.dat") == 0) {
        for (int i = 0; i < vesk_inbox_count(inbox, VESK_INBOX_MESSAGES); ++i) {
            vesk_msg* m = vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, i);
            // Taking the length reads each string up to its terminator, so a bad pointer or a
            // missing terminator shows up under a sanitizer.
            fuzzsupport::sink(strlen(vesk_msg_get_body(m)) + strlen(vesk_msg_get_text(m)));
            for (int r = 0; r < vesk_msg_receiver_count(m); ++r)
                fuzzsupport::sink(strlen(vesk_msg_receiver(m, r)));
        }
        if (vesk_inbox_save(inbox, buffer, sizeof buffer, "again.dat") == 0) {
            // Messages flagged VESK_MSG_OUTSIDE are not expected back from the saved file: of 5
            // messages with 2 flagged, 3 must return. The count is taken now because the load
            // below replaces what the inbox holds.
            int before = 0;
            for (int i = 0; i < vesk_inbox_count(inbox, VESK_INBOX_MESSAGES); ++i)
                if (!(vesk_msg_get_flag(vesk_inbox_get(inbox, VESK_INBOX_MESSAGES, i)) &
                      VESK_MSG_OUTSIDE))
                    ++before;
            vesk_inbox_load(inbox, buffer, sizeof buffer, "again.dat");
            // What was saved loads back whole.
            if (vesk_inbox_count(inbox, VESK_INBOX_MESSAGES) != before) abort();
        }
    }
    vesk_inbox_free(inbox);
    return 0;
}
