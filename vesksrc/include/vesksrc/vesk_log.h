#pragma once
// The library's debug log. Off unless the environment variable VESK_DEBUG is
// set to a value other than "0"; then lines go to standard error. Never give
// it passwords or exchanged data.

#if defined(__GNUC__)
#define VESK_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define VESK_PRINTF(a, b)
#endif

// Formats into 256 bytes (longer text is cut) and returns the formatting
// result.
int vesk_log(const char* format, ...) VESK_PRINTF(1, 2);

// Whether lines are written now.
int vesk_log_enabled(void);

// A log line that is not even formatted while the log is off: the library's
// call sites use this, since some lie on the stanza path.
#define VESK_LOG(...)                                                                              \
    do {                                                                                           \
        if (vesk_log_enabled()) vesk_log(__VA_ARGS__);                                             \
    } while (0)
