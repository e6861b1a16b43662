// A program of its own: every block freed while a request frame is written
// is searched for the secret it carries, so that a password or a CAPTCHA
// answer leaves no copy behind in memory that was given back, whether its
// frame is sent or refused as over its command's limit.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "client/exchange.h"
#include "protocol/command.h"
#include "protocol/command_table.h"
#include "tests/support/freed_memory.h"

namespace vantor::client {
namespace {

constexpr char kMarker[] = "Correct-Horse-Battery-Staple-71";
// Searched from its second byte: clearing a string writes a terminator there.
constexpr std::string_view kWatched = std::string_view(kMarker).substr(1);

struct Written {
    bool sent = false;
    std::string error;
    std::size_t received = 0;  // bytes the peer could read
    bool carried = false;      // the frame on the socket held the secret
    int holding = 0;           // freed blocks that still held it
};

Written write_one(const protocol::Command& command) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    int size = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    Connection connection{platform::UniqueFd(fds[0])};
    Written out;
    testing::freed_memory::watch(kWatched);
    auto written = write_frame(connection, command, std::nullopt);
    out.holding = testing::freed_memory::stop();
    out.sent = written.has_value();
    if (!written) out.error = written.error().report();
    // What the peer reads goes into static storage, which is never freed.
    static char received[1 << 16];
    for (ssize_t n; out.received < sizeof received &&
                    (n = ::recv(fds[1], received + out.received, sizeof received - out.received, MSG_DONTWAIT)) > 0;)
        out.received += static_cast<std::size_t>(n);
    out.carried = std::string_view(received, out.received).find(kMarker) != std::string_view::npos;
    std::memset(received, 0, sizeof received);
    ::close(fds[1]);
    return out;
}

TEST(FrameWipe, ASecretLeavesNoCopyBehindWhetherItsFrameIsSentOrRefused) {
    const std::string over(protocol::kSecretRequest, 'x');
    struct Case {
        std::string name;
        std::string email, password, captcha;
        bool sent;
    } cases[] = {
        {"a password sent", "a@b", kMarker, "tok", true},
        {"a password escaped on its way", "a@b", std::string(kMarker) + std::string(600, '\x01'), "tok", true},
        // The body outgrows its room after the secret is in it.
        {"a password before a long CAPTCHA answer", "a@b", kMarker, over, false},
        {"a long password", "a@b", std::string(kMarker) + over, "tok", false},
        {"a long CAPTCHA answer", "a@b", "pass", std::string(kMarker) + over, false},
        {"a password escaped past the limit", "a@b", std::string(kMarker) + std::string(1500, '\x01'), "tok", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::command::AuthPassword sign_in;
        sign_in.email = c.email;
        sign_in.password = json::SecretText(c.password);
        sign_in.captcha_token.text = json::SecretText(c.captcha);
        const protocol::Command command{std::move(sign_in)};
        const Written written = write_one(command);
        EXPECT_EQ(written.sent, c.sent) << written.error;
        EXPECT_EQ(written.holding, 0);
        if (c.sent) {
            EXPECT_TRUE(written.carried);
        } else {
            EXPECT_EQ(written.error, R"(Custom { kind: Other, error: "desktop message too large" })");
            EXPECT_EQ(written.received, 0u);
        }
    }
}

}  // namespace
}  // namespace vantor::client
