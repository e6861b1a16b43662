// The host's reader on a real Unix socket, with curl and a Python child as
// the game: what is handed over, what is answered 400 (read back by protoc),
// and what is closed unanswered (curl's exit 52, Python's empty read).

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/answers.h"
#include "host/core/launch_core.h"
#include "host/http/reader.h"
#include "host/wire/contract.h"
#include "host/wire/status.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host::http {
namespace {

using testing::shell_output;
using testing::shell_quote;

// Serves every connection with the reader; a handed-over request is answered
// 200 with "METHOD PATH body-size".
class Server {
public:
    // Binding and listening both happen before the thread starts, so a client launched right after
    // construction can already connect. Its connection waits in the backlog of 16 until serve()
    // takes it.
    explicit Server(const std::filesystem::path& path) : path_(path) {
        listener_ = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and the copy stops one byte short of sun_path, so the name stays
        // terminated by a zero byte however long the path is.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_.get(), 16), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~Server() {
        // The flag must be set before the join. serve() looks at it between connections, and
        // joining first would wait for a loop that nothing ends.
        stop_ = true;
        thread_.join();
    }

private:
    // Connections are taken one after another on this single thread, so a slow request holds up
    // those behind it. The tests send their requests in sequence and don't depend on overlap.
    void serve() {
        while (!stop_) {
            pollfd ready{listener_.get(), POLLIN, 0};
            // The 20 ms limit is what brings the loop back to stop_ when no client comes. An
            // interrupted or failed poll is treated like a quiet one.
            if (::poll(&ready, 1, 20) <= 0) continue;
            platform::UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) continue;
            auto connection = game::transport::Connection::from_socket(std::move(peer));
            if (!connection) continue;
            auto request = read_host_request(*connection, std::chrono::steady_clock::now());
            // Nothing is written here for a refused request. This class answers 200 alone, so a
            // 400 that a test sees was sent by read_host_request before it returned empty.
            if (!request) continue;
            // The body is reported by its size, not its content: three bytes posted to /v1/op/x
            // come back as "POST /v1/op/x 3".
            const std::string body = request->method + " " + request->path + " " + std::to_string(request->body.size());
            (void)write_response(*connection, 200, "text/plain",
                                 std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
            game::transport::close(*connection);
        }
    }

    std::filesystem::path path_;
    platform::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct CurlCase {
    const char* name;
    // Pasted into the shell line as it stands, so an option with a space in it must bring its own
    // quotes.
    std::string options;
    std::string expected;  // "status body" for 200, "status code/message" for a problem, "exit 52"
};

// Reading the body back with protoc checks the encoder against an independent decoder. The result
// is protobuf text form, one field a line, and the expected texts carry no final newline.
std::string decode_problem(const std::filesystem::path& body) {
    const std::string decoded =
        shell_output("protoc --decode=vantor.platform.v1.HostProblem --proto_path=" + shell_quote(VANTOR_PROTO_DIR) +
                     " problem.proto < " + shell_quote(body.string()));
    return decoded;
}

// The trickle would last 80 times 50 ms, which is 4 s, against a deadline of 300 ms. The bounds
// below, from 300 ms to 2 s, tell one deadline for the exchange from a deadline renewed at each
// byte.
TEST(HostHttpSocket, ARequestThatTricklesInEndsAtOneDeadlineFromItsAcceptance) {
    using namespace std::chrono_literals;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    platform::UniqueFd game(fds[1]);
    // The deadline scaled down from 15 s; each byte comes well inside it, so
    // only a deadline for the whole exchange ends the request.
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]), 300ms);
    ASSERT_TRUE(connection);
    // Taken before the first byte is sent and handed to the reader, so the measured time covers
    // the whole exchange and not just the reading.
    const auto accepted_at = std::chrono::steady_clock::now();
    std::atomic<bool> cut_off{false};
    std::thread trickler([&] {
        // The head never gets its closing blank line, and the field's value grows by at most 80
        // bytes. That is far below the sizes refused elsewhere in these tests, so time is what
        // ends the request.
        const std::string head = "GET /v1/status HTTP/1.1\r\nx-slow: ";
        (void)::send(game.get(), head.data(), head.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 80; ++i) {
            std::this_thread::sleep_for(50ms);
            // MSG_NOSIGNAL turns a write to a closed socket into a failed send. Without it SIGPIPE
            // would end the test process.
            if (::send(game.get(), "a", 1, MSG_NOSIGNAL) != 1) {
                cut_off = true;
                return;
            }
        }
    });
    auto request = read_host_request(*connection, accepted_at);
    const auto took = std::chrono::steady_clock::now() - accepted_at;
    // Joined before the checks, so cut_off has its final value and the thread no longer uses the
    // locals it captured by reference.
    trickler.join();
    EXPECT_FALSE(request);
    EXPECT_GE(took, 300ms);
    // A deadline per read would have waited out the trickle's 4 s.
    EXPECT_LT(took, 2s);
    // The connection object is still alive here, so the failed send shows that the socket was
    // closed while reading, not by the object's destructor.
    EXPECT_TRUE(cut_off);
}

TEST(HostHttpSocket, CurlAsTheGame) {
    testing::TempDir dir;
    const auto socket = dir.path() / "game.sock";
    const auto body = dir.path() / "body";
    // Declared after the directory and so destroyed before it: the serving thread is joined while
    // the socket's directory still exists.
    Server server(socket);
    // The cases separate two kinds of refusal. A request that can be framed but isn't supported
    // gets a 400 with a problem body, while HTTP/1.0 and a doubled length are closed without an
    // answer. A missing length is refused for POST, but for PUT it means a body of 0 bytes.
    const std::vector<CurlCase> cases = {
        {"status", "http://host/v1/status", "200 GET /v1/status 0"},
        {"operation with a body", "-H 'Content-Type: application/protobuf' --data-binary abc http://host/v1/op/x",
         "200 POST /v1/op/x 3"},
        {"POST without a length", "-X POST http://host/v1/op/get_session",
         "400 code: \"invalid_shape\"\nmessage: \"content length is required\""},
        {"chunked", "-H 'Transfer-Encoding: chunked' --data-binary abc http://host/v1/op/x",
         "400 code: \"invalid_shape\"\nmessage: \"transfer encoding is not supported\""},
        {"GET with a body", "-X GET --data-binary a http://host/v1/status",
         "400 code: \"invalid_shape\"\nmessage: \"GET request body is not supported\""},
        {"PUT without a length", "-X PUT http://host/v1/status", "200 PUT /v1/status 0"},
        {"HTTP/1.0", "--http1.0 http://host/v1/status", "exit 52"},
        {"two lengths", "-H 'Content-Length: 1' -H 'Content-Length: 1' -X PUT http://host/v1/status", "exit 52"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Curl may write no file when no body comes back. Removing the old one keeps the answer of
        // the previous case from being read as this one's.
        std::filesystem::remove(body);
        // The output is the HTTP status followed by curl's own exit code, for example "200 0" or
        // "400 0". The body goes to the file, so it can't mix with them.
        const std::string out =
            shell_output("curl -s --max-time 10 --unix-socket " + shell_quote(socket.string()) + " -o " +
                         shell_quote(body.string()) + " -w '%{http_code}' " + c.options + "; echo \" $?\"");
        if (c.expected == "exit 52") {
            // Curl prints 000 when it received no status line, and exits with 52 when the server
            // closed without sending anything.
            EXPECT_EQ(out, "000 52");
            continue;
        }
        // A timeout or a failed connection stops the test here, before the first three characters
        // are taken as a status.
        ASSERT_TRUE(out.ends_with(" 0")) << out;
        const std::string status = out.substr(0, 3);
        std::string got;
        if (status == "200") {
            std::ifstream in(body);
            std::getline(in, got);
        } else {
            got = decode_problem(body);
        }
        EXPECT_EQ(status + " " + got, c.expected);
    }
}

TEST(HostHttpSocket, ProtocReadsAProblemWithItsDetail) {
    testing::TempDir dir;
    const auto file = dir.path() / "problem";
    HostProblem problem = HostProblem::make(429, "rate_limited", "too many requests");
    problem.retryable = true;
    // A detail whose fields are given: each one appears in the decoded text below. The 429 does
    // not, since the HTTP status is no part of the encoded message.
    problem.detail = ProblemDetail{"wait", "https://docs.example/limits", "", 1734480000000};
    const auto bytes = encode_host_problem(problem);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before protoc opens it. A named stream would still hold the bytes back.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(decode_problem(file),
              "code: \"rate_limited\"\nmessage: \"too many requests\"\nretryable: true\nfix: \"wait\"\n"
              "docs_url: \"https://docs.example/limits\"\nscope: \"\"\nresets_at_unix_ms: 1734480000000");
    // Absent texts and a reset time of 0 add no bytes: the encoding is as long as that of a
    // problem without a detail.
    problem.detail = ProblemDetail{std::nullopt, std::nullopt, std::nullopt, 0};
    const auto plain = encode_host_problem(problem);
    EXPECT_EQ(plain.size(),
              encode_host_problem(HostProblem{429, "rate_limited", "too many requests", true, {}}).size());
}

TEST(HostHttpSocket, ProtocReadsTheContract) {
    testing::TempDir dir;
    const auto file = dir.path() / "contract";
    const auto bytes = wire::encode_contract_response();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string decoded = shell_output(
        "protoc --decode=vantor.platform.v1.HostContractResponse --proto_path=" + shell_quote(VANTOR_PROTO_DIR) +
        " host.proto < " + shell_quote(file.string()));
    EXPECT_TRUE(
        decoded.starts_with("interface_version: 6\nprincipal: \"authenticated_player\"\ncredentials: "
                            "\"none\"\ntransport: \"http1_over_private_uds\"\nhost_flag: true\n"
                            "error_classes: \"conflict\"\nerror_classes: \"fenced\"\n"))
        << decoded;
    std::vector<std::string> names;
    std::size_t schemas = 0;
    std::istringstream lines(decoded);
    for (std::string line; std::getline(lines, line);) {
        // Two leading spaces mean a field one level deep, here a field of an operation. The prefix
        // and the opening quote take 9 characters and the closing quote one more, so for a
        // 12-character line with the name "ab" substr(9, 2) gives ab.
        if (line.starts_with("  name: ")) names.push_back(line.substr(9, line.size() - 10));
        if (line.starts_with("  schema: ")) {
            ++schemas;
            EXPECT_EQ(line, "  schema: \"vantor.items.inventory.v1\"");
            // An operation's name is printed ahead of its schema, so the last name collected is
            // the one this schema belongs to.
            EXPECT_EQ(names.back(), "owner_inventory_page");
        }
    }
    // Asserted, not just expected, because names[22] below needs the full list. The first, the
    // 23rd and the last name then pin the order at three places.
    ASSERT_EQ(names.size(), 47u);
    EXPECT_EQ(names.front(), "prepare_matchmaking");
    EXPECT_EQ(names[22], "capture_analytics");
    EXPECT_EQ(names.back(), "report_router_exchange");
    EXPECT_EQ(schemas, 1u);
    // Searched as one unbroken piece, so the order of the fields and the absence of others between
    // them are checked along with the values. The byte limits are 4.5 MiB and 6 MiB.
    EXPECT_NE(decoded.find("  name: \"request_router_image\"\n  contract: \"vantor.router@1\"\n  scope: "
                           "\"player.router@1\"\n  idempotency: \"none\"\n  retry: \"safe_transient\"\n  class: 1\n"
                           "  deadline_ms: 30000\n  ceiling_ms: 60000\n  max_request_bytes: 4718592\n"
                           "  max_response_bytes: 6291456\n  encoding: \"protobuf\"\n"),
              std::string::npos);
}

// Built anew on each call, so a test can alter its copy without touching the next one.
json::Value fresh_status() { return core::host_status(core::HostState(SessionGate("player"), GameBinding{})); }

std::string decoded_status(const std::vector<std::uint8_t>& bytes) {
    testing::TempDir dir;
    const auto file = dir.path() / "status";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return shell_output("protoc --decode=vantor.platform.v1.HostStatusResponse --proto_path=" +
                        shell_quote(VANTOR_PROTO_DIR) + " host.proto < " + shell_quote(file.string()));
}

TEST(HostHttpSocket, StatusCountsOperationsThatRan) {
    SessionGate gate("player");
    auto core = core::launch_core(gate, GameBinding{"game", "build", true, false});
    // Known operations run and fail while their family is away; an unknown one is not counted.
    for (std::string_view name : {"get_rating", "get_rating", "send_message", "no_such_operation"})
        EXPECT_FALSE(core->execute_operation(name, json::Value(json::Object{}), "key"));
    // The third get_rating after the two in the loop, hence calls: 3 below. The send_message that
    // follows is the second, after one in the loop.
    const auto away = core->execute_operation("get_rating", json::Value(json::Object{}), "key");
    EXPECT_EQ(away.error().code, "upstream_unavailable");
    EXPECT_TRUE(away.error().retryable);
    EXPECT_EQ(core->execute_operation("send_message", json::Value(json::Object{}), "key").error().message,
              "messaging adapter is unavailable");
    const std::string decoded = decoded_status(*core->status_body());
    EXPECT_NE(decoded.find("key: \"get_rating\"\n  value {\n    calls: 3\n    errors: 3\n  }"), std::string::npos)
        << decoded;
    EXPECT_NE(decoded.find("key: \"send_message\"\n  value {\n    calls: 2\n    errors: 2\n  }"), std::string::npos);
    // A launch that ends shuts its host: the status says so, operations are refused.
    auto ended = core::launch_core(SessionGate("player"), GameBinding{"game", "build", true, false});
    // The core still answers status_body after the shutdown. Only operations are refused, and with
    // a different message from the one for an ended session below.
    ended->shutdown();
    EXPECT_NE(decoded_status(*ended->status_body()).find("lifecycle: \"closed\""), std::string::npos);
    EXPECT_EQ(ended->execute_operation("get_rating", json::Value(json::Object{}), "key").error().message,
              "development Player Host is closed");
    // Messaging keeps the gate's generation in its pass; other operations do not.
    EXPECT_TRUE(core->admit_operation(gate, "send_message")->generation().has_value());
    EXPECT_FALSE(core->admit_operation(gate, "get_rating")->generation().has_value());
    // Closing the test's own gate reaches the core launched with it: admission fails, operations
    // report the end of the session, and the status turns to closed without a call to shutdown().
    gate.close();
    EXPECT_FALSE(core->admit_operation(gate, "get_rating"));
    EXPECT_EQ(core->execute_operation("get_rating", json::Value(json::Object{}), "key").error().message,
              "player session has ended");
    EXPECT_NE(decoded_status(*core->status_body()).find("lifecycle: \"closed\""), std::string::npos);
}

TEST(HostHttpSocket, ProtocReadsTheStatus) {
    testing::TempDir dir;
    const auto file = dir.path() / "status";
    auto bytes = wire::encode_status_response(fresh_status());
    ASSERT_TRUE(bytes);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const std::string decoded = shell_output(
        "protoc --decode=vantor.platform.v1.HostStatusResponse --proto_path=" + shell_quote(VANTOR_PROTO_DIR) +
        " host.proto < " + shell_quote(file.string()));
    // An operation that hasn't run is listed by its bare key, with no value block, so counters of
    // zero don't show in the text.
    EXPECT_TRUE(
        decoded.starts_with("interface_version: 6\nlifecycle: \"ready\"\noperations {\n  key: "
                            "\"accept_proposal\"\n}\n"))
        << decoded;
    EXPECT_EQ(decoded.find("allocation_generation"), std::string::npos);

    // The record's edges: a null generation is left out, 0 is written; a
    // number for a boolean, a version past 32 bits or counters without
    // errors are the core's fault.
    const auto with = [](std::string_view key, json::Value value) {
        // Each case starts from a fresh status and replaces one member, so a refusal can be laid
        // to that member. A key that isn't in the status would leave it unchanged.
        auto status = fresh_status();
        for (auto& member : status.as_object())
            if (member.key == key) member.value = std::move(value);
        return wire::encode_status_response(status);
    };
    const auto invalid = HostProblem::make(502, "response_invalid", "operation response was invalid");
    // The untouched status holds null here and writes nothing. A longer encoding therefore proves
    // that a generation of 0 was written and not taken for an absent one.
    EXPECT_GT(with("allocation_generation", json::Value::from_u64(0))->size(), bytes->size());
    EXPECT_EQ(with("active_ticket", json::Value::from_u64(1)).error(), invalid);
    // 4294967296 is 2^32, one past what 32 bits hold; the next line takes 4294967295, the largest
    // that fits.
    EXPECT_EQ(with("interface_version", json::Value::from_u64(4294967296)).error(), invalid);
    EXPECT_TRUE(with("interface_version", json::Value::from_u64(4294967295)));
    EXPECT_EQ(with("allocation_generation", json::Value::from_i64(-1)).error(), invalid);
    EXPECT_EQ(with("operations",
                   json::Value(json::Object{{"x", json::Value(json::Object{{"calls", json::Value::from_u64(1)}})}}))
                  .error(),
              invalid);
    EXPECT_TRUE(with("operations", json::Value(json::Object{})));
}

// The Python child writes each case's bytes at once and prints what came
// back before the socket closed, as hex.
constexpr std::string_view kRawPeer = R"(
import socket, sys
for line in open(sys.argv[1]):
    data = bytes.fromhex(line.strip())
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(10)
    s.connect(path)
    try:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    got = b''
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    except OSError:
        pass
    s.close()
    print(got.hex() if got else 'ff')
)";

TEST(HostHttpSocket, RawBytesFromAPythonChild) {
    testing::TempDir dir;
    const auto socket = dir.path() / "game.sock";
    Server server(socket);
    std::string fields;
    // The fields x-0 to x-64 come to 575 bytes in all, so it is their number and not the size of
    // the head that is refused.
    for (int i = 0; i < 65; ++i) fields += "x-" + std::to_string(i) + ": v\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string answer;  // the start of the answer; empty for a silent close
    };
    // The body limit of send_message is tested on both sides: 65,536 bytes are answered and 65,537
    // are not. A length of "+12" is read as 12, and the PUT goes through.
    const std::vector<Case> cases = {
        {"LF-only head", "GET /v1/status HTTP/1.1\nHost: x\n\n", ""},
        {"16,384 bytes without a head", "GET /" + std::string(16384, 'a'), ""},
        {"65 fields", "GET / HTTP/1.1\r\n" + fields + "\r\n", ""},
        {"a value of 4,097 bytes", "GET / HTTP/1.1\r\nx: " + std::string(4097, 'v') + "\r\n\r\n", ""},
        {"65,537 bytes to send_message",
         "POST /v1/op/send_message HTTP/1.1\r\nContent-Length: 65537\r\n\r\n" + std::string(65537, 'b'), ""},
        {"65,536 bytes to send_message",
         "POST /v1/op/send_message HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + std::string(65536, 'b'),
         "HTTP/1.1 200 OK\r\n"},
        {"a byte past the body", "POST /v1/op/x HTTP/1.1\r\nContent-Length: 1\r\n\r\nbb", ""},
        {"+12", "PUT /x HTTP/1.1\r\nContent-Length: +12\r\n\r\n" + std::string(12, 'b'), "HTTP/1.1 200 OK\r\n"},
        {"HTTP/1.0", "GET /v1/status HTTP/1.0\r\n\r\n", ""},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) inputs.push_back(c.bytes);
    // The line put in front defines the path that the script connects to. The child shuts down its
    // writing side after each case, so the server sees the end of the input instead of waiting for
    // more.
    const auto outputs = testing::run_peer(
        VANTOR_PYTHON, "path = " + shell_quote(socket.string()) + "\n" + std::string(kRawPeer), inputs, "raw.py");
    ASSERT_EQ(outputs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].answer.empty()) {
            // The child prints ff when it read nothing, which keeps one output line for each case.
            // No HTTP answer begins with that byte, so the two can't be confused.
            EXPECT_EQ(outputs[i], "\xff");
        } else {
            EXPECT_TRUE(outputs[i].starts_with(cases[i].answer)) << outputs[i];
        }
    }
}

// A request that came whole is read at once and its bytes taken off the
// connection; anything else is left as it came for read_host_request,
// which then reads it to the same end as ever.
TEST(HostHttpSocket, ARequestThatCameWholeIsReadAtOnceAndAnyOtherIsLeftAsItCame) {
    struct Case {
        const char* name;
        std::string sent;
        std::string later;  // sent after the first look
        bool at_once;
        std::string outcome;  // "METHOD PATH body" of read_host_request, or "closed"
    } cases[] = {
        {"whole GET", "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n", "", true, "GET /v1/status 0"},
        {"whole POST", "POST /v1/op/get_session HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "", true,
         "POST /v1/op/get_session 3"},
        {"head cut", "GET /v1/status HTTP/1.1\r\nHost:", " game\r\n\r\n", false, "GET /v1/status 0"},
        {"body short", "POST /v1/op/x HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", "c", false, "POST /v1/op/x 3"},
        {"past the body", "POST /v1/op/x HTTP/1.1\r\nContent-Length: 1\r\n\r\nab", "", false, "closed"},
        {"no length", "POST /v1/op/x HTTP/1.1\r\n\r\n", "", false, "400"},
        {"HTTP/1.0", "GET /v1/status HTTP/1.0\r\n\r\n", "", false, "closed"},
        {"larger than a look", "POST /v1/op/x HTTP/1.1\r\nContent-Length: 20000\r\n\r\n" + std::string(20000, 'b'), "",
         false, "POST /v1/op/x 20000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        platform::UniqueFd game(fds[1]);
        auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
        ASSERT_TRUE(connection);
        // The bytes are all in the socket before the first look, so whether a request counts as
        // whole doesn't depend on timing.
        ASSERT_EQ(::send(game.get(), c.sent.data(), c.sent.size(), 0), static_cast<ssize_t>(c.sent.size()));
        const auto accepted_at = std::chrono::steady_clock::now();
        auto at_once = read_arrived_request(*connection, accepted_at);
        EXPECT_EQ(at_once.has_value(), c.at_once);
        std::optional<HostRequest> request = std::move(at_once);
        if (!request) {
            // The rest is sent after the first look found the request incomplete. For "head cut"
            // the reader must then join "Host:" and " game" into one field, which works only if
            // the look consumed nothing.
            if (!c.later.empty()) {
                ASSERT_EQ(::send(game.get(), c.later.data(), c.later.size(), 0), static_cast<ssize_t>(c.later.size()));
            }
            request = read_host_request(*connection, accepted_at);
        } else {
            // Nothing of it is left to read.
            std::array<std::uint8_t, 16> rest{};
            // A peek into 16 bytes can't return 99, so an error fails this check instead of
            // passing for an empty socket.
            EXPECT_EQ(game::transport::peek_now(*connection, rest).value_or(99), 0u);
            // bytes_read counts head and body together. The acceptance time is the one passed in,
            // so handling measured later starts from the accept.
            EXPECT_EQ(request->bytes_read, c.sent.size());
            EXPECT_EQ(request->accepted_at, accepted_at);
        }
        std::string outcome = "closed";
        if (request) {
            outcome = request->method + " " + request->path + " " + std::to_string(request->body.size());
        } else {
            ::shutdown(game.get(), SHUT_WR);
            char head[12] = {};
            // MSG_WAITALL waits for the 12 bytes of "HTTP/1.1 400" or for the end of the stream. A
            // connection closed unanswered yields fewer, and the outcome stays "closed".
            if (::recv(game.get(), head, sizeof head, MSG_WAITALL) == 12 && std::string(head, 12) == "HTTP/1.1 400")
                outcome = "400";
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

}  // namespace
}  // namespace vantor::host::http
