/*
 * Feeds raw bytes to an HTTP request parser and compares the state that comes back: incomplete,
 * invalid with a status and a text, or complete with the request. Most checks hand the input over
 * in one piece to a new parser. The checks on limits, line ends and bodies keep one parser and
 * feed it in pieces, since it must remember what it has already seen. The last test covers the
 * opposite direction, turning a response into bytes.
 */
#include "mcp/HTTPRequestParser.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Parser = HTTPRequestParser;

Parser::State parse(std::string_view bytes) {
  Parser parser;
  return parser.feed(bytes);
}

// EXPECT_TRUE rather than ASSERT_TRUE, because an ASSERT can't be used in a function that returns
// a value. A failed parse gives an empty request, so the caller goes on without touching a null
// pointer.
HTTPRequest completed(std::string_view bytes) {
  auto state = parse(bytes);
  auto* complete = std::get_if<Parser::Complete>(&state);
  EXPECT_TRUE(complete) << bytes;
  return complete ? complete->request : HTTPRequest{};
}

// The head is stored without its closing blank line, which the test appends. The name becomes the
// end of the test's name, so it must be unique and made of letters, digits or underscores.
struct HeadRefusal {
  const char* name;
  std::string head;
  Parser::Invalid expected;
};

class HTTPRequestParserRefusal : public testing::TestWithParam<HeadRefusal> {};

TEST_P(HTTPRequestParserRefusal, AnswersStatusAndText) {
  EXPECT_EQ(parse(GetParam().head + "\r\n\r\n"), Parser::State(GetParam().expected));
}

const Parser::Invalid malformedLine{400, "Malformed request line."};
const Parser::Invalid malformedHeader{400, "Malformed header line."};
const Parser::Invalid badLength{400, "Invalid Content-Length."};

// Many of these POST heads also lack a Content-Length but are refused for their own fault, so the
// 411 answer is only given when nothing else is wrong. A length must be plain digits: even -0 is
// refused, and so are two lengths that agree. 8388609 is one byte above the largest accepted body.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPRequestParserRefusal,
    testing::Values(
        HeadRefusal{"http2", "POST /mcp HTTP/2", malformedLine},
        HeadRefusal{"doubleSpace", "POST  /mcp HTTP/1.1", malformedLine},
        HeadRefusal{"asterisk", "OPTIONS * HTTP/1.1", malformedLine},
        HeadRefusal{"absoluteUrl", "POST http://x/mcp HTTP/1.1", malformedLine},
        HeadRefusal{"notUtf8", "POST /mcp HTTP/1.1\r\nX: \xff", {400, "The request head isn't UTF-8."}},
        HeadRefusal{"noColon", "POST /mcp HTTP/1.1\r\nHost", malformedHeader},
        HeadRefusal{"emptyName", "POST /mcp HTTP/1.1\r\n: x", malformedHeader},
        HeadRefusal{"spaceInName", "POST /mcp HTTP/1.1\r\nHo st: x", malformedHeader},
        HeadRefusal{"chunked", "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked",
                    {501, "Chunked bodies aren't supported; send Content-Length."}},
        HeadRefusal{"negativeLength", "POST /mcp HTTP/1.1\r\nContent-Length: -1", badLength},
        HeadRefusal{"signedLength", "POST /mcp HTTP/1.1\r\nContent-Length: +36", badLength},
        HeadRefusal{"negativeZero", "POST /mcp HTTP/1.1\r\nContent-Length: -0", badLength},
        HeadRefusal{"bareLineFeed", "POST /mcp HTTP/1.1\nContent-Length: 0", {400, "Header lines must end with CR LF."}},
        HeadRefusal{"emptyLength", "POST /mcp HTTP/1.1\r\nContent-Length:", badLength},
        HeadRefusal{"twoLengths", "POST /mcp HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5", badLength},
        HeadRefusal{"hugeLength", "POST /mcp HTTP/1.1\r\nContent-Length: 99999999999999999999", badLength},
        HeadRefusal{"tooLarge", "POST /mcp HTTP/1.1\r\nContent-Length: 8388609", {413, "The request body is too large."}},
        HeadRefusal{"postWithoutLength", "POST /mcp HTTP/1.1", {411, "POST needs a Content-Length."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HTTPRequestParser, HeadLimitIsExact) {
  const std::string line = "POST /mcp HTTP/1.1\r\nContent-Length: 0\r\nX: ";
  // The padding makes the head exactly maxHeadBytes long, not counting the CR LF CR LF that ends
  // it. One more byte must give 431.
  const std::string atLimit = line + std::string(Parser::maxHeadBytes - line.size(), 'a');
  EXPECT_TRUE(std::holds_alternative<Parser::Complete>(parse(atLimit + "\r\n\r\n")));
  const Parser::Invalid tooLarge{431, "The request headers are too large."};
  EXPECT_EQ(parse(atLimit + "a\r\n\r\n"), Parser::State(tooLarge));

  Parser parser;
  // With no line end in sight, the parser still waits at the limit and refuses on the next byte,
  // so an endless head can't grow its buffer.
  EXPECT_EQ(parser.feed(std::string(Parser::maxHeadBytes, 'a')), Parser::State(Parser::Incomplete{}));
  EXPECT_EQ(parser.feed("a"), Parser::State(tooLarge));
}

TEST(HTTPRequestParser, ReadsTheRequestLineAndHeaders) {
  // The path loses its query, and header names match in any case. The two Accept values are
  // trimmed and joined in order as "a, b". A header without a value reads as an empty text.
  auto request = completed("POST /mcp?x=1 HTTP/1.0\r\nCONTENT-LENGTH: 5\r\nAccept: a\r\naccept:  b \r\nX-Empty:\r\n\r\nhello");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/mcp");
  EXPECT_EQ(request.header("Content-Length"), "5");
  EXPECT_EQ(request.header("content-length"), "5");
  EXPECT_EQ(request.header("ACCEPT"), "a, b");
  EXPECT_EQ(request.header("x-empty"), "");
  EXPECT_EQ(request.body, "hello");

  // Methods are case-sensitive: "post" isn't POST, so it needs no Content-Length and completes
  // with an empty body.
  auto lower = completed("post /mcp HTTP/1.1\r\n\r\n");
  EXPECT_EQ(lower.method, "post");
  EXPECT_EQ(lower.body, "");
  EXPECT_EQ(completed("POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n").body, "");
}

// A head whose lines end in a bare line feed is refused as soon as one is
// seen, not held until a CR LF blank line that never comes.
TEST(HTTPRequestParser, ABareLineFeedIsRefusedAtOnce) {
  Parser parser;
  EXPECT_EQ(parser.feed("POST /mcp HTTP/1.1\r\n"), Parser::State(Parser::Incomplete{}));
  // The first piece ended in a proper CR LF, so the fault only shows in the second piece.
  EXPECT_EQ(parser.feed("Content-Length: 2\n\n{}"), Parser::State(Parser::Invalid{400, "Header lines must end with CR LF."}));
}

TEST(HTTPRequestParser, WaitsForTheWholeBodyAndIgnoresWhatFollows) {
  Parser parser;
  EXPECT_EQ(parser.feed("POST /mcp HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123"), Parser::State(Parser::Incomplete{}));
  // The head can be read as soon as its blank line has arrived, while the body is still short: 4
  // of 10 bytes are here. The ASSERT guards the dereference below.
  ASSERT_TRUE(parser.head());
  EXPECT_EQ(parser.head()->bodyLength, 10);
  EXPECT_EQ(parser.feed(""), Parser::State(Parser::Incomplete{}));
  // Six of these eight bytes complete the body, and "ab" is left out of it.
  auto state = parser.feed("456789ab");
  ASSERT_TRUE(std::holds_alternative<Parser::Complete>(state));
  EXPECT_EQ(std::get<Parser::Complete>(state).request.body, "0123456789");
  EXPECT_EQ(completed("POST / HTTP/1.1\r\nContent-Length: 8388608\r\n\r\n" + std::string(8388608, 'x')).body.size(),
            8388608u);
}

TEST(HTTPResponse, SerializesWithLengthAndClose) {
  // An empty body still gets a Content-Length of 0, but no Content-Type.
  EXPECT_EQ(HTTPResponse{202}.serialize(), "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // 418 shows the fallback: a status without a reason phrase of its own is written as "Status".
  EXPECT_EQ(HTTPResponse::plainText(418, "Tea.").serialize(),
            "HTTP/1.1 418 Status\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 4\r\n"
            "Connection: close\r\n\r\nTea.");
}

}  // namespace
}  // namespace quarnel
