/*
 * Runs the client's request and response exchange against a scripted daemon on a real local socket
 * in temporary directories. Each test hands the daemon a script, which its thread runs for one
 * accepted connection after another, while the test thread makes the client calls. Frames are a
 * four-byte length followed by a JSON body, and the helpers build and read them by hand so that
 * broken ones can be sent too. What a script records is shared between the two threads, so tests
 * that count connections stop the daemon before they look at it.
 */
#include "client/exchange.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "desktop_dir/desktop_dir.h"
#include "platform/local_socket.h"
#include "tests/support/temp_dir.h"

namespace vantor::client {
namespace {

using platform::ErrorKind;
using protocol::Command;
using protocol::CommandKind;
namespace command = protocol::command;

// Gives a well-formed frame, whose length always matches its body. Cases that need a false length
// use raw_length and add their own bytes.
std::string frame(const std::string& body) {
    auto header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    return std::string(header.begin(), header.end()) + body;
}

// Only the length, so that a case can promise more bytes than it sends: raw_length(20) followed by
// nine bytes is a body cut short.
std::string raw_length(std::uint32_t length) {
    auto header = protocol::encode_frame_length(length);
    return std::string(header.begin(), header.end());
}

// One send may take only part of the bytes, as with the body of several megabytes below, so the
// loop goes on from where the last one ended.
void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a client that has already closed would raise SIGPIPE
        // and end the whole test program.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // A client that hangs up early is an expected result in some cases, so the script just
        // stops writing and the test judges by what the client reports.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Reads one request frame; returns its body, or nothing if the peer closed
// before a whole frame came.
std::optional<std::string> receive_frame(int fd) {
    // A stream socket may deliver a frame in pieces, so this collects until n bytes are there. End
    // of stream and a failed read both give nothing, even if some bytes had come; n of 0 gives an
    // empty string without reading.
    auto read_n = [&](std::size_t n) -> std::optional<std::string> {
        std::string out(n, '\0');
        std::size_t done = 0;
        while (done < n) {
            ssize_t got = ::recv(fd, out.data() + done, n - done, 0);
            if (got <= 0) return std::nullopt;
            done += static_cast<std::size_t>(got);
        }
        return out;
    };
    auto header = read_n(4);
    if (!header) return std::nullopt;
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), header->data(), 4);
    return read_n(protocol::decode_frame_length(bytes));
}

// Its members match Ready{16, "1-1", 1, 1} in the first test. Tests that only need some valid
// answer send it as well.
const std::string kReady = R"({"state":"ready","version":16,"instance":"1-1","pid":1,"host_interface_version":1})";

// A stand-in daemon on the data directory's socket that answers each
// connection with the given script, one connection at a time.
class ScriptedDaemon {
public:
    using Script = std::function<void(int fd)>;

    // The environment belongs to the whole process, so the client code under test sees the same
    // runtime directory as the daemon. For that reason only one instance may be alive at a time: a
    // second would replace the variable, and the first to go would unset it.
    ScriptedDaemon() {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        dir_ = data_.path();
        auto name = desktop_dir::desktop_pipe_name(dir_);
        socket_path_ = *platform::local_socket_path(*name);
    }
    // Stopping comes first because destroying a thread that is still joinable ends the program.
    ~ScriptedDaemon() {
        stop();
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Listens before the thread starts, so a client may connect as soon as this returns; its
    // connection waits in the queue until the thread accepts it. The script runs on that thread,
    // and what it captures by reference must outlive its last run.
    void serve(Script script) {
        auto listener = platform::listen_owner_only(socket_path_, 8);
        ASSERT_TRUE(listener.has_value()) << listener.error().report();
        listener_ = std::move(*listener);
        thread_ = std::thread([this, script = std::move(script)] {
            for (;;) {
                int fd = ::accept(listener_.get(), nullptr, nullptr);
                // This is the loop's only way out, taken once stop has shut the listener down.
                if (fd < 0) return;
                script(fd);
                ::close(fd);
            }
        });
    }

    // Can be called again without effect, which matters because tests call it early and the
    // destructor calls it once more. A script still running is waited for, so it must return once
    // its client has gone.
    void stop() {
        // Shutting down wakes a thread blocked in accept; closing the descriptor alone would not.
        // The descriptor is closed only after the join, so the thread never uses a number that has
        // been given to something else.
        if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        listener_.reset();
        ::unlink(socket_path_.c_str());
    }

    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& socket_path() const { return socket_path_; }

private:
    testing::TempDir runtime_;
    testing::TempDir data_;
    std::filesystem::path dir_;
    std::filesystem::path socket_path_;
    platform::UniqueFd listener_;
    std::thread thread_;
};

TEST(ClientExchange, SendsTheEnvelopeAndReadsTheAnswer) {
    ScriptedDaemon daemon;
    std::string received;
    daemon.serve([&](int fd) {
        // Stored before the answer is sent, so the text is in place by the time the client has its
        // response.
        received = receive_frame(fd).value_or("");
        send_all(fd, frame(kReady));
    });
    auto response = request_with_deadline(Command{command::Status{}}, daemon.dir());
    ASSERT_TRUE(response.has_value()) << response.error().report();
    EXPECT_EQ(received, R"({"version":16,"command":"status"})");
    EXPECT_EQ(*response, protocol::Response(protocol::response::Ready{16, "1-1", 1, 1}));
}

TEST(ClientExchange, ResponseFramesAreCheckedAsTheyAreRead) {
    const std::string padded_max = [] {
        std::string body = R"({"state":"stopping","version":16,"instance":"a"})";
        // Spaces after a JSON value are allowed, so the body grows to exactly 6 MiB (6 * 1024 *
        // 1024 = 6291456) and stays valid.
        body.resize(6'291'456, ' ');
        return body;
    }();
    struct Case {
        std::string name;
        std::string bytes;   // what the daemon writes before it closes
        std::string report;  // empty: success
    };
    // The order of the checks shows in the reports. The length over the cap is followed by only
    // two bytes, yet the report is a bad size and not an early end, so the size is judged before
    // the body is read. A stream that ends inside the length is reported differently from one that
    // ends inside the body. A version of 4294967296 does not fit 32 bits and makes the message
    // invalid, whereas 15 is readable but incompatible.
    const std::vector<Case> cases{
        {"zero length", raw_length(0), R"(Custom { kind: InvalidData, error: "invalid desktop frame size" })"},
        {"over the cap", raw_length(6'291'457) + "{}",
         R"(Custom { kind: InvalidData, error: "invalid desktop frame size" })"},
        {"at the cap", frame(padded_max), ""},
        {"close inside the length", raw_length(20).substr(0, 2), "Kind(UnexpectedEof)"},
        {"close inside the body", raw_length(20) + R"({"state")",
         R"(Custom { kind: UnexpectedEof, error: "early eof" })"},
        {"not json", frame("hello"), R"(Custom { kind: InvalidData, error: "invalid desktop message" })"},
        {"two values", frame(kReady + kReady), R"(Custom { kind: InvalidData, error: "invalid desktop message" })"},
        {"old version", frame(R"({"state":"stopping","version":15,"instance":"a"})"),
         R"(Custom { kind: InvalidData, error: "incompatible desktop control version" })"},
        {"no version", frame(R"({"state":"stopping","instance":"a"})"),
         R"(Custom { kind: InvalidData, error: "invalid desktop message" })"},
        {"version over 32 bits", frame(R"({"state":"stopping","version":4294967296,"instance":"a"})"),
         R"(Custom { kind: InvalidData, error: "invalid desktop message" })"},
        {"a key outside the state", frame(R"({"state":"stopping","version":16,"instance":"a","pid":1})"),
         R"(Custom { kind: InvalidData, error: "invalid desktop message" })"},
        {"an unknown state", frame(R"({"state":"starting","version":16})"),
         R"(Custom { kind: InvalidData, error: "invalid desktop message" })"},
    };
    for (const auto& c : cases) {
        ScriptedDaemon daemon;
        daemon.serve([&](int fd) {
            // The request is taken off the socket first. On Linux, closing a Unix socket with
            // unread input gives the peer a connection reset, which would hide the end of stream
            // that some cases expect.
            receive_frame(fd);
            send_all(fd, c.bytes);
        });
        auto response = client_exchange(daemon.dir(), Command{command::Shutdown{}});
        if (c.report.empty()) {
            ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error().report();
            EXPECT_TRUE(std::holds_alternative<protocol::response::Stopping>(*response));
        } else {
            ASSERT_FALSE(response.has_value()) << c.name;
            EXPECT_EQ(response.error().report(), c.report) << c.name;
        }
    }
}

TEST(ClientExchange, RequestOverItsLimitIsRefusedAfterConnectingAndBeforeWriting) {
    ScriptedDaemon daemon;
    std::vector<std::optional<std::string>> seen;
    daemon.serve([&](int fd) {
        auto body = receive_frame(fd);
        seen.push_back(body);
        // No frame means the client closed without sending a request, so there is nobody to
        // answer.
        if (body) send_all(fd, frame(kReady));
    });
    // {"version":16,"command":{"catalog":{"cursor":"..."}}} of exactly 4096 bytes.
    const std::size_t envelope = std::string(R"({"version":16,"command":{"catalog":{"cursor":""}}})").size();
    Command at_limit{command::Catalog{std::string(4096 - envelope, 'x'), std::nullopt}};
    Command over_limit{command::Catalog{std::string(4097 - envelope, 'x'), std::nullopt}};
    command::AuthPassword sign_in;
    // This alone passes 4096 bytes, yet the request is sent: the limit depends on the command.
    sign_in.email = std::string(5000, 'e');
    sign_in.captcha_token.text = json::SecretText("token");
    Command password{std::move(sign_in)};
    EXPECT_TRUE(client_exchange(daemon.dir(), at_limit).has_value());
    auto refused = client_exchange(daemon.dir(), over_limit);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().report(), R"(Custom { kind: Other, error: "desktop message too large" })");
    EXPECT_TRUE(client_exchange(daemon.dir(), password).has_value());
    // Joins the script's thread, so seen is complete and no longer being written when it is read.
    daemon.stop();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]->size(), 4096u);
    EXPECT_EQ(seen[1], std::nullopt);  // connected, then closed with no byte sent
    EXPECT_TRUE(seen[2].has_value());
}

TEST(ClientExchange, AMoveToAFolderWhoseNameIsNotUtf8IsNeverSent) {
    ScriptedDaemon daemon;
    std::vector<std::optional<std::string>> seen;
    daemon.serve([&](int fd) {
        auto body = receive_frame(fd);
        seen.push_back(body);
        if (body) send_all(fd, frame(kReady));
    });
    // C3 BC is a valid two-byte UTF-8 sequence, so a name outside ASCII passes; the byte FF in the
    // next path can never occur in UTF-8.
    Command readable{command::LibraryManage{library::management::MoveLibrary{"/home/ann/Spiele \xC3\xBC"}}};
    Command unreadable{command::LibraryManage{library::management::MoveLibrary{"/home/ann/\xFF"}}};
    EXPECT_TRUE(client_exchange(daemon.dir(), readable).has_value());
    auto refused = client_exchange(daemon.dir(), unreadable);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().report(),
              R"(Custom { kind: InvalidInput, error: "path contains invalid UTF-8 characters" })");
    daemon.stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::nullopt);
}

TEST(ClientExchange, NoDaemonIsNotFoundAndBadDirectoriesFailFirst) {
    ScriptedDaemon daemon;  // nothing listening
    // The data directory exists but no socket has been bound, so connecting fails with the
    // system's own error, which is passed on as it is.
    auto missing = client_exchange(daemon.dir(), Command{command::Status{}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(missing.error().report(), R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");

    auto relative = request_with_deadline(Command{command::Status{}}, "relative/dir");
    EXPECT_EQ(relative.error().message(), "desktop directory must be absolute");
}

// Lists only the commands that differ from the usual 60 seconds. A command added to the protocol
// is therefore expected to have 60 until it gets an entry here.
TEST(ClientExchange, DeadlinesFollowTheCommandTable) {
    const std::map<std::string, int> expected{
        {"catalog", 12},
        {"artwork", 12},
        {"game_comments", 12},
        {"store_items", 12},
        {"passport_artwork", 12},
        {"game_detail", 22},
        {"ideas", 22},
        {"game_updates", 22},
        {"remix", 77},
        {"mod", 2},
        {"status", 2},
        {"watch", 2},
        {"shutdown", 2},
        {"account_watch", 2},
        {"library_watch", 2},
        {"assistant_turn", 2},
        {"social_watch", 2},
        {"game_checkout_watch", 2},
    };
    for (std::size_t i = 0; i < protocol::kCommandCount; ++i) {
        // Relies on the command kinds being numbered from 0 without gaps up to kCommandCount.
        auto kind = static_cast<CommandKind>(i);
        std::string name(protocol::command_name(kind));
        auto it = expected.find(name);
        EXPECT_EQ(command_deadline(kind).count(), it == expected.end() ? 60 : it->second) << name;
    }
}

TEST(ClientExchange, SilentDaemonTimesOutAtTheDeadline) {
    ScriptedDaemon daemon;
    daemon.serve([&](int fd) {
        // Taking the request first means that the client's wait is for the answer and not for its
        // own write.
        receive_frame(fd);
        char byte;
        ::recv(fd, &byte, 1, 0);  // wait for the client to give up
    });
    auto started = Clock::now();
    auto response = request_with_deadline(Command{command::Status{}}, daemon.dir());
    auto waited = Clock::now() - started;
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().report(), "Kind(TimedOut)");
    // The lower bound is the two seconds that status has in the table above; the upper one is wide
    // so that a slow machine does not fail the test.
    EXPECT_GE(waited, std::chrono::seconds(2));
    EXPECT_LT(waited, std::chrono::seconds(10));
}

TEST(ClientExchange, QuickRequestKeepsTheConnectionOpen) {
    ScriptedDaemon daemon;
    std::vector<bool> closed_after_first;
    daemon.serve([&](int fd) {
        receive_frame(fd);
        send_all(fd, frame(kReady));
        // Either the client closes (EOF) or it is still there for a second answer.
        char byte;
        // Without waiting, recv gives 0 if the client has closed and a negative result if it is
        // still connected but silent. A negative first result may only mean that the client has
        // not closed yet, so it is asked again after 100 milliseconds.
        ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (got < 0) {
            ::usleep(100'000);
            got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        }
        closed_after_first.push_back(got == 0);
        if (got != 0) send_all(fd, frame(R"({"state":"stopping","version":16,"instance":"2"})"));
    });
    auto kept = quick_request(Command{command::LibraryWatch{}}, daemon.dir());
    ASSERT_TRUE(kept.has_value()) << kept.error().report();
    // Reads from the connection that quick_request handed back, so the second frame can arrive
    // only if that connection was kept open.
    auto second = read_frame(kept->connection, Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(second.has_value()) << second.error().report();
    EXPECT_EQ(*second, protocol::Response(protocol::response::Stopping{16, "2"}));

    auto once = request_with_deadline(Command{command::LibraryWatch{}}, daemon.dir());
    ASSERT_TRUE(once.has_value());
    // The script notes its finding after it has answered, so the client can return before the
    // second entry exists; the join makes sure of it.
    daemon.stop();
    EXPECT_EQ(closed_after_first, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace vantor::client
