// Voice and file links from a message: "mapping\nlink", the mapping being the
// host table the server's configuration gives. The link is read, written back
// into a full and a short buffer, and the written form read again.
#include "fuzz_support.h"

#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_url.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int codec = data[0] & 1;
    const size_t small = 1 + (data[0] >> 1);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string mapping;
    size_t lf = text.find('\n');
    if (lf != std::string::npos) {
        mapping = text.substr(0, lf);
        text.erase(0, lf + 1);
    }

    vesk_url* url = nullptr;
    if (vesk_url_init(&url) != 0) return 0;
    vesk_url_set_mapping(url, mapping.c_str(), codec);
    vesk_url_parse(url, text.c_str());
    char out[VESK_URL_MAX + 1];
    vesk_url_build(url, out, sizeof out);
    std::vector<char> tiny(small);
    vesk_url_build(url, tiny.data(), tiny.size());
    if (strnlen(tiny.data(), tiny.size()) >= tiny.size()) abort();
    vesk_url_parse(url, out);
    char again[VESK_URL_MAX + 1];
    vesk_url_build(url, again, sizeof again);
    fuzzsupport::sink(strlen(again));
    vesk_url_free(url);

    char name[121];
    vesk_http_local_name(text.c_str(), name, sizeof name);
    // A local name is one plain component: no separator, no dot in front.
    if (strchr(name, '/') || name[0] == '.') abort();
    fuzzsupport::sink(static_cast<size_t>(vesk_parse_ipv4(text.c_str()) & 1));
    return 0;
}
