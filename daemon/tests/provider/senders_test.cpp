// The senders and exchanges against the platform stand-in over real TLS.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "auth/game.h"
#include "auth/sign_in_config.h"
#include "diagnostics/log.h"
#include "item_purchase/sparks_balance.h"
#include "json/value.h"
#include "provider/provider.h"
#include "social/wire.h"
#include "tests/support/platform_standin.h"

namespace vantor {
namespace {

namespace asio = boost::asio;
using provider::SenderFailure;

class SendersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    // The tests compare exact log counts, so entries left by an earlier test would break them.
    void SetUp() override { standin_->reset(); }

    static auth::SignInConfig config(std::string ca = standin_->ca_bundle()) {
        environment::Endpoints endpoints{standin_->origin(), standin_->origin(), standin_->origin(), "key", {}, ca};
        return *auth::SignInConfig::for_endpoints(std::move(endpoints));
    }
    static std::string url(std::string_view path) { return standin_->origin() + std::string(path); }
    // Dereferences the build result unchecked, so it is meant for methods and targets that the
    // builder accepts. Tests of bad input use the builder directly.
    static http::Request get(std::string target, std::string method = "GET") {
        return *http::RequestBuilder(method, std::move(target)).header("Accept", "application/json").build();
    }
    static json::Value log() { return *json::parse_tree(standin_->log()); }
    static std::size_t logged() { return log().as_array().size(); }

    // One run time for the whole test: a client stays on the run time of
    // its first send.
    template <typename T>
    T run(asio::awaitable<T> work) {
        // A context that ran out of work stays stopped. Without the restart, run_one() would
        // return at once on the next call and the loop below would spin without ever completing
        // the future.
        io_.restart();
        // The loop ends when this one piece of work is done, not when the context is idle, so
        // handlers of pooled connections may still be waiting when run() returns. They get their
        // turn in the next call.
        auto future = asio::co_spawn(io_, std::move(work), asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io_.run_one();
        // Also rethrows an exception that left the coroutine, so it surfaces in the test that
        // caused it.
        return future.get();
    }

    asio::io_context io_;
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* SendersTest::standin_ = nullptr;

TEST_F(SendersTest, RedirectIsRefusedNotFollowed) {
    standin_->script(R"({"path": "/v1/moved", "status": 302, "headers": [["Location", "/v1/elsewhere"]]})");
    auto cfg = config();
    auto request = get(url("/v1/moved"));
    auto result = run(provider::send_json(request, *cfg.client));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SenderFailure::refused);
    // One entry means that the Location target was never requested. The script covers the first
    // path alone, but the log would show a second request to another path as well.
    EXPECT_EQ(logged(), 1u);
}

// The limit is 128 KiB, inclusive: 131072 bytes pass and 131073 do not. A chunked body announces
// no length, so there the excess byte can be noticed only by counting while reading, and the two
// forms need separate cases.
TEST_F(SendersTest, BodyLimitHoldsForDeclaredAndChunkedBodies) {
    struct Case {
        const char* script;
        bool accepted;
    } cases[] = {
        {R"({"path": "/b", "body_size": 131073})", false},
        {R"({"path": "/b", "body_size": 131072})", true},
        {R"({"path": "/b", "body_size": 131073, "chunked": true, "chunk_size": 1000})", false},
        {R"({"path": "/b", "body_size": 131072, "chunked": true, "chunk_size": 1000})", true},
        {R"({"path": "/b", "body_size": 0})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        standin_->script(c.script);
        // A new configuration per case brings its own client, so a connection broken off by a
        // refusal cannot influence the next case.
        auto cfg = config();
        auto request = get(url("/b"));
        auto result = run(provider::send_json(request, *cfg.client));
        ASSERT_EQ(result.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(result->status, 200);
            EXPECT_TRUE(std::all_of(result->body.begin(), result->body.end(), [](auto b) { return b == 'a'; }));
        } else {
            EXPECT_EQ(result.error(), SenderFailure::refused);
        }
    }
}

TEST_F(SendersTest, DeclaredOversizeIsRefusedBeforeAnyBodyByteIsRead) {
    // One byte over the limit, so the declared length alone has to decide.
    standin_->script(R"({"path": "/big", "body_size": 131073, "stall_ms": 3000})");
    auto cfg = config();
    auto request = get(url("/big"));
    // The body is held back 3 s: the refusal cannot wait for it.
    auto started = std::chrono::steady_clock::now();
    auto result = run(provider::send_json(request, *cfg.client));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SenderFailure::refused);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(SendersTest, BodyCutMidwayIsNoAnswer) {
    // Of 5000 declared bytes, 2000 arrive before the connection ends. The sender must not hand
    // over the partial body, and it reports the lost connection as no_answer, not as the refused
    // it gives for oversize bodies.
    standin_->script(R"({"path": "/cut", "body_size": 5000, "cut_after": 2000})");
    auto cfg = config();
    auto request = get(url("/cut"));
    auto result = run(provider::send_json(request, *cfg.client));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SenderFailure::no_answer);
}

TEST_F(SendersTest, ErrorStatusIsAnAnswerWithItsEnvelope) {
    standin_->script(
        R"({"path": "/v1/missing", "status": 404, "headers": [["x-request-id", "req_1"]], "body": "{\"error\":{\"code\":\"not_found\"}}"})");
    auto cfg = config();
    auto request = get(url("/v1/missing"));
    auto result = run(provider::send_json(request, *cfg.client));
    // The result holds a value for an error status too: the error side is for exchanges that
    // brought no usable HTTP answer. Callers therefore have to look at the status themselves.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(std::string(result->body.begin(), result->body.end()), R"({"error":{"code":"not_found"}})");
    // The script spells the name in lower case and the lookup does not, so this also checks that
    // header names are compared without regard to case.
    EXPECT_EQ(http::first_header(result->headers, "X-Request-Id"), "req_1");
}

// The names of the events logged while it is installed.
class EventNames final : public diagnostics::Receiver {
public:
    // Accepts every level and source, so a missing name in a test means that no event was written,
    // not that it was filtered out here.
    bool enabled(diagnostics::Level, std::string_view) const override { return true; }
    // Makes an own string of each message, so the names stay readable after the event is gone.
    void write(const diagnostics::Event& event) override { names.emplace_back(event.message); }
    std::vector<std::string> names;
};

TEST_F(SendersTest, ErrorAnswersAreLoggedOnlyWithACorrelationId) {
    auto owned = std::make_unique<EventNames>();
    // The pointer has to be taken before ownership moves to the logger. The test reads through it
    // afterwards, which works as long as this receiver stays installed.
    EventNames* events = owned.get();
    diagnostics::install_receiver(std::move(owned));
    auto cfg = config();
    auto request = get(url("/v1/missing"));
    // The three answers differ in their headers alone: no id, a request id and a trace id. The
    // last two are logged, hence two equal names at the end. An event for the first answer would
    // make it three.
    for (const char* headers : {R"([])", R"([["x-request-id", "r1"]])", R"([["X-Trace-Id", "t1"]])"}) {
        standin_->script(std::string(R"({"path": "/v1/missing", "status": 404, "body": "{}", "headers": )") + headers +
                         "}");
        ASSERT_TRUE(run(provider::send_json(request, *cfg.client)));
    }
    EXPECT_EQ(events->names, (std::vector<std::string>{"platform_request_failed", "platform_request_failed"}));
}

TEST_F(SendersTest, OnlyAGetWithoutAnswerIsSentAgainHalfASecondLater) {
    auto cfg = config();
    // Dropped without an answer: a GET twice, ≥ 500 ms apart; a POST once.
    standin_->script(R"({"path": "/drop", "drop": true, "times": 2})");
    auto get_request = get(url("/drop"));
    // Both attempts use up one scripted drop each, and the sender reports the failure only after
    // the second.
    EXPECT_EQ(run(provider::send_with_retry(get_request, *cfg.client)).error(), SenderFailure::no_answer);
    auto entries = log().as_array();
    ASSERT_EQ(entries.size(), 2u);
    // The JSON reader keeps a number as its text, so the time is converted here. It is in seconds,
    // which makes the difference of 0.5 below half a second.
    auto time_of = [](const json::Value& entry) { return std::stod(entry.find("time")->as_number().text); };
    EXPECT_GE(time_of(entries[1]) - time_of(entries[0]), 0.5);

    standin_->reset();
    standin_->script(R"({"path": "/drop", "drop": true, "times": 2})");
    auto post = *http::RequestBuilder("POST", url("/drop")).build();
    EXPECT_EQ(run(provider::send_with_retry(post, *cfg.client)).error(), SenderFailure::no_answer);
    // The script would have dropped a second attempt as well, so a single entry shows that the
    // sender itself stopped after the first POST.
    EXPECT_EQ(logged(), 1u);

    // The store-event upload's sender copies any method.
    standin_->reset();
    standin_->script(R"({"path": "/drop", "drop": true, "times": 2})");
    // The same POST as above now goes out twice: whether a method is repeated depends on the
    // sender chosen, not on the request.
    EXPECT_EQ(run(provider::send_with_retry_limited(post, *cfg.client, 4096)).error(), SenderFailure::no_answer);
    EXPECT_EQ(logged(), 2u);

    standin_->reset();
    standin_->script(R"({"path": "/busy", "status": 503})");
    auto busy = get(url("/busy"));
    auto answer = run(provider::send_with_retry(busy, *cfg.client));
    ASSERT_TRUE(answer);
    // A 503 is an answer, and the retry covers missing answers alone. The caller gets the status
    // after a single request.
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(logged(), 1u);
}

// Yields a loopback port on which nothing listens, by letting the kernel pick one and giving it
// back. Connections to it are turned down at once instead of timing out, which the timing checks
// of the callers need.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which asks the kernel to choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The chosen number is known only after the bind, so it has to be read back from the socket
    // before the close.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(SendersTest, AGetToAClosedPortWaitsAndGoesTwice) {
    auto cfg = config();
    std::string target = "https://127.0.0.1:" + std::to_string(closed_port()) + "/v1/x";
    auto request = get(target);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(provider::send_with_retry(request, *cfg.client)).error(), SenderFailure::no_answer);
    // Nothing listens, so there is no log to count and time is the witness: the pause of half a
    // second occurs only between two attempts.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    auto post = *http::RequestBuilder("POST", target).build();
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(provider::send_with_retry(post, *cfg.client)).error(), SenderFailure::no_answer);
    // The POST fails in less than the length of one pause, so it cannot have waited for a second
    // attempt.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

TEST_F(SendersTest, TlsIsVerifiedAndOnlyHttpsIsSpoken) {
    standin_->script(R"({"path": "*", "body": "{}", "times": 10})");
    // Each case breaks one condition. The first trusts no additional certificate, the second has
    // the trust but asks for a name the certificate does not cover, and the third drops TLS
    // although the port is right.
    struct Case {
        std::string name;
        std::string ca;
        std::string target;
    } cases[] = {
        {"system store only", "", url("/v1/x")},
        {"wrong host name", standin_->ca_bundle(), "https://localhost:" + std::to_string(standin_->port()) + "/v1/x"},
        {"plain http", standin_->ca_bundle(), "http://127.0.0.1:" + std::to_string(standin_->port()) + "/v1/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config(c.ca);
        auto request = get(c.target);
        auto result = run(provider::send_json(request, *cfg.client));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), SenderFailure::no_answer);
    }
    // The count comes after all the cases: no request, and so no header with a credential, got as
    // far as the server in any of them.
    EXPECT_EQ(logged(), 0u);
}

// openssl s_client, as a second judge of the same certificate, agrees.
TEST_F(SendersTest, OpensslAgreesOnWhichNamesTheCertificateCovers) {
    // Turns the exit status of s_client into yes or no. -verify_return_error makes a failed
    // verification end the handshake with an error, and the empty input closes a successful
    // session at once instead of leaving it waiting.
    auto verifies = [&](const std::string& check, bool with_ca) {
        std::string command = "openssl s_client -connect 127.0.0.1:" + std::to_string(standin_->port()) +
                              " -verify_return_error " + check +
                              (with_ca ? " -CAfile " + testing::shell_quote(standin_->ca_bundle()) : "") +
                              " </dev/null >/dev/null 2>&1 && echo yes || echo no";
        return testing::shell_output(command) == "yes";
    };
    EXPECT_TRUE(verifies("-verify_ip 127.0.0.1", true));
    EXPECT_FALSE(verifies("-verify_hostname localhost", true));
    // The address is the right one here, so the missing trust in the issuer is the sole reason for
    // the failure.
    EXPECT_FALSE(verifies("-verify_ip 127.0.0.1", false));
}

TEST_F(SendersTest, ProxyVariablesChangeNothing) {
    // A closed port as the proxy: a client that obeyed one of the variables for this request would
    // get no answer, so the 200 below proves that it connected directly.
    std::string dead = "http://127.0.0.1:" + std::to_string(closed_port());
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
        ::setenv(name, dead.c_str(), 1);
    standin_->script(R"({"path": "/v1/x", "body": "{}"})");
    // Created after the variables are set, so reading them while the client is being built would
    // be noticed as well as reading them at the time of sending.
    auto cfg = config();
    auto request = get(url("/v1/x"));
    auto result = run(provider::send_json(request, *cfg.client));
    // Comes before the assertion, because a failing ASSERT leaves the function at once and the
    // variables would then stay set for the tests that follow.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
}

TEST_F(SendersTest, PerRequestLimitEndsAStalledAnswer) {
    // The two scripts stall at different points: the first after the headers, with the body held
    // back, the second before anything is sent. The limit of 300 ms has to cover both, and ends as
    // no_answer long before the 2 s are over.
    for (const char* script : {R"({"path": "/slow", "body_size": 10, "stall_ms": 2000})",
                               R"({"path": "/slow", "body": "{}", "delay_ms": 2000})"}) {
        SCOPED_TRACE(script);
        standin_->script(script);
        auto cfg = config();
        auto request = *http::RequestBuilder("GET", url("/slow")).timeout(std::chrono::milliseconds(300)).build();
        auto result = run(provider::send_json(request, *cfg.client));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), SenderFailure::no_answer);
    }
}

// Our connections to the stand-in that are open, as the kernel lists them.
std::size_t open_connections(int port) {
    // The filter is on the destination port, so of the two ends of a loopback connection only the
    // client's is listed. The server's end has that port as its source.
    auto listed = testing::shell_output("ss -Htn state established '( dport = :" + std::to_string(port) + " )'");
    // The last line is counted separately because the output is expected without a closing
    // newline: two connections give one newline plus one, and empty output gives 0.
    return static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n') + (listed.empty() ? 0 : 1));
}

TEST_F(SendersTest, ASendDroppedMidBodyClosesItsConnection) {
    auto cfg = config();
    // A whole answer leaves its connection in the pool.
    standin_->script(R"({"path": "/small", "body": "{}"})");
    auto small = get(url("/small"));
    ASSERT_TRUE(run(provider::send_json(small, *cfg.client)));
    // The baseline for the check at the end: without it, a count of 0 could also mean that the
    // listing does not see these connections at all.
    EXPECT_EQ(open_connections(standin_->port()), 1u);

    // One dropped after its first chunk closes it.
    standin_->script(R"({"path": "/large", "body_size": 33554432, "chunk_size": 65536})");
    auto request = get(url("/large"));
    // The closure is a temporary that the coroutine goes on using through its captures. It lives
    // to the end of the full expression, and run() returns only when the coroutine is finished, so
    // the references stay valid. Starting it without waiting would leave them dangling.
    auto first_chunk = run([&]() -> asio::awaitable<std::size_t> {
        auto answer = co_await cfg.client->send(request);
        if (!answer) co_return 0;
        auto chunk = co_await answer->next_chunk();
        // A chunk has two layers: the outer one is empty on failure, the inner one at the end of
        // the body. Both become 0 here and fail the check for a first chunk.
        co_return chunk&&* chunk ? (*chunk)->size() : 0;
    }());
    EXPECT_GT(first_chunk, 0u);
    EXPECT_LE(first_chunk, 65536u);
    // The answer went out of scope with 32 MiB mostly unread. Zero, not one, shows that neither
    // its connection nor the one pooled earlier is left open.
    EXPECT_EQ(open_connections(standin_->port()), 0u);
    // Both requests did reach the server, so the closed connection belongs to an exchange that had
    // really begun.
    EXPECT_EQ(logged(), 2u);
}

TEST_F(SendersTest, ASlowReaderGetsTheWholeBodyInBoundedChunks) {
    // Many small writes gathered while the reader sleeps, and pauses once
    // the gathered bytes reach the bound.
    standin_->script(R"({"path": "/many", "body_size": 1048576, "chunk_size": 1000})");
    auto cfg = config();
    auto request = get(url("/many"));
    // What the reader saw. whole is set only at the regular end of the body, so a failure after
    // some chunks can be told from a complete read even if the total happened to fit.
    struct Read {
        std::size_t total = 0;
        std::size_t largest = 0;
        bool whole = false;
    };
    auto read = run([&]() -> asio::awaitable<Read> {
        Read seen;
        auto answer = co_await cfg.client->send(request);
        if (!answer) co_return seen;
        asio::steady_timer nap(co_await asio::this_coro::executor);
        while (true) {
            auto chunk = co_await answer->next_chunk();
            // A failed read leaves whole false, while the empty inner value on the next line marks
            // the regular end. Treating the two alike would make a cut body look complete.
            if (!chunk) co_return seen;
            if (!*chunk) break;
            seen.total += (*chunk)->size();
            seen.largest = std::max(seen.largest, (*chunk)->size());
            // The 2 ms nap after each chunk makes the reader slower than the writer, so data piles
            // up between two reads.
            nap.expires_after(std::chrono::milliseconds(2));
            co_await nap.async_wait(asio::use_awaitable);
        }
        seen.whole = true;
        co_return seen;
    }());
    EXPECT_TRUE(read.whole);
    // The body consists of 1048 writes of 1000 bytes and one of 576. The exact sum shows that
    // pausing and resuming neither lost nor repeated bytes.
    EXPECT_EQ(read.total, 1048576u);
    // Gathered writes may be joined into larger chunks, but one chunk stays within 64 KiB however
    // long the reader sleeps.
    EXPECT_LE(read.largest, 65536u);
}

TEST_F(SendersTest, ARaceLostMidBodyFreesTheBodyAndItsConnection) {
    using namespace asio::experimental::awaitable_operators;
    // The headers and the first 1,000 bytes come at once, the rest not for 1.5 s.
    standin_->script(R"({"path": "/stalls", "body_size": 2000, "chunk_size": 1000, "chunk_delay_ms": 1500})");
    auto cfg = config();
    auto request = get(url("/stalls"));
    auto outcome = run([&]() -> asio::awaitable<std::size_t> {
        // At 300 ms the sender has the headers and half of the body and is waiting for the rest,
        // so the cancellation hits it in the middle of reading.
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(300));
        // The operator cancels the side that loses and waits until it has ended before it
        // completes. The connection count after run() therefore needs no extra delay.
        auto raced = co_await (provider::send_json(request, *cfg.client) || timer.async_wait(asio::use_awaitable));
        co_return raced.index();
    }());
    // Index 1 is the right-hand side of the race, the timer.
    EXPECT_EQ(outcome, 1u);
    EXPECT_EQ(open_connections(standin_->port()), 0u);
}

TEST_F(SendersTest, ALostRaceDropsTheRequest) {
    using namespace asio::experimental::awaitable_operators;
    // Unlike in the race above, not even the headers have come when the timer fires after 100 ms,
    // so this covers cancelling a send that is still waiting for its answer.
    standin_->script(R"({"path": "/late", "body": "{}", "delay_ms": 1500})");
    auto cfg = config();
    auto request = get(url("/late"));
    auto outcome = run([&]() -> asio::awaitable<std::size_t> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(100));
        auto raced = co_await (provider::send_json(request, *cfg.client) || timer.async_wait(asio::use_awaitable));
        co_return raced.index();
    }());
    EXPECT_EQ(outcome, 1u);
}

// Each logged header is a pair of name and value. The names are returned in logged order and with
// their spelling, so comparisons made with this are strict about both.
std::vector<std::string> names_of(const json::Value& entry) {
    std::vector<std::string> names;
    for (const auto& header : entry.find("headers")->as_array()) names.push_back(header.as_array()[0].as_string());
    return names;
}

// Compares the complete header lists, so an additional header from the HTTP library, a lost one or
// a changed order fails the test as well.
TEST_F(SendersTest, RequestsCarryExactlyTheirHeaders) {
    standin_->script(R"({"path": "*", "body": "{}", "times": 2})");
    auto cfg = config();
    auto identity = *http::RequestBuilder("GET", url("/v1/identity/me"))
                         .header("Authorization", "Bearer tok")
                         .header("Cache-Control", "no-store")
                         .header("Accept", "application/json")
                         .build();
    ASSERT_TRUE(run(provider::send_json(identity, *cfg.client)));
    std::string body = R"({"a":1})";
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    auto post = *http::RequestBuilder("POST", url("/v1/ideas"))
                     .header("Authorization", "Bearer tok")
                     .header("Accept", "application/json")
                     .header("Content-Type", "application/json")
                     .header("Idempotency-Key", "k1")
                     .body(bytes)
                     .build();
    ASSERT_TRUE(run(provider::send_json(post, *cfg.client)));
    auto entries = log().as_array();
    ASSERT_EQ(entries.size(), 2u);
    // The first four names were not given to the builder: they are added on the way out, ahead of
    // the caller's headers. A request without a body gets no Content-Length, while the POST below
    // has it at the end.
    EXPECT_EQ(names_of(entries[0]),
              (std::vector<std::string>{"Host", "User-Agent", "x-vantor-desktop-policy", "x-vantor-host-interface",
                                        "Authorization", "Cache-Control", "Accept"}));
    EXPECT_EQ(names_of(entries[1]), (std::vector<std::string>{"Host", "User-Agent", "x-vantor-desktop-policy",
                                                              "x-vantor-host-interface", "Authorization", "Accept",
                                                              "Content-Type", "Idempotency-Key", "Content-Length"}));
    // The indices rely on the order checked just above: 1 is User-Agent, 2 and 3 are the two
    // x-vantor headers.
    auto headers = entries[0].find("headers")->as_array();
    EXPECT_EQ(headers[1].as_array()[1].as_string(), "VantorDesktop/1.0.14");
    EXPECT_EQ(headers[2].as_array()[1].as_string(), "reviewed-build-v1");
    EXPECT_EQ(headers[3].as_array()[1].as_string(), "6");
    // The seven bytes of the JSON text in hex: 7b is the opening brace, 22 61 22 the quoted a, 3a
    // the colon, 31 the digit and 7d the closing brace.
    EXPECT_EQ(entries[1].find("body_hex")->as_string(), "7b2261223a317d");
}

TEST_F(SendersTest, ForgedNamesAndValuesSendNothing) {
    // Each row has one bad part, in the method, the name or the value: line breaks that would
    // start another header, separators, control characters or nothing at all. The row with a NUL
    // gives its length explicitly, since a plain literal would end at the NUL.
    struct Case {
        std::string method, name, value;
    } cases[] = {
        {"GET", "X-A\r\nX-B", "v"},
        {"GET", "X A", "v"},
        {"GET", "", "v"},
        {"GET", "X:Y", "v"},
        {"GET", "X-A", "v\r\nX-B: w"},
        {"GET", "X-A", "v\nw"},
        {"GET", "X-A", std::string("v\0w", 3)},
        {"GET", "X-A", "v\x01"},
        {"GET", "X-A", "v\x7f"},
        {"GE T", "X-A", "v"},
        {"GET\r\n", "X-A", "v"},
        {"", "X-A", "v"},
    };
    auto cfg = config();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + "|" + c.name + "|" + c.value);
        // The refusal comes from build(), before there is a request that could be sent.
        EXPECT_FALSE(http::RequestBuilder(c.method, url("/v1/x")).header(c.name, c.value).build());
    }
    // A tab inside a value and a method like FETCH are fine.
    EXPECT_TRUE(http::RequestBuilder("FETCH", url("/v1/x")).header("X-A", "a\tb").build());
    EXPECT_EQ(logged(), 0u);
}

TEST_F(SendersTest, GameExchangeTakesOnlyProtocolBufferAnswers) {
    // The content type has to match without parameters, so even a charset leads to a refusal.
    // no-store counts as a whole directive in the comma-separated list and in either case:
    // "private, No-Store" sets it, "no-store=1" does not.
    struct Case {
        std::string headers;
        std::optional<bool> no_store;  // nothing: refused
    } cases[] = {
        {R"([["Content-Type", "application/protobuf"]])", false},
        {R"([["Content-Type", "application/protobuf"], ["Cache-Control", "private, No-Store"]])", true},
        {R"([["Content-Type", "application/protobuf"], ["Cache-Control", "no-store=1"]])", false},
        {R"([["Content-Type", "application/protobuf; charset=utf-8"]])", std::nullopt},
        {R"([["Content-Type", "application/json"]])", std::nullopt},
    };
    auto cfg = config();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        standin_->reset();
        standin_->script(R"({"path": "/v1/games/g/x", "status": 200, "body": "\b\u0001", "headers": )" + c.headers +
                         "}");
        auth::game::GameCall call{
            "FETCH",
            "/v1/games/g/x",
            std::chrono::milliseconds(5000),
            "tok",
            {{"X-Vantor-Release-ID", "r"}, {"X-Vantor-Build-ID", "b"}, {"X-Vantor-Platform", "windows"}},
            "key",
            std::nullopt,
            1024};
        auto answer = run(auth::game::send_game_request(call, cfg));
        // An expected no_store of false still means acceptance. Only the empty optional stands for
        // a refusal, which is why has_value() is compared and not the flag.
        ASSERT_EQ(answer.has_value(), c.no_store.has_value());
        if (answer) {
            EXPECT_EQ(answer->no_store, *c.no_store);
            EXPECT_EQ(answer->body, (std::vector<std::uint8_t>{8, 1}));
        } else {
            EXPECT_EQ(answer.error(), auth::game::GameFailure::refused);
        }
        auto entries = log().as_array();
        // Refused answers have a log entry too: the judgement is about the answer, after the
        // request was sent.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].find("method")->as_string(), "FETCH");
        // The release, build and platform headers are passed in that order but arrive sorted by
        // name, between Accept and Idempotency-Key.
        EXPECT_EQ(names_of(entries[0]),
                  (std::vector<std::string>{"Host", "User-Agent", "x-vantor-desktop-policy", "x-vantor-host-interface",
                                            "Authorization", "Accept", "X-Vantor-Build-ID", "X-Vantor-Platform",
                                            "X-Vantor-Release-ID", "Idempotency-Key"}));
    }
    standin_->reset();
    auth::game::GameCall bad{"GE T", "/v1/x", std::chrono::milliseconds(5000), "tok", {}, {}, {}, 1024};
    // An unusable method gives the same refused as an unacceptable answer. The empty log is what
    // tells that this one failed before sending.
    EXPECT_EQ(run(auth::game::send_game_request(bad, cfg)).error(), auth::game::GameFailure::refused);
    EXPECT_EQ(logged(), 0u);
}

TEST_F(SendersTest, SocialExchangeReadsItsDelayBeforeTheBody) {
    auto cfg = config();
    standin_->script(R"({"path": "/v1/social/x", "status": 429, "headers": [["Retry-After", "600"]], "body": "{}"})");
    auto request = get(url("/v1/social/x"));
    auto answer = run(social::wire::execute_request(request, *cfg.client, 4096));
    ASSERT_TRUE(answer);
    // The 600 seconds of the header are cut to the upper bound of 300.
    EXPECT_EQ(answer->retry_after, 300u);
    standin_->script(R"({"path": "/v1/social/x", "status": 503, "body": "{}"})");
    answer = run(social::wire::execute_request(request, *cfg.client, 4096));
    ASSERT_TRUE(answer);
    // Without the header the delay stays empty instead of taking a default, so the caller can tell
    // that the server named none.
    EXPECT_FALSE(answer->retry_after);
    // A redirect is no answer for this exchange: it becomes invalid_response, where the 429 and
    // 503 above are passed on with their status.
    standin_->script(R"({"path": "/v1/social/x", "status": 301, "headers": [["Location", "/"]]})");
    EXPECT_EQ(run(social::wire::execute_request(request, *cfg.client, 4096)).error(),
              social::wire::ExchangeFailure::invalid_response);
}

TEST_F(SendersTest, BalanceIsReadWithItsHeaders) {
    auto cfg = config();
    standin_->script(
        R"({"path": "/v1/economy/me/balance", "body": "{\"schema\":\"vantor.economy.player-balance.v1\",\"amount\":250,\"revision\":3}"})");
    // The comparison with a plain number also fails if the result holds an error.
    EXPECT_EQ(run(items::read_balance("tok", cfg)), 250u);
    standin_->script(
        R"({"path": "/v1/economy/me/balance", "body": "{\"schema\":\"other\",\"amount\":1,\"revision\":1}"})");
    // This body is well-formed and has an amount, but a different schema name, so its amount must
    // not be used.
    EXPECT_EQ(run(items::read_balance("tok", cfg)).error(), items::BalanceFailure::unusable_body);
    standin_->script(R"({"path": "/v1/economy/me/balance", "status": 500, "body": "{}"})");
    EXPECT_EQ(run(items::read_balance("tok", cfg)).error(), items::BalanceFailure::no_usable_answer);
    // The token becomes part of a header value, where a line break is not allowed, so the failure
    // arises while the request is built and has its own code.
    EXPECT_EQ(run(items::read_balance("bad\ntoken", cfg)).error(), items::BalanceFailure::request_not_built);
}

#if defined(VANTOR_PLATFORM_OVERRIDE)
TEST_F(SendersTest, TestBuildsReadTheStandInsEndpointsFile) {
    ::setenv("VANTOR_PLATFORM_ENDPOINTS", standin_->endpoints_file().c_str(), 1);
    // The variable has to be set while production() runs. It is removed right after, before the
    // first assertion, so a failure cannot leave it behind for other tests.
    auto cfg = auth::SignInConfig::production();
    ::unsetenv("VANTOR_PLATFORM_ENDPOINTS");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->api_origin, standin_->origin());
    // A missing key counts as an empty one here, which fails the length check instead of throwing.
    EXPECT_EQ(cfg->publishable_key.value_or("").size(), 46u);
    standin_->script(R"({"path": "/v1/identity/me", "body": "{}"})");
    auto request = get(cfg->api_origin + "/v1/identity/me");
    EXPECT_EQ(run(provider::send_json(request, *cfg->client))->status, 200);
}
#endif

}  // namespace
}  // namespace vantor
