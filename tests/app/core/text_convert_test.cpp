// GBK and UTF-8 crossings, the piece copy of outgoing chat text, identifier
// suffixes, terminal capabilities, previews and the small text helpers.
#include "app/text_convert.h"

#include "app/agent_session.h"
#include "testsupport/tempdir.h"
#include "vesksrc/vesk_msg.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Feeds fixed inputs to the text helpers and compares the results with exact bytes, counts and
// strings. Many tests walk a table of cases and name the case in the failure message, so one bad
// row does not hide the others. Most limits are tried from both sides, with the largest input that
// fits and the smallest that does not. Buffers are often filled with a known value before a call,
// so that leftovers cannot pass for a result. The tests share no state and can run in any order.
TEST(TextConvert, GbkRoundTripAndReplacement) {
    const QString chinese = QStringLiteral("你好，Talvex");
    QByteArray gbk = ToGbk(chinese);
    EXPECT_EQ(gbk, QByteArray("\xC4\xE3\xBA\xC3\xA3\xAC"
                              "Talvex"));
    EXPECT_EQ(FromGbk(gbk), chinese);
    // A character GBK cannot hold becomes one '?', the rest still converts.
    EXPECT_EQ(ToGbk(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    // A byte sequence that is not GBK becomes '?' too.
    EXPECT_EQ(FromGbk(QByteArray("x\xFF"
                                 "y")),
              QStringLiteral("x?y"));
    // A null QString converts to an empty result like any empty text.
    EXPECT_TRUE(ToGbk(QString()).isEmpty());
    const char field[4] = {'a', 'b', 'c', 'd'}; // no terminator inside the field
    EXPECT_EQ(FromGbkField(field, sizeof field), QStringLiteral("abcd"));
}

TEST(TextConvert, CopyGbkBoundedCutsWholeCharacters) {
    // The budget is both input and output: the call lowers it by the bytes it copied and returns
    // that same count. With 10 bytes of budget and 50 letters it returns 10 and leaves 0.
    struct Case {
        const char* name;
        std::string source;
        int budget;
        int copied;
    };
    // The limit of 600 is tested where a character starts, not where it ends. After 599 letters
    // one more character may begin, and its two bytes bring the total to 601; the letters behind
    // it stay out.
    std::string leadAt599(599, 'a');
    // The literal is split because 'b' is a hex digit: written in one piece, the escape \xE3 would
    // swallow the letters that follow.
    leadAt599 += "\xC4\xE3"
                 "bbb";
    // The string ends on a lead byte without its second byte. It must be copied as one byte,
    // without reading a pair across the terminator.
    std::string lone = "ab\xC4";
    std::vector<Case> cases = {
        {"700 letters give 600", std::string(700, 'x'), 1000, 600},
        {"a character at 599 is copied whole", leadAt599, 1000, 601},
        {"the budget stops first", std::string(50, 'x'), 10, 10},
        {"a character does not fit the last byte", "a\xC4\xE3", 2, 1},
        {"a final lone lead byte goes alone", lone, 1000, 3},
        {"empty", "", 10, 0},
    };
    for (const auto& c : cases) {
        // 601 bytes is the longest copy here, so 602 leaves one zero byte to check behind it.
        std::vector<char> dest(602, 0);
        int budget = c.budget;
        EXPECT_EQ(CopyGbkBounded(c.source.c_str(), dest.data(), &budget), c.copied) << c.name;
        EXPECT_EQ(budget, c.budget - c.copied) << c.name;
        EXPECT_EQ(std::string(dest.data(), c.copied), c.source.substr(0, c.copied)) << c.name;
        EXPECT_EQ(dest[c.copied], 0) << c.name << ": nothing past the copy";
    }
    // A spent budget gives -1, which a caller can tell from the 0 that an empty source gives while
    // budget remains. A null source gives -1 as well, even with budget left.
    int budget = 0;
    char dest[4] = {};
    EXPECT_EQ(CopyGbkBounded("a", dest, &budget), -1);
    budget = 5;
    EXPECT_EQ(CopyGbkBounded(nullptr, dest, &budget), -1);
}

TEST(TextConvert, ConversionsAtTheirCapacityEdges) {
    // "你好" is 4 bytes of GBK, 6 of UTF-8, 2 UTF-16 units.
    const char* gbk = "\xC4\xE3\xBA\xC3";
    const char* utf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";
    struct Case {
        const char* name;
        int capacity;
        int written; // 0: the destination holds the empty text
    };
    // Capacity counts the terminator, the returned length does not: 6 bytes of text need 7. When
    // the text does not fit, the result is empty and not a shortened text.
    const Case bytes[] = {
        {"fits with its terminator", 7, 6}, {"one byte short", 6, 0}, {"no room at all", 1, 0}};
    for (const Case& c : bytes) {
        char dest[16];
        // With no zero byte in the buffer beforehand, the empty results below can only come from a
        // terminator that the call wrote itself.
        std::memset(dest, 'x', sizeof dest);
        EXPECT_EQ(WideToUtf8(QStringLiteral("你好"), dest, c.capacity), c.written) << c.name;
        EXPECT_EQ(std::string(dest), c.written ? std::string(utf8) : std::string()) << c.name;
        // Filled again so that the text left by the first conversion cannot satisfy the check of
        // the second.
        std::memset(dest, 'x', sizeof dest);
        AnsiToUtf8(gbk, dest, c.capacity);
        EXPECT_EQ(std::string(dest), c.written ? std::string(utf8) : std::string()) << c.name;
    }
    // GBK destinations count GBK bytes: 4 and a terminator.
    char ansi[8];
    EXPECT_EQ(WideToAnsi(QStringLiteral("你好"), ansi, 5), 4);
    EXPECT_EQ(std::string(ansi), std::string(gbk));
    EXPECT_EQ(WideToAnsi(QStringLiteral("你好"), ansi, 4), 0);
    EXPECT_STREQ(ansi, "");
    Utf8ToAnsi(utf8, ansi, 5);
    EXPECT_EQ(std::string(ansi), std::string(gbk));
    Utf8ToAnsi(utf8, ansi, 4);
    EXPECT_STREQ(ansi, "");

    QString wide = QStringLiteral("old");
    // For wide destinations the capacity is in UTF-16 units, again with one for the terminator: 2
    // units fit in 3 but not in 2. The old text is replaced on success and cleared on failure.
    EXPECT_EQ(Utf8ToWide(utf8, &wide, 3), 2);
    EXPECT_EQ(wide, QStringLiteral("你好"));
    EXPECT_EQ(AnsiToWide(gbk, &wide, 2), 0);
    EXPECT_TRUE(wide.isEmpty());
    EXPECT_EQ(Utf8ToWide(nullptr, &wide, 10), 0);
    EXPECT_TRUE(wide.isEmpty());

    // The two-step conversions go through a wide text of 81,920 units.
    const std::string longest(kWideBufferChars - 1, 'a');
    std::vector<char> big(longest.size() + 1);
    AnsiToUtf8(longest.c_str(), big.data(), int(big.size()));
    EXPECT_EQ(std::strlen(big.data()), longest.size());
    // The destination has room for this text, but the wide step between does not: 81,920 units
    // leave no place for the terminator. One letter less, as above, passes whole.
    const std::string tooLong(kWideBufferChars, 'a');
    big.assign(tooLong.size() + 1, 'x');
    AnsiToUtf8(tooLong.c_str(), big.data(), int(big.size()));
    EXPECT_STREQ(big.data(), "");
    char small[4] = {'x', 'x', 'x', 'x'};
    AnsiToUtf8(nullptr, small, sizeof small);
    EXPECT_STREQ(small, "");
}

TEST(TextConvert, FieldCopiesEndOnWholeCharacters) {
    // Unlike the conversions above, a field copy keeps what fits. Six bytes leave 5 for text: "ab"
    // and one GBK character take 4, and the next would need 6. In UTF-8, "a" and one character
    // also take 4, and the next would need 7.
    char field[6];
    CopyGbkField(QStringLiteral("ab你好"), field, sizeof field); // 6 bytes: the last character goes
    EXPECT_EQ(std::string(field), std::string("ab\xC4\xE3"));
    CopyUtf8Field("a\xE4\xBD\xA0\xE5\xA5\xBD", field, sizeof field);
    EXPECT_EQ(std::string(field), std::string("a\xE4\xBD\xA0"));
    EXPECT_EQ(field[4], 0);
    EXPECT_EQ(field[5], 0);
}

TEST(Identifiers, SuffixesAreAddedStrippedAndClassified) {
    struct Case {
        std::string id;
        int kind;
        std::string appended;
        std::string stripped;
    };
    const Case cases[] = {
        {"13800000000", 0, "13800000000@vesk", "13800000000"},
        {"13800000000@vesk", 0, "13800000000@vesk", "13800000000"},
        {"@vesk", 0, "@vesk@vesk", ""},
        {"alice@msn.vesk", 1, "alice@msn.vesk", "alice"},
        {"10001@qq.vesk", 3, "10001@qq.vesk", "10001"},
        {"10001@qq.vesk/x", 3, "10001@qq.vesk/x@vesk", "10001"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetJidDomainType(c.id), c.kind) << c.id;
        std::string s = c.id;
        AppendJidDomain(s);
        EXPECT_EQ(s, c.appended) << c.id;
        // The std::string forms edit their argument in place, so stripping has to start again from
        // the original identifier.
        s = c.id;
        StripJidDomain(s);
        EXPECT_EQ(s, c.stripped) << c.id;
    }
    EXPECT_EQ(StripJidDomain(QStringLiteral("10002@vesk")), QStringLiteral("10002"));
}

TEST(Terminals, CapabilityTable) {
    struct Case {
        int kind, terminal;
        bool can;
    };
    // The answer depends on the pair, not on either number alone: kind 15 is refused for terminal
    // 1 and accepted for 2, while kind 3 is accepted for 1 and refused for 4 and 6.
    const Case cases[] = {{15, 1, false}, {3, 1, true},  {3, 4, false}, {9, 2, true},
                          {1, 2, false},  {10, 2, true}, {11, 1, true}, {7, 1, false},
                          {14, 2, true},  {8, 5, false}, {15, 2, true}, {3, 6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CanTerminalReceive(c.kind, c.terminal), c.can) << c.kind << "/" << c.terminal;
}

TEST(Previews, ByMessageKind) {
    testsupport::TempDir dir;
    const std::string voiceFile = dir.write("v.amr", std::string(1300, 'a')).string(); // 2 s
    char link[] = "http://127.0.0.1/files/a.amr";
    char body[] = "\xE4\xBD\xA0\xE5\xA5\xBD";
    std::vector<char> local(voiceFile.begin(), voiceFile.end());
    // The iterators copy only the characters of the path, and the message field is a plain C
    // string, so the terminator is added by hand.
    local.push_back('\0');
    struct Case {
        int kind;
        uint16_t length;
        char* text;
        char* body;
        QString preview;
    };
    // For the voice kinds the length is in hundredths of a second, cut to tenths: 1234 gives 12.3
    // and 5 gives 0.0. An AMR message has its duration taken from the local file instead, and a
    // web link gives no preview.
    const Case cases[] = {
        {VESK_MSG_KIND_VOICE_COMPLETE, 1234, nullptr, nullptr, QStringLiteral("12.3 秒")},
        {VESK_MSG_KIND_VOICE, 5, nullptr, nullptr, QStringLiteral("0.0 秒")},
        {VESK_MSG_KIND_AMR, 0, link, nullptr, QString()},
        {VESK_MSG_KIND_AMR, 0, local.data(), nullptr, QStringLiteral("2.0 秒")},
        {VESK_MSG_KIND_TEXT, 0, nullptr, body, QStringLiteral("你好")},
        {VESK_MSG_KIND_TEXT, 0, nullptr, nullptr, QString()},
    };
    for (const Case& c : cases) {
        vesk_msg m{};
        m.kind = uint8_t(c.kind);
        m.length = c.length;
        m.text = c.text;
        m.body = c.body;
        EXPECT_EQ(FormatMessagePreview(&m), c.preview) << c.kind;
        // The copied message goes through its own overload and must give the same preview as the
        // raw one.
        EXPECT_EQ(FormatMessagePreview(CAgentSession::CopyMessage(nullptr, &m)), c.preview)
            << c.kind;
    }
    EXPECT_TRUE(FormatMessagePreview(nullptr).isEmpty());
}

TEST(Previews, MessagePartiesAreMatchedExactly) {
    char sender[] = "10001@vesk";
    char r0[] = "10002@vesk";
    char r1[] = "10003@vesk";
    char* receivers[] = {r0, r1};
    vesk_msg m{};
    m.sender = sender;
    m.receivers = receivers;
    // The count tells how far the receiver array may be read, as it has no null entry at its end.
    // Matching 10003 below needs the walk to go past the first receiver.
    m.receiver_count = 2;
    EXPECT_TRUE(IsMessageParty(&m, "10001@vesk"));
    EXPECT_TRUE(IsMessageParty(&m, "10003@vesk"));
    EXPECT_FALSE(IsMessageParty(&m, "10001@VESK"));
    EXPECT_FALSE(IsMessageParty(&m, "10004@vesk"));
}

TEST(TextHelpers, EllipsisShortensToTheWidth) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    const QString name = QStringLiteral("一个很长很长的昵称");
    EXPECT_EQ(FitTextWithEllipsis(name, fm, 10000), name);
    // The width is measured with the same metrics the function gets, so the expected cut holds
    // whichever font the system supplies.
    const int width = fm.horizontalAdvance(QStringLiteral("一个很..."));
    EXPECT_EQ(FitTextWithEllipsis(name, fm, width), QStringLiteral("一个很..."));
    // The dots are the least that comes back, even where they are wider than the space.
    EXPECT_EQ(FitTextWithEllipsis(name, fm, 1), QStringLiteral("..."));
    // A character outside the basic plane is removed whole.
    const QString wide =
        QStringLiteral("a") + QString::fromUcs4(U"\U00020000") + QStringLiteral("bc");
    // The first three units are "a" and a surrogate pair. One pixel too few for them and the dots
    // forces the pair out, and both halves must go together.
    const QString cut =
        FitTextWithEllipsis(wide, fm, fm.horizontalAdvance(wide.left(3) + "...") - 1);
    EXPECT_EQ(cut, QStringLiteral("a..."));
    // The extra text goes on a line of its own and takes nothing from the width of the name.
    EXPECT_EQ(FitTextWithEllipsis(name, fm, width, QStringLiteral("心情")),
              QStringLiteral("一个很...\n心情"));
}

TEST(TextHelpers, FileLengthAndListOrder) {
    testsupport::TempDir dir;
    EXPECT_EQ(GetFileLength(QString::fromStdString(dir.write("f", "12345").string())), 5u);
    EXPECT_EQ(GetFileLength(QString::fromStdString((dir / "missing").string())), 0u);
    EXPECT_EQ(GetFileLength(QString()), 0u);
    // GBK byte order: "啊" (B0A1) before "张" (D5C5), ASCII before both.
    EXPECT_EQ(CompareListItems(QStringLiteral("啊"), QStringLiteral("张")), -1);
    EXPECT_EQ(CompareListItems(QStringLiteral("张"), QStringLiteral("啊")), 1);
    // Bytes must compare as unsigned here: 'z' is 0x7A and the lead byte 0xB0, which as a signed
    // char would be negative and sort first.
    EXPECT_EQ(CompareListItems(QStringLiteral("z"), QStringLiteral("啊")), -1);
    EXPECT_EQ(CompareListItems(QStringLiteral("ab"), QStringLiteral("ab")), 0);
    EXPECT_EQ(CompareListItems(QStringLiteral("ab"), QStringLiteral("abc")), -1);
}

TEST(TextHelpers, Base64FollowsRfc4648) {
    // The last input holds a zero byte, so its length is given explicitly; built from the pointer
    // alone, the array would end after three bytes.
    const std::pair<QByteArray, QByteArray> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {QByteArray("\xC4\xE3\xFF\x00\x80", 5), "xOP/AIA="},
    };
    for (const auto& [in, out] : vectors)
        EXPECT_EQ(Base64Encode(in), out) << in.toHex().toStdString();
}

TEST(TextHelpers, ProxyHeaderFitsTheAgentsExtraHeader) {
    QByteArray line;
    EXPECT_TRUE(BuildProxyAuthorization("user", "pass", &line));
    EXPECT_EQ(line, QByteArray("Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"));
    // 121 bytes of "user:password" encode to 164 characters: too long; 120
    // bytes encode to the 160 that fit.
    EXPECT_TRUE(BuildProxyAuthorization(QByteArray(60, 'u'), QByteArray(59, 'p'), &line));
    // The longest accepted line is 189 bytes: 27 for the name and scheme, 160 encoded and 2 for
    // the line end. One more password byte would make it 193.
    EXPECT_LE(line.size(), kProxyHeaderLimit);
    EXPECT_FALSE(BuildProxyAuthorization(QByteArray(60, 'u'), QByteArray(60, 'p'), &line));
    // A refusal also clears the line, which still held the accepted header from the call before.
    EXPECT_TRUE(line.isEmpty());
    // No user: no header at all, whatever the password.
    EXPECT_TRUE(BuildProxyAuthorization("", "secret", &line));
    EXPECT_TRUE(line.isEmpty());
}

TEST(TextHelpers, AccountNumbersAreDigitsOnly) {
    EXPECT_TRUE(IsAccountNumber("10001"));
    EXPECT_FALSE(IsAccountNumber(""));
    EXPECT_FALSE(IsAccountNumber("../10001"));
    EXPECT_FALSE(IsAccountNumber("10001@vesk"));
    // These look like digits but are several bytes each in UTF-8, none of them an ASCII digit.
    EXPECT_FALSE(IsAccountNumber("１２３")); // full-width digits
    // Digits alone are not enough, since the length is bounded too: 128 of them are refused.
    EXPECT_FALSE(IsAccountNumber(std::string(128, '1')));
}
