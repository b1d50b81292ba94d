// The update offer's link: a system notice whose link names an installer is
// offered as an upgrade, downloaded from the link's host into "data/" under
// the link's last component, and the quit question shows that host. The first
// byte sets the notice (bit 0 from the service, bits 1 to 3 its kind, bits 4
// to 7 its flags); the rest is the link.
#include "notify/update_download.h"

#include "fuzz_support.h"

#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_msg.h"

#include <QUrl>

#include <cstring>
#include <string>

namespace {

constexpr int kKinds[] = {VESK_MSG_KIND_TEXT,           2, 3,  VESK_MSG_KIND_VOICE,
                          VESK_MSG_KIND_VOICE_COMPLETE, 9, 15, 0};
constexpr int kFlags[] = {0,
                          VESK_MSG_ROOM,
                          VESK_MSG_GROUPCHAT,
                          VESK_MSG_OUTSIDE,
                          VESK_MSG_CLUSTER,
                          VESK_MSG_READ,
                          VESK_MSG_OWN,
                          0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string link(reinterpret_cast<const char*>(data + 1), size - 1);
    link = link.c_str(); // the message's text ends at its first NUL
    update::OfferFacts facts;
    facts.systemSender = data[0] & 1;
    facts.kind = kKinds[(data[0] >> 1) & 7];
    facts.flags = kFlags[(data[0] >> 4) & 7] | ((data[0] & 0x80) ? VESK_MSG_READ : 0);
    facts.link = link;
    const bool offer = update::IsOffer(facts);
    if (offer &&
        (!facts.systemSender || facts.kind == VESK_MSG_KIND_TEXT ||
         facts.kind == VESK_MSG_KIND_VOICE_COMPLETE ||
         (facts.flags &
          (VESK_MSG_ROOM | VESK_MSG_GROUPCHAT | VESK_MSG_OUTSIDE | VESK_MSG_CLUSTER)) ||
         link.find("http://") == std::string::npos || link.find("zel-setup") == std::string::npos ||
         link.find(".exe") == std::string::npos))
        abort();

    // Where the download goes: the host within its buffer, a path of the
    // link's own text, and a local name that is one plain component.
    char host[64];
    vesk_http_url_host(link.c_str(), host, sizeof host);
    if (strnlen(host, sizeof host) >= sizeof host || strchr(host, '/')) abort();
    const char* path = vesk_http_url_path(link.c_str());
    if (!path || path[0] != '/') abort();
    char name[121];
    vesk_http_local_name(link.c_str(), name, sizeof name);
    if (strnlen(name, sizeof name) >= sizeof name || strchr(name, '/') || name[0] == '.') abort();

    // The quit question keeps its lines whatever host the link names.
    const QString shown = QUrl(QString::fromUtf8(link.c_str())).host();
    const QString question =
        update::QuitQuestion(shown, QString::fromLatin1(name), 1234, QStringLiteral("ab"));
    if (question.count(QLatin1Char('\n')) != 5 || shown.contains(QLatin1Char('\r'))) abort();
    return 0;
}
