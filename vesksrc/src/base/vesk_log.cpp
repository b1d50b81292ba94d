// Debug log to standard error, enabled by VESK_DEBUG.
#include "vesksrc/vesk_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool logEnabled() {
    const char* v = getenv("VESK_DEBUG");
    return v && *v && strcmp(v, "0") != 0;
}

} // namespace

int vesk_log_enabled(void) {
    return logEnabled() ? 1 : 0;
}

int vesk_log(const char* format, ...) {
    if (!format) return 0;
    char line[256];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n >= 0 && logEnabled()) {
        fputs(line, stderr);
        size_t len = strlen(line);
        if (len == 0 || line[len - 1] != '\n') fputc('\n', stderr);
    }
    return n;
}
