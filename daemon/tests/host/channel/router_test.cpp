// The channel's router over a scripted core: every route's checks in their
// order, the gate closing, bodies delivered only under a current pass.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/answers.h"
#include "host/channel/channel_host.h"
#include "host/channel/router.h"
#include "host/http/reader.h"

namespace vantor::host::channel {
namespace {

using http::HeaderMap;

// Answers with fixed bodies and records what was executed, so a test can tell a request that was
// routed to the core from one stopped earlier.
class ScriptedCore final : public Core {
public:
    json::Value caps = json::Value(json::Object{{"capabilities", json::Array{json::Value("player.messaging")}}});
    // One entry per execution in the form name/key, for example get_session/k-1.
    std::vector<std::string> executed;
    SessionGate* close_on_bootstrap = nullptr;  // the session ends while the body is made

    std::expected<json::Value, HostProblem> capabilities() override { return caps; }
    std::expected<std::vector<std::uint8_t>, HostProblem> status_body() override { return bytes("status"); }
    std::expected<std::vector<std::uint8_t>, HostProblem> contract_body() override { return bytes("contract"); }
    // Closing the gate here places the end of the session after the router's first check but
    // before the body is delivered, a moment that a test could not otherwise hit reliably.
    std::expected<std::vector<std::uint8_t>, HostProblem> bootstrap_body(const json::Value&) override {
        if (close_on_bootstrap) close_on_bootstrap->close();
        return bytes("bootstrap");
    }
    // Knows two operation names and ignores the payload. Any other name gets a 404 of its own,
    // whose text differs from the router's route not found.
    std::expected<json::Value, HostProblem> decode_operation(std::string_view name,
                                                             std::span<const std::uint8_t>) override {
        if (name != "get_session" && name != "capture_analytics")
            return std::unexpected(HostProblem::make(404, "unsupported_operation", "operation is not supported"));
        return json::Value(json::Object{});
    }
    std::expected<OperationAnswer, HostProblem> execute_operation(std::string_view name, json::Value,
                                                                  std::string_view key) override {
        executed.push_back(std::string(name) + "/" + std::string(key));
        return OperationAnswer{200, bytes("ticket")};
    }

private:
    static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
};

// The status and, for a problem, "code: message"; else the body.
struct Answer {
    // Stays 0 when nothing was written to the connection.
    std::uint16_t status = 0;
    std::string text;
    Handled handled = Handled::answered;
};

// Reads just enough protobuf to show a problem as text. It assumes lengths and numbers that fit in
// one byte, which holds below 128, and takes any key other than the two it tests for as the
// message.
std::string problem_text(std::string_view body) {
    std::string code, message;
    std::size_t at = 0;
    while (at + 2 <= body.size()) {
        const auto key = static_cast<unsigned char>(body[at]);
        // 0x18 is field 3 as a varint (3 * 8 + 0), so the key and its one value byte are skipped.
        // 0x0a below is field 1 with a length (1 * 8 + 2).
        if (key == 0x18) {
            at += 2;
            continue;
        }
        const auto length = static_cast<unsigned char>(body[at + 1]);
        (key == 0x0a ? code : message) = std::string(body.substr(at + 2, length));
        // Moves past the key, the length byte and the text, so a code of 9 characters advances by
        // 11.
        at += 2 + length;
    }
    return code + ": " + message;
}

// Runs one request over a socket pair and collects what the other end would see. Writing and
// reading share a thread, so the answer has to fit in the socket's buffer.
Answer route(const HostRequest& request, const SessionGate& gate, Core& core) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // Each end gets its own owner, so both descriptors are closed however the function is left.
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    platform::UniqueFd theirs(fds[1]);
    game::transport::CountingWriter writer(*connection);
    const auto outcome = handle_request(writer, request, gate, core);
    // The connection must be closed before the loop below, which reads until end of file and would
    // otherwise block.
    game::transport::close(*connection);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(theirs.get(), buffer, sizeof(buffer))) > 0;) got.append(buffer, std::size_t(n));
    Answer answer;
    answer.handled = outcome.handled;
    // Requests handed on to the feed or the analytics lane write nothing, and there is no status
    // line to parse.
    if (got.empty()) return answer;
    // The status starts at offset 9, right after "HTTP/1.1 " with its space.
    answer.status = static_cast<std::uint16_t>(std::stoi(got.substr(9, 3)));
    const auto body = got.substr(got.find("\r\n\r\n") + 4);
    // A 200 body is plain text from the scripted core, while any other status carries an encoded
    // problem.
    answer.text = answer.status == 200 ? body : problem_text(body);
    EXPECT_EQ(writer.status(), answer.status);
    return answer;
}

HostRequest request(std::string method, std::string path, HeaderMap headers = {}) {
    HostRequest made;
    made.method = std::move(method);
    made.path = std::move(path);
    made.headers = std::move(headers);
    return made;
}

// The least an operation needs to pass the header checks. Cases below drop or spoil one of the two
// to reach a particular refusal.
const HeaderMap kOperationHeaders = {{"content-type", {"application/protobuf"}}, {"idempotency-key", {"k-1"}}};

// Several requests break more than one rule, and the expected answer shows which check comes
// first.
TEST(HostChannelRouter, EachRouteChecksInOrder) {
    struct Case {
        HostRequest request;
        std::uint16_t status;
        std::string text;
    };
    const HeaderMap accept = {{"accept", {"application/protobuf"}}};
    // A query on a plain route makes it unknown, and methods are case-sensitive. Names such as
    // Get_session and 1get fail as routes, while 64 letters pass and are refused by the core. The
    // charset case also lacks a key, so its 415 shows that the content type is checked first. The
    // event cases go through method, accept header, cursor and capability in turn.
    const std::vector<Case> cases = {
        {request("GET", "/v1/status"), 200, "status"},
        {request("GET", "/v1/contract"), 200, "contract"},
        {request("GET", "/v1/bootstrap"), 200, "bootstrap"},
        {request("GET", "/v1/status?x=1"), 404, "not_found: route not found"},
        {request("POST", "/v1/status", kOperationHeaders), 404, "not_found: route not found"},
        {request("PUT", "/v1/status"), 405, "method_not_allowed: method not allowed"},
        {request("get", "/v1/status"), 405, "method_not_allowed: method not allowed"},
        {request("GET", "/v1/nothing"), 404, "not_found: route not found"},
        {request("POST", "/v1/op/Get_session", kOperationHeaders), 404, "not_found: route not found"},
        {request("POST", "/v1/op/1get", kOperationHeaders), 404, "not_found: route not found"},
        {request("POST", "/v1/op/" + std::string(64, 'a'), kOperationHeaders), 404,
         "unsupported_operation: operation is not supported"},
        {request("POST", "/v1/op/get_session", {{"content-type", {"application/protobuf; charset=utf-8"}}}), 415,
         "invalid_content_type: content type must be application/protobuf"},
        {request("POST", "/v1/op/get_session", {{"content-type", {"application/protobuf"}}}), 400,
         "invalid_idempotency_key: a bounded idempotency key is required"},
        {request("POST", "/v1/op/get_session",
                 {{"content-type", {"application/protobuf"}}, {"idempotency-key", {std::string(257, 'k')}}}),
         400, "invalid_idempotency_key: a bounded idempotency key is required"},
        {request("POST", "/v1/op/get_session",
                 {{"content-type", {"application/protobuf"}}, {"idempotency-key", {"a b"}}}),
         400, "invalid_idempotency_key: a bounded idempotency key is required"},
        {request("POST", "/v1/op/get_session", kOperationHeaders), 200, "ticket"},
        {request("POST", "/v1/events", accept), 405, "method_not_allowed: GET is required"},
        {request("GET", "/v1/events"), 406, "invalid_content_type: application/protobuf is required"},
        {request("GET", "/v1/events?", accept), 400, "invalid_cursor: one bounded after cursor is required"},
        {request("GET", "/v1/events?channels=1", accept), 403, "capability_unavailable: channels adapter unavailable"},
    };
    SessionGate gate("Player");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.method + " " + c.request.path);
        // A new core for each case keeps executions apart, while the gate stays open and can be
        // shared.
        ScriptedCore core;
        const auto answer = route(c.request, gate, core);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.text, c.text);
    }
}

// Uses its own socket pair for the feed because route does not hand back the parsed event
// parameters or the count of bytes written.
TEST(HostChannelRouter, TheFeedAndTheLaneGetTheirRequestsWithNothingWritten) {
    SessionGate gate("Player");
    ScriptedCore core;
    // The cursor is percent-encoded: %41 must arrive as the letter A.
    auto feed = request("GET", "/v1/events?messaging=1&after=%41", {{"accept", {"application/protobuf"}}});
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    platform::UniqueFd theirs(fds[1]);
    game::transport::CountingWriter writer(*connection);
    const auto outcome = handle_request(writer, feed, gate, core);
    EXPECT_EQ(outcome.handled, Handled::event_stream);
    ASSERT_TRUE(outcome.events);
    EXPECT_EQ(outcome.events->after, "A");
    EXPECT_TRUE(outcome.events->messaging);
    EXPECT_EQ(writer.written(), 0u);

    // The analytics operation passes the same headers but is left to the caller. It is neither
    // answered nor executed here, hence status 0 and the empty list.
    const auto lane = route(request("POST", "/v1/op/capture_analytics", kOperationHeaders), gate, core);
    EXPECT_EQ(lane.handled, Handled::analytics_lane);
    EXPECT_EQ(lane.status, 0);
    EXPECT_TRUE(core.executed.empty());
}

TEST(HostChannelRouter, AClosedSessionAnswers503ButTheFeedKeepsItsOwnChecks) {
    SessionGate gate("Player");
    gate.close();
    ScriptedCore core;
    // The PUT to an unknown path would be a 405 with the gate open, so its 503 shows that the
    // session is checked before method and path.
    for (const auto& closed : {request("GET", "/v1/status"), request("PUT", "/v1/anything"),
                               request("POST", "/v1/op/get_session", kOperationHeaders)}) {
        const auto answer = route(closed, gate, core);
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.text, "host_closed: player session has ended");
    }
    EXPECT_TRUE(core.executed.empty());
    // This request has no accept header and gets the 406 it would get in an open session, not the
    // 503.
    const auto feed = route(request("GET", "/v1/events"), gate, core);
    EXPECT_EQ(feed.status, 406);
}

// One line on standard error per bootstrap answer, whatever became of it;
// none for the other GET routes.
TEST(HostChannelRouter, TheBootstrapDeliveryIsReportedOnStandardError) {
    // The two flags choose how delivery fails, if it does: the session ends while the body is
    // made, or the peer has already closed its socket.
    struct Case {
        std::string path;
        bool session_ends;
        bool game_gone;
        std::string line;
    };
    // Nine is the length of the word bootstrap, the scripted body. The head is built by the same
    // function so that its size need not be written out here.
    const std::string head = http::response_head(200, "application/protobuf", 9);
    const std::string prefix = "[VantorHost] bootstrap_response status=200 declared=9 written=";
    // The written count includes the head, so a complete delivery reports the head's size plus 9.
    // Both failures report 0, and a failed write gives the system's error text as the delivery.
    const std::vector<Case> cases = {
        {"/v1/bootstrap", false, false, prefix + std::to_string(head.size() + 9) + " elapsed_ms=N delivery=complete\n"},
        {"/v1/bootstrap", true, false, prefix + "0 elapsed_ms=N delivery=session_ended\n"},
        {"/v1/bootstrap", false, true, prefix + "0 elapsed_ms=N delivery=Broken pipe (os error 32)\n"},
        {"/v1/status", false, false, ""},
        {"/v1/contract", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + (c.session_ends ? " ended" : "") + (c.game_gone ? " gone" : ""));
        SessionGate gate("Player");
        ScriptedCore core;
        // The gate is still open when the request arrives. The core closes it while making the
        // body, so the router has to notice this before it writes.
        if (c.session_ends) core.close_on_bootstrap = &gate;
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
        platform::UniqueFd theirs(fds[1]);
        // Closing the peer's end first makes the write fail with a broken pipe, which is error 32
        // on Linux.
        if (c.game_gone) theirs.reset();
        game::transport::CountingWriter writer(*connection);
        ::testing::internal::CaptureStderr();
        (void)handle_request(writer, request("GET", c.path), gate, core);
        std::string printed = ::testing::internal::GetCapturedStderr();
        // The milliseconds are the machine's; only their form is checked.
        if (const auto at = printed.find("elapsed_ms="); at != std::string::npos) {
            // Eleven is the length of "elapsed_ms=", so the search starts at the first digit. For
            // "elapsed_ms=17 delivery" it stops at the space, and the two digits become N.
            const auto digits = printed.find_first_not_of("0123456789", at + 11);
            EXPECT_GT(digits, at + 11) << printed;
            printed.replace(at + 11, digits - (at + 11), "N");
        }
        EXPECT_EQ(printed, c.line);
    }
}

// Goes through the host object with raw bytes, so the reader and the router are tested together,
// unlike the tests above that build a HostRequest by hand.
TEST(HostChannelRouter, TheHostReadsAndRoutesOneRequestPerConnection) {
    SessionGate gate("Player");
    auto host = channel_player_host(gate, std::make_shared<ScriptedCore>(), GameBinding{"g", "b", true, false});
    EXPECT_TRUE(host->matchmaking());
    // Each call is a new connection with one request, and returns everything the host sent back.
    const auto exchange = [&](std::string_view sent) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
        platform::UniqueFd theirs(fds[1]);
        // The whole request is in the socket before read_request starts, so a single thread can
        // play both sides.
        EXPECT_EQ(::write(theirs.get(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        auto request = host->read_request(*connection, std::chrono::steady_clock::now());
        // Reading may yield no request, and then there is nothing to route. The bytes are
        // collected either way, so a refusal can still be checked.
        if (request) {
            game::transport::CountingWriter writer(*connection);
            host->handle_request(writer, *request);
        }
        // Ends the stream so that the read loop below finishes.
        game::transport::close(*connection);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(theirs.get(), buffer, sizeof(buffer))) > 0;) got.append(buffer, std::size_t(n));
        return got;
    };
    EXPECT_TRUE(exchange("GET /v1/status HTTP/1.1\r\n\r\n").ends_with("\r\n\r\nstatus"));
    // The request has no content length, and this is reported before the missing content type or
    // idempotency key.
    const auto refused = exchange("POST /v1/op/get_session HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_EQ(problem_text(refused.substr(refused.find("\r\n\r\n") + 4)), "invalid_shape: content length is required");
    // A request in HTTP/1.0 gets no bytes at all, not even an error status.
    EXPECT_EQ(exchange("GET /v1/status HTTP/1.0\r\n\r\n"), "");
    // The host was made while the gate was open, yet the next connection sees it closed, so the
    // state is looked up for each request.
    gate.close();
    EXPECT_TRUE(exchange("GET /v1/status HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 503 Service Unavailable"));
}

}  // namespace
}  // namespace vantor::host::channel
