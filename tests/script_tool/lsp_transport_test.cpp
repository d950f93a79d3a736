/*
 * Checks the layer between a byte stream and the server: splitting the stream into messages by
 * their Content-Length header, converting byte offsets to editor positions and back, and
 * translating between file URIs and paths. A single FrameReader is called repeatedly on one input,
 * so each call has to leave the stream exactly at the next header. The tests feed it through an
 * in-memory input that returns short reads.
 */
#include "script_tool/lsp_transport.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorin::script_lsp;
using quorin::core::script::SourceFile;

namespace {

// Hands its bytes out a few at a time, as a pipe would.
class TextInput : public ByteInput {
public:
    explicit TextInput(std::string bytes) : bytes_(std::move(bytes)) {}
    // Gives at most 7 bytes per call, so headers and bodies arrive split at awkward places and the
    // reader has to collect them. Once all bytes are used it returns 0, which marks the end of
    // input.
    std::size_t Read(char* data, std::size_t size) override {
        const std::size_t n = std::min<std::size_t>({size, 7, bytes_.size() - at_});
        bytes_.copy(data, n, at_);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

TEST(Framing, ReadsHeadersInAnyCaseOrderAndLineEnd) {
    // Three messages follow each other with no gap. The second puts another header first, ends its
    // lines with a bare line feed, and has "12abc" as its length, of which the leading digits
    // count: its body is 12 bytes long. The third is a valid empty message, distinct from the end
    // of the stream.
    TextInput input(
        "CONTENT-LENGTH: 2\r\n\r\nab"
        "Content-Type: x\nContent-Length: 12abc\n\n{\"a\":123456}"
        "Content-Length: 0\r\n\r\n");
    FrameReader reader(input);
    std::string body;
    ASSERT_EQ(reader.ReadMessage(body), ReadStatus::Message);
    EXPECT_EQ(body, "ab");
    ASSERT_EQ(reader.ReadMessage(body), ReadStatus::Message);
    EXPECT_EQ(body, "{\"a\":123456}");
    ASSERT_EQ(reader.ReadMessage(body), ReadStatus::Message);
    EXPECT_EQ(body, "");
    EXPECT_EQ(reader.ReadMessage(body), ReadStatus::End);
}

TEST(Framing, MalformedHeadersEndTheStream) {
    // Besides unusable lengths, the list has a header block without any length, a body cut off
    // after 2 of 5 bytes, and a number too large for 64 bits. The result is End, because without a
    // reliable length the start of the next message is unknown.
    for (const char* bad :
         {"Content-Length:\r\n\r\n", "Content-Length: x\r\n\r\n", "no colon\r\n\r\n",
          "Content-Type: a\r\n\r\n", "Content-Length: 5\r\n\r\nab",
          "Content-Length: 99999999999999999999999\r\n\r\n"}) {
        TextInput input(bad);
        FrameReader reader(input);
        std::string body;
        EXPECT_EQ(reader.ReadMessage(body), ReadStatus::End) << bad;
    }
}

TEST(Framing, OversizedBodyIsSkippedAndTheNextMessageRead) {
    // One byte over the limit. The length is still known, so the reader can consume that many
    // bytes and find the next header; Skipped tells the caller to go on reading.
    const std::uint64_t big = MaxMessageBytes + 1;
    std::string stream = "Content-Length: " + std::to_string(big) + "\r\n\r\n";
    stream.append(big, 'x');
    stream += "Content-Length: 2\r\n\r\nok";
    TextInput input(std::move(stream));
    FrameReader reader(input);
    std::string body;
    EXPECT_EQ(reader.ReadMessage(body), ReadStatus::Skipped);
    EXPECT_TRUE(body.empty());
    ASSERT_EQ(reader.ReadMessage(body), ReadStatus::Message);
    EXPECT_EQ(body, "ok");
}

TEST(Framing, LongHeaderLinesArriveInSmallReadsUpToTheLimit) {
    const std::string tail = "Content-Length: 2\r\n\r\nok";
    {
        // With 7 bytes per read this line takes more than nine thousand reads. It is accepted,
        // while the 70000 characters in the second block exceed the limit and end the stream.
        TextInput input("X-Pad: " + std::string(65000, 'a') + "\r\n" + tail);
        FrameReader reader(input);
        std::string body;
        ASSERT_EQ(reader.ReadMessage(body), ReadStatus::Message);
        EXPECT_EQ(body, "ok");
    }
    {
        TextInput input("X-Pad: " + std::string(70000, 'a') + "\r\n" + tail);
        FrameReader reader(input);
        std::string body;
        EXPECT_EQ(reader.ReadMessage(body), ReadStatus::End);
    }
}

TEST(Framing, FrameWritesLengthAndBody) {
    EXPECT_EQ(Frame("hello"), "Content-Length: 5\r\n\r\nhello");
}

TEST(Positions, Utf16UnitsBothWays) {
    // a, e with acute (2 bytes), an emoji outside the basic plane (4 bytes), b.
    const SourceFile file("t.qsl",
                          "x\na\xC3\xA9\xF0\x9F\x98\x80"
                          "b\nz");
    const std::uint32_t b = 2 + 7;
    const Position p = PositionOf(file, b);
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(p.character, 4);
    EXPECT_EQ(OffsetOf(file, {1, 4}), b);
    EXPECT_EQ(OffsetOf(file, {1, 3}), b);  // between the emoji's two units
    // Positions outside the text are clamped: a character past the end of its line stops before
    // the line break, a negative line gives 0, and a line after the last gives the size of the
    // text.
    EXPECT_EQ(OffsetOf(file, {1, 99}), b + 1);
    EXPECT_EQ(OffsetOf(file, {-3, 0}), 0u);
    EXPECT_EQ(OffsetOf(file, {7, 0}), file.text.size());
    EXPECT_EQ(PositionOf(file, 9999).line, 2);
}

TEST(Uris, PathsAndUris) {
    // The slash before a drive letter is dropped, while a path without a drive keeps it. A URI of
    // another scheme is returned unchanged, a host stays as the first part of the path, and the
    // incomplete escape "%2" is kept as written.
    EXPECT_EQ(PathFromUri("file:///c%3A/Projetos/a%20b.qsl"), "c:/Projetos/a b.qsl");
    EXPECT_EQ(PathFromUri("file:///home/x.qsl"), "/home/x.qsl");
    EXPECT_EQ(PathFromUri("untitled:1"), "untitled:1");
    EXPECT_EQ(PathFromUri("file://servidor/pasta/x.qsl"), "servidor/pasta/x.qsl");
    EXPECT_EQ(PathFromUri("file:///a%2"), "/a%2");
    // Backslashes become slashes, and the drive's colon is escaped as well. Other bytes are
    // escaped one by one, so the two bytes of the accented letter below give two escapes.
    EXPECT_EQ(UriFromPath("C:\\dir\\a b.qsl"), "file:///C%3A/dir/a%20b.qsl");
    EXPECT_EQ(UriFromPath("/home/x.qsl"), "file:///home/x.qsl");
    EXPECT_EQ(UriFromPath("/p/\xC3\xA9.qsl"), "file:///p/%C3%A9.qsl");
    EXPECT_EQ(UriFromPath(""), "file://");
}

}  // namespace
