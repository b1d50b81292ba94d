/*
 * Builds one-line log messages and hands each to a sink, or to stderr when no sink is set and
 * VESK_DEBUG_OUTPUT is not empty.
 */
#include "voice/record_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void CopyName(char (&field)[64], const char* name) {
    std::snprintf(field, sizeof field, "%s", name ? name : "");
}

void DebugOutput(const char* line) {
    // The environment is read on the first call only; a later change has no effect.
    static const bool on = [] {
        const char* v = std::getenv("VESK_DEBUG_OUTPUT");
        return v && *v;
    }();
    if (on) std::fputs(line, stderr);
}

} // namespace

CRecordLog::CRecordLog() {
    CopyName(m_moduleName, "AMRHandle");
}

void CRecordLog::SetModuleName(const char* name) {
    CopyName(m_moduleName, name);
}

void CRecordLog::SetInstanceName(const char* name) {
    CopyName(m_instanceName, name);
}

void CRecordLog::Log(uint32_t level, const char* format, ...) {
    // Only the low 29 bits of level and mask are compared, so the upper bits never affect
    // filtering; a level equal to the mask passes.
    if (!m_enabled || (level & 0x1FFFFFFF) > (m_levelMask & 0x1FFFFFFF)) return;
    char message[kMaxLine + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char line[kMaxLine + 1];
    // Cut to the line's 255 characters like the message itself.
    const int full =
        std::snprintf(line, sizeof line, "%s : %s : %s", m_instanceName, m_moduleName, message);
    (void)full;
    if (m_sink)
        m_sink(line);
    else
        DebugOutput(line);
}
