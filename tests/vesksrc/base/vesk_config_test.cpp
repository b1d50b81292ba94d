#include "vesksrc/vesk_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Config : ::testing::Test {
    vesk_config* config = nullptr;
    void SetUp() override { ASSERT_EQ(0, vesk_config_init(&config)); }
    void TearDown() override { vesk_config_free(config); }
};

struct KeyCase {
    int key;
    size_t offset;
    int capacity;
};

TEST_F(Config, KeysAddressTheirFieldsWithTheirCapacities) {
    const KeyCase cases[] = {
        {'a', offsetof(vesk_config, name0), 64},   {'b', offsetof(vesk_config, name1), 64},
        {'c', offsetof(vesk_config, name3), 64},   {'d', offsetof(vesk_config, name2), 64},
        {'e', offsetof(vesk_config, text_e), 256}, {'f', offsetof(vesk_config, text_f), 256},
        {'g', offsetof(vesk_config, text_g), 300},
    };
    char* base = reinterpret_cast<char*>(config);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(base + c.offset, vesk_config_field(config, c.key));
        EXPECT_EQ(c.capacity, vesk_config_capacity(c.key));
        EXPECT_EQ(nullptr, vesk_config_secret(config, c.key));
    }
    EXPECT_EQ(nullptr, vesk_config_field(config, 'h'));
    EXPECT_EQ(nullptr, vesk_config_field(config, 0));
    EXPECT_EQ(0, vesk_config_capacity('h'));
}

TEST_F(Config, SecretKeysMatchAsUnsignedBytes) {
    const KeyCase cases[] = {
        {193, offsetof(vesk_config, secret0), 32},
        {194, offsetof(vesk_config, secret1), 32},
        {195, offsetof(vesk_config, secret3), 32},
        {196, offsetof(vesk_config, secret2), 32},
    };
    char* base = reinterpret_cast<char*>(config);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        // A plain char holding the key is negative where char is signed.
        char as_char = static_cast<char>(c.key);
        EXPECT_EQ(base + c.offset, vesk_config_secret(config, c.key));
        EXPECT_EQ(base + c.offset, vesk_config_secret(config, as_char));
        EXPECT_EQ(c.capacity, vesk_config_capacity(as_char));
        EXPECT_EQ(nullptr, vesk_config_field(config, c.key));
        vesk_config_set_secret(config, as_char, "pw");
        EXPECT_STREQ("pw", base + c.offset);
    }
    EXPECT_EQ(nullptr, vesk_config_secret(config, 197));
}

TEST_F(Config, ApiKindsMapToTheirKeys) {
    // Kind 2 and 3 cross over: kind 2 is "d"/196, kind 3 is "c"/195.
    const int names[4] = {'a', 'b', 'd', 'c'};
    const int secrets[4] = {193, 194, 196, 195};
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(names[kind], vesk_config_name_key(kind));
        EXPECT_EQ(secrets[kind], vesk_config_secret_key(kind));
    }
    EXPECT_EQ(0, vesk_config_name_key(4));
    EXPECT_EQ(0, vesk_config_secret_key(-1));

    vesk_config_set(config, vesk_config_name_key(2), "gw2");
    vesk_config_set_secret(config, vesk_config_secret_key(2), "pw2");
    EXPECT_STREQ("gw2", config->name2);
    EXPECT_STREQ("pw2", config->secret2);
    EXPECT_STREQ("", config->name3);
    EXPECT_STREQ("", config->secret3);
}

TEST_F(Config, TextIsCutAtTheFieldCapacity) {
    struct Cut {
        int key;
        bool secret;
        size_t length;
        size_t kept;
    };
    const Cut cases[] = {
        {193, true, 40, 31},  {193, true, 31, 31},    {193, true, 32, 31}, {'a', false, 63, 63},
        {'a', false, 64, 63}, {'g', false, 400, 299}, {'e', false, 0, 0},
    };
    for (const Cut& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.length));
        std::string text(c.length, 'x');
        char* field =
            c.secret ? vesk_config_secret(config, c.key) : vesk_config_field(config, c.key);
        int capacity = vesk_config_capacity(c.key);
        memset(field, '#', static_cast<size_t>(capacity)); // stale bytes must not survive
        if (c.secret)
            vesk_config_set_secret(config, c.key, text.c_str());
        else
            vesk_config_set(config, c.key, text.c_str());
        EXPECT_EQ(c.kept, strlen(field));
        for (int i = static_cast<int>(c.kept); i < capacity; ++i)
            ASSERT_EQ('\0', field[i]);
    }
    // The neighbour of a cut field is untouched.
    EXPECT_STREQ("", config->name1);
}

TEST_F(Config, WrongSetterOrUnknownKeyChangesNothing) {
    vesk_config before;
    memcpy(&before, config, sizeof before);
    vesk_config_set(config, 193, "x");        // secrets only through the secret setter
    vesk_config_set_secret(config, 'a', "x"); // and names only through the plain one
    vesk_config_set(config, 'h', "x");
    vesk_config_set(config, 'a' + 256, "x"); // not a byte: still the byte 'a'
    EXPECT_STREQ("x", config->name0);
    config->name0[0] = '\0';
    EXPECT_EQ(0, memcmp(&before, config, sizeof before));
    vesk_config_set(config, 'b', nullptr);
    EXPECT_STREQ("", config->name1);
}

} // namespace
