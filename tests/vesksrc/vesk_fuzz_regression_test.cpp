// Inputs the fuzz targets found faults with, kept so the faults stay mended.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vesksrc/vesk_http.h"

namespace {

// Names of bytes that are no UTF-8 at all, too long for a local name: the
// cut must leave a name, and never "." or a hidden one.
TEST(FuzzRegression, LocalNameOfBytesThatAreNoUtf8KeepsAName) {
    const std::string junk(150, '\xae');
    struct {
        std::string url;
        const char* ext;
    } cases[] = {
        {"http:///:h//://v4//" + junk + "2.", "."},
        {"http://h/" + junk + ".gif", ".gif"},
        {"http://h/" + junk, ""},
    };
    for (const auto& c : cases) {
        char out[121];
        vesk_http_local_name(c.url.c_str(), out, sizeof out);
        SCOPED_TRACE(c.ext);
        EXPECT_GT(strlen(out), strlen(c.ext));
        EXPECT_LE(strlen(out), 120u);
        EXPECT_NE(out[0], '.');
        EXPECT_EQ(strchr(out, '/'), nullptr);
        const size_t n = strlen(out), e = strlen(c.ext);
        EXPECT_EQ(std::string(out + n - e), c.ext);
    }
}

} // namespace
