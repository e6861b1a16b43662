/*
 * These tests drive the frame reader and writer over a real Unix socket pair, with the daemon end
 * on Asio and the client end on plain system calls. Pair owns both ends and turns each coroutine
 * into a blocking call that returns its result. Reads are fed by a second thread, while a write
 * runs on the calling thread, so a body too big for the socket buffer needs a reader started
 * beforehand. The cases sit at the size limits and one byte past them.
 */
#include "server/frame_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <string>
#include <thread>

namespace vantor::server {
namespace {

namespace asio = boost::asio;

// Only the length prefix, so a test can announce a size that differs from the bytes that follow.
std::string raw_length(std::uint32_t length) {
    auto header = protocol::encode_frame_length(length);
    return std::string(header.begin(), header.end());
}

std::string frame(const std::string& body) { return raw_length(static_cast<std::uint32_t>(body.size())) + body; }

// Trailing spaces are legal JSON, so a padded body still decodes: the 33 bytes of kStatus padded
// to 4096 gain 4063 spaces. A size below the body's own would cut it short.
std::string padded(std::string body, std::size_t size) {
    body.resize(size, ' ');
    return body;
}

// One daemon-side socket and the raw client end of it.
struct Pair {
    // Declared before the socket, which is built from it and must be destroyed first.
    asio::io_context io;
    Socket daemon{io};
    int client = -1;

    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        // The socket owns this descriptor from here on; the client end stays a bare one that the
        // destructor closes.
        daemon.assign(asio::local::stream_protocol(), fds[0]);
        client = fds[1];
    }
    ~Pair() {
        if (client >= 0) ::close(client);
    }

    // The client writes `bytes` (from its own thread) and then closes its end.
    platform::IoResult<protocol::Request> read_after(std::string bytes) {
        // Sending needs its own thread: a body near the read cap overfills the socket buffer, and
        // send would block until the coroutine below starts reading.
        std::thread writer([this, bytes = std::move(bytes)] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::shutdown(client, SHUT_WR);
        });
        std::optional<platform::IoResult<protocol::Request>> result;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { result = co_await read_request_frame(daemon); }, asio::detached);
        io.run();
        // run() leaves the context stopped once it is out of work; without restart() the next
        // run() on this Pair would return at once and leave its result empty.
        io.restart();
        writer.join();
        return std::move(*result);
    }

    platform::IoResult<void> write(const protocol::Response& response) {
        std::optional<platform::IoResult<void>> result;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { result = co_await write_response_frame(daemon, response); },
            asio::detached);
        io.run();
        io.restart();
        return std::move(*result);
    }

    // Everything the client end can read now that the daemon end is closed.
    std::string drain() {
        // Closing comes first because recv returns 0, which ends the loop, only when the other end
        // is gone. No further write is possible on this Pair.
        daemon.close();
        std::string out;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }
};

const std::string kStatus = R"({"version":16,"command":"status"})";
const std::string kFrameSize = R"(Custom { kind: InvalidData, error: "invalid desktop frame size" })";
const std::string kMessage = R"(Custom { kind: InvalidData, error: "invalid desktop message" })";

TEST(ReadRequestFrame, LimitsAndRefusals) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string report;  // empty: accepted
    };
    const std::string install = R"({"version":16,"command":{"install":{"game_id":"g","title":"t","artwork":null}}})";
    const std::string password =
        R"({"version":16,"command":{"auth_password":{"email":"a","password":"p","captcha_token":"t","attempt":"6f9619ff8b86d011b42d00c04fc964ff"}}})";
    // The order of checks shows in the reports. A length of zero or above 7'344'128 is refused up
    // front; the body is then read and decoded, and only then is the command's own limit applied.
    // So 5000 bytes of malformed text report a bad message, not a bad size, and 8000 bytes pass
    // for the password command but not for install.
    const std::vector<Case> cases{
        {"zero length", raw_length(0) + kStatus, kFrameSize},
        {"over the read cap", raw_length(7'344'129) + kStatus, kFrameSize},
        {"at the read cap, read and then decoded", frame(padded("{", 7'344'128)), kMessage},
        {"status at its limit", frame(padded(kStatus, 4096)), ""},
        {"status one over its limit", frame(padded(kStatus, 4097)), kFrameSize},
        {"malformed and over the limit", frame(padded("{\"version\":", 5000)), kMessage},
        {"password-carrying command at 8000", frame(padded(password, 8000)), ""},
        {"ordinary command at 8000", frame(padded(install, 8000)), kFrameSize},
        {"a second value", frame(kStatus + kStatus), kMessage},
        {"not UTF-8", frame("{\"version\":16,\"command\":\"\xff\"}"), kMessage},
        {"close after the length", raw_length(40), "Kind(UnexpectedEof)"},
        {"close inside the length", raw_length(40).substr(0, 3), "Kind(UnexpectedEof)"},
        {"close inside the body", raw_length(40) + "{\"version\"", "Kind(UnexpectedEof)"},
    };
    for (const auto& c : cases) {
        // A fresh pair for each case, since the client's sending side is shut down and a refused
        // body may leave unread bytes.
        Pair pair;
        auto result = pair.read_after(c.bytes);
        if (c.report.empty()) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().report();
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().report(), c.report) << c.name;
        }
    }
}

TEST(ReadRequestFrame, OversizedLengthIsRefusedWithoutReadingTheBody) {
    Pair pair;
    auto result = pair.read_after(raw_length(7'344'129) + "{}");
    ASSERT_FALSE(result.has_value());
    // The body's bytes are still waiting: nothing past the length was read.
    char buffer[2];
    // The writer has been joined, so both bytes of the body have already arrived; had they been
    // consumed, recv would return 0 here.
    EXPECT_EQ(::recv(pair.daemon.native_handle(), buffer, 2, 0), 2);
}

// An `artwork` answer whose text is exactly `size` bytes long.
protocol::Response artwork_of_size(std::size_t size) {
    // The empty envelope is 42 bytes, so a size of 6'291'456 takes 6'291'414 letters. The letter
    // needs no JSON escape, which keeps the count exact. A size below 42 would wrap round.
    const std::size_t around = std::string_view(R"({"state":"artwork","version":16,"data":""})").size();
    return protocol::response::Artwork{.data = std::string(size - around, 'A')};
}

TEST(WriteResponseFrame, WritesLengthThenCompactBodyUpToTheCap) {
    Pair pair;
    protocol::Response response = protocol::stopping_answer("7-1");
    ASSERT_TRUE(pair.write(response).has_value());
    EXPECT_EQ(pair.drain(), frame(R"({"state":"stopping","version":16,"instance":"7-1"})"));
}

TEST(WriteResponseFrame, BodyAtTheCapIsWritten) {
    Pair pair;
    protocol::Response large = artwork_of_size(6'291'456);
    std::string received;
    // Must be running before the write: the body does not fit in the socket buffer, and the write
    // would otherwise never finish.
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(pair.client, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    auto result = pair.write(large);
    // Ends the reader's loop, so it has to come before join(); received is safe to compare only
    // after that.
    pair.daemon.close();
    reader.join();
    ASSERT_TRUE(result.has_value()) << result.error().report();
    EXPECT_EQ(received, frame(protocol::response_serialize(large)));
}

TEST(WriteResponseFrame, OverTheCapNothingIsWritten) {
    Pair pair;
    protocol::Response too_large = artwork_of_size(6'291'457);
    auto result = pair.write(too_large);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().report(), R"(Custom { kind: Other, error: "desktop message too large" })");
    // Not even the length went out, so the client never sees the start of a frame that will not
    // follow.
    EXPECT_EQ(pair.drain(), "");
}

}  // namespace
}  // namespace vantor::server
