// The host's HTTP exchange: the bounded reader against scripted reads (each
// case's bytes split at several places), and the writer's head.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/http/reader.h"

namespace vantor::host::http {
namespace {

// Hands out `bytes` in reads of at most `split` bytes, then the end of input;
// counts the bytes it gave.
struct Script {
    std::string bytes;
    // Small values make the reader put the head and body together from many reads.
    std::size_t split = 1024;
    // Also the position of the next read, so a script serves one exchange and a new one is made
    // for each run.
    std::size_t given = 0;

    // The function keeps a pointer to this script, which must outlive it. Once the bytes are used
    // up the count is 0, which the reader takes as the end of input.
    ReadSome reader() {
        return [this](std::span<std::uint8_t> buffer) -> platform::IoResult<std::size_t> {
            const auto n = std::min({buffer.size(), split, bytes.size() - given});
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(given), n, buffer.begin());
            given += n;
            return n;
        };
    }
};

// Each value stands for the one member of the outcome that must be set. A refusal carries a
// message, a drop an error.
enum class Ends : std::uint8_t { request, refused, dropped };

// An empty message is left unchecked for a dropped case, whereas a refused case has its message
// compared in any event.
struct Case {
    const char* name;
    std::string bytes;
    Ends ends;
    std::string_view message = {};  // the refusal's or the drop's message, when it matters
    std::size_t body_size = 0;
    bool one_write = false;  // the ending depends on the bytes coming together
};

// Gives each field its own name, from x-0 upwards, and leaves out the blank line that ends the
// head.
std::string fields(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "x-" + std::to_string(i) + ": v\r\n";
    return text;
}

// The declared length and the bytes sent are separate, so a body can be cut short or overrun: 5
// and 4 declare five bytes and send four.
std::string post(std::string_view path, std::size_t length, std::size_t sent) {
    return "POST " + std::string(path) + " HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
           std::string(sent, 'b');
}

TEST(HostHttpReader, ReadsOrEndsEachCaseWhereverTheReadsSplit) {
    // Many rows come in pairs around a bound: 64 fields pass and 65 do not, and the path of 2049
    // is the slash plus 2048 letters. The value of 4096 passes with white space after it, so
    // trimming comes before measuring. Line ends must be exactly CR LF, and a tab is allowed in a
    // value where other control bytes are not. The NUL case gives its length, 26, because a plain
    // literal would end at the NUL.
    const std::vector<Case> cases = {
        {"get", "GET /v1/status HTTP/1.1\r\nHost: x\r\n\r\n", Ends::request},
        {"head and body in one write", post("/v1/op/get_session", 5, 5), Ends::request, {}, 5},
        {"a byte past the body, sent with the head", post("/v1/op/get_session", 5, 6), Ends::dropped, {}, 0, true},
        {"LF-only head until the bound", "GET / HTTP/1.1\n" + std::string(16384, 'a'), Ends::dropped,
         kHeaderBoundExceeded},
        {"LF-only head then the end", "GET / HTTP/1.1\nHost: x\n\n", Ends::dropped, kHeadTruncated},
        {"plus twelve", "PUT /x HTTP/1.1\r\nContent-Length: +12\r\n\r\n" + std::string(12, 'b'), Ends::request, {}, 12},
        {"list of lengths", "PUT /x HTTP/1.1\r\nContent-Length: 12, 12\r\n\r\n" + std::string(12, 'b'), Ends::dropped},
        {"two lengths", "PUT /x HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nb", Ends::dropped},
        {"length past 64 bits", "PUT /x HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", Ends::dropped},
        {"HTTP/1.0", "GET /v1/status HTTP/1.0\r\n\r\n", Ends::dropped},
        {"64 fields", "GET / HTTP/1.1\r\n" + fields(64) + "\r\n", Ends::request},
        {"65 fields", "GET / HTTP/1.1\r\n" + fields(65) + "\r\n", Ends::dropped},
        {"POST without length", "POST /v1/op/get_session HTTP/1.1\r\n\r\n", Ends::refused, kContentLengthRequired},
        {"PUT without length", "PUT /v1/status HTTP/1.1\r\n\r\n", Ends::request},
        {"GET with length 0", "GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Ends::request},
        {"GET with a body", "GET / HTTP/1.1\r\nContent-Length: 1\r\n\r\nb", Ends::refused, kGetBody},
        {"transfer encoding before length",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\nb", Ends::refused,
         kTransferEncoding},
        {"value of 4096 in white space", "GET / HTTP/1.1\r\nx: " + std::string(4096, 'v') + " \t\r\n\r\n",
         Ends::request},
        {"value of 4097", "GET / HTTP/1.1\r\nx: " + std::string(4097, 'v') + "\r\n\r\n", Ends::dropped,
         kFieldBoundExceeded},
        {"name of 65", "GET / HTTP/1.1\r\n" + std::string(65, 'n') + ": v\r\n\r\n", Ends::dropped, kFieldBoundExceeded},
        {"value not UTF-8", "GET / HTTP/1.1\r\nx: \xff\r\n\r\n", Ends::dropped},
        {"send_message at its bound", post("/v1/op/send_message", 65536, 65536), Ends::request, {}, 65536},
        {"send_message past its bound", post("/v1/op/send_message", 65537, 65537), Ends::dropped},
        {"router reply at its bound", post("/v1/op/request_router_reply", 393216, 393216), Ends::request, {}, 393216},
        {"a name longer than the operation's", post("/v1/op/request_router_replyx", 393216, 393216), Ends::dropped},
        {"method of 17", std::string(17, 'M') + " / HTTP/1.1\r\n\r\n", Ends::dropped},
        {"method of 16", std::string(16, 'M') + " / HTTP/1.1\r\n\r\n", Ends::request},
        {"path of 2049", "GET /" + std::string(2048, 'p') + " HTTP/1.1\r\n\r\n", Ends::dropped},
        {"path of 2048", "GET /" + std::string(2047, 'p') + " HTTP/1.1\r\n\r\n", Ends::request},
        {"path not from the root", "GET v1/status HTTP/1.1\r\n\r\n", Ends::dropped},
        {"body cut short", post("/v1/op/get_session", 5, 4), Ends::dropped},
        {"nothing", "", Ends::dropped, kHeadTruncated},
        {"a bare LF in a field", "GET / HTTP/1.1\r\nx: a\nb\r\n\r\n", Ends::dropped},
        {"a bare CR in a field", "GET / HTTP/1.1\r\nx: a\rb\r\n\r\n", Ends::dropped},
        {"a CR before the line's CR LF", "GET / HTTP/1.1\r\r\n\r\n", Ends::dropped},
        {"lines ended by LF alone", "GET / HTTP/1.1\nHost: x\n\r\n\r\n", Ends::dropped},
        {"an empty value", "GET / HTTP/1.1\r\nx:\r\n\r\n", Ends::request},
        {"a tab inside a value", "GET / HTTP/1.1\r\nx: a\tb\r\n\r\n", Ends::request},
        {"a control byte in a value", "GET / HTTP/1.1\r\nx: a\x01b\r\n\r\n", Ends::dropped},
        {"an escape in a value", "GET / HTTP/1.1\r\nx: \x1b[2J\r\n\r\n", Ends::dropped},
        {"a DEL in a value", "GET / HTTP/1.1\r\nx: a\x7f\r\n\r\n", Ends::dropped},
        {"a NUL in a value", std::string("GET / HTTP/1.1\r\nx: a\0b\r\n\r\n", 26), Ends::dropped},
    };
    for (const auto& c : cases) {
        // 1024 brings a small case in one read, 1 splits it at each byte, and 7 lets the breaks
        // fall at uneven places, such as between a CR and its LF.
        for (const std::size_t split : {std::size_t{1024}, std::size_t{1}, std::size_t{7}}) {
            // In smaller reads the reader can have its five body bytes and finish before the extra
            // one arrives, so the same bytes would end as a request.
            if (split != 1024 && c.one_write) continue;
            // The head is scanned from its start on every read: byte by byte is
            // for the small cases.
            if (split == 1 && c.bytes.size() > 2000) continue;
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(split));
            Script script{c.bytes, split};
            auto outcome = read_request(script.reader(), {});
            // Together the three checks demand exactly one ending. They stop the test on a
            // mismatch because the lines below dereference the member that should be set.
            ASSERT_EQ(outcome.request.has_value(), c.ends == Ends::request);
            ASSERT_EQ(outcome.refusal.has_value(), c.ends == Ends::refused);
            ASSERT_EQ(outcome.dropped.has_value(), c.ends == Ends::dropped);
            if (c.ends == Ends::refused) {
                EXPECT_EQ(outcome.refusal->message, c.message);
            }
            if (c.ends == Ends::dropped && !c.message.empty()) {
                EXPECT_EQ(outcome.dropped->error.message(), c.message);
            }
            if (c.ends == Ends::request) {
                EXPECT_EQ(outcome.request->body.size(), c.body_size);
                // The count covers head and body together, so a completed request has used up the
                // script's bytes.
                EXPECT_EQ(outcome.request->bytes_read, c.bytes.size());
            }
        }
    }
}

TEST(HostHttpReader, ABodyPastItsBoundIsRefusedBeforeAnyOfItIsRead) {
    // The head alone, then the body would follow: the reader must not wait.
    Script script{post("/v1/op/send_message", 65537, 0) + std::string(10, 'b'), 1024};
    // Everything but the ten body bytes. The script is built first because the head's length is
    // measured from it.
    const auto head_size = script.bytes.size() - 10;
    // Makes the first read end exactly where the head does, so the reader has to decide before it
    // has seen a body byte.
    script.split = head_size;
    auto outcome = read_request(script.reader(), {});
    ASSERT_TRUE(outcome.dropped);
    // Any further read would have raised this count. The declared 65537 is enough to end the
    // exchange.
    EXPECT_EQ(script.given, head_size);
}

TEST(HostHttpReader, HeadersAreLowerCasedTrimmedAndKeptInArrivalOrder) {
    // X-Tag and x-tag meet under one lower-case name with their values in order. The value of E is
    // wrapped in a no-break space and an em space, written as UTF-8, so trimming goes beyond ASCII
    // white space, while the space inside the value stays.
    Script script{
        "PUT /v1/op/x?y=1 HTTP/1.1\r\nAccept:  application/protobuf \t\r\nX-Tag: one\r\nx-tag: "
        "two\r\nE: \xc2\xa0mid dle\xe2\x80\x83\r\n\r\n"};
    const auto accepted_at = std::chrono::steady_clock::now();
    auto outcome = read_request(script.reader(), accepted_at);
    ASSERT_TRUE(outcome.request);
    const auto& request = *outcome.request;
    EXPECT_EQ(request.method, "PUT");
    // The query stays part of the path.
    EXPECT_EQ(request.path, "/v1/op/x?y=1");
    EXPECT_EQ(request.accepted_at, accepted_at);
    const HeaderMap expected = {{"accept", {"application/protobuf"}}, {"e", {"mid dle"}}, {"x-tag", {"one", "two"}}};
    EXPECT_EQ(request.headers, expected);
}

TEST(HostHttpReader, AnInterruptedReadIsTriedAgainAndAFailedOneEndsTheExchange) {
    int calls = 0;
    const std::string bytes = "GET / HTTP/1.1\r\n\r\n";
    auto outcome = read_request(
        [&](std::span<std::uint8_t> buffer) -> platform::IoResult<std::size_t> {
            // The first call fails as interrupted and the second delivers the whole head, so a
            // request can only result if the reader asks again.
            if (calls++ == 0) return std::unexpected(platform::IoError::from_kind(platform::ErrorKind::Interrupted));
            std::copy(bytes.begin(), bytes.end(), buffer.begin());
            return bytes.size();
        },
        {});
    EXPECT_TRUE(outcome.request);
    outcome = read_request(
        [](std::span<std::uint8_t>) -> platform::IoResult<std::size_t> {
            return std::unexpected(platform::IoError::from_kind(platform::ErrorKind::TimedOut));
        },
        {});
    ASSERT_TRUE(outcome.dropped);
    // The read's own error is handed on, so the caller can tell a timeout from a malformed
    // request.
    EXPECT_EQ(outcome.dropped->error.kind(), platform::ErrorKind::TimedOut);
}

TEST(HostHttpReader, BodyBoundsFollowTheOperationTable) {
    EXPECT_EQ(body_bound("/v1/op/send_message"), 65536u);
    EXPECT_EQ(body_bound("/v1/op/request_router_reply"), 393216u);
    EXPECT_EQ(body_bound("/v1/op/request_router_transcription"), 1258291u);
    EXPECT_EQ(body_bound("/v1/op/request_router_image"), 4718592u);
    // The whole path is compared, query included, so "?x" already misses the table and falls back
    // to the general bound of 65536 that /v1/status gets too.
    EXPECT_EQ(body_bound("/v1/op/request_router_image?x"), 65536u);
    EXPECT_EQ(body_bound("/v1/status"), 65536u);
}

TEST(HostHttpReader, BoundedTokens) {
    EXPECT_TRUE(is_bounded_token("k"));
    // The tilde, 0x7e, is the last printable ASCII character and 256 the greatest length. One more
    // character, a space or DEL (0x7f) makes the token invalid, and so does an empty text.
    EXPECT_TRUE(is_bounded_token(std::string(256, '~')));
    EXPECT_FALSE(is_bounded_token(""));
    EXPECT_FALSE(is_bounded_token(std::string(257, 'k')));
    EXPECT_FALSE(is_bounded_token("a b"));
    EXPECT_FALSE(is_bounded_token("a\x7f"));
}

}  // namespace
}  // namespace vantor::host::http
