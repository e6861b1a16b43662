// A hosted game's matchmaking through its real host on a Unix socket (curl
// as the game, protoc writing and reading the bodies), the route gate and
// the upstream codec, against the stand-in's player services (answers made
// by Python's protobuf) and a Python UDP beacon: find, accept, join, leave
// and measurement, each platform request read back from the stand-in's log.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <fstream>
#include <thread>

#include "auth/game.h"
#include "auth/game/player_session.h"
#include "auth/sign_in_config.h"
#include "game/host_upstream.h"
#include "host/channel/channel_host.h"
#include "host/core/launch_core.h"
#include "host/qos/probe.h"
#include "json/value.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor::host {
namespace {

namespace asio = boost::asio;
using testing::shell_output;
using testing::shell_quote;

// Text that does not parse is recorded as a failure showing the text, but the test carries on with
// a default Value, so later checks on the result may fail as well.
json::Value parse(std::string_view text) {
    auto value = json::parse_content(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// The game's host served on a socket of its own, one request per connection.
class HostServer {
public:
    // The socket is bound and listening before the thread starts, so a curl run right after
    // construction can connect and wait in the backlog of 16 until serve() accepts it. The thread
    // starts last because serve() uses the other members at once.
    HostServer(const std::filesystem::path& path, std::unique_ptr<PlayerHost> host) : host_(std::move(host)) {
        listener_ = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and the copy stops one byte short of the array, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_.get(), 16), 0);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread must be joined before the host is shut down, because serve() may still be inside
    // a request on host_. An idle thread sees stop_ after at most one poll turn; a busy one first
    // finishes the request it holds.
    ~HostServer() {
        stop_ = true;
        thread_.join();
        host_->shutdown();
    }

private:
    // One thread takes one connection at a time, so the requests to one host run one after
    // another. Requests overlap only between separate HostServer objects, which is why the
    // eight-game test builds one for each game.
    void serve() {
        while (!stop_) {
            pollfd ready{listener_.get(), POLLIN, 0};
            // The 20 ms timeout bounds how long the destructor waits on an idle socket. A timeout
            // (0) and an error (negative) both lead back to the stop_ check.
            if (::poll(&ready, 1, 20) <= 0) continue;
            platform::UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) continue;
            auto connection = game::transport::Connection::from_socket(std::move(peer));
            if (!connection) continue;
            auto request = host_->read_request(*connection, std::chrono::steady_clock::now());
            // A request that cannot be read is not handled, yet the connection is still closed
            // below, so the client is not left waiting on it.
            if (request) {
                game::transport::CountingWriter writer(*connection);
                host_->handle_request(writer, *request);
            }
            game::transport::close(*connection);
        }
    }

    std::unique_ptr<PlayerHost> host_;
    platform::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs the Python echo beacon as a child process and learns its pid and UDP port from the first
// line it prints. Reading that line blocks until the script has written it, so port() is known
// once the constructor returns. Printed text of "4242 50123" would give pid_ 4242 and port_ 50123.
class Beacon {
public:
    Beacon() {
        // popen starts a shell and gives back only a stream, so the script has to print its own
        // pid for the destructor to signal it.
        pipe_ = ::popen(
            (std::string("/usr/bin/python3 ") + VANTOR_SOURCE_DIR + "/tests/platform/qos_beacon.py echo").c_str(), "r");
        if (pipe_ == nullptr) {
            ADD_FAILURE() << "the beacon does not start";
            return;
        }
        EXPECT_EQ(std::fscanf(pipe_, "%ld %d", &pid_, &port_), 2);
    }
    ~Beacon() {
        // A beacon that never told its pid leaves 0 here, and a kill of 0
        // would reach this test's whole process group.
        if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGTERM);
        // pclose waits for the child to end, so the SIGTERM has to come first; without it the wait
        // would last as long as the beacon runs.
        if (pipe_ != nullptr) ::pclose(pipe_);
    }
    int port() const { return port_; }

private:
    FILE* pipe_ = nullptr;
    long pid_ = 0;
    int port_ = 0;
};

class MatchmakingStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        environment::Endpoints endpoints{standin_.origin(),   standin_.origin(), standin_.origin(), "key", {},
                                         standin_.ca_bundle()};
        config_ = *auth::SignInConfig::for_endpoints(std::move(endpoints));
        server_ = serve_game("game_1", socket_path());
    }

    // A game's host on its own socket, reaching the stand-in through the
    // route gate and the codec; its probe stops when the player's gate closes.
    std::unique_ptr<HostServer> serve_game(const std::string& game_id, const std::filesystem::path& socket) {
        const GameBinding binding{game_id, "build_1", true, false};
        auto identity =
            *model::UpstreamIdentity::make(model::GameBinding{game_id, "build_1", true, false}, "release_1", "windows");
        core::MatchmakingServices services;
        // This callback and the probe callback below capture the fixture, so a host made here must
        // be gone before the fixture's members are. TearDown drops server_, and hosts made inside
        // a test must end with that test.
        services.execute = game::upstream_executor(
            [this](auth::game::SessionRequest request) -> std::expected<auth::game::SessionResponse, std::uint8_t> {
                return send(std::move(request));
            },
            game::routed_codec(identity));
        services.run_probes = [this](const std::vector<qos::ProbeTarget>& targets, std::size_t samples,
                                     std::uint32_t budget) {
            return qos::probe_regions(
                targets, samples, budget, [this] { return gate_.is_closed(); }, qos::AddressPolicy::loopback_only);
        };
        return std::make_unique<HostServer>(
            socket, channel::channel_player_host(gate_, core::launch_core(gate_, binding, services), binding));
    }

    // The order matters. The host goes first, because its thread may be blocked in send() on a
    // future that only a running io_ can complete. Dropping the work guard then lets io_.run()
    // return, and only after that can the join end; joining first would hang.
    void TearDown() override {
        server_.reset();
        work_.reset();
        runtime_.join();
    }

    // The player session's exchange, on the run time's thread.
    std::expected<auth::game::SessionResponse, std::uint8_t> send(auth::game::SessionRequest request) {
        // The map orders the headers by name and keeps the first value where a name is repeated.
        std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
        auth::game::GameCall call{
            request.method,          request.path, std::chrono::milliseconds(request.deadline_ms),  "tok", headers,
            request.idempotency_key, std::nullopt, static_cast<std::size_t>(request.response_limit)};
        // The span only points into request.body. It stays valid because request is this
        // function's own parameter and the get() below does not return until the exchange is over.
        if (request.body) call.body = std::span<const std::uint8_t>(*request.body);
        // The exchange runs on the runtime_ thread while the caller blocks here for its result.
        // Calling send() from that thread would deadlock, as it would wait for work only it can
        // run.
        auto answer = asio::co_spawn(io_, auth::game::send_game_request(call, config_), asio::use_future).get();
        // A failed exchange becomes error 0 whatever its cause, so a test sees only what the host
        // makes of that one value.
        if (!answer) return std::unexpected(std::uint8_t{0});
        return auth::game::SessionResponse{answer->status, std::move(answer->body), answer->no_store};
    }

    std::filesystem::path socket_path() const { return dir_.path() / "host.sock"; }

    // The tests post one script for each request they expect on a path. That is why the catalog
    // and profile are posted again before find_session, which measures a second time.
    void script(const std::string& json) { standin_.call("POST", "/player/script", json); }

    // The operation sent by curl with its body in protobuf text form; the
    // answer's status and its body read by protoc as `message`.
    std::pair<std::string, std::string> op(const std::string& name, const std::string& request_type,
                                           const std::string& text, const std::string& message,
                                           const std::string& key = "key-read") {
        // With an empty tag each call reuses request.bin and answer.bin, so op() suits calls made
        // one after another; parallel callers need op_on() with a tag of their own.
        return op_on(socket_path(), "", name, request_type, text, message, key);
    }
    std::pair<std::string, std::string> op_on(const std::filesystem::path& socket, const std::string& tag,
                                              const std::string& name, const std::string& request_type,
                                              const std::string& text, const std::string& message,
                                              const std::string& key) {
        // The tag keeps parallel calls apart on disk: "g3" gives g3request.bin and g3answer.bin.
        // Without it, threads sharing dir_ would overwrite each other's bodies.
        const auto body = dir_.path() / (tag + "request.bin"), answer = dir_.path() / (tag + "answer.bin");
        const std::string protos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";
        // The text is quoted for the shell and printed through %s, so its quotation marks and
        // backslashes reach protoc unchanged.
        shell_output("printf %s " + shell_quote(text) + " | protoc --encode=vantor.platform.v1." + request_type +
                     " --proto_path=" + shell_quote(protos) + " requests.proto > " + shell_quote(body.string()));
        // The body goes to a file and -w prints the code, so the captured output is just the
        // status, such as "200". The name "host" in the URL is not looked up, because curl
        // connects to the Unix socket.
        const std::string status =
            shell_output("curl -s -o " + shell_quote(answer.string()) + " -w '%{http_code}' --unix-socket " +
                         shell_quote(socket.string()) + " -H 'Content-Type: application/protobuf' " + "-H " +
                         shell_quote("idempotency-key: " + key) + " --data-binary @" + shell_quote(body.string()) +
                         " http://host/v1/op/" + name);
        // problem.proto is loaded next to matchmaking.proto so that a refusal can be decoded too,
        // by passing HostProblem as the message. The caller must name the type it expects, since
        // the status is not consulted here.
        const std::string decoded =
            shell_output("protoc --decode=vantor.platform.v1." + message + " --proto_path=" + shell_quote(protos) +
                         " matchmaking.proto problem.proto < " + shell_quote(answer.string()));
        // protoc ends each field with a line feed, which the shell reading drops.
        return {status, decoded.empty() ? decoded : decoded + "\n"};
    }

    json::Value log() { return parse(standin_.call("GET", "/player/log", "")); }

    testing::TempDir dir_;
    testing::PlatformStandIn standin_;
    asio::io_context io_;
    // Without this guard run() would return at once, as io_ has no work yet. It is optional so
    // that TearDown can drop it, and it is declared before runtime_ because that thread starts
    // running io_ as soon as it is constructed.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
    std::thread runtime_{[this] { io_.run(); }};
    auth::SignInConfig config_;
    SessionGate gate_{"player"};
    std::unique_ptr<HostServer> server_;
};

// A missing key and a value that is not a string both read as "<null>". The log lines can thus
// tell a header that was not sent from a text that is present but empty, as in "?" with no query
// after it.
std::string text(const json::Value& entry, std::string_view key) {
    const json::Value* value = entry.find(key);
    return value != nullptr && value->kind() == json::Kind::string ? value->as_string() : "<null>";
}

// Walks one ticket through the whole flow with scripted answers, checking what the game receives
// at each step, then compares the platform's log as one ordered list. An added, dropped or
// reordered platform request therefore fails the test even if the game's answers are right.
TEST_F(MatchmakingStandIn, FindAcceptJoinLeaveAndMeasure) {
    Beacon beacon;
    // Only "eu" has a UDP beacon, at the port the Beacon reported; "ap" offers just a WebSocket
    // address. The preparation below accordingly lists "eu" alone as measured.
    const std::string catalog =
        R"({"path": "/v1/games/game_1/regions", "answer": "QosCatalogResponse", "json": {"queue": "duo",
        "buildId": "build_1", "challenge": {"id": "ch-1", "expiresAt": "2030-01-01T00:00:00Z"},
        "regions": [{"name": "eu", "udpBeacon": "127.0.0.1:)" +
        std::to_string(beacon.port()) + R"("}, {"name": "ap", "wssBeacon": "wss://ap.example/v1/qos"}]}})";
    const std::string profile = R"({"path": "/v1/games/game_1/qos-results", "request": "QosResultsRequest",
        "answer": "QosProfileResponse", "json": {"status": "fresh", "freshUntil": "2030-01-01T00:10:00Z"}})";

    // Measurement.
    script(catalog);
    script(profile);
    auto prepared = op("prepare_matchmaking", "PrepareMatchmakingRequest", "queue: \"duo\"", "MatchmakingPreparation");
    EXPECT_EQ(prepared.first, "200");
    EXPECT_EQ(prepared.second, "queue: \"duo\"\nmeasured_regions: \"eu\"\nfresh_until: \"2030-01-01T00:10:00Z\"\n");

    // Find (measured again first), accept, join.
    script(catalog);
    script(profile);
    script(R"({"path": "/v1/games/game_1/tickets:matchmake", "request": "TicketCreateRequest",
        "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": "game_1", "queue": "duo",
        "buildId": "build_1", "status": "SEARCHING", "estimatedWaitSeconds": 12}})");
    auto found = op("find_session", "FindSessionRequest",
                    "queue: \"duo\" region_preferences: \"eu\" timeout_seconds: 30", "MatchmakingTicket", "key-find");
    EXPECT_EQ(found.first, "200");
    // The platform's "SEARCHING" reaches the game in lower case, and the game, queue and build it
    // also named are left out of the ticket.
    EXPECT_EQ(found.second, "ticket_id: \"t-1\"\nstatus: \"searching\"\nestimated_wait_seconds: 12\n");

    script(R"({"path": "/v1/matchmaking/tickets/t-1:accept", "request": "ProposalDecisionBody",
        "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": "game_1", "queue": "duo",
        "status": "proposed", "proposalId": "p-1", "proposalVersion": "4",
        "acceptBy": "2030-01-02T03:04:05.123456Z"}})");
    auto accepted = op("accept_proposal", "ProposalDecisionRequest",
                       "ticket_id: \"t-1\" proposal_id: \"p-1\" proposal_version: 3", "MatchmakingTicket", "key-acc");
    EXPECT_EQ(accepted.first, "200");
    // The version sent as the JSON string "4" arrives as a number, and the deadline is cut from
    // microseconds to milliseconds: 05.123456Z becomes 05.123Z.
    EXPECT_EQ(accepted.second,
              "ticket_id: \"t-1\"\nstatus: \"proposed\"\nproposal_id: \"p-1\"\nproposal_version: 4\n"
              "accept_by: \"2030-01-02T03:04:05.123Z\"\n");

    script(R"({"path": "/v1/games/game_1/worlds/w-1:join", "request": "WorldJoinRequest",
        "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": "game_1", "queue": "duo",
        "status": "allocated", "buildId": "build_1", "worldId": "w-1", "sessionId": "s-1", "joinTicket": "jt-secret",
        "connectionGeneration": "5", "endpoint": {"host": "play.example", "port": 7777}}})");
    auto joined = op("join_world", "JoinWorldRequest", "world_id: \"w-1\"", "MatchmakingTicket", "key-join");
    EXPECT_EQ(joined.first, "200");
    // The allocation names the build, world, session and generation only. The endpoint and join
    // ticket in the platform's answer are not passed to the game.
    EXPECT_EQ(joined.second,
              "ticket_id: \"t-1\"\nstatus: \"allocated\"\nallocation {\n  build_id: \"build_1\"\n"
              "  connection_generation: 5\n  session_id: \"s-1\"\n  world_id: \"w-1\"\n}\n");
    EXPECT_EQ(joined.second.find("jt-secret"), std::string::npos);

    // Leave and its status.
    script(R"({"path": "/v1/sessions/s-1:leave", "request": "LeaveBody", "answer": "SessionLeaveReceipt",
        "json": {"operationId": "op-1", "sessionId": "s-1", "connectionGeneration": "5",
        "acceptedAt": "2030-01-01T00:00:00Z"}})");
    auto left = op("leave_session", "SessionLeaveRequest", "session_id: \"s-1\" connection_generation: 5",
                   "SessionLeaveReceipt", "key-leave");
    EXPECT_EQ(left.first, "200");
    EXPECT_EQ(left.second,
              "operation_id: \"op-1\"\nsession_id: \"s-1\"\nconnection_generation: 5\naccepted_at: "
              "\"2030-01-01T00:00:00Z\"\n");
    // The same path: its log reads both bodies as the leave body (the GET's is empty).
    script(
        R"({"path": "/v1/sessions/s-1:leave", "request": "LeaveBody", "answer": "SessionLeaveStatus", "json": {"receipt": {
        "operationId": "op-1", "sessionId": "s-1", "connectionGeneration": "5", "acceptedAt": "2030-01-01T00:00:00Z"},
        "completedAt": "2030-01-01T00:00:01Z", "proof": "world_retired"}})");
    // The request message is the same as for the leave, but it goes out as a GET, with the
    // generation and game id in the query instead of a body.
    auto status = op("get_leave_status", "SessionLeaveRequest", "session_id: \"s-1\" connection_generation: 5",
                     "LeaveStatusResponse");
    EXPECT_EQ(status.first, "200");
    EXPECT_EQ(status.second,
              "receipt {\n  operation_id: \"op-1\"\n  session_id: \"s-1\"\n  connection_generation: 5\n"
              "  accepted_at: \"2030-01-01T00:00:00Z\"\n}\ncompleted_at: \"2030-01-01T00:00:01Z\"\nproof: "
              "\"world_retired\"\n");

    // What the platform was sent, in order.
    const auto entries = log().as_array();
    std::vector<std::string> lines;
    // Each entry is folded into one line, so a mismatch shows the method, path, query, key,
    // version and identity together.
    for (const auto& e : entries)
        lines.push_back(text(e, "method") + " " + text(e, "raw_path") + " ?" + text(e, "query") +
                        " key=" + text(e, "key") + " if-match=" + text(e, "if_match") + " id=" + text(e, "identity"));
    const std::string identity = " id=windows release_1 build_1";
    // The key appears only on the operation's own POST. Both qos-results posts and the GETs show
    // none, although curl sent a key with each operation. The accept carries the game's
    // proposal_version 3 as if-match "3".
    const std::vector<std::string> expected = {
        "GET /v1/games/game_1/regions ?queue=duo key=<null> if-match=<null>" + identity,
        "POST /v1/games/game_1/qos-results ? key=<null> if-match=<null> id=<null>",
        "GET /v1/games/game_1/regions ?queue=duo key=<null> if-match=<null>" + identity,
        "POST /v1/games/game_1/qos-results ? key=<null> if-match=<null> id=<null>",
        "POST /v1/games/game_1/tickets:matchmake ? key=key-find if-match=<null>" + identity,
        "POST /v1/matchmaking/tickets/t-1:accept ? key=key-acc if-match=\"3\" id=<null>",
        "POST /v1/games/game_1/worlds/w-1:join ? key=key-join if-match=<null>" + identity,
        "POST /v1/sessions/s-1:leave ? key=key-leave if-match=<null> id=<null>",
        "GET /v1/sessions/s-1:leave ?connectionGeneration=5&gameId=game_1 key=<null> if-match=<null> id=<null>",
    };
    EXPECT_EQ(lines, expected);
    // This one must stop the test, because the checks below index entries up to 8.
    ASSERT_EQ(entries.size(), expected.size());
    EXPECT_EQ(text(entries[4], "body"), "queue: \"duo\"\n");  // the regions are not forwarded
    // The version is absent here because it travelled in if-match; likewise the join body below is
    // empty because the world id is in the path.
    EXPECT_EQ(text(entries[5], "body"), "proposal_id: \"p-1\"\n");
    EXPECT_EQ(text(entries[6], "body"), "");
    EXPECT_EQ(text(entries[7], "body"), "game_id: \"game_1\"\nconnection_generation: 5\n");
    EXPECT_EQ(text(entries[8], "body"), "");
    // Only the start of the body is compared, up to the region's name; the rest of the result
    // depends on the measurement.
    EXPECT_NE(text(entries[1], "body").find("challenge_id: \"ch-1\"\nresults {\n  region: \"eu\"\n"), std::string::npos)
        << text(entries[1], "body");
}

// The stand-in's own matchmaking model, without scripts: a ticket followed
// from the search through its proposal, the world join, a reissue and the
// leave; an answer to an outdated proposal version is the platform's refusal.
TEST_F(MatchmakingStandIn, TheStandInsModelFollowsATicketFromSearchToLeave) {
    Beacon beacon;
    // The model gets the live beacon's address, so find_session still has a region it can measure.
    standin_.call("POST", "/matchmaking/model", R"({"beacon": "127.0.0.1:)" + std::to_string(beacon.port()) + "\"}");
    auto found =
        op("find_session", "FindSessionRequest", "queue: \"duo\" timeout_seconds: 60", "MatchmakingTicket", "key-find");
    EXPECT_EQ(found.first, "200");
    EXPECT_EQ(found.second,
              "ticket_id: \"t-1\"\nstatus: \"proposed\"\nregion: \"eu\"\nproposal_id: \"p-1\"\nproposal_version: 1\n");
    // The proposal stands at version 1, so answering with 2 gives 412. The accept after it uses
    // version 1 and a new key, and its success shows that the refusal left the proposal open.
    auto stale = op("accept_proposal", "ProposalDecisionRequest",
                    "ticket_id: \"t-1\" proposal_id: \"p-1\" proposal_version: 2", "HostProblem", "key-stale");
    EXPECT_EQ(stale.first, "412");
    auto accepted = op("accept_proposal", "ProposalDecisionRequest",
                       "ticket_id: \"t-1\" proposal_id: \"p-1\" proposal_version: 1", "MatchmakingTicket", "key-acc");
    EXPECT_NE(accepted.second.find("status: \"allocating\""), std::string::npos) << accepted.second;
    // The session id comes back as "s-" plus the world id, and the generation is the 3 sent here.
    // The leave calls below depend on both values.
    auto joined = op("join_world", "JoinWorldRequest", "world_id: \"w-1\" connection_generation: 3",
                     "MatchmakingTicket", "key-join");
    EXPECT_NE(joined.second.find("allocation {\n  build_id: \"build_1\"\n  connection_generation: 3\n  session_id: "
                                 "\"s-w-1\"\n  world_id: \"w-1\"\n}"),
              std::string::npos)
        << joined.second;
    auto reissued = op("reissue_launch", "TicketRequest", "ticket_id: \"t-1\"", "MatchmakingTicket", "key-re");
    EXPECT_EQ(reissued.first, "200") << reissued.second;
    auto left = op("leave_session", "SessionLeaveRequest", "session_id: \"s-w-1\" connection_generation: 3",
                   "SessionLeaveReceipt", "key-leave");
    EXPECT_EQ(left.second,
              "operation_id: \"op-s-w-1\"\nsession_id: \"s-w-1\"\nconnection_generation: 3\n"
              "accepted_at: \"2030-01-01T00:00:00Z\"\n");
    auto status = op("get_leave_status", "SessionLeaveRequest", "session_id: \"s-w-1\" connection_generation: 3",
                     "LeaveStatusResponse");
    EXPECT_NE(status.second.find("proof: \"world_retired\""), std::string::npos) << status.second;
    auto cancelled = op("cancel_search", "TicketRequest", "ticket_id: \"t-1\"", "MatchmakingTicket", "key-cancel");
    EXPECT_NE(cancelled.second.find("status: \"cancelled\""), std::string::npos) << cancelled.second;
}

// Linux lists one entry per thread of the process in this directory, so the count includes the
// calling thread.
std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Eight games search, join and measure at once while the stand-in holds
// every answer for a second: each game's answers name only its own ticket
// and world, its probe runs on one thread for its one region, and no thread
// is left once the games are gone.
TEST_F(MatchmakingStandIn, EightGamesAtOnceKeepTheirOwnTicketsAndWorlds) {
    Beacon beacon;
    // Taken once the fixture is up, so it already includes the io_ thread and the game_1 host. The
    // beacon is a separate process and does not count.
    const std::size_t threads_before = thread_count();
    constexpr int kGames = 8;
    std::vector<std::unique_ptr<HostServer>> servers;
    for (int g = 0; g < kGames; ++g) {
        // The index marks everything that belongs to a game: 3 gives game_13, host3.sock,
        // challenge ch-3, ticket t-3, world w-3 and session s-3. An answer that strayed to another
        // game would show the wrong number.
        const std::string game = "game_" + std::to_string(10 + g), n = std::to_string(g);
        servers.push_back(serve_game(game, dir_.path() / ("host" + n + ".sock")));
        const std::string catalog = R"({"path": "/v1/games/)" + game + R"(/regions", "answer": "QosCatalogResponse",
            "json": {"queue": "duo", "buildId": "build_1", "challenge": {"id": "ch-)" +
                                    n +
                                    R"(", "expiresAt": "2030-01-01T00:00:00Z"}, "regions": [{"name": "eu",
            "udpBeacon": "127.0.0.1:)" +
                                    std::to_string(beacon.port()) + R"("}]}})";
        const std::string profile = R"({"path": "/v1/games/)" + game + R"(/qos-results", "request": "QosResultsRequest",
            "answer": "QosProfileResponse", "json": {"status": "fresh", "freshUntil": "2030-01-01T00:10:00Z"}})";
        // Two rounds, because prepare_matchmaking and find_session each fetch the catalog and post
        // a profile.
        for (int round = 0; round < 2; ++round) {
            script(catalog);
            script(profile);
        }
        script(R"({"path": "/v1/games/)" + game + R"(/tickets:matchmake", "request": "TicketCreateRequest",
            "answer": "TicketResponse", "json": {"ticketId": "t-)" +
               n + R"(", "gameId": ")" + game + R"(", "queue": "duo", "buildId": "build_1", "status": "searching"}})");
        script(R"({"path": "/v1/games/)" + game + R"(/worlds/w-)" + n + R"(:join", "request": "WorldJoinRequest",
            "answer": "TicketResponse", "json": {"ticketId": "t-)" +
               n + R"(", "gameId": ")" + game +
               R"(", "queue": "duo", "status": "allocated", "buildId": "build_1", "worldId": "w-)" + n +
               R"(", "sessionId": "s-)" + n + R"(", "joinTicket": "jt", "connectionGeneration": "1",
            "endpoint": {"host": "play.example", "port": 7777}}})");
    }
    standin_.call("POST", "/delay", R"({"ms": 1000})");
    // Sized before the threads start, so each thread appends only to its own element and no lock
    // is needed.
    std::vector<std::vector<std::pair<std::string, std::string>>> answers(kGames);
    std::vector<std::thread> games;
    for (int g = 0; g < kGames; ++g) {
        // g is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the joins below.
        games.emplace_back([&, g] {
            const auto socket = dir_.path() / ("host" + std::to_string(g) + ".sock");
            const std::string tag = "g" + std::to_string(g);
            answers[g].push_back(op_on(socket, tag, "prepare_matchmaking", "PrepareMatchmakingRequest",
                                       "queue: \"duo\"", "MatchmakingPreparation", "k-prep"));
            // The games use the same idempotency keys on purpose of comparison, so only the game
            // and its socket tell their requests apart.
            answers[g].push_back(op_on(socket, tag, "find_session", "FindSessionRequest",
                                       "queue: \"duo\" timeout_seconds: 30", "MatchmakingTicket", "k-find"));
            answers[g].push_back(op_on(socket, tag, "join_world", "JoinWorldRequest",
                                       "world_id: \"w-" + std::to_string(g) + "\"", "MatchmakingTicket", "k-join"));
        });
    }
    for (auto& game : games) game.join();
    standin_.call("POST", "/delay", R"({"ms": 0})");
    for (int g = 0; g < kGames; ++g) {
        const std::string n = std::to_string(g);
        ASSERT_EQ(answers[g].size(), 3u);
        EXPECT_EQ(answers[g][0].first, "200") << g << answers[g][0].second;
        EXPECT_EQ(answers[g][0].second,
                  "queue: \"duo\"\nmeasured_regions: \"eu\"\nfresh_until: \"2030-01-01T00:10:00Z\"\n");
        EXPECT_EQ(answers[g][1].second, "ticket_id: \"t-" + n + "\"\nstatus: \"searching\"\n") << g;
        EXPECT_NE(answers[g][2].second.find("ticket_id: \"t-" + n + "\""), std::string::npos) << g;
        EXPECT_NE(answers[g][2].second.find("world_id: \"w-" + n + "\""), std::string::npos) << answers[g][2].second;
    }
    // Destroying the servers joins their threads, so the count must come after this. Equality with
    // the earlier count also covers threads started for the probes.
    servers.clear();
    EXPECT_EQ(thread_count(), threads_before);
}

TEST_F(MatchmakingStandIn, ARefusedRequestNeverReachesThePlatform) {
    // A session id with "/" goes encoded in its one segment, which the
    // route gate refuses: nothing is encoded or sent.
    auto refused = op("leave_session", "SessionLeaveRequest", "session_id: \"a/b\" connection_generation: 5",
                      "HostProblem", "key-leave");
    // The game is told only that the service is unavailable and may be retried; the answer does
    // not say that its session id was the cause.
    EXPECT_EQ(refused.first, "503");
    EXPECT_EQ(refused.second,
              "code: \"upstream_unavailable\"\nmessage: \"authenticated player service is unavailable\"\n"
              "retryable: true\n");
    // Reads /log rather than the /player/log used by log(), and looks for platform paths under
    // /v1/. The parsed value is held in a named variable so that the array outlives the loop over
    // it.
    const auto all = parse(standin_.call("GET", "/log", ""));
    for (const auto& entry : all.as_array())
        EXPECT_FALSE(text(entry, "path").starts_with("/v1/")) << text(entry, "path");
}

}  // namespace
}  // namespace vantor::host
