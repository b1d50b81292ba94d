/*
 * Checks the parsing and building of ptt, ptts, http and rtsp links, along with the address parser
 * and the two tokenizers. Most link tests parse a text into one shared url object, compare its
 * fields and build the text again. The codec and the host mapping are set before parsing, because
 * the parse itself rewrites scheme, host, port, path and extension. The scrambled ptts form is
 * compared with a second computation made here with OpenSSL's SHA-1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "vesksrc/vesk_strtok.h"
#include "vesksrc/vesk_url.h"

namespace {

// Gives each test a url object of its own, created before and freed after it. Within a test the
// object is reused, so a parse must also replace what the link before it left behind.
class UrlTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(vesk_url_init(&url), 0); }
    void TearDown() override { vesk_url_free(url); }

    std::string build() {
        char out[512];
        return vesk_url_build(url, out, sizeof out);
    }

    // A std::string can't be made from a null pointer; this way a missing field also reads
    // differently from an empty one.
    static std::string str(const char* s) { return s ? s : "(null)"; }

    vesk_url* url = nullptr;
};

const char* const PTT = "ptt://10.0.0.7:9000/77_5.amr?session_id=77;message_id=5;"
                        "session_key=K9;sequence_id=0";

TEST_F(UrlTest, PttLinkReadsItsPartsAndWritesBackTheSameText) {
    vesk_url_parse(url, PTT);
    EXPECT_EQ(str(url->scheme), "ptt");
    EXPECT_EQ(str(url->host), "10.0.0.7");
    EXPECT_EQ(url->port, 9000);
    // The path is kept without its leading slash and without the extension, which has a field of
    // its own.
    EXPECT_EQ(str(url->path), "77_5");
    EXPECT_EQ(str(url->file), "77_5");
    EXPECT_EQ(str(url->ext), "amr");
    EXPECT_EQ(url->session_id, 77);
    EXPECT_EQ(url->message_id, 5);
    EXPECT_EQ(str(url->session_key), "K9");
    EXPECT_EQ(url->sequence_id, 0);
    EXPECT_EQ(url->param_count, 4);
    // The text has to come back exactly, so the parameters in PTT stand in the order in which the
    // builder writes them.
    EXPECT_EQ(build(), PTT);
}

TEST_F(UrlTest, VoiceLinksOfTheOtherCodecAreRewritten) {
    struct Case {
        const char* link;
        int codec;
        const char* scheme;
        const char* ext;
        const char* path;
        int port;
        int sequence;
    } cases[] = {
        // Our own codec: played live, left alone.
        {"ptt://h:9000/7_5.amr?session_id=7;message_id=5;sequence_id=3", 0, "ptt", "amr", "7_5",
         9000, 3},
        {"ptt://h:9000/7_5.qcp?session_id=7;message_id=5;sequence_id=0", 1, "ptt", "qcp", "7_5",
         9000, 0},
        // The other codec: announcement gets sequence 32, the finished one is downloaded.
        {"ptt://h:9000/7_5.qcp?session_id=7;message_id=5;sequence_id=0", 0, "ptt", "amr", "7_5",
         9000, 32},
        {"ptt://h:9000/7_5.qcp?session_id=7;message_id=5;sequence_id=3", 0, "http", "amr",
         "j2up.do/7_5", 8080, 3},
        {"ptt://h:9000/7_5.amr?session_id=7;message_id=5;sequence_id=3", 1, "http", "qcp",
         "j2up.do/7_5", 8080, 3},
        // Wave files always take our codec's extension.
        {"http://h/a/b.wav", 0, "http", "amr", "a/b", 80, 0},
        {"http://h/a/b.wav", 1, "http", "qcp", "a/b", 80, 0},
    };
    // One object goes through all rows, so stale values would show: the wave rows expect port 80
    // and sequence 0 right after rows with 8080 and 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " codec " + std::to_string(c.codec));
        // Codec 0 goes with amr and codec 1 with qcp in the rows above. The call must come before
        // the parse, which compares the link's extension with that codec.
        vesk_url_set_mapping(url, "", c.codec);
        vesk_url_parse(url, c.link);
        EXPECT_EQ(str(url->scheme), c.scheme);
        EXPECT_EQ(str(url->ext), c.ext);
        EXPECT_EQ(str(url->path), c.path);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->sequence_id, c.sequence);
    }
}

TEST_F(UrlTest, DownloadTakesTheMappingTablesPort) {
    vesk_url_set_mapping(url, "", 0);
    // Replaces the port 8080 that a rewritten link gets when none is set, as in the test above.
    vesk_url_set_port(url, 8181);
    vesk_url_parse(url, "ptt://h:9000/7_5.qcp?session_id=7;message_id=5;sequence_id=9");
    EXPECT_EQ(url->port, 8181);
    // The http form carries no session, message or sequence number; the file name 7_5 still holds
    // the first two.
    EXPECT_EQ(build(), "http://h:8181/j2up.do/7_5.amr");
}

TEST_F(UrlTest, MappingReplacesTheFirstMatchingLinkHost) {
    // Pairs are (replacement, link host); an odd last token maps the empty host.
    vesk_url_set_mapping(url, "pub.example:10.1.1.1;second:10.1.1.1;other:10.2.2.2;lone", 0);
    ASSERT_NE(url->mapping, nullptr);
    EXPECT_EQ(url->mapping->count, 4);
    EXPECT_EQ(str(url->mapping->pairs[3].replacement), "lone");
    EXPECT_EQ(str(url->mapping->pairs[3].link_host), "");
    struct {
        const char* link;
        const char* host;
    } cases[] = {{"http://10.1.1.1:81/x.gif", "pub.example"},
                 {"http://10.2.2.2/x.gif", "other"},
                 {"http://10.3.3.3/x.gif", "10.3.3.3"}};
    for (const auto& c : cases) {
        vesk_url_parse(url, c.link);
        EXPECT_EQ(str(url->host), c.host) << c.link;
    }
    // The last link names no port, so the default of 80 must be back after the 81 of the first
    // link.
    EXPECT_EQ(url->port, 80);

    std::string longest(80, 'a');
    vesk_url_set_mapping(url, (longest + ":b").c_str(), 0);
    // A name of 80 characters is cut to 63 and the pair is kept, not refused.
    EXPECT_EQ(strlen(url->mapping->pairs[0].replacement), 63u);
}

TEST_F(UrlTest, FileLinksRoundTrip) {
    struct {
        const char* link;
        const char* host;
        int port;
        const char* path;
        const char* file;
        const char* ext;
        const char* built;
    } cases[] = {
        {"http://files.example:8080/up/x.JPG", "files.example", 8080, "up/x", "x", "JPG",
         "http://files.example:8080/up/x.JPG"},
        {"http://files.example/up/readme", "files.example", 80, "up/readme", "readme", "",
         "http://files.example:80/up/readme"},
        {"rtsp://media.example:554/clip.3gp", "media.example", 554, "clip", "clip", "3gp",
         "rtsp://media.example:554/clip.3gp"},
        {"http://u:pw@h:81/d.x/f", "h", 81, "d.x/f", "f", "", "http://h:81/d.x/f"},
    };
    // The built text always names the port, even a default 80, and leaves out user and password.
    // Only a dot in the last path segment starts an extension: "d.x/f" has none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        vesk_url_parse(url, c.link);
        EXPECT_EQ(str(url->host), c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(str(url->path), c.path);
        EXPECT_EQ(str(url->file), c.file);
        EXPECT_EQ(str(url->ext), c.ext);
        EXPECT_EQ(build(), c.built);
    }
    vesk_url_parse(url, "http://u:pw@h:81/d.x/f");
    EXPECT_EQ(str(url->user), "u");
    EXPECT_EQ(str(url->password), "pw");
}

TEST_F(UrlTest, QueryParametersAndFragmentOfAWebLink) {
    // Here session_id stands behind a semicolon in the path and not in the query, and it is still
    // read as a number. The extension ends at that semicolon.
    vesk_url_parse(url, "http://h/p/a.jpg;session_id=12?q=1#frag");
    EXPECT_EQ(str(url->params), "session_id=12");
    EXPECT_EQ(str(url->query), "q=1");
    EXPECT_EQ(str(url->fragment), "frag");
    EXPECT_EQ(url->session_id, 12);
    EXPECT_EQ(str(url->ext), "jpg");
}

TEST_F(UrlTest, UnknownSchemeOrTooSmallBufferWritesTheEmptyText) {
    vesk_url_parse(url, "ftp://h/x.txt");
    EXPECT_EQ(build(), "");
    vesk_url_parse(url, "http://host.example/x.txt");
    char small[12] = "untouched";
    // The link would take 28 characters with its port written out, so 12 bytes can't hold it; the
    // result is empty, not a cut link.
    EXPECT_STREQ(vesk_url_build(url, small, sizeof small), "");
    vesk_url_parse(url, "no scheme at all");
    // The parse also clears the scheme of the link before it, and without a scheme the builder
    // writes nothing.
    EXPECT_EQ(url->scheme, nullptr);
    EXPECT_EQ(build(), "");
}

// The scramble computed independently: key byte = 16 * code(d[2i]) + code(d[2i+1]).
std::string expected_ptts(const std::string& inner) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(inner.data()), inner.size(), md);
    static const char hex[] = "0123456789ABCDEF";
    // The digest is needed as 40 upper-case hex digits, since the key is made from the digits and
    // not from the raw hash bytes.
    std::string digest;
    for (unsigned char b : md) {
        digest += hex[b >> 4];
        digest += hex[b & 15];
    }
    std::string out = "ptts://" + digest;
    for (size_t j = 0; j < inner.size(); ++j) {
        // The 20 digit pairs repeat as the key. The character codes count, not the digit values:
        // the pair "1A" gives 16 * 49 + 65 = 849, of which the low eight bits, 81, are used.
        size_t i = j % 20;
        unsigned key = (16u * static_cast<unsigned char>(digest[2 * i]) +
                        static_cast<unsigned char>(digest[2 * i + 1])) &
                       0xFF;
        unsigned b = static_cast<unsigned char>(inner[j]) ^ key;
        // Each byte becomes two digits, so the 78 characters of PTT after its scheme turn into 156
        // behind the digest.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

TEST_F(UrlTest, PttsLinkIsTheScrambledPttFormWithItsSha1) {
    vesk_url_parse(url, PTT);
    char scheme[] = "ptts";
    // The builder goes by the scheme, so swapping this one field selects the scrambled form. The
    // array has to live until the next parse replaces the pointer.
    url->scheme = scheme;
    std::string inner = std::string(PTT).substr(6);
    std::string built = build();
    EXPECT_EQ(built, expected_ptts(inner));

    // Reading it gives the ptt link back.
    vesk_url_parse(url, built.c_str());
    EXPECT_EQ(str(url->scheme), "ptt");
    EXPECT_EQ(url->session_id, 77);
    EXPECT_EQ(str(url->session_key), "K9");
    EXPECT_EQ(build(), PTT);

    // A digest that does not match the text reads as nothing.
    std::string broken = built;
    // The prefix takes 7 characters and the digest 40, so index 60 lies in the scrambled text.
    // Another digit there changes one byte of the link and with it the SHA-1.
    broken[60] = broken[60] == 'A' ? 'B' : 'A';
    vesk_url_parse(url, broken.c_str());
    EXPECT_EQ(url->scheme, nullptr);
    // Too short to hold even the 40 digits of the digest.
    vesk_url_parse(url, "ptts://ABC");
    EXPECT_EQ(url->scheme, nullptr);
}

TEST(ParseIpv4, DottedNumbers) {
    auto bytes = [](int64_t v) {
        uint32_t a = static_cast<uint32_t>(v);
        unsigned char b[4];
        // Copies the address as it lies in memory, so the first number must be the first byte
        // whatever the byte order of the machine.
        memcpy(b, &a, 4);
        return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
               "." + std::to_string(b[3]);
    };
    EXPECT_EQ(bytes(vesk_parse_ipv4("10.20.30.40")), "10.20.30.40");
    // Only the low eight bits of a number are kept: 260 - 256 = 4.
    EXPECT_EQ(bytes(vesk_parse_ipv4("1.2.3.260")), "1.2.3.4");
    // A colon may end the last number, so a port can follow; a letter there makes the whole text
    // fail.
    EXPECT_EQ(bytes(vesk_parse_ipv4("1.2.3.4:80")), "1.2.3.4");
    for (const char* bad : {"1.2.3", "1.2.3.4a", "1.2.3.45x", "a.b.c.d", "", "1..2.3.4"})
        EXPECT_EQ(vesk_parse_ipv4(bad), -1) << bad;
    EXPECT_EQ(vesk_parse_ipv4(nullptr), -1);
}

TEST(Tokens, SplitAtTheSeparator) {
    struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a;b;", {"a", "b"}}, {"a;;b", {"a", "", "b"}}, {"a", {"a"}}, {";a", {"", "a"}}, {"", {""}},
    };
    // A separator ends a token and empty tokens count, but nothing is added after a final
    // separator: "a;b;" has two tokens. An empty text still has one, the empty token.
    for (const auto& c : cases) {
        vesk_tokens t;
        vesk_tokens_split(&t, c.text, ';');
        ASSERT_EQ(t.count, static_cast<int>(c.tokens.size())) << c.text;
        char out[16];
        for (int i = 0; i < t.count; ++i)
            EXPECT_EQ(vesk_tokens_get(&t, i, out, sizeof out), c.tokens[i]);
        EXPECT_EQ(vesk_tokens_get(&t, t.count, out, sizeof out), nullptr);
    }
}

TEST(Tokens, OutputCapacityAndTokenCapAreKept) {
    vesk_tokens t;
    vesk_tokens_split(&t, "abcdefgh;x", ';');
    char out[5];
    memset(out, 'z', sizeof out);
    // Five bytes hold four characters and the terminator. The 'z' filling would show up in the
    // comparison if the terminator were missing.
    EXPECT_STREQ(vesk_tokens_get(&t, 0, out, sizeof out), "abcd");
    // With no room even for the terminator the call gives null.
    EXPECT_EQ(vesk_tokens_get(&t, 0, out, 0), nullptr);

    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "r" + std::to_string(i) + ";";
    vesk_tokens_split(&t, many.c_str(), ';');
    EXPECT_EQ(t.count, VESK_TOKENS_MAX);
    char last[1024];
    ASSERT_NE(vesk_tokens_get(&t, VESK_TOKENS_MAX - 1, last, sizeof last), nullptr);
    // Text past the cap isn't lost: the last token runs on to the end with its separators, so it
    // starts with "r64;" where an ordinary token would be just "r64".
    EXPECT_EQ(std::string(last).substr(0, 4), "r64;");
}

TEST(Strtok, RunsOfDelimitersCountAsOne) {
    vesk_strtok tok;
    vesk_strtok_init(&tok, "::a:b;;c:", ":;");
    // Leading, trailing and repeated delimiters yield no empty tokens, unlike vesk_tokens_split,
    // and counting doesn't use up the tokens read below.
    EXPECT_EQ(vesk_strtok_count(&tok), 3);
    char out[64];
    std::vector<std::string> got;
    while (vesk_strtok_more(&tok))
        got.push_back(vesk_strtok_next(&tok, out, sizeof out));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(vesk_strtok_next(&tok, out, sizeof out), nullptr);

    vesk_strtok_init(&tok, "longtoken x", " ");
    // The copy is cut to the buffer, but the whole token is consumed: the next call gives x and
    // not the rest of "longtoken".
    EXPECT_STREQ(vesk_strtok_next(&tok, out, 5), "long");
    // Without a buffer the call returns where the token starts, and tok.length tells how long it
    // is.
    const char* start = vesk_strtok_next(&tok, nullptr, 0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(*start, 'x');
    EXPECT_EQ(tok.length, 1);
}

} // namespace
