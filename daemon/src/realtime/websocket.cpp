/*
 * Opens a wss connection, reads its messages into an inbox, and sends binary messages and pings
 * under a time limit. connect takes one Connection through name lookup, TCP, TLS and the WebSocket
 * handshake; read_messages then fills the inbox, to which the control callback adds pings, pongs
 * and closes. Limit supplies the timeouts: its timer drops the connection, which makes pending
 * socket work fail, and fired() tells the caller that time was the cause. A drop can happen during
 * any wait, so dropped is tested after the waits as well as the error code.
 */
#include "realtime/websocket.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <algorithm>

#include "text/url.h"

namespace vantor::realtime::socket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using beast::error_code;

// Closes the TCP socket at once, without a WebSocket close frame or a TLS shutdown, so pending
// reads and writes end with an error. A second call does nothing. Errors are ignored because the
// socket may not be connected yet.
void Connection::drop() {
    if (dropped) return;
    dropped = true;
    error_code ignored;
    beast::get_lowest_layer(socket).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket).close(ignored);
    wake.publish(wake.current() + 1);
    // Wakes read_messages when it is waiting at its read-ahead bound. There it has no socket
    // operation pending, so closing the socket alone would not rouse it.
    taken.publish(taken.current() + 1);
}

// The timer's handler can outlive this object, so it shares ownership of the fired flag and does
// not refer to the Limit. The weak pointer keeps a running timer from prolonging the connection's
// life.
Limit::Limit(const std::shared_ptr<Connection>& connection, std::chrono::nanoseconds limit)
    : timer_(connection->socket.get_executor()), fired_(std::make_shared<bool>(false)) {
    timer_.expires_after(limit);
    timer_.async_wait([weak = std::weak_ptr<Connection>(connection), fired = fired_](const error_code& ec) {
        // A cancelled wait arrives with an error code, so work that finished in time leaves the
        // connection open.
        if (ec) return;
        *fired = true;
        if (auto held = weak.lock()) held->drop();
    });
}

// Control frames are left out, so queued pings and pongs do not use up the read-ahead bound.
std::size_t Connection::data_waiting() const {
    return static_cast<std::size_t>(std::ranges::count_if(inbox, [](const Message& message) {
        return message.kind == Message::Kind::binary || message.kind == Message::Kind::text;
    }));
}

asio::awaitable<void> read_messages(std::shared_ptr<Connection> connection) {
    auto taken = connection->taken.subscribe();
    beast::flat_buffer buffer;
    for (;;) {
        error_code ec;
        co_await connection->socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
        if (ec || connection->dropped) {
            // A peer that closes TCP without a TLS close notice gives stream_truncated, which
            // counts as an end of stream too. A proper WebSocket close is reported by Beast under
            // another code and leaves this false.
            connection->end_of_stream = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
                                        ec == beast::http::error::end_of_stream;
            break;
        }
        const auto data = buffer.cdata();
        const auto* first = static_cast<const std::uint8_t*>(data.data());
        connection->inbox.push_back(
            Message{.kind = connection->socket.got_binary() ? Message::Kind::binary : Message::Kind::text,
                    .bytes = std::vector<std::uint8_t>(first, first + data.size())});
        // Beast appends to the buffer, so without this the next message would begin with the bytes
        // of this one.
        buffer.consume(buffer.size());
        connection->notify();
        // Reading on while the user works keeps the socket busy; the bound
        // keeps a slow user's memory to a few capped messages.
        while (connection->data_waiting() >= kReadAhead && !connection->dropped) {
            // Marks the current value as seen before the inbox is counted again, so a message
            // taken after this point still makes changed() return.
            taken.borrow_and_update();
            if (connection->data_waiting() < kReadAhead) break;
            if (const auto awaited = co_await taken.changed(); !awaited) co_return;
        }
        if (connection->dropped) co_return;
    }
    // Set before the notification, so whoever it wakes finds the flag in place.
    connection->ended = true;
    connection->notify();
}

// Splits a wss URL into what connect needs and refuses user names, passwords and fragments.
// Without a port, port is "443" and host_header is the bare host; with port 8443 both carry it.
// Path "/live" and query "x=1" become "/live?x=1", and an empty path becomes "/".
std::optional<Target> target_of(std::string_view url_text) {
    auto url = text::parse_url(url_text);
    if (!url || url->scheme != "wss" || !url->host || url->host->empty() || !url->username.empty() ||
        !url->password.empty() || url->fragment)
        return std::nullopt;
    Target target;
    target.host = *url->host;
    // The resolver and the certificate check need an IPv6 address without brackets: a bracketed
    // host of 5 characters keeps the 3 inside. host_header is built from url->host and keeps them.
    if (target.host.front() == '[') target.host = target.host.substr(1, target.host.size() - 2);
    target.port = std::to_string(url->port.value_or(443));
    target.host_header = *url->host + (url->port ? ":" + std::to_string(*url->port) : "");
    target.path = url->path.empty() ? "/" : url->path;
    if (url->query) target.path += "?" + *url->query;
    return target;
}

namespace {

bool is_ip_literal(const std::string& host) {
    error_code ec;
    (void)asio::ip::make_address(host, ec);
    return !ec;
}

std::vector<std::uint8_t> bytes_of(beast::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()),
            reinterpret_cast<const std::uint8_t*>(text.data()) + text.size()};
}

}  // namespace

std::shared_ptr<ssl::context> tls_context(const std::string& ca_bundle) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    auto& tls = *context;
    // With these versions switched off, TLS 1.2 is the oldest that can be agreed on.
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    tls.set_verify_mode(ssl::verify_peer);
    error_code ec;
    if (ca_bundle.empty())
        tls.set_default_verify_paths(ec);
    else
        tls.load_verify_file(ca_bundle, ec);
    return context;
}

// One limit covers all four steps together: with 10 seconds in all, a lookup that takes 4 leaves 6
// for the rest. target and subprotocol are not copied on entry, so the caller must keep them alive
// until the coroutine finishes.
asio::awaitable<std::expected<Connected, ConnectFailure>> connect(std::shared_ptr<ssl::context> tls,
                                                                  const Target& target, std::chrono::nanoseconds limit,
                                                                  std::string_view subprotocol) {
    auto executor = co_await asio::this_coro::executor;
    auto connection = std::make_shared<Connection>(executor, std::move(tls));
    Limit bounded(connection, limit);
    const auto failed = [&] {
        return std::unexpected(bounded.fired() ? ConnectFailure::timed_out : ConnectFailure::failed);
    };
    auto& socket = connection->socket;
    auto& tls_stream = socket.next_layer();
    error_code ec;
    tcp::resolver resolver(executor);
    auto endpoints =
        co_await resolver.async_resolve(target.host, target.port, asio::redirect_error(asio::use_awaitable, ec));
    // The lookup does not use the socket and can succeed after the limit has closed it. Without
    // the test of dropped, async_connect would open the socket again.
    if (ec || connection->dropped) co_return failed();
    co_await asio::async_connect(beast::get_lowest_layer(socket), endpoints,
                                 asio::redirect_error(asio::use_awaitable, ec));
    if (ec || connection->dropped) co_return failed();
    // Server names go out only for names, never for addresses.
    if (!is_ip_literal(target.host) && SSL_set_tlsext_host_name(tls_stream.native_handle(), target.host.c_str()) != 1)
        co_return failed();
    // Has to be set before the handshake, which is when the certificate is compared with the host
    // name.
    tls_stream.set_verify_callback(ssl::host_name_verification(target.host));
    co_await tls_stream.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || connection->dropped) co_return failed();

    // Beast's own timers and keep-alive pings are switched off, leaving the time limits to Limit
    // and the pings to send_ping.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = websocket::stream_base::none();
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    socket.set_option(timeouts);
    // The decorator runs later, while the handshake request is being built, so it owns a copy of
    // the subprotocol.
    socket.set_option(
        websocket::stream_base::decorator([protocol = std::string(subprotocol)](websocket::request_type& request) {
            request.erase(beast::http::field::user_agent);
            request.set(beast::http::field::sec_websocket_protocol, protocol);
        }));
    socket.read_message_max(kMessageLimit);
    // The socket stores this callback and the connection owns the socket; a shared pointer here
    // would form a cycle and the connection would never be freed.
    std::weak_ptr<Connection> weak = connection;
    // Beast calls this from within a read, so control frames reach the inbox only while
    // read_messages has a read pending.
    socket.control_callback([weak](websocket::frame_type kind, beast::string_view payload) {
        auto held = weak.lock();
        if (!held) return;
        if (kind == websocket::frame_type::pong) held->pong = true;
        const auto as = kind == websocket::frame_type::ping   ? Message::Kind::ping
                        : kind == websocket::frame_type::pong ? Message::Kind::pong
                                                              : Message::Kind::close;
        held->inbox.push_back(Message{.kind = as, .bytes = bytes_of(payload)});
        held->notify();
    });
    websocket::response_type answer;
    co_await socket.async_handshake(answer, target.host_header, target.path,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec || connection->dropped) co_return failed();
    Connected connected{.connection = connection, .subprotocol = std::nullopt};
    // The server's choice is passed on without being compared with the one requested; no header
    // leaves it empty.
    if (const auto header = answer.find(beast::http::field::sec_websocket_protocol); header != answer.end())
        connected.subprotocol = std::string(header->value());
    co_return connected;
}

namespace {

// Clears the message bytes on every way out of send_binary; OPENSSL_cleanse is not optimised away
// like a plain memset before a free.
struct Wiped {
    std::vector<std::uint8_t> bytes;
    ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

}  // namespace

asio::awaitable<bool> send_binary(const std::shared_ptr<Connection>& connection, std::chrono::nanoseconds limit,
                                  std::vector<std::uint8_t> bytes, bool* timed_out) {
    // asio::buffer only refers to the bytes, so they must live in this frame until the write
    // completes. Moving the vector avoids a second copy that would not be wiped.
    Wiped held{std::move(bytes)};
    Limit bounded(connection, limit);
    connection->socket.binary(true);
    error_code ec;
    co_await connection->socket.async_write(asio::buffer(held.bytes), asio::redirect_error(asio::use_awaitable, ec));
    if (timed_out) *timed_out = bounded.fired();
    // A write that completes just as the limit fires still counts as failed, because the
    // connection has been dropped by then.
    co_return !ec && !bounded.fired() && !connection->dropped;
}

asio::awaitable<bool> send_ping(const std::shared_ptr<Connection>& connection, std::chrono::nanoseconds limit,
                                std::string_view payload, bool* timed_out) {
    Limit bounded(connection, limit);
    error_code ec;
    // ping_data holds at most 125 bytes, the limit for a control frame, and throws when given a
    // longer payload.
    co_await connection->socket.async_ping(websocket::ping_data(payload.data(), payload.size()),
                                           asio::redirect_error(asio::use_awaitable, ec));
    if (timed_out) *timed_out = bounded.fired();
    co_return !ec && !bounded.fired() && !connection->dropped;
}

}  // namespace vantor::realtime::socket
