// The hosted launch called from a thread of its own, as the library's launch
// job calls it, with a real account service signed in on the stand-in and a
// test Player Host: the games are shell and Python programs that talk to
// their host with curl and raw sockets through VANTOR_PLAYER_HOST_SOCKET.

#include "game/hosted_launch.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "daemon/tests/auth/game/session_fixture.h"
#include "game/game_client.h"
#include "game/host_upstream.h"
#include "game/listener.h"
#include "game/watchdog.h"
#include "host/answers.h"
#include "platform/local_socket.h"
#include "play_events/play_events.h"

namespace vantor::game {
namespace {

using auth::game::SpawnGateTest;
namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The span borrows the view's characters in place and copies nothing, so the text behind it has to
// stay alive until the write that takes it has returned.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Per-route answers, a lane whose operation waits until released, an event
// stream that writes its head and holds until stopped, and a panicking route.
class TestHost final : public host::PlayerHost {
public:
    // What analytics_lane_fits answers. It is a plain bool that the launch's threads may read, so
    // a test sets it before play and leaves it alone while a game runs. The same goes for
    // searching and stream_ends.
    bool lane = true;
    bool searching = false;  // the binding's flag, with a ticket searching
    // When set, run_event_stream ends with "upstream_closed" straight after its head instead of
    // holding the stream open until it is stopped.
    bool stream_ends = false;
    // Raised before the stream's head is written, so a game that has read the head is already
    // counted. It is atomic because streams run on the launch's threads while the test thread
    // reads it.
    std::atomic<int> streams_started{0};
    std::atomic<int> channel_streams{0};    // of them, those that asked for channel events
    std::atomic<bool> game_running{false};  // the launch has its game's process

    void game_started(std::uint32_t) override { game_running = true; }

    // Gathers bytes until the blank line that ends a request head. A failed read, an end of stream
    // or an overlong head gives no request. The method never reads on for a body; bytes that came
    // along with the head are only counted in bytes_read.
    std::optional<host::HostRequest> read_request(const transport::Connection& connection,
                                                  std::chrono::steady_clock::time_point accepted_at) override {
        std::string text;
        std::array<std::uint8_t, 1024> buffer{};
        std::size_t end = std::string::npos;
        while ((end = text.find("\r\n\r\n")) == std::string::npos) {
            auto read = transport::read_with_deadline(connection, buffer);
            // The size is tested before the new bytes are added, so the text can pass the limit by
            // one buffer: 16384 bytes plus a read of 1024 makes 17408. If the blank line is still
            // absent then, the next read ends in nullopt.
            if (!read || *read == 0 || text.size() > 16384) return std::nullopt;
            text.append(reinterpret_cast<const char*>(buffer.data()), *read);
        }
        host::HostRequest request;
        // Only the first two words of the request line are kept: "GET /v1/status HTTP/1.1" gives
        // the method GET and the path /v1/status, with the query still attached where there is
        // one.
        std::istringstream line(text.substr(0, text.find("\r\n")));
        line >> request.method >> request.path;
        request.accepted_at = accepted_at;
        request.bytes_read = text.size();
        return request;
    }
    // Analytics and event requests are not answered here. The outcome hands them back to the
    // launch, and their answers come from answer_analytics and run_event_stream. Any other label
    // is written out at once, as 200 for "status" and 404 for the rest.
    host::RouteOutcome handle_request(transport::CountingWriter& writer, const host::HostRequest& request) override {
        const std::string_view label = listener::route_label(request.path);
        if (label == "capture_analytics") return {host::Handled::analytics_lane, std::nullopt};
        if (label == "events") {
            host::EventStreamAsk ask;
            // A plain substring search: "/v1/events?after=0&channels=1" asks for channel events,
            // "/v1/events?after=0" does not.
            ask.channels = request.path.find("channels=1") != std::string::npos;
            return {host::Handled::event_stream, ask};
        }
        // Thrown before a single byte is written, which is why the game that asks this route reads
        // an empty answer and not a broken one.
        if (label == "panic") throw std::runtime_error("panic");
        const std::string body = label == "status" ? "status-body" : "";
        // The length is taken from the body itself, so the client knows where the answer ends: 11
        // for "status-body", 0 for the empty body of a 404.
        const std::string head = "HTTP/1.1 " + std::string(label == "status" ? "200 OK" : "404 Not Found") +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
        (void)writer.write_all(bytes_of(head));
        return {};
    }
    // Keeps its request open until release() is called, so a test can hold the analytics lane
    // occupied for as long as it needs. After 20 s it answers 200 anyway, which bounds a run in
    // which nobody releases it.
    void answer_analytics(const transport::Connection& connection, const host::HostRequest&) override {
        std::unique_lock lock(mutex_);
        ++analytics_waiting_;
        // The flag is checked before sleeping, so a release that came earlier is not missed: once
        // release_ is true, the next operation on the lane passes straight through.
        released_.wait_for(lock, 20s, [&] { return release_; });
        // The answer is written without the mutex, so a slow reader cannot hold up release() or
        // another operation.
        lock.unlock();
        (void)host::http::write_response(connection, 200, "application/protobuf", bytes_of("ok"));
    }
    // Returns the reason when the stream ends by itself, "game_write" for a failed write or
    // "upstream_closed" for stream_ends, and nullopt when it was stopped from outside.
    std::optional<std::string> run_event_stream(const transport::Connection& connection,
                                                const host::EventStreamAsk& ask, std::stop_token stop) override {
        if (ask.channels) ++channel_streams;
        ++streams_started;
        constexpr std::string_view kHead =
            "HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\nCache-Control: no-store\r\nConnection: "
            "close\r\n\r\n";
        if (!transport::write_all(connection, bytes_of(kHead))) return "game_write";
        if (stream_ends) return "upstream_closed";
        std::mutex mutex;
        std::condition_variable changed;
        // Taking the mutex in the callback closes the gap between the waiter's check of the stop
        // and its going to sleep; a notify falling into that gap would be lost and the stream
        // would never end. If the stop was already requested, the callback runs right here on this
        // thread.
        std::stop_callback wake(stop, [&] {
            std::lock_guard inner(mutex);
            changed.notify_all();
        });
        // Locked only after the callback is registered, because a stop requested earlier runs the
        // callback inside its constructor and would deadlock on a mutex already held. Being
        // declared last, the lock is also released first, before the callback's destructor waits
        // for a run in progress on another thread.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop.stop_requested(); });
        return std::nullopt;
    }
    // The ticket follows the same flag as matchmaking(), so the host never reports a search
    // without having a ticket to name for it.
    std::optional<host::SearchTicket> pending_search_ticket() override {
        if (!searching) return std::nullopt;
        return host::SearchTicket{"tkt_1", "key-1"};
    }
    bool analytics_lane_fits() const override { return lane; }
    bool matchmaking() const override { return searching; }
    void shutdown() override { shut_down = true; }

    // The flag only goes from false to true, so calling this again, or before anything waits, does
    // no harm.
    void release() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    // Set by shutdown(). Tests read it after play to see that the launch closed its host, also
    // when no game was started.
    std::atomic<bool> shut_down{false};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    int analytics_waiting_ = 0;
};

// The fixture's play() runs one game to its end on the calling thread, while the account service
// and the reports work on the runtime. A test that has to act during the game therefore needs a
// thread of its own.
class HostedLaunch : public SpawnGateTest {
protected:
    // Ends the session that current_ describes, by its generation. The service and the generation
    // are passed as parameters and not captured, so the coroutine keeps them in its own frame.
    void sign_out_on_runtime() {
        on_runtime([](auth::AuthService& s, std::uint64_t generation) -> asio::awaitable<bool> {
            co_await s.end_session(auth::AccountTokenFailure{auth::account::Problem::cancelled, {}, {}}, generation);
            co_return true;
        }(*service_, current_->generation));
    }
    // Signs in again in the order the service needs: an attempt gives the generation, the session
    // is installed under it, and only then is the current one read. An attempt that cannot begin
    // gives 0 and carries on to the install check; having no current session throws at value().
    auth::CurrentSession sign_in_on_runtime() {
        const auto generation = on_runtime([](auth::AuthService& s) -> asio::awaitable<std::uint64_t> {
            auto begun = co_await s.begin_sign_in_attempt();
            co_return begun ? begun->generation : 0;
        }(*service_));
        EXPECT_TRUE(on_runtime(service_->install_session(account(3600s), generation)));
        return on_runtime(service_->current_session()).value();
    }
    // Each call overwrites the same Game.exe, so a test has one game at a time. The file is given
    // mode 0644, without an execute bit, and the interpreter comes from its first line.
    fs::path game(const std::string& text, std::string_view interpreter = "/bin/sh") {
        const fs::path path = home_.path() / "Game.exe";
        std::ofstream(path) << "#!" << interpreter << "\n" << text << "\n";
        ::chmod(path.c_str(), 0644);
        return path;
    }
    fs::path file(std::string_view name) const { return home_.path() / name; }
    // A file that does not exist reads as an empty string, so a missing report shows up as a
    // failed comparison and not as an exception.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The condition is tried at least once and then about every 10 ms until the limit. Callers
    // also use it to collect results as they poll, so it may have side effects; false means that
    // the time ran out.
    template <typename Done>
    static bool wait_for(Done done, std::chrono::milliseconds limit = 10s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // What a launch left behind: its outcome, where nullopt is a normal end, the start report,
    // which has no value if no process was started, and the crash report if there was one.
    struct Ended {
        Outcome outcome;
        std::optional<int> started;
        std::optional<library::Crash> crash;
    };
    Ended play(const fs::path& executable, std::shared_ptr<TestHost> test_host, std::stop_token stop = {},
               std::optional<fs::path> sandbox = std::nullopt, std::shared_ptr<GameCalls> calls = nullptr) {
        StartReport started;
        CrashReport crashed;
        // The stop token is copied into the request here and moved into the arguments below, so
        // the request has to be built first. Both then watch the same stop source.
        SessionRequest request{.session = *current_,
                               .settings = {"game_1", "build_1", true},
                               .account = service_,
                               .stop = stop,
                               .executor = io_.get_executor(),
                               .game_id = "game_1",
                               .build_id = "build_1",
                               .release_id = "release_1",
                               .artifact_sha256 = {}};
        // The units are shortened to 10 µs, so a wait that the lease or the left search counts in
        // units passes quickly: 60,000 units take 0.6 s and 5,000 take 50 ms.
        LaunchArguments arguments{.request = std::move(request),
                                  .install_dir = home_.path(),
                                  .executable = executable,
                                  .working_dir = std::nullopt,
                                  .sandbox_file = std::move(sandbox),
                                  .log_file = home_.path() / "game.log",
                                  .stop = std::move(stop),
                                  .audience = audience_,
                                  .started = started.sender(io_.get_executor()),
                                  .crashed = crashed.sender(io_.get_executor()),
                                  .lease_unit = std::chrono::microseconds(10),
                                  .left_search_unit = std::chrono::microseconds(10),
                                  .duration = std::chrono::seconds(5),
                                  .social = nullptr,
                                  .checkout = nullptr};
        // The list ends with a null pointer, as an environment block must, and stays alive because
        // launch_hosted is called in this same scope. The PATH is what lets the scripts find touch
        // and sleep.
        const char* environment[] = {"PATH=/usr/bin:/bin", "HOME=/nowhere", nullptr};
        // Hands the launch the test's own host, whatever the arguments are, so the test can set
        // its flags beforehand and read its counters afterwards.
        HostFactory factory =
            [test_host](const LaunchArguments&) -> std::expected<std::shared_ptr<host::PlayerHost>, Problem> {
            return test_host;
        };
        Ended ended;
        ended.outcome = launch_hosted(std::move(arguments), HostedOptions{factory, nullptr, environment, calls});
        // The reports arrive through the runtime's executor and may still be on their way when the
        // launch returns. Both are waited for until settled, so that an empty value means there
        // was no report and not that it was read too early.
        on_runtime([&]() -> asio::awaitable<void> {
            co_await started.settled_wait();
            co_await crashed.settled_wait();
            ended.started = started.value();
            ended.crash = crashed.value();
        }());
        return ended;
    }

    // The left search's calls as the launcher makes them: the game's route
    // gate and the player session, to the stand-in.
    std::shared_ptr<GameCalls> session_calls() {
        auto identity =
            model::UpstreamIdentity::make(model::GameBinding{"game_1", "build_1", true, false}, "release_1", "windows");
        EXPECT_TRUE(identity);
        auto calls = std::make_shared<GameCalls>();
        calls->send = session_game_sender(player(*current_), routed_codec(std::move(*identity)));
        return calls;
    }
    // The ticket calls the stand-in has seen since the last look.
    static std::vector<std::string> ticket_calls() {
        std::vector<std::string> out;
        // Taking the log empties it, so a caller that polls has to add up what it gets. An answer
        // that cannot be parsed counts as no calls.
        const auto taken = json::parse_tree(standin_->call("POST", "/presence/take", "{}"));
        if (!taken) return out;
        for (const auto& entry : taken->as_array()) {
            const std::string path = entry.find("path")->as_string();
            // The presence lease writes to the same log, and its calls are left out here because
            // their number depends on how long the game ran.
            if (path.starts_with("/v1/matchmaking/")) out.push_back(entry.find("method")->as_string() + " " + path);
        }
        return out;
    }

    // The audience handed to each launch. The store test changes it between plays; the other tests
    // keep "public".
    std::string audience_ = "public";
};

TEST(RequestWatchdog, ClosesTheConnectionAtOnceOnAStopAndLeavesItAloneOnceTheRequestIsDone) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = *transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    // The peer is kept open and silent. If it were closed, a read on the connection would return
    // at the end of the stream and prove nothing about the watchdog.
    platform::UniqueFd peer(fds[1]);
    {
        // No stop comes while this watchdog lives, and its destruction alone must not close the
        // connection, since a finished request may still have use for it.
        std::stop_source stop;
        RequestWatchdog watchdog(stop.get_token(), connection);
    }
    EXPECT_FALSE(connection.is_closed());
    {
        // With the stop requested beforehand, the connection has to be closed by the time the
        // constructor returns, so the check needs no waiting.
        std::stop_source stop;
        stop.request_stop();
        RequestWatchdog watchdog(stop.get_token(), connection);
        EXPECT_TRUE(connection.is_closed());
    }
    // The first connection was closed by the case above, so the blocked read needs a fresh pair.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto second = *transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    platform::UniqueFd second_peer(fds[1]);
    std::stop_source stop;
    RequestWatchdog watchdog(stop.get_token(), second);
    // The short sleep gives the main thread time to be blocked in its read before the stop comes.
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    std::array<std::uint8_t, 4> buffer{};
    // A read blocked on the game returns once the watchdog closes it.
    (void)transport::read_with_deadline(second, buffer);
    stopper.join();
    EXPECT_TRUE(second.is_closed());
}

// Two files keep the order. The game writes its socket path and then waits for "go"; the stranger
// reads the path, tries its connection and writes "go"; only then does the game send its own
// request.
TEST_F(HostedLaunch, TheGameReachesItsHostWhileAnotherProcessIsRefusedUnansweredAndTheSocketGoesWithTheGame) {
    auto test_host = std::make_shared<TestHost>();
    const fs::path sandbox = file("sandbox.json");
    std::ofstream(sandbox) << "{}";
    // The game waits for the test's own attempt before it connects.
    const auto script = game("echo \"$VANTOR_PLAYER_HOST_SOCKET\" > " + file("socket").string() + "\necho \"$@\" > " +
                             file("args").string() + "\nwhile [ ! -e " + file("go").string() +
                             " ]; do sleep 0.02; done\n/usr/bin/curl -s -o " + file("body").string() +
                             " -w '%{http_code}' --unix-socket \"$VANTOR_PLAYER_HOST_SOCKET\" http://h/v1/status > " +
                             file("status").string());
    std::string stranger_read = "unset";
    std::thread stranger([&] {
        // The shell creates the file before echo fills it, so the wait is for text and not just
        // for the file.
        if (!wait_for([&] { return fs::exists(file("socket")) && !read(file("socket")).empty(); })) return;
        std::string path = read(file("socket"));
        // Drops the newline that echo put after the path.
        path.pop_back();
        auto connected = platform::connect_owner_only(path);
        if (!connected) {
            stranger_read = "no connect";
        } else {
            pollfd waiting{connected->get(), POLLIN, 0};
            ::poll(&waiting, 1, 5000);
            char byte;
            // Zero means that the host closed without sending a byte. A received byte and a failed
            // recv both become "answered", which fails the check further down.
            stranger_read = ::recv(connected->get(), &byte, 1, 0) == 0 ? "closed" : "answered";
        }
        // Written also when the connect failed, because the game would otherwise loop on this file
        // and play would not return.
        std::ofstream(file("go")) << "";
    });
    const auto ended = play(script, test_host, {}, sandbox);
    // The thread writes stranger_read without a lock, so it has to be joined before the string is
    // read.
    stranger.join();
    EXPECT_EQ(ended.outcome, std::nullopt);
    EXPECT_EQ(ended.started, 0);
    EXPECT_EQ(stranger_read, "closed");
    EXPECT_EQ(read(file("status")), "200");
    EXPECT_EQ(read(file("body")), "status-body");
    EXPECT_EQ(read(file("args")), "--vantor-sandbox " + sandbox.string() + "\n");
    std::string socket = read(file("socket"));
    ASSERT_FALSE(socket.empty());
    socket.pop_back();
    EXPECT_TRUE(fs::path(socket).filename().string().starts_with("vantor-game-" + std::to_string(::getpid()) + "-"));
    // symlink_status does not follow links, so a dangling link left at the path would be noticed
    // as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_TRUE(test_host->shut_down);
}

// The Python games below report what they read as lines in a file.
const std::string kPythonPrelude = R"(import os, socket, sys, time
path = os.environ["VANTOR_PLAYER_HOST_SOCKET"]
def connect():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s
def ask(s, target, method="GET"):
    s.sendall((method + " " + target + " HTTP/1.1\r\nHost: h\r\n\r\n").encode())
def head(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n")[0].decode()
def body_rest(s):
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            return data
        data += chunk
def whole(s):
    data = body_rest(s).decode(errors="replace")
    return data.split("\r\n")[0] + "|" + data
out = open(")";

TEST_F(HostedLaunch, TheSeventeenthConnectionInProgressIsTurnedAwayWithA503) {
    auto test_host = std::make_shared<TestHost>();
    // The prelude stops inside open(", so each script goes on with the report's path and then the
    // closing quote and the mode. The 16 held connections send nothing: being open is enough to
    // use up the places, and the 0.3 s lets the host take them in before the next one.
    const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
held = [connect() for _ in range(16)]
time.sleep(0.3)
extra = connect()
out.write(whole(extra) + "\n")
out.close()
)",
                             "/usr/bin/python3");
    const auto ended = play(script, test_host);
    EXPECT_EQ(ended.outcome, std::nullopt);
    const std::string report = read(file("report"));
    // The script's whole() puts the first line and a bar before the full answer, so the status can
    // be checked at the start and the error code anywhere behind it.
    EXPECT_TRUE(report.starts_with("HTTP/1.1 503 Service Unavailable|")) << report;
    EXPECT_NE(report.find("temporarily_unavailable"), std::string::npos) << report;
}

TEST_F(HostedLaunch, AnalyticsGoToTheLaneWhichHoldsOneWaitingAndWithoutALaneAre503) {
    // The first request occupies the lane, the second waits behind it and the third is turned
    // away. The sleeps keep that order. The third is read to its end before the release file is
    // made, so its refusal cannot come from a lane that had already been freed.
    const std::string analytics = kPythonPrelude + file("report").string() + R"(", "w")
first = connect(); ask(first, "/v1/op/capture_analytics", "POST")
time.sleep(0.4)
second = connect(); ask(second, "/v1/op/capture_analytics", "POST")
time.sleep(0.2)
third = connect(); ask(third, "/v1/op/capture_analytics", "POST")
out.write(whole(third) + "\n")
out.flush()
open(")" + file("release").string() +
                                  R"(", "w").close()
out.write(head(first) + "\n")
out.write(head(second) + "\n")
out.close()
)";
    {
        auto test_host = std::make_shared<TestHost>();
        // The test thread is inside play while the game runs, so another thread has to watch for
        // the file and let the held operations go.
        std::thread releaser([&] {
            wait_for([&] { return fs::exists(file("release")); }, 20s);
            test_host->release();
        });
        const auto ended = play(game(analytics, "/usr/bin/python3"), test_host);
        test_host->release();
        releaser.join();
        EXPECT_EQ(ended.outcome, std::nullopt);
        const std::string report = read(file("report"));
        EXPECT_TRUE(report.starts_with("HTTP/1.1 429 Response|")) << report;
        EXPECT_NE(report.find("capacity_exceeded"), std::string::npos) << report;
        EXPECT_NE(report.find("analytics background lane is busy"), std::string::npos) << report;
        // The leading newline is the one the script writes after the third answer. The heads of
        // the first and second follow directly, so both held requests were answered once the lane
        // was released.
        EXPECT_NE(report.find("\nHTTP/1.1 200 OK\nHTTP/1.1 200 OK\n"), std::string::npos) << report;
    }
    fs::remove(file("release"));
    {
        auto test_host = std::make_shared<TestHost>();
        // The request is refused before it reaches answer_analytics, so this script gets its
        // answer without any release.
        test_host->lane = false;
        const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
s = connect(); ask(s, "/v1/op/capture_analytics", "POST")
out.write(whole(s) + "\n")
out.close()
)",
                                 "/usr/bin/python3");
        const auto ended = play(script, test_host);
        EXPECT_EQ(ended.outcome, std::nullopt);
        const std::string report = read(file("report"));
        EXPECT_TRUE(report.starts_with("HTTP/1.1 503 Service Unavailable|")) << report;
        EXPECT_NE(report.find("the Player Host is unavailable"), std::string::npos) << report;
    }
}

TEST_F(HostedLaunch, EventStreamsAskingChannelsStartAndEachNewStreamReplacesTheOneBefore) {
    auto test_host = std::make_shared<TestHost>();
    // Each head is read before the next stream is opened, so the streams start in the order c, a,
    // b. Reading a to its end returns only if b displaced it; if it stayed open, the 5 s timeout
    // would raise in the script and the report would lack its last line.
    const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
c = connect(); ask(c, "/v1/events?after=0&channels=1")
out.write(head(c) + "\n")
a = connect(); ask(a, "/v1/events?after=0")
out.write(head(a) + "\n")
b = connect(); ask(b, "/v1/events?after=3")
out.write(head(b) + "\n")
a.settimeout(5)
out.write("first ended: " + repr(body_rest(a)) + "\n")
out.close()
)",
                             "/usr/bin/python3");
    const auto ended = play(script, test_host);
    EXPECT_EQ(ended.outcome, std::nullopt);
    EXPECT_EQ(read(file("report")), "HTTP/1.1 200 OK\nHTTP/1.1 200 OK\nHTTP/1.1 200 OK\nfirst ended: b''\n");
    EXPECT_EQ(test_host->streams_started, 3);
    EXPECT_EQ(test_host->channel_streams, 1);
}

TEST_F(HostedLaunch, APanickingRouteEndsOnlyItsRequest) {
    auto test_host = std::make_shared<TestHost>();
    // The second request goes out after the first was cut off, on a new connection, so its 200
    // shows that the host outlived the exception.
    const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
p = connect(); ask(p, "/v1/op/panic", "POST")
out.write(repr(body_rest(p)) + "\n")
s = connect(); ask(s, "/v1/status")
out.write(head(s) + "\n")
out.close()
)",
                             "/usr/bin/python3");
    const auto ended = play(script, test_host);
    EXPECT_EQ(ended.outcome, std::nullopt);
    EXPECT_EQ(read(file("report")), "b''\nHTTP/1.1 200 OK\n");
}

TEST_F(HostedLaunch, SignOutKillsTheGameWith255AndAnExitOf1Is23) {
    {
        auto test_host = std::make_shared<TestHost>();
        // Once the launch has its game: a sign-out while it starts is no kill.
        std::thread signer([&] {
            // Both signs are needed: the flag says that the launch holds the process, the file
            // says that the script is really running. The result is not checked, so the sign-out
            // comes even after a timeout and the long sleep is cut short.
            wait_for([&] { return test_host->game_running && fs::exists(file("running")); });
            sign_out_on_runtime();
        });
        // With exec the sleep takes the shell's place, so killing the game's process leaves no
        // child behind to sleep on.
        const auto ended = play(game("touch " + file("running").string() + "\nexec sleep 300"), test_host);
        signer.join();
        EXPECT_EQ(ended.outcome, std::nullopt);
        EXPECT_EQ(ended.started, 0);
        EXPECT_FALSE(ended.crash.has_value());
    }
    // The block above signed the account out, and play copies *current_ into its request, so a new
    // session has to be in place before the next launch.
    current_ = sign_in_on_runtime();
    {
        auto test_host = std::make_shared<TestHost>();
        const auto ended = play(game("exit 1"), test_host);
        // An exit by the game itself with code 1 is a failed launch with a crash report, unlike
        // the kill above, which ends without either.
        EXPECT_EQ(ended.outcome, Problem::launch_failed);
        ASSERT_TRUE(ended.crash.has_value());
        EXPECT_EQ(ended.crash->status, "exit code 1");
        EXPECT_TRUE(ended.crash->starting);
    }
}

TEST_F(HostedLaunch, AStopBeforeTheStartEndsCancelledWithoutAProcess) {
    std::stop_source stop;
    stop.request_stop();
    auto test_host = std::make_shared<TestHost>();
    // The game would leave a file if it ever ran, so the file's absence shows that no process was
    // started, and not merely that none was reported.
    const auto ended = play(game("touch " + file("ran").string()), test_host, stop.get_token());
    EXPECT_EQ(ended.outcome, Problem::cancelled);
    EXPECT_FALSE(ended.started.has_value());
    EXPECT_FALSE(fs::exists(file("ran")));
    EXPECT_TRUE(test_host->shut_down);
}

TEST_F(HostedLaunch, AMatchmakingGamesStreamLeasesItsPresenceAndAStreamThatEndsLeavesItsSearchToBeSettled) {
    auto test_host = std::make_shared<TestHost>();
    test_host->searching = true;
    // The stream ends right after its head while the game runs on, so the search is left behind
    // during the launch and not at its end.
    test_host->stream_ends = true;
    std::mutex mutex;
    std::vector<std::string> seen;
    auto calls = std::make_shared<GameCalls>();
    // The lambda refers to the test's own mutex and list, and the launch's calls come from other
    // threads, so both sides take the lock. Nothing is awaited while it is held.
    calls->send = [&](host::UpstreamRequest request,
                      std::uint32_t) -> asio::awaitable<std::optional<host::UpstreamAnswer>> {
        std::lock_guard lock(mutex);
        seen.push_back(request.method + " " + request.path);
        // A ticket read is answered 404, which tells the left search that the ticket is gone and
        // nothing needs cancelling. The presence calls get 200.
        co_return host::UpstreamAnswer{request.method == "GET" ? std::uint16_t{404} : std::uint16_t{200}, nullptr};
    };
    // The game stays for 1.0 s after its stream has ended, longer than the 0.6 s that the left
    // search takes to its first read at this unit.
    const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
e = connect(); ask(e, "/v1/events?after=0")
out.write(head(e) + "\n")
time.sleep(1.0)
out.close()
)",
                             "/usr/bin/python3");
    const auto ended = play(script, test_host, {}, std::nullopt, calls);
    EXPECT_EQ(ended.outcome, std::nullopt);
    std::lock_guard lock(mutex);
    // At the least one presence PUT, the ticket read and the closing DELETE. The number of lease
    // renewals in between depends on timing, so only the ends and the single calls are fixed.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "PUT /v1/presence");
    EXPECT_EQ(seen.back(), "DELETE /v1/presence");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "DELETE /v1/presence"), 1);
    // Read 60,000 units after the stream stopped, gone, settled.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "GET /v1/matchmaking/tickets/tkt_1"), 1);
}

// The ticket of a game that quits at once with its stream open and its
// search under way is settled after the launch has returned: read, then
// cancelled while it searches, on the stand-in.
TEST_F(HostedLaunch, AGameThatQuitsAtOnceHasItsTicketSettledAfterTheLaunch) {
    auto test_host = std::make_shared<TestHost>();
    test_host->searching = true;
    answer(auth::game::Answer{.body_hex = "0a05746b745f312209736561726368696e67"}, "/v1/matchmaking/tickets/tkt_1");
    answer(auth::game::Answer{.body_hex = "0a05746b745f31220963616e63656c6c6564"},
           "/v1/matchmaking/tickets/tkt_1:cancel");
    const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
e = connect(); ask(e, "/v1/events?after=0")
out.write(head(e) + "\n")
out.close()
)",
                             "/usr/bin/python3");
    const auto ended = play(script, test_host, {}, std::nullopt, session_calls());
    EXPECT_EQ(ended.outcome, std::nullopt);
    EXPECT_EQ(read(file("report")), "HTTP/1.1 200 OK\n");
    std::vector<std::string> seen;
    // The calls may come after play has returned, so they are collected over several looks. The
    // comparison below also fixes their order: the read has to come before the cancel.
    EXPECT_TRUE(wait_for([&] {
        for (auto& call : ticket_calls()) seen.push_back(std::move(call));
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /v1/matchmaking/tickets/tkt_1",
                                              "POST /v1/matchmaking/tickets/tkt_1:cancel"}));
}

// A ticket that never settles is read again and again after the launch,
// until the daemon's shutdown stops the account service: then no more.
TEST_F(HostedLaunch, TheDaemonsShutdownEndsALeftSearchThatOutlivedItsLaunch) {
    auto test_host = std::make_shared<TestHost>();
    test_host->searching = true;
    // The 503 is repeated far more often than the test can ask: at one read every 50 ms, 100000
    // answers would last for well over an hour.
    standin_->call("POST", "/session/answer",
                   R"({"path": "/v1/matchmaking/tickets/tkt_1", "status": 503, "content_type": null,
                       "body_hex": "", "times": 100000})");
    const auto script = game(kPythonPrelude + file("report").string() + R"(", "w")
e = connect(); ask(e, "/v1/events?after=0")
out.write(head(e) + "\n")
out.close()
)",
                             "/usr/bin/python3");
    EXPECT_EQ(play(script, test_host, {}, std::nullopt, session_calls()).outcome, std::nullopt);
    // The reads are added up over several looks. Two of them show that the search asks again after
    // a failed read, and is not just finishing its first.
    std::size_t reads = 0;
    EXPECT_TRUE(wait_for([&] {
        reads += ticket_calls().size();
        return reads >= 2;
    }));
    // The log is emptied after the stop has finished, so reads made before it do not count and the
    // last look shows only those that came later.
    on_runtime(service_->stop());
    (void)ticket_calls();
    // The retries are 50 ms apart here: ten of them would have come.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ticket_calls(), std::vector<std::string>{});
}

// Only a public release's plays reach the store: a private version's and
// one whose audience differs only in case post nothing; "public" posts its
// launch and its played session.
TEST_F(HostedLaunch, OnlyAPublicReleasesPlaysArePostedToTheStore) {
    (void)standin_->call("POST", "/store/activity/take", "{}");
    for (const std::string audience : {"private", "Public", "public"}) {
        SCOPED_TRACE(audience);
        audience_ = audience;
        // The plays run one after another with the public one last, so anything posted for the
        // first two is in the log by the time it is read or turns up as an extra.
        EXPECT_EQ(play(game("sleep 1.2"), std::make_shared<TestHost>()).outcome, std::nullopt);
    }
    std::vector<std::string> kinds;
    // A post may arrive after its play has returned, so the log is polled until two kinds are in.
    // Each entry holds its body as JSON text, which is why it is parsed a second time.
    EXPECT_TRUE(wait_for([&] {
        const auto taken = json::parse_tree(standin_->call("POST", "/store/activity/take", "{}"));
        if (taken)
            for (const auto& entry : taken->as_array()) {
                const auto body = json::parse_tree(entry.find("body")->as_string());
                if (body) kinds.push_back(body->find("kind")->as_string());
            }
        return kinds.size() >= 2;
    }));
    // Gives a third post time to arrive. Without this look, one that came after the loop had its
    // two would go unnoticed.
    std::this_thread::sleep_for(200ms);
    const auto late = json::parse_tree(standin_->call("POST", "/store/activity/take", "{}"));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->as_array().empty());
    // The two posts may arrive in either order, so they are sorted before the comparison.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"launch", "play_session"}));
}

}  // namespace
}  // namespace vantor::game
