#include "vesksrc/vesk_crypto.h"

#include "im/vesk_agent_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

TEST(HexUpper, WritesTwoUpperCaseDigitsPerByte) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
    char out[11];
    EXPECT_EQ(vesk_hex_upper(bytes, sizeof bytes, out, sizeof out), 10u);
    EXPECT_STREQ(out, "000FA0FF5C");
    // No room for the terminator: nothing is written.
    char small[10] = "untouched";
    EXPECT_EQ(vesk_hex_upper(bytes, sizeof bytes, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(vesk_hex_upper(bytes, 0, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

class ClientKey : public ::testing::Test {
  protected:
    void SetUp() override { vesk_client_key_tables(m_tables); }
    uint8_t m_tables[VESK_CLIENT_KEY_TABLES][VESK_CLIENT_KEY_POSITIONS];
};

TEST_F(ClientKey, EachLeadingDigitPicksItsTable) {
    // The expected keys pin the tables: they are shared with the service.
    struct Case {
        const char* text;
        const char* key; // MD5 of the characters the table picks
    } cases[] = {
        {"10A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8", "FE75F2B3FECF00E4EEEBCAAD7E79698D"},
        {"20A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8", "07B9420F19FC842D4816B3803AF41626"},
        {"30A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8", "3DB60FD82847F64EB6F53CC76A24987A"},
        // Exactly 32 characters is enough.
        {"2xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxZ", "C39D90454948D490CFC76DEF809D114E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char key[33] = {};
        ASSERT_EQ(vesk_client_key_derive(m_tables, c.text, key), 0);
        EXPECT_STREQ(key, c.key);
    }
}

TEST_F(ClientKey, TextsThatGiveNoKey) {
    const std::string forty(40, '7');
    const std::string four = "4" + forty, zero = "0" + forty, letter = "a" + forty;
    const char* texts[] = {
        nullptr,      "",           "1234567890123456789012345678901", // 31 characters
        four.c_str(), zero.c_str(), letter.c_str()};
    for (const char* text : texts) {
        SCOPED_TRACE(text ? text : "null");
        char key[33] = "unchanged";
        EXPECT_EQ(vesk_client_key_derive(m_tables, text, key), -1);
        EXPECT_STREQ(key, "unchanged");
    }
}

TEST_F(ClientKey, AgentKeepsItsKeyWhenTheTextGivesNone) {
    auto agent = std::make_unique<vesk_agent>();
    vesk_client_key_tables(agent->key_tables);
    vesk_agent_derive_client_key(agent.get(), "10A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
    EXPECT_STREQ(agent->client_key, "FE75F2B3FECF00E4EEEBCAAD7E79698D");
    vesk_agent_derive_client_key(agent.get(), ("4" + std::string(40, '1')).c_str());
    EXPECT_STREQ(agent->client_key, "FE75F2B3FECF00E4EEEBCAAD7E79698D");
    vesk_agent_derive_client_key(agent.get(), "30A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
    EXPECT_STREQ(agent->client_key, "3DB60FD82847F64EB6F53CC76A24987A");
    vesk_agent_derive_client_key(nullptr, "30A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
}

} // namespace
