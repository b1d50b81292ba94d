#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_stream.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A source that hands out its data in the sizes of a script; -1 in the
// script is a failing receive, 0 the end of the data.
struct FakeSource {
    std::string data;
    std::vector<int> script;
    size_t pos = 0;
    size_t step = 0;
    std::vector<int> asked;
};

int fakeRead(intptr_t h, void* buffer, int n) {
    auto* src = reinterpret_cast<FakeSource*>(h);
    src->asked.push_back(n);
    int want = src->script.empty() ? n : src->script[std::min(src->step, src->script.size() - 1)];
    ++src->step;
    if (want < 0) return -1;
    int left = static_cast<int>(src->data.size() - src->pos);
    int k = std::min({want, n, left});
    memcpy(buffer, src->data.data() + src->pos, static_cast<size_t>(k));
    src->pos += static_cast<size_t>(k);
    return k;
}

struct FakeSink {
    std::vector<std::string> pieces;
    int limit = -1; // accepts at most this many bytes per write when >= 0
    int closed = 0;
};

int fakeWrite(intptr_t h, const void* data, int n) {
    auto* sink = reinterpret_cast<FakeSink*>(h);
    int k = sink->limit >= 0 ? std::min(n, sink->limit) : n;
    sink->pieces.emplace_back(static_cast<const char*>(data), static_cast<size_t>(k));
    return k;
}

void fakeClose(intptr_t h) {
    reinterpret_cast<FakeSink*>(h)->closed++;
}

// The stream over the whole buffer, reading from the source.
template <size_t N> void readFrom(vesk_stream* s, uint8_t (&buffer)[N], FakeSource* src) {
    vesk_stream_init(s, buffer, N);
    vesk_stream_set_io(s, VESK_STREAM_READ, reinterpret_cast<intptr_t>(src), fakeRead, nullptr,
                       nullptr);
}

// The stream over the whole buffer, writing to the sink.
template <size_t N> void writeTo(vesk_stream* s, uint8_t (&buffer)[N], FakeSink* sink) {
    vesk_stream_init(s, buffer, N);
    vesk_stream_set_io(s, VESK_STREAM_WRITE, reinterpret_cast<intptr_t>(sink), nullptr, fakeWrite,
                       fakeClose);
}

struct ReadCase {
    const char* name;
    std::vector<int> script;
    std::string data;
    std::string expect; // bytes the reader gets before the end
};

class StreamRead : public testing::TestWithParam<ReadCase> {};

TEST_P(StreamRead, ReadsWhatTheSourceGivesAndKeepsTheWindow) {
    const ReadCase& c = GetParam();
    FakeSource src{c.data, c.script, 0, 0, {}};
    uint8_t buffer[8];
    vesk_stream s;
    readFrom(&s, buffer, &src);

    std::string got;
    while (!vesk_stream_eof(&s)) {
        uint32_t v = vesk_stream_read_u32(&s);
        for (int shift = 24; shift >= 0; shift -= 8)
            got.push_back(static_cast<char>((v >> shift) & 0xff));
    }
    // read_u32 pads a short tail with zeros.
    std::string expect = c.expect;
    expect.append((4 - expect.size() % 4) % 4, '\0');
    EXPECT_EQ(got, expect);
    EXPECT_EQ(vesk_stream_read_u8(&s), 0);
    EXPECT_EQ(vesk_stream_remaining(&s), 0);
    // A short read must not shrink what later refills ask for.
    for (int n : src.asked)
        EXPECT_GE(n, 4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StreamRead,
    testing::Values(ReadCase{"one_piece", {}, "abcdefghijkl", "abcdefghijkl"},
                    ReadCase{"short_reads", {3}, "abcdefghijklmn", "abcdefghijklmn"},
                    ReadCase{"one_byte_drips", {1}, "abcdefghij", "abcdefghij"},
                    ReadCase{"fails_midway", {5, -1, 5}, "abcdefghijkl", "abcde"},
                    ReadCase{"ends_early", {6, 0, 6}, "abcdefghijkl", "abcdef"},
                    ReadCase{"fails_at_once", {-1}, "abcd", ""}),
    [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST(StreamRead, TakeWaitsForDripsAndRefusesWhatIsNotThere) {
    FakeSource src{"abcdef", {1}, 0, 0, {}};
    uint8_t buffer[8];
    vesk_stream s;
    readFrom(&s, buffer, &src);
    uint8_t* p = vesk_stream_take(&s, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 4), "abcd");
    EXPECT_EQ(vesk_stream_take(&s, 4), nullptr);
    EXPECT_EQ(vesk_stream_take(&s, 9), nullptr);
    vesk_stream_skip(&s, 10);
    EXPECT_TRUE(vesk_stream_eof(&s));
}

TEST(StreamRead, LinesDropCrAndCutLongLines) {
    const char text[] = "ab\r\ncd\nthis line is far too long\nok";
    uint8_t buffer[sizeof text - 1];
    memcpy(buffer, text, sizeof buffer);
    vesk_stream s;
    vesk_stream_init(&s, buffer, sizeof buffer);
    char line[8];
    EXPECT_EQ(vesk_stream_read_line(&s, line, sizeof line), 2);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(vesk_stream_read_line(&s, line, sizeof line), 2);
    EXPECT_STREQ(line, "cd");
    EXPECT_EQ(vesk_stream_read_line(&s, line, sizeof line), 7);
    EXPECT_STREQ(line, "this li");
    EXPECT_EQ(vesk_stream_read_line(&s, line, sizeof line), 2);
    EXPECT_STREQ(line, "ok");
    EXPECT_EQ(vesk_stream_read_line(&s, line, sizeof line), 0);
}

TEST(StreamWrite, WritesOutInPiecesAndOnClose) {
    FakeSink sink;
    uint8_t buffer[4];
    vesk_stream s;
    writeTo(&s, buffer, &sink);
    EXPECT_EQ(vesk_stream_write(&s, "0123456789", 10), 10);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"0123", "4567"}));
    vesk_stream_close(&s);
    EXPECT_EQ(sink.pieces, (std::vector<std::string>{"0123", "4567", "89"}));
    EXPECT_EQ(sink.closed, 1);
    EXPECT_FALSE(s.failed);
    vesk_stream_close(&s);
    EXPECT_EQ(sink.closed, 1);
}

TEST(StreamWrite, ShortWriteIsAFailure) {
    FakeSink sink;
    sink.limit = 3;
    uint8_t buffer[4];
    vesk_stream s;
    writeTo(&s, buffer, &sink);
    vesk_stream_write(&s, "abcd", 4);
    vesk_stream_flush(&s);
    EXPECT_TRUE(s.failed);
}

TEST(StreamMemory, BigEndianIntegersAndStrings) {
    uint8_t buffer[32] = {};
    vesk_stream s;
    vesk_stream_init(&s, buffer, sizeof buffer);
    vesk_stream_write_u16(&s, 4660);
    vesk_stream_write_u32(&s, 0x01020304u);
    vesk_stream_write_string(&s, nullptr);
    vesk_stream_write_string(&s, "");
    vesk_stream_write_string(&s, "hi");
    const uint8_t expect[] = {0x12, 0x34, 1, 2, 3, 4, 0, 0, 0, 0, 0, 2, 'h', 'i'};
    ASSERT_EQ(s.position, static_cast<int>(sizeof expect));
    EXPECT_EQ(0, memcmp(buffer, expect, sizeof expect));
    EXPECT_EQ(s.total, static_cast<int>(sizeof expect));

    vesk_stream r;
    vesk_stream_init(&r, buffer, sizeof expect);
    EXPECT_EQ(vesk_stream_read_u16(&r), 4660);
    EXPECT_EQ(vesk_stream_read_u32(&r), 0x01020304u);
    EXPECT_EQ(vesk_stream_read_string(&r), nullptr);
    EXPECT_EQ(vesk_stream_read_string(&r), nullptr);
    char* hi = vesk_stream_read_string(&r);
    ASSERT_NE(hi, nullptr);
    EXPECT_STREQ(hi, "hi");
    vesk_port_free(hi);
    EXPECT_TRUE(vesk_stream_eof(&r));
}

TEST(StreamMemory, OverlongStringIsCutToItsRecordedLength) {
    std::string longText(70000, 'x');
    std::vector<uint8_t> buffer(70010);
    vesk_stream s;
    vesk_stream_init(&s, buffer.data(), static_cast<int>(buffer.size()));
    vesk_stream_write_string(&s, longText.c_str());
    EXPECT_EQ(s.position, 2 + 65535);
    EXPECT_EQ(buffer[0], 0xff);
    EXPECT_EQ(buffer[1], 0xff);
}

TEST(StreamMemory, NeverWritesPastTheBuffer) {
    uint8_t buffer[6] = {};
    vesk_stream s;
    vesk_stream_init(&s, buffer, 4);
    vesk_stream_write(&s, "abcdef", 6);
    EXPECT_EQ(s.position, 4);
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(vesk_stream_take(&s, 1), nullptr);
}

TEST(StreamFile, ShortFileReadsAsHighBytesAndMissingFileReadsNothing) {
    testsupport::TempDir dir;
    auto path = dir.write("three", "\x01\x02\x03");
    uint8_t buffer[16];
    vesk_stream s;
    vesk_stream_init(&s, buffer, sizeof buffer);
    vesk_stream_open_file(&s, VESK_STREAM_READ, path.c_str());
    EXPECT_EQ(vesk_stream_read_u32(&s), 0x01020300u);
    vesk_stream_close(&s);

    vesk_stream m;
    vesk_stream_init(&m, buffer, sizeof buffer);
    vesk_stream_open_file(&m, VESK_STREAM_READ, (dir / "missing").c_str());
    EXPECT_TRUE(vesk_stream_eof(&m));

    vesk_stream w;
    vesk_stream_init(&w, buffer, 4);
    auto out = dir / "out";
    vesk_stream_open_file(&w, VESK_STREAM_WRITE, out.c_str());
    vesk_stream_write(&w, "0123456789", 10);
    vesk_stream_close(&w);
    EXPECT_EQ(testsupport::TempDir::read(out), "0123456789");
}

} // namespace
