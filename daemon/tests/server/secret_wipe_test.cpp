// A password that reaches the daemon leaves no copy in memory that was given
// back: every block freed while a request is read, handled and dropped is
// searched for it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "server/frame_io.h"
#include "tests/support/freed_memory.h"

namespace {

constexpr char kMarker[] = "Correct-Horse-Battery-Staple-71";
// Searched from its second byte: clearing a string writes a terminator there.
constexpr std::string_view kWatched = std::string_view(kMarker).substr(1);

}  // namespace

namespace vantor::server {
namespace {

namespace asio = boost::asio;

TEST(SecretWipe, APasswordLeavesNoCopyBehind) {
    asio::io_context io;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    Socket daemon(io);
    daemon.assign(asio::local::stream_protocol(), fds[0]);
    std::string body = std::string(R"({"version":16,"command":{"auth_password":{"email":"a@b","password":")") +
                       kMarker + R"(","captcha_token":"tok","attempt":"6f9619ff8b86d011b42d00c04fc964ff"}}})";
    auto header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    std::string frame(header.begin(), header.end());
    frame += body;
    ASSERT_EQ(::send(fds[1], frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    // The test's own copies are wiped before the search starts.
    std::memset(body.data(), 0, body.size());
    std::memset(frame.data(), 0, frame.size());

    testing::freed_memory::watch(kWatched);
    bool decoded = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto request = co_await read_request_frame(daemon);
            decoded = request.has_value() &&
                      std::get<protocol::command::AuthPassword>(request->command).password.view() == kMarker;
        },
        asio::detached);
    io.run();
    const int leaks = testing::freed_memory::stop();
    ::close(fds[1]);
    EXPECT_TRUE(decoded);
    EXPECT_EQ(leaks, 0);
}

// A frame that never completes: the client stops halfway, or the deadline
// cancels the read. The part already read is wiped all the same.
TEST(SecretWipe, AnUnfinishedFrameLeavesNoCopyBehind) {
    enum class End { client_closes, deadline_cancels };
    for (End end : {End::client_closes, End::deadline_cancels}) {
        asio::io_context io;
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        Socket daemon(io);
        daemon.assign(asio::local::stream_protocol(), fds[0]);
        std::string body = std::string(R"({"version":16,"command":{"auth_password":{"email":"a@b","password":")") +
                           kMarker + R"(","captcha_token":"tok",)";
        // The length announces more than is ever sent.
        auto header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size() + 100));
        std::string frame(header.begin(), header.end());
        frame += body;
        ASSERT_EQ(::send(fds[1], frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        std::memset(body.data(), 0, body.size());
        std::memset(frame.data(), 0, frame.size());
        if (end == End::client_closes) ::shutdown(fds[1], SHUT_WR);

        testing::freed_memory::watch(kWatched);
        bool failed = false;
        asio::steady_timer deadline(io, std::chrono::milliseconds(50));
        if (end == End::deadline_cancels) {
            deadline.async_wait([&](const boost::system::error_code& ec) {
                if (!ec) daemon.cancel();
            });
        }
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                auto request = co_await read_request_frame(daemon);
                failed = !request.has_value();
                deadline.cancel();
            },
            asio::detached);
        io.run();
        const int leaks = testing::freed_memory::stop();
        ::close(fds[1]);
        EXPECT_TRUE(failed) << static_cast<int>(end);
        EXPECT_EQ(leaks, 0) << static_cast<int>(end);
    }
}

}  // namespace
}  // namespace vantor::server
