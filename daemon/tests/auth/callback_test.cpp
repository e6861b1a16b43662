// The browser sign-in's loopback listener: its head parser and verdicts,
// its secrets and authorise address, and the listener itself answering curl
// and a raw socket.

#include "auth/callback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "auth/pkce.h"
#include "auth/sign_in_config.h"
#include "clock/session_clock.h"
#include "tests/support/platform_standin.h"
#include "text/url.h"

namespace vantor::auth {
namespace {

namespace asio = boost::asio;
using account::Problem;
using namespace std::chrono_literals;

// No listener is bound here; it is only the value the judge compares with the Host header.
const std::string kHost = "127.0.0.1:50000";
// 43 characters from the URL alphabet, the same length as the states random_url_text draws, and
// with nothing that needs escaping in a query.
const std::string kState = "s7aTe_0123456789abcdefghijklmnopqrstuvwxyz-";

// The last CRLF is the empty line that ends the head, so each field in `extra` must bring its own
// CRLF.
std::string get(std::string_view target, std::string_view extra = "", std::string_view host = kHost) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n" + std::string(extra) +
           "\r\n";
}

TEST(CallbackHead, Parser) {
    // Spaces around a value are trimmed, a field with an empty value is kept, and what follows the
    // empty line is left out of the head.
    auto head = parse_request_head("GET /?a=b HTTP/1.1\r\nHost:  127.0.0.1:1 \r\nX-Empty:\r\n\r\nbody");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/?a=b");
    EXPECT_EQ(head->version, "HTTP/1.1");
    ASSERT_EQ(head->headers.size(), 2u);
    EXPECT_EQ(head->headers[0].second, "127.0.0.1:1");
    EXPECT_EQ(head->headers[1].second, "");

    // 32 fields are the most a head may hold: X-0 to X-31 pass, and X-33 as the thirty-third is
    // refused.
    std::string fields;
    for (int i = 0; i < 32; ++i) fields += "X-" + std::to_string(i) + ": v\r\n";
    EXPECT_TRUE(parse_request_head("GET / HTTP/1.1\r\n" + fields + "\r\n"));
    EXPECT_FALSE(parse_request_head("GET / HTTP/1.1\r\n" + fields + "X-33: v\r\n\r\n"));

    for (std::string_view refused : {
             "GET / HTTP/1.1\r\n",                     // no end
             "GET / HTTP/1.1\r\n\r\n",                 // fine, checked below
             "GET  / HTTP/1.1\r\n\r\n",                // empty target
             "GET / HTTP/2.0\r\n\r\n",                 // not HTTP/1.x
             "GET /\r\n\r\n",                          // no version
             "G(T / HTTP/1.1\r\n\r\n",                 // method not a token
             "GET / HTTP/1.1\r\nHost : x\r\n\r\n",     // space before the colon
             "GET / HTTP/1.1\r\n folded\r\n\r\n",      // folded line
             "GET / HTTP/1.1\r\nNo colon\r\n\r\n",     // no colon
             "GET / HTTP/1.1\nHost: x\r\n\r\n",        // bare LF
             "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n",   // bare CR
             "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n",  // control byte
             "GET /\x7f HTTP/1.1\r\n\r\n",             // DEL in target
         }) {
        // The one well-formed head in the list is the control. It shows that the others fail for
        // their marked defect and not because they carry no fields.
        const bool fine = refused == "GET / HTTP/1.1\r\n\r\n";
        EXPECT_EQ(parse_request_head(refused).has_value(), fine) << refused;
    }
}

// A verdict has two layers. `accepted` says whether the request is the awaited callback at all;
// `outcome` then holds the code or the reason the sign-in failed. Only the first layer decides
// whether the listener goes on waiting.
TEST(CallbackHead, Verdicts) {
    const std::string good = "/?state=" + kState + "&code=abc";
    auto accepted = judge_callback(get(good), kHost, kState);
    ASSERT_TRUE(accepted.accepted);
    ASSERT_TRUE(accepted.outcome);
    EXPECT_EQ(accepted.outcome->view(), "abc");

    // These 32 fields would pass on their own, but get() puts Host before them, which makes 33.
    std::string fields;
    for (int i = 0; i < 32; ++i) fields += "X-" + std::to_string(i) + ": v\r\n";
    struct Refused {
        const char* what;
        std::string request;
    };
    // Each entry differs from the good request in one respect. "wrong state" keeps the length at
    // 43 and changes the content, while "shorter state" has 42 characters, so both comparisons are
    // covered. A second Host is refused even when its value is the right one.
    const Refused refused[] = {
        {"wrong state", get("/?state=" + kState.substr(1) + "x&code=abc")},
        {"shorter state", get("/?state=" + kState.substr(1) + "&code=abc")},
        {"no state", get("/?code=abc")},
        {"state twice", get(good + "&state=" + kState)},
        {"code twice", get(good + "&code=abd")},
        {"Host localhost", get(good, "", "localhost:50000")},
        {"Host without port", get(good, "", "127.0.0.1")},
        {"two Hosts", get(good, "host: " + kHost + "\r\n")},
        {"no Host", "GET " + good + " HTTP/1.1\r\n\r\n"},
        {"POST", "POST " + good + " HTTP/1.1\r\nHost: " + kHost + "\r\n\r\n"},
        {"get", "get " + good + " HTTP/1.1\r\nHost: " + kHost + "\r\n\r\n"},
        {"another path", get("/cb?state=" + kState + "&code=abc")},
        {"no query", get("/")},
        {"fragment", get(good + "#x")},
        {"absolute target", get("http://" + kHost + good)},
        {"33 fields", get(good, fields)},
    };
    for (const auto& r : refused) EXPECT_FALSE(judge_callback(r.request, kHost, kState).accepted) << r.what;

    // Name case does not matter for Host; the value is compared as it is.
    EXPECT_TRUE(judge_callback("GET " + good + " HTTP/1.1\r\nHOST: " + kHost + "\r\n\r\n", kHost, kState).accepted);

    // An empty `problem` means that a code is expected.
    struct Outcome {
        const char* what;
        std::string query;
        std::optional<Problem> problem;
    };
    // All of these carry the right state, so they are accepted and end the wait, even when they
    // bring no usable code. Only access_denied counts as the user's own cancelling; a code
    // together with an error is invalid, and a code may be at most 4,096 characters long.
    const Outcome outcomes[] = {
        {"declined", "&error=access_denied", Problem::cancelled},
        {"other error", "&error=server_error", Problem::invalid_response},
        {"code and error", "&code=abc&error=access_denied", Problem::invalid_response},
        {"nothing", "", Problem::invalid_response},
        {"empty code", "&code=", Problem::invalid_response},
        {"code of 4,096", "&code=" + std::string(4096, 'c'), std::nullopt},
        {"code of 4,097", "&code=" + std::string(4097, 'c'), Problem::invalid_response},
        {"encoded code", "&code=a%2Bb+c", std::nullopt},
    };
    for (const auto& o : outcomes) {
        auto verdict = judge_callback(get("/?state=" + kState + o.query), kHost, kState);
        EXPECT_TRUE(verdict.accepted) << o.what;
        if (o.problem)
            EXPECT_EQ(verdict.outcome, std::unexpected(*o.problem)) << o.what;
        else
            EXPECT_TRUE(verdict.outcome) << o.what;
    }
    // The code is form-decoded: %2B becomes a plus sign and a bare plus becomes a space.
    EXPECT_EQ(judge_callback(get("/?state=" + kState + "&code=a%2Bb+c"), kHost, kState).outcome->view(), "a+b c");
}

TEST(CallbackHead, Answers) {
    // The whole answer is compared, so a change to the page's sentence must also change the
    // length: 62 bytes here, 71 for the refusal below.
    EXPECT_EQ(callback_answer(true),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 62\r\n"
              "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
              "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\nConnection: close\r\n\r\n"
              "Return to Vantor to finish signing in. You can close this tab.");
    EXPECT_TRUE(callback_answer(false).starts_with("HTTP/1.1 400 Bad Request\r\n"));
    EXPECT_TRUE(callback_answer(false).ends_with(
        "Content-Length: 71\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
        "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\nConnection: close\r\n\r\n"
        "This sign-in response was not accepted. Return to Vantor and try again."));
}

TEST(Pkce, SecretsAndAddress) {
    // As Python computes it: urlsafe_b64encode(sha256(verifier)) without "=".
    EXPECT_EQ(code_challenge_of("dBjftJeZ4CVP-mJ0tJcbwXHQOaBRvBmDOnl6kPEPHNI"),
              "0XiJU-_fjKjWjHkK9pn5tuSdgXlg1TeH-9ic5RMm8M8");
    // Two draws must differ, and each must be 43 characters of the base64url alphabet without
    // padding, which is also the shortest verifier PKCE allows.
    auto a = random_url_text();
    auto b = random_url_text();
    EXPECT_EQ(a.view().size(), 43u);
    EXPECT_NE(a.view(), b.view());
    EXPECT_EQ(a.view().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string_view::npos);

    SignInConfig config;
    config.auth_origin = "https://auth.vantor.test";
    // The missing key is reported as unavailable; once a key is set, a redirect that is no URL
    // gives invalid_response.
    EXPECT_EQ(authorize_url(config, "http://127.0.0.1:50000/", SignInProvider::google).error(), Problem::unavailable);
    config.publishable_key = "key";
    EXPECT_EQ(authorize_url(config, "not a url", SignInProvider::google).error(), Problem::invalid_response);

    for (auto provider : {SignInProvider::google, SignInProvider::apple}) {
        auto address = authorize_url(config, "http://127.0.0.1:50000/", provider);
        ASSERT_TRUE(address);
        auto url = text::parse_url(address->url);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->origin() + url->path, "https://auth.vantor.test/auth/v1/authorize");
        auto pairs = text::parse_urlencoded(*url->query);
        std::vector<std::string> names;
        for (const auto& [name, value] : pairs) names.push_back(name);
        // The order of the parameters is part of the check, because the pairs are read by index
        // below. Only Google gets the fifth one, prompt.
        std::vector<std::string> expected{"provider", "redirect_to", "code_challenge", "code_challenge_method"};
        if (provider == SignInProvider::google) expected.push_back("prompt");
        EXPECT_EQ(names, expected);
        EXPECT_EQ(pairs[0].second, provider == SignInProvider::google ? "google" : "apple");
        // The state travels inside redirect_to, as the query of the loopback address, and so comes
        // back with the browser's callback. Parsing has already undone the outer encoding, hence
        // the plain text here.
        EXPECT_EQ(pairs[1].second, "http://127.0.0.1:50000/?state=" + std::string(address->state.view()));
        // Only the challenge appears in the address. The verifier stays with the caller, who needs
        // it later to exchange the code.
        EXPECT_EQ(pairs[2].second, code_challenge_of(address->verifier.view()));
        EXPECT_EQ(pairs[3].second, "s256");
        if (provider == SignInProvider::google) {
            EXPECT_EQ(pairs[4].second, "select_account");
        }
        EXPECT_EQ(address->state.view().size(), 43u);
        EXPECT_EQ(address->verifier.view().size(), 43u);
    }
}

// ---- The listener, with real clients ----

struct Served {
    // Stays 0 when the listener could not be opened.
    std::uint16_t port = 0;
    // Becomes ready only after listen() has closed the port, so a test may check for the closed
    // port straight after get().
    std::future<std::expected<json::SecretText, Problem>> outcome;
};

// Opens a listener, tells its port, and serves until a request is accepted
// or the limit passes; the port is closed afterwards.
asio::awaitable<std::expected<json::SecretText, Problem>> listen(
    std::shared_ptr<std::promise<std::uint16_t>> port, std::chrono::milliseconds limit,
    std::function<std::string(const std::string&)> state_for) {
    using namespace asio::experimental::awaitable_operators;
    auto listener = co_await CallbackListener::open();
    if (!listener) {
        // The promise must be fulfilled on this path too, or serve() would go on waiting for a
        // port.
        port->set_value(0);
        co_return std::unexpected(listener.error());
    }
    const std::string state = state_for(listener->host());
    // Told only once the listener is open and the state is settled, because the test thread may
    // connect as soon as it has the number.
    port->set_value(listener->port());
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    // The operator finishes with whichever side completes first and cancels the other. The result
    // is a variant: index 0 holds what serve() returned, index 1 means the limit passed.
    auto outcome = co_await (listener->serve(state) || timer.async_wait(asio::use_awaitable));
    listener->close();
    if (outcome.index() == 1) co_return std::unexpected(Problem::timed_out);
    co_return std::move(std::get<0>(outcome));
}

// The listener runs on the fixture's thread while the test body plays the client with blocking
// calls, so neither can hold up the other.
class ListenerTest : public ::testing::Test {
protected:
    // Dropping the work guard lets run() return once the coroutine is done, and only then can the
    // join finish. If a test leaves its listener unanswered, the join lasts until that listener's
    // limit. The joinable check allows a second call, which DeclinedAndOverlongCodes relies on.
    void TearDown() override {
        work_.reset();
        if (thread_.joinable()) thread_.join();
    }

    // Opens a listener and serves on a thread of its own; `limit` bounds the wait.
    // `state_for` gives the state to expect once the listener's host is known.
    Served serve(
        std::chrono::milliseconds limit = 60s,
        std::function<std::string(const std::string&)> state_for = [](const std::string&) { return kState; }) {
        // Shared between the coroutine and this function, so the promise outlives whichever of the
        // two lets go first.
        auto port = std::make_shared<std::promise<std::uint16_t>>();
        auto port_future = port->get_future();
        Served served;
        served.outcome = asio::co_spawn(io_, listen(port, limit, std::move(state_for)), asio::use_future);
        // Assigning to a thread that is still joinable terminates the process, so a second serve()
        // in one test needs TearDown() before it.
        thread_ = std::thread([this] { io_.run(); });
        // Blocks until the coroutine has told its port, so the caller can connect at once.
        served.port = port_future.get();
        return served;
    }

    static std::string host(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

    // curl's answer: the status line and headers, an empty line, the body.
    static std::string curl(const std::string& arguments) {
        // The command goes through a shell, so callers quote their URLs and headers themselves.
        // Error output is merged in, which makes a failed curl show its reason in the compared
        // text.
        FILE* pipe = ::popen(("curl -sS -i --max-time 10 " + arguments + " 2>&1").c_str(), "r");
        std::string out;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }

    // Gives a connected socket that the caller must close, or -1 when nothing accepts on the port;
    // the tests use -1 as the sign of a closed listener.
    static int connect_to(std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Sends the bytes (none: stays silent) and reads the answer to its end.
    static std::string raw(std::uint16_t port, const std::string& bytes) {
        int fd = connect_to(port);
        if (fd < 0) return "connect failed";
        // The negation is there because GCC still warns about an ignored write() result under a
        // bare void cast.
        if (!bytes.empty()) (void)!::write(fd, bytes.data(), bytes.size());
        std::string answer;
        char buffer[4096];
        // Reads until the peer closes, so it depends on the listener ending the connection after
        // its answer. An error ends the loop as well and keeps what has arrived.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return answer;
    }

    asio::io_context io_;
    // Declared after io_, whose executor it takes. It is optional so that it can be dropped to let
    // run() end and be filled again for another round.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{io_.get_executor()};
    std::thread thread_;
};

TEST_F(ListenerTest, RefusesAndWaitsOnThenAcceptsWithCurl) {
    auto served = serve();
    // Ports are drawn from 49152 upwards; this also catches the 0 that stands for a failed open.
    ASSERT_GE(served.port, 49152);
    const std::string base = "http://" + host(served.port) + "/";
    const std::string good = base + "?state=" + kState + "&code=abc";
    std::string many;
    // With the three fields curl adds itself, the 30 here make 33, one above the limit.
    for (int i = 0; i < 30; ++i) many += " -H 'X-" + std::to_string(i) + ": v'";  // beside Host, User-Agent, Accept

    // The requests go to the same listener one after another, in the order written, so each also
    // shows that the refusal before it did not end the wait. The fragment needs the raw socket
    // because curl does not send one.
    const std::string refused[] = {
        curl("'" + base + "?state=" + kState + "x&code=abc'"),
        curl("'" + good + "&state=" + kState + "'"),
        curl("-H 'Host: localhost:" + std::to_string(served.port) + "' '" + good + "'"),
        curl("-X POST '" + good + "'"),
        curl("'http://" + host(served.port) + "/other?state=" + kState + "&code=abc'"),
        curl(many + " '" + good + "'"),
        curl("-H 'X-Big: " + std::string(8200, 'b') + "' '" + good + "'"),
        raw(served.port,
            "GET /?state=" + kState + "&code=abc#frag HTTP/1.1\r\nHost: " + host(served.port) + "\r\n\r\n"),
        raw(served.port, ""),  // silence: answered after 2 s
    };
    for (const auto& answer : refused) {
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << answer.substr(0, 200);
        EXPECT_TRUE(answer.ends_with("This sign-in response was not accepted. Return to Vantor and try again."));
    }
    // After nine refusals the outcome must still be open.
    EXPECT_EQ(served.outcome.wait_for(0s), std::future_status::timeout);

    const auto answer = curl("'" + good + "'");
    EXPECT_EQ(answer, callback_answer(true)) << answer;
    auto outcome = served.outcome.get();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->view(), "abc");
    // Served once: the port is closed afterwards.
    EXPECT_EQ(connect_to(served.port), -1);
}

TEST_F(ListenerTest, DeclinedAndOverlongCodes) {
    auto declined = serve();
    // Declining gets the same 200 page as success: the browser did its part, and only the outcome
    // tells the two apart.
    EXPECT_EQ(curl("'http://" + host(declined.port) + "/?error=access_denied&state=" + kState + "'"),
              callback_answer(true));
    EXPECT_EQ(declined.outcome.get(), std::unexpected(Problem::cancelled));
    TearDown();
    // An io_context that ran out of work stays stopped, and run() would return at once without
    // restart(). The new guard then stands in for the one TearDown() dropped.
    io_.restart();
    work_.emplace(io_.get_executor());

    auto overlong = serve();
    EXPECT_EQ(raw(overlong.port, "GET /?state=" + kState + "&code=" + std::string(4097, 'c') +
                                     " HTTP/1.1\r\nHost: " + host(overlong.port) + "\r\n\r\n"),
              callback_answer(true));
    EXPECT_EQ(overlong.outcome.get(), std::unexpected(Problem::invalid_response));
}

TEST_F(ListenerTest, SilentClientDoesNotHoldTheListener) {
    auto served = serve();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(raw(served.port, "").starts_with("HTTP/1.1 400 Bad Request\r\n"));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The bounds lie around the 2 s the listener gives a silent client: the lower one shows that
    // it did wait, the upper one leaves room for a slow machine.
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 3500ms);
    // The same listener must still take a good request after the silent one.
    EXPECT_EQ(raw(served.port, get("/?state=" + kState + "&code=x", "", host(served.port))), callback_answer(true));
    EXPECT_TRUE(served.outcome.get());
}

TEST_F(ListenerTest, EndedWaitClosesThePort) {
    // No client connects, so the 300 ms timer wins the race in listen().
    auto served = serve(300ms);
    EXPECT_EQ(served.outcome.get(), std::unexpected(Problem::timed_out));
    EXPECT_EQ(connect_to(served.port), -1);
}

// A whole browser wait: begun, its address and verifier told, then served.
asio::awaitable<std::expected<json::SecretText, Problem>> browser_wait(
    SignInConfig config, std::shared_ptr<std::promise<std::pair<std::string, std::string>>> told, Clock& clock) {
    auto begun = co_await begin_provider_sign_in(config, SignInProvider::google);
    if (!begun) {
        // An empty address tells the waiting test that the sign-in never began, where an
        // unfulfilled promise would leave it blocked.
        told->set_value({});
        co_return std::unexpected(begun.error());
    }
    // Must come before serving: the test needs the address to start curl, and serving ends only
    // with curl's callback or the time limit.
    told->set_value({begun->url, std::string(begun->verifier.view())});
    auto outcome = co_await serve_sign_in_callback(begun->listener, begun->state.view(), clock);
    co_return outcome;
}

// curl as the browser: through the stand-in's authorise page and back to the
// listener; the code it brings is the one the stand-in bound to our challenge.
TEST_F(ListenerTest, CurlFollowsTheAuthorisePageBack) {
    testing::PlatformStandIn standin;
    auto config = *SignInConfig::for_endpoints(
        environment::Endpoints{standin.origin(), standin.origin(), standin.origin(), "key", {}, standin.ca_bundle()});

    for (bool decline : {false, true}) {
        if (decline) standin.call("POST", "/auth/authorize", R"({"decline": 1})");
        asio::io_context io;
        auto told = std::make_shared<std::promise<std::pair<std::string, std::string>>>();
        auto told_future = told->get_future();
        auto outcome_future = asio::co_spawn(io, browser_wait(config, told, *system_clock()), asio::use_future);
        std::thread runner([&io] { io.run(); });
        const auto [url, verifier] = told_future.get();
        ASSERT_FALSE(url.empty());
        // With -L curl follows the redirect from the authorise page to the listener, so the answer
        // holds the headers of each hop and ends with the listener's page. That is why only the
        // ending is compared.
        const auto answer = curl("-L --cacert '" + standin.ca_bundle() + "' '" + url + "'");
        EXPECT_TRUE(answer.ends_with("Return to Vantor to finish signing in. You can close this tab.")) << answer;
        auto outcome = outcome_future.get();
        runner.join();
        if (decline) {
            EXPECT_EQ(outcome, std::unexpected(Problem::cancelled));
            continue;
        }
        ASSERT_TRUE(outcome);
        // The code from the callback is paired with the verifier from the beginning of the same
        // round; a verifier from another round would not match the challenge in the address.
        const std::string body =
            R"({"auth_code":")" + std::string(outcome->view()) + R"(","code_verifier":")" + verifier + R"("})";
        const auto grant =
            curl("--cacert '" + standin.ca_bundle() +
                 "' -H 'apikey: sb_publishable_standin_key_for_local_use_00000' -H 'Content-Type: "
                 "application/json' -H 'x-vantor-desktop-policy: reviewed-build-v1' -H "
                 "'x-vantor-host-interface: 6' -H 'Accept: application/json' -H 'Cache-Control: no-store' -A "
                 "'VantorDesktop/1.0.14' -d '" +
                 body + "' '" + standin.origin() + "/auth/v1/token?grant_type=pkce'");
        // A granted token shows that the code, the challenge and the verifier belong together,
        // which the callback alone cannot show.
        EXPECT_TRUE(grant.starts_with("HTTP/1.1 200")) << grant;
        EXPECT_NE(grant.find("\"refresh_token\""), std::string::npos);
    }
}

// Time that passes only when slept through: the 300 s wait ends at once.
class JumpingClock final : public Clock {
public:
    // Both clocks move by the same amount, so wall time and steady time stay in step.
    Instant now() const override { return start_ + passed_; }
    WallTime wall_now() const override { return wall_start_ + passed_; }
    asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override {
        passed_ += duration;
        // The post suspends the coroutine once, so that other handlers waiting on the executor get
        // a turn even though no real time passes.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
    std::chrono::nanoseconds passed() const { return passed_; }

private:
    Instant start_ = std::chrono::steady_clock::now();
    WallTime wall_start_ = std::chrono::system_clock::now();
    std::chrono::nanoseconds passed_{0};
};

TEST(BrowserWait, TimesOutAfterFiveMinutesAndClosesThePort) {
    SignInConfig config;
    config.auth_origin = "https://auth.vantor.test";
    config.publishable_key = "key";
    JumpingClock clock;
    asio::io_context io;
    std::uint16_t port = 0;
    // The coroutine reaches its captures through this lambda object, so the lambda must outlive
    // each run. Capturing by reference also lets the second run below see the changed config.
    auto work = [&]() -> asio::awaitable<std::expected<json::SecretText, Problem>> {
        auto begun = co_await begin_provider_sign_in(config, SignInProvider::apple);
        if (!begun) co_return std::unexpected(begun.error());
        port = begun->listener.port();
        EXPECT_EQ(begun->url.find("prompt="), std::string::npos);
        // The redirect is encoded inside the address, so the text searched for must be encoded in
        // the same way.
        EXPECT_NE(begun->url.find(text::form_urlencode("http://" + begun->host + "/?state=")), std::string::npos);
        auto outcome = co_await serve_sign_in_callback(begun->listener, begun->state.view(), clock);
        co_return outcome;
    };
    auto outcome = asio::co_spawn(io, work(), asio::use_future);
    // No second thread is needed: run() returns when the coroutine has finished, and the future is
    // ready by then.
    io.run();
    EXPECT_EQ(outcome.get(), std::unexpected(Problem::timed_out));
    // The sleeps add up to exactly five minutes, although the test takes almost no real time.
    EXPECT_EQ(clock.passed(), 300s);
    ASSERT_NE(port, 0);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    // Without a publishable key no listener is left behind.
    config.publishable_key.reset();
    // The first context has run out of work and stopped, so the second run gets a fresh one.
    asio::io_context io2;
    auto refused = asio::co_spawn(io2, work(), asio::use_future);
    io2.run();
    EXPECT_EQ(refused.get(), std::unexpected(Problem::unavailable));
}

// The port a listener got, or why it got none.
asio::awaitable<std::expected<std::uint16_t, Problem>> open_port(CallbackListener::PortDraw draw) {
    // `draw` replaces the random source, so a test can decide which ports are tried and count the
    // tries.
    auto listener = co_await CallbackListener::open(std::move(draw));
    if (!listener) co_return std::unexpected(listener.error());
    EXPECT_EQ(listener->host(), "127.0.0.1:" + std::to_string(listener->port()));
    co_return listener->port();
}

TEST(ListenerPorts, TakenPortsAreSkipped) {
    // Occupy one port of the range, then draw it first.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::uint16_t taken = 0;
    // Takes the first port from 61000 to 61099 that can be bound, since another program may hold
    // some of them. The socket stays open to the end of the test and so keeps the port taken.
    for (std::uint16_t port = 61000; port < 61100 && !taken; ++port) {
        address.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
            taken = port;
    }
    ASSERT_NE(taken, 0);
    // A draw becomes a port as 49152 + draw % 16384, which covers 49152 to 65535. If 61000 is
    // taken, the draw is 11848 + 49152 = 61000; its remainder is 11848, which leads back to port
    // 61000. The added multiple shows that large draws are reduced and not rejected.
    const std::uint32_t taken_draw = taken - 49152 + 16384 * 3;  // reduced modulo the range

    asio::io_context io;
    int draws = 0;
    // The first two draws hit the taken port and the third gives the one above it, so three draws
    // are expected.
    auto skipped = asio::co_spawn(
        io, open_port([&] { return ++draws < 3 ? taken_draw : static_cast<std::uint32_t>(taken - 49152 + 1); }),
        asio::use_future);
    io.run();
    EXPECT_EQ(skipped.get(), taken + 1);
    EXPECT_EQ(draws, 3);

    io.restart();
    draws = 0;
    // Every draw now hits the taken port. The listener gives up after 64 tries with unavailable,
    // so an unlucky or broken source cannot keep it looping.
    auto exhausted = asio::co_spawn(io, open_port([&] {
                                        ++draws;
                                        return taken_draw;
                                    }),
                                    asio::use_future);
    io.run();
    EXPECT_EQ(exhausted.get().error(), Problem::unavailable);
    EXPECT_EQ(draws, 64);
    ::close(fd);
}

}  // namespace
}  // namespace vantor::auth
