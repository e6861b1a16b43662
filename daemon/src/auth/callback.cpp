#include "auth/callback.h"

#include <sodium.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>

#include "auth/pkce.h"
#include "clock/session_clock.h"
#include "platform/random.h"
#include "runtime/either.h"
#include "text/url.h"

namespace vantor::auth {

namespace asio = boost::asio;
using account::Problem;
using asio::ip::tcp;

namespace {

constexpr std::size_t kReadPiece = 1024;
// Connections are served one after another, so this and kWriteLimit bound how long a silent client
// holds up the browser: about 2 s + 1 s.
constexpr std::chrono::seconds kReadLimit{2};
constexpr std::chrono::seconds kWriteLimit{1};
constexpr int kPortTries = 64;
constexpr std::uint16_t kFirstPort = 49152;
// The highest port drawn is 49152 + 16383 = 65535, so the sum fits 16 bits. 16384 divides 2^32, so
// the remainder favours no port.
constexpr std::uint32_t kPortRange = 16384;
constexpr std::chrono::seconds kBrowserLimit{300};

constexpr std::string_view kAcceptedBody = "Return to Vantor to finish signing in. You can close this tab.";
constexpr std::string_view kRefusedBody = "This sign-in response was not accepted. Return to Vantor and try again.";

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
// 0x20 test, though they are accepted in a header value.
bool is_field_value_char(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
}

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// sodium_memcmp takes the same time wherever the bytes differ. The size test has to come first,
// because the comparison reads a.size() bytes from both sides.
bool same_secret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The bytes are widened before the shift; left as int, a top byte of 0x80 or more would be shifted
// into the sign bit.
std::uint32_t system_draw() {
    std::array<std::uint8_t, 4> bytes;
    platform::fill_random(bytes);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

// Strict parse of a request line and its headers; one malformed line fails the whole head. Bytes
// after the blank line are ignored.
std::optional<RequestHead> parse_request_head(std::string_view text) {
    const auto end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    // Keeping two of the four end bytes leaves the last line terminated like the others, so
    // take_line empties the rest exactly and the header loop can stop on that.
    std::string_view rest = text.substr(0, end + 2);  // every line with its CR LF
    auto take_line = [&rest]() -> std::optional<std::string_view> {
        const auto eol = rest.find("\r\n");
        if (eol == std::string_view::npos) return std::nullopt;
        auto line = rest.substr(0, eol);
        rest.remove_prefix(eol + 2);
        if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;  // a bare CR or LF
        return line;
    };

    RequestHead head;
    auto request_line = take_line();
    if (!request_line) return std::nullopt;
    // Split at the first two spaces. A further space lands in the version and fails its length
    // test: "GET /a b HTTP/1.1" gives the version "b HTTP/1.1", ten characters instead of eight.
    const auto first = request_line->find(' ');
    const auto second = first == std::string_view::npos ? first : request_line->find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    head.method = request_line->substr(0, first);
    head.target = request_line->substr(first + 1, second - first - 1);
    head.version = request_line->substr(second + 1);
    if (!is_token(head.method) || head.target.empty()) return std::nullopt;
    if (!std::all_of(head.target.begin(), head.target.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
        return std::nullopt;
    // The length test also guards the read of index 7. HTTP/1.0 to HTTP/1.9 pass.
    if (head.version.size() != 8 || !head.version.starts_with("HTTP/1.") || head.version[7] < '0' ||
        head.version[7] > '9')
        return std::nullopt;

    while (!rest.empty()) {
        auto line = take_line();
        if (!line || line->empty()) return std::nullopt;
        if (head.headers.size() == kCallbackHeaderLimit) return std::nullopt;
        const auto colon = line->find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const auto name = line->substr(0, colon);
        const auto value = line->substr(colon + 1);
        // A space is no token character, so "Host : x" and a folded line that starts with a space
        // are both refused here.
        if (!is_token(name) || !std::all_of(value.begin(), value.end(), is_field_value_char)) return std::nullopt;
        head.headers.emplace_back(name, trim_ows(value));
    }
    return head;
}

CallbackVerdict judge_callback(std::string_view bytes, std::string_view host, std::string_view state) {
    CallbackVerdict refused;
    auto head = parse_request_head(bytes);
    if (!head || head->method != "GET") return refused;
    // Exactly one Host header must equal the listener's address and port. Counting catches a
    // repeated header, where the last value alone would decide; "localhost" with the right port is
    // refused too.
    std::size_t hosts = 0;
    bool host_matches = false;
    for (const auto& [name, value] : head->headers) {
        if (!equals_ignoring_ascii_case(name, "host")) continue;
        ++hosts;
        host_matches = value == host;
    }
    if (hosts != 1 || !host_matches) return refused;
    // Other paths, such as /favicon.ico, and absolute-form targets stop here. A bare "/?" passes
    // and is refused later for its missing state.
    if (head->target.size() < 2 || !head->target.starts_with("/?")) return refused;

    std::string address = "http://";
    address.append(host).append(head->target);
    auto url = text::parse_url(address);
    // The joined address holds the code and state, so it is wiped before the result is looked at,
    // whether or not parsing succeeded.
    sodium_memzero(address.data(), address.size());
    if (!url || url->path != "/" || url->fragment) return refused;

    auto pairs = text::parse_urlencoded(url->query.value_or(""));
    auto wipe = [&] {
        for (auto& [name, value] : pairs) sodium_memzero(value.data(), value.size());
        if (url->query) sodium_memzero(url->query->data(), url->query->size());
    };
    const std::string* code = nullptr;
    const std::string* error = nullptr;
    const std::string* got_state = nullptr;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // A repeated name refuses the request, even one that is otherwise ignored. Without this,
        // "code=a&code=b" would silently yield b.
        for (std::size_t j = 0; j < i; ++j) {
            if (pairs[j].first == pairs[i].first) {
                wipe();
                return refused;
            }
        }
        if (pairs[i].first == "code") code = &pairs[i].second;
        if (pairs[i].first == "error") error = &pairs[i].second;
        if (pairs[i].first == "state") got_state = &pairs[i].second;
    }
    // The state is checked before code or error counts, so a request without the right state
    // cannot end the attempt, not even with error=access_denied.
    if (!got_state || !same_secret(*got_state, state)) {
        wipe();
        return refused;
    }

    // From here the request is accepted, which ends serve whatever the outcome. A code alone, not
    // empty and within the limit, is the result; access_denied alone means cancelled. Other mixes,
    // such as code=a&error=x, leave the outcome at its default.
    CallbackVerdict verdict{.accepted = true};
    if (code && !error && !code->empty() && code->size() <= kCallbackCodeLimit)
        verdict.outcome = json::SecretText(*code);
    else if (!code && error && *error == "access_denied")
        verdict.outcome = std::unexpected(Problem::cancelled);
    // code and error point into pairs, so the wipe has to wait until the outcome has been built
    // from them.
    wipe();
    return verdict;
}

// The code sits in the address of the page this answers, hence no caching and no referrer. The
// connection closes because one request is read from it.
std::string callback_answer(bool accepted) {
    const std::string_view body = accepted ? kAcceptedBody : kRefusedBody;
    std::string answer = accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
    answer.append("Content-Type: text/plain; charset=utf-8\r\nContent-Length: ")
        .append(std::to_string(body.size()))
        .append(
            "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\nConnection: close\r\n\r\n")
        .append(body);
    return answer;
}

// ---- The listener ----

struct CallbackListener::Impl {
    // The port is kept apart from the acceptor so that port() and host() still answer after
    // close().
    tcp::acceptor acceptor;
    std::uint16_t port = 0;
};

CallbackListener::CallbackListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from listener holds no Impl; its methods must not be called, as they dereference impl_
// unchecked.
CallbackListener::CallbackListener(CallbackListener&&) noexcept = default;
CallbackListener& CallbackListener::operator=(CallbackListener&&) noexcept = default;
CallbackListener::~CallbackListener() = default;

std::uint16_t CallbackListener::port() const { return impl_->port; }
std::string CallbackListener::host() const { return "127.0.0.1:" + std::to_string(impl_->port); }

// A pending accept ends with operation_aborted, which serve reports as cancelled.
void CallbackListener::close() {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
}

asio::awaitable<std::expected<CallbackListener, Problem>> CallbackListener::open(PortDraw draw) {
    if (!draw) draw = system_draw;
    auto executor = co_await asio::this_coro::executor;
    for (int attempt = 0; attempt < kPortTries; ++attempt) {
        // A draw of 20000 gives 20000 % 16384 = 3616, so port 52768.
        const auto port = static_cast<std::uint16_t>(kFirstPort + draw() % kPortRange);
        // A fresh acceptor for each try, since one whose bind failed is already open.
        tcp::acceptor acceptor(executor);
        boost::system::error_code ec;
        acceptor.open(tcp::v4(), ec);
        if (ec) co_return std::unexpected(Problem::unavailable);
        acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        // Another draw can cure a port that is taken or denied; other errors would recur, so they
        // end the search at once.
        if (ec == asio::error::address_in_use || ec == asio::error::access_denied) continue;
        if (ec) co_return std::unexpected(Problem::unavailable);
        co_return CallbackListener(std::make_unique<Impl>(Impl{std::move(acceptor), port}));
    }
    co_return std::unexpected(Problem::unavailable);
}

namespace {

// The head's bytes, or nothing: an error, the end of the stream, a head
// over its limit. The caller bounds the time.
asio::awaitable<std::optional<std::string>> read_head(tcp::socket& socket) {
    std::string bytes;
    std::array<char, kReadPiece> piece;
    while (true) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(piece), asio::as_tuple(asio::use_awaitable));
        if (ec || n == 0) co_return std::nullopt;
        // The blank line may be split between reads, so the search backs up three bytes: with 100
        // bytes held it starts at 97 and finds "\r\n\r" followed by "\n".
        const std::size_t from = bytes.size() < 3 ? 0 : bytes.size() - 3;
        bytes.append(piece.data(), n);
        const auto end = bytes.find("\r\n\r\n", from);
        if (end != std::string::npos) {
            // The limit covers the head with its blank line, not the bytes that arrived behind it.
            if (end + 4 > kCallbackHeadLimit) co_return std::nullopt;
            co_return bytes;
        }
        if (bytes.size() > kCallbackHeadLimit) co_return std::nullopt;
    }
}

asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Writes the answer within its limit, then lets the client's unread bytes
// drain for what is left of it, so that closing does not reset the answer.
asio::awaitable<void> answer(tcp::socket& socket, bool accepted) {
    const std::string text = callback_answer(accepted);
    // The lambda is a named local because its coroutine reads the captures through it while
    // suspended.
    auto write_and_drain = [&]() -> asio::awaitable<void> {
        auto [ec, n] = co_await asio::async_write(socket, asio::buffer(text), asio::as_tuple(asio::use_awaitable));
        if (ec) co_return;
        boost::system::error_code ignored;
        // Ending the sending side tells the client the answer is complete while its own bytes can
        // still be read.
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        std::array<char, kReadPiece> sink;
        // The drain stops at about 64 KiB, so a client that keeps sending cannot prolong it.
        for (std::size_t drained = 0; drained < 64 * kReadPiece;) {
            auto [read_ec, got] =
                co_await socket.async_read_some(asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
            if (read_ec || got == 0) break;
            drained += got;
        }
    };
    co_await runtime::either(write_and_drain(), sleep_for(kWriteLimit));
    boost::system::error_code ignored;
    socket.close(ignored);
}

}  // namespace

asio::awaitable<std::expected<json::SecretText, Problem>> CallbackListener::serve(std::string_view state) {
    const std::string host = this->host();
    while (true) {
        auto [ec, socket] = co_await impl_->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        // A closed listener ends the wait; other accept errors concern a single connection and are
        // passed over.
        if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !impl_->acceptor.is_open())
            co_return std::unexpected(Problem::cancelled);
        if (ec) continue;
        boost::system::error_code peer_ec;
        const auto peer = socket.remote_endpoint(peer_ec);
        if (peer_ec || !peer.address().is_loopback()) continue;  // closed unanswered

        // Index 0 means the read finished before the limit. A timeout and a failed read both leave
        // head empty, and the default verdict is answered.
        auto read = co_await runtime::either(read_head(socket), sleep_for(kReadLimit));
        std::optional<std::string> head;
        if (read.index() == 0) head = std::move(std::get<0>(read));
        CallbackVerdict verdict;
        if (head) {
            verdict = judge_callback(*head, host, state);
            sodium_memzero(head->data(), head->size());
        }
        // The answer goes out before the outcome is returned, because the caller then closes the
        // listener and the browser would be left without a page.
        co_await answer(socket, verdict.accepted);
        if (verdict.accepted) co_return std::move(verdict.outcome);
    }
}

asio::awaitable<std::expected<ProviderSignIn, Problem>> begin_provider_sign_in(const SignInConfig& config,
                                                                               SignInProvider provider,
                                                                               CallbackListener::PortDraw draw) {
    auto listener = co_await CallbackListener::open(std::move(draw));
    if (!listener) co_return std::unexpected(listener.error());
    std::string host = listener->host();
    auto address = authorize_url(config, "http://" + host + "/", provider);
    if (!address) {
        listener->close();
        co_return std::unexpected(address.error());
    }
    co_return ProviderSignIn{std::move(*listener), std::move(host), std::move(address->url),
                             std::move(address->verifier), std::move(address->state)};
}

asio::awaitable<std::expected<json::SecretText, Problem>> serve_sign_in_callback(CallbackListener& listener,
                                                                                 std::string_view state, Clock& clock) {
    // One deadline covers the whole wait; refused connections do not extend it.
    const Instant limit = clock.now() + kBrowserLimit;
    auto outcome = co_await runtime::either(listener.serve(state), sleep_until_deadline(clock, limit));
    // The port is released on success, failure and timeout alike, so a listener serves one
    // attempt.
    listener.close();
    if (outcome.index() == 1) co_return std::unexpected(Problem::timed_out);
    co_return std::move(std::get<0>(outcome));
}

}  // namespace vantor::auth
