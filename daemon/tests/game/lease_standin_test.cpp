// The presence lease and the left search against the stand-in's presence and
// ticket routes, their calls sent by curl over TLS; units scaled to 20 µs.

#include <gtest/gtest.h>

#include <algorithm>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <cstdio>
#include <thread>

#include "game/game_client.h"
#include "game/lease.h"
#include "game/left_search.h"
#include "json/value.h"
#include "tests/support/platform_standin.h"

namespace vantor::game {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
// At 20 µs a unit, 15,000 units take 300 ms and 60,000 take 1.2 s.
constexpr std::chrono::nanoseconds kUnit = 20us;

std::string hex_of(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

class LeaseStandIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        standin_->reset();
        (void)standin_->call("POST", "/presence/take", "{}");
        // The work guard keeps run() from returning while nothing is queued, so the thread is
        // there for whatever the test starts later.
        runtime_ = std::thread([this] { io_.run(); });
    }
    void TearDown() override {
        // The watch is destroyed on the runtime thread, where its subscribers run. It is posted
        // before the guard is dropped, so run() still has to handle it, and the join then waits
        // until no work is left.
        asio::post(io_, [this] { shutdown_.reset(); });
        work_.reset();
        runtime_.join();
    }

    // The game-scoped route of a call, sent by curl; none when curl fails.
    static std::optional<host::UpstreamAnswer> curl(const host::UpstreamRequest& request) {
        std::string path = request.path;
        // The lease names its presence route without the game, so the game's id is filled in here,
        // as the log lines in the tests show.
        if (path == "/v1/presence") path = "/v1/games/game_1/presence";
        // The status is written on a line of its own after the body. The arguments stand in single
        // quotes for the shell, so the paths, keys and bodies used here must not contain one.
        std::string command = "curl -s --cacert '" + standin_->ca_bundle() + "' -X " + request.method +
                              " -w '\\n%{http_code}' -H 'Content-Type: application/json'";
        if (request.idempotency_key) command += " -H 'Idempotency-Key: " + *request.idempotency_key + "'";
        if (request.body) command += " --data-binary '" + json::to_text(*request.body) + "'";
        command += " '" + standin_->origin() + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        // Only a failure of curl itself gives no answer. A 409 or 404 still exits with zero and is
        // passed on as an answer with its status.
        if (::pclose(pipe) != 0) return std::nullopt;
        // The split is at the last newline, because a body may hold newlines of its own: a body
        // followed by a newline and 200 gives the body and the status 200.
        const auto line = out.rfind('\n');
        const int status = std::stoi(out.substr(line + 1));
        auto body = json::parse_tree(out.substr(0, line));
        // A body that does not parse becomes a JSON null, so the caller still gets the status.
        return host::UpstreamAnswer{static_cast<std::uint16_t>(status), body ? std::move(*body) : json::Value(nullptr)};
    }
    GameClient client() {
        GameClient::Sender send = [](host::UpstreamRequest request,
                                     std::uint32_t) -> asio::awaitable<std::optional<host::UpstreamAnswer>> {
            // This blocks the runtime thread until curl has ended, so the exchanges happen one
            // after another and the log shows them in the order they were made.
            co_return curl(request);
        };
        return GameClient{io_.get_executor(), gate_, shutdown_->subscribe(), send, system_now_ms};
    }
    static void script(const std::string& path, std::uint16_t status, const std::string& body, int times = 1) {
        standin_->call("POST", "/session/answer",
                       R"({"path":")" + path + R"(","status":)" + std::to_string(status) +
                           R"(,"content_type":"application/json","body_hex":")" + hex_of(body) + R"(","times":)" +
                           std::to_string(times) + "}");
    }
    static json::Array lease_log() {
        return json::parse_tree(standin_->call("POST", "/presence/take", "{}"))->as_array();
    }
    // Turns a log entry into one comparable line such as "PUT /v1/games/game_1/presence g=5 r=1 ->
    // 409". A body that is not empty has to carry both a lease generation and a revision; the key
    // is shown only when one was sent.
    static std::string line(const json::Value& entry) {
        std::string out = entry.find("method")->as_string() + " " + entry.find("path")->as_string();
        if (const auto* body = entry.find("body"); body && !body->as_string().empty()) {
            const auto parsed = json::parse_tree(body->as_string());
            out += " g=" + parsed->find("leaseGeneration")->as_number().text +
                   " r=" + parsed->find("revision")->as_number().text;
        }
        if (const auto* key = entry.find("key"); key && !key->is_null()) out += " key=" + key->as_string();
        return out + " -> " + entry.find("status")->as_number().text;
    }
    static std::uint64_t generation(const json::Value& entry) {
        return json::parse_tree(entry.find("body")->as_string())->find("leaseGeneration")->as_number().u;
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::thread runtime_;
    host::SessionGate gate_{"Player"};
    // Held by pointer so that TearDown can destroy it on the runtime thread, ahead of the other
    // members.
    std::unique_ptr<runtime::Watch<bool>> shutdown_ = std::make_unique<runtime::Watch<bool>>(false);
    inline static testing::PlatformStandIn* standin_ = nullptr;
};

TEST_F(LeaseStandIn, ConflictsAreAnsweredAtOnceThenAfterAWaitAndTheStopReleasesAboveTheLast) {
    // The conflict names a generation 1,000,000 ms ahead of the clock. If it were 5000, the second
    // PUT would carry 5001 and meet the other scripted conflict, the third would pass with 5002,
    // and the release would carry 5003.
    const std::string conflict = R"({"error":{"code":"lease_conflict","currentLeaseGeneration":)" +
                                 std::to_string(system_now_ms() + 1000000) + "}}";
    script("/v1/games/game_1/presence", 409, conflict, 2);
    auto lease = spawn_session_task(client(), kUnit);
    // Four exchanges before the stop, however slowly a loaded machine makes
    // them; taking the log empties it, so the takes are kept.
    json::Array log;
    // Up to 200 looks 50 ms apart, so at most about 10 s of waiting before the size check below
    // fails.
    for (int i = 0; i < 200 && log.size() < 4; ++i) {
        std::this_thread::sleep_for(50ms);
        for (auto& entry : lease_log()) log.push_back(std::move(entry));
    }
    lease.stop();
    // Looked at as soon as stop() has returned, so the release has to be sent by then and not at
    // some later time.
    for (auto& entry : lease_log()) log.push_back(std::move(entry));
    ASSERT_GE(log.size(), 5u);
    std::vector<std::string> lines;
    for (const auto& entry : log) lines.push_back(line(entry));
    const std::uint64_t first = generation(log[0]);
    // Worked out later than the scripted value, so it serves as an upper bound: the second PUT can
    // be at most one above it.
    const std::uint64_t platform = system_now_ms() + 1000000;
    EXPECT_EQ(lines[0], "PUT /v1/games/game_1/presence g=" + std::to_string(first) + " r=1 -> 409");
    // g + 1 at once (the scripted g is platform's, give or take the clock).
    EXPECT_GT(generation(log[1]), first);
    EXPECT_LE(generation(log[1]), platform + 1);
    EXPECT_TRUE(lines[1].ends_with(" r=1 -> 409"));
    EXPECT_EQ(lines[2], "PUT /v1/games/game_1/presence g=" + std::to_string(generation(log[1]) + 1) + " r=1 -> 200");
    // The renewal keeps the generation that was accepted and raises only the revision; a new
    // generation starts again at revision 1, as the DELETE does.
    EXPECT_EQ(lines[3], "PUT /v1/games/game_1/presence g=" + std::to_string(generation(log[1]) + 1) + " r=2 -> 200");
    EXPECT_EQ(lines.back(),
              "DELETE /v1/games/game_1/presence g=" + std::to_string(generation(log[1]) + 2) + " r=1 -> 204");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("DELETE"); }), 1);
}

TEST_F(LeaseStandIn, ASearchingTicketIsCancelledUnderItsKeyAndANotFoundOneSettles) {
    script("/v1/matchmaking/tickets/tkt_1", 200, R"({"ticketId":"tkt_1","status":"searching"})");
    script("/v1/matchmaking/tickets/tkt_1:cancel", 200, R"({"status":"cancelled"})");
    // Each task's first read comes 1.2 s on: the task is let go of once its
    // last exchange is in the log, however late a loaded machine makes it.
    // Taking the log empties it, so the takes are kept.
    std::vector<std::string> lines;
    // Keeps polling until the given line is logged, then stays on for another 300 ms before the
    // caller drops its task. The lines go into the shared list, so both tickets end up in one
    // sequence.
    const auto until_logged = [&](const std::string& last) {
        for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            for (const auto& entry : lease_log()) lines.push_back(line(entry));
            if (std::ranges::find(lines, last) != lines.end()) {
                // Three retry spans more, in which a task that had not settled would ask again.
                std::this_thread::sleep_for(15000 * kUnit);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    {
        // The task lives only inside its block, so the first search is gone before the second
        // begins and their calls cannot mix.
        auto task = left_search::start(host::SearchTicket{"tkt_1", "key-1"}, "tkt_1", "game_1", client(), kUnit);
        ASSERT_TRUE(task);
        EXPECT_TRUE(until_logged("POST /v1/matchmaking/tickets/tkt_1:cancel key=key-1 -> 200"));
    }
    {
        auto task = left_search::start(host::SearchTicket{"tkt_2", "key-2"}, "tkt_2", "game_1", client(), kUnit);
        EXPECT_TRUE(until_logged("GET /v1/matchmaking/tickets/tkt_2 -> 404"));
    }
    // Picks up whatever was asked during the extra wait. Since the whole list is compared, a
    // single repeated read or cancel fails the test.
    for (const auto& entry : lease_log()) lines.push_back(line(entry));
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /v1/matchmaking/tickets/tkt_1 -> 200",
                                               "POST /v1/matchmaking/tickets/tkt_1:cancel key=key-1 -> 200",
                                               "GET /v1/matchmaking/tickets/tkt_2 -> 404"}));
}

}  // namespace
}  // namespace vantor::game
