#include "app/bridge_payloads.h"

#include "vesksrc/vesk_profile.h"

#include <cstring>

namespace {

// A field of the service is at most this long; a longer one is cut at the
// last whole character within the bound.
constexpr size_t kFieldBytes = 259;

QString Bounded(const char* utf8) {
    if (!utf8) return QString();
    size_t n = strnlen(utf8, kFieldBytes + 1);
    if (n > kFieldBytes) {
        n = kFieldBytes;
        // Back to the start of the character the bound falls into.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    return QString::fromUtf8(utf8, static_cast<qsizetype>(n));
}

} // namespace

std::unique_ptr<BuddyProfilePayload> CopyBuddyProfile(const vesk_profile& profile) {
    auto p = std::make_unique<BuddyProfilePayload>();
    p->jid = Bounded(profile.jid).toStdString();
    p->nickname = Bounded(profile.nickname);
    p->sex = Bounded(profile.postcode);
    p->region = Bounded(profile.region);
    p->birthday = Bounded(profile.birthday);
    p->hasMood = profile.description != nullptr;
    p->mood = Bounded(profile.description);
    p->age = vesk_record_get_int5(&profile);
    return p;
}
