// The HTTP file client's response reader: a server on 127.0.0.1 answers a
// download (first byte even) or an upload (odd) with the rest of the input.
#include "fuzz_support.h"

#include "vesksrc/vesk_http.h"

namespace {

fuzzsupport::LoopbackPeer* g_server = nullptr;
std::string g_get;
std::string g_post;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::enter_work_dir();
    g_server = new fuzzsupport::LoopbackPeer();
    std::string base = "http://127.0.0.1:" + std::to_string(g_server->port());
    g_get = base + "/files/picture.gif";
    g_post = base + "/up/";
    FILE* f = fopen("upload.txt", "wb");
    if (!f || fputs("some text to upload\n", f) < 0 || fclose(f) != 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    g_server->set_reply(data + 1, size - 1);
    vesk_http* c = nullptr;
    if (vesk_http_init(&c) != 0) return 0;
    vesk_http_set_timeout(c, 2000);
    if (data[0] & 1) {
        vesk_http_set_header(c, "Cookie: k=v\r\n");
        const char* result = vesk_http_upload(c, g_post.c_str(), "upload.txt");
        if (strnlen(result, VESK_HTTP_RESULT_MAX) >= VESK_HTTP_RESULT_MAX) abort();
    } else {
        const char* result = vesk_http_get(c, g_get.c_str());
        // A download lands in data/ and nowhere else.
        if (*result && strncmp(result, "data/", 5) != 0) abort();
        if (*result) unlink(result);
    }
    vesk_http_free(c);
    return 0;
}
