#pragma once

// The platform's realtime WebSocket as both of its users drive it (the
// social session and a game's player-events stream): TLS verified against
// the system's trust store or a given bundle, no proxy, messages capped,
// the subprotocol asked for in the upgrade. Names Beast: include it only in
// the .cpp files that drive a connection.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/watch.h"

namespace vantor::realtime::socket {

inline constexpr std::size_t kMessageLimit = 131'072;
// Data messages the reader holds before it waits for the user to take one.
inline constexpr std::size_t kReadAhead = 4;

struct Message {
    enum class Kind : std::uint8_t { binary, text, ping, pong, close };
    Kind kind = Kind::binary;
    std::vector<std::uint8_t> bytes{};  // the payload of a control frame
};

using Socket = boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

// One WebSocket. Its reader is the only one to call async_read: cancelling
// a pending Beast read breaks the stream, so the users wait on the inbox
// instead. The connection ends by dropping the socket, no close frame.
struct Connection {
    Connection(const boost::asio::any_io_executor& executor, std::shared_ptr<boost::asio::ssl::context> context)
        : tls(std::move(context)), socket(executor, *tls) {}

    void drop();
    void notify() { wake.publish(wake.current() + 1); }
    std::size_t data_waiting() const;

    std::shared_ptr<boost::asio::ssl::context> tls;
    Socket socket;
    // Messages in the order they arrived: at most kReadAhead data messages
    // (the reader waits until one was taken), control frames between them.
    std::deque<Message> inbox{};
    bool ended = false;          // the reader stopped: read error, close, end of stream
    bool end_of_stream = false;  // of those, the peer's plain end of the stream
    bool pong = false;
    bool dropped = false;
    runtime::Watch<std::uint64_t> wake{0};
    runtime::Watch<std::uint64_t> taken{0};
};

// Drops the connection when the limit passes before the guarded operation
// ends: every pending operation then ends with an error. A plain timer, so
// that disarming it is a cancel and nothing outlives the guard.
class Limit {
public:
    Limit(const std::shared_ptr<Connection>& connection, std::chrono::nanoseconds limit);
    ~Limit() { timer_.cancel(); }
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;
    bool fired() const { return *fired_; }

private:
    boost::asio::steady_timer timer_;
    std::shared_ptr<bool> fired_;
};

// Reads until the socket ends; spawn it detached once connected.
boost::asio::awaitable<void> read_messages(std::shared_ptr<Connection> connection);

struct Target {
    std::string host;  // as the certificate names it, without brackets
    std::string port;
    std::string host_header;
    std::string path;
};
// A "wss" URL without credentials or fragment; none otherwise.
std::optional<Target> target_of(std::string_view url_text);

// Verifies peers against `ca_bundle`, or the system's store when empty.
std::shared_ptr<boost::asio::ssl::context> tls_context(const std::string& ca_bundle);

enum class ConnectFailure : std::uint8_t { failed, timed_out };
struct Connected {
    std::shared_ptr<Connection> connection;
    // The answer's "Sec-WebSocket-Protocol", when it had one.
    std::optional<std::string> subprotocol;
};
// Resolve, connect, TLS and the upgrade (asking for `subprotocol`), all
// within one limit.
boost::asio::awaitable<std::expected<Connected, ConnectFailure>> connect(std::shared_ptr<boost::asio::ssl::context> tls,
                                                                         const Target& target,
                                                                         std::chrono::nanoseconds limit,
                                                                         std::string_view subprotocol);

// One binary message, its buffer wiped afterwards; false on failure or when
// the limit passed (`timed_out` tells which).
boost::asio::awaitable<bool> send_binary(const std::shared_ptr<Connection>& connection, std::chrono::nanoseconds limit,
                                         std::vector<std::uint8_t> bytes, bool* timed_out = nullptr);
// A ping with `payload` (at most 125 bytes).
boost::asio::awaitable<bool> send_ping(const std::shared_ptr<Connection>& connection, std::chrono::nanoseconds limit,
                                       std::string_view payload, bool* timed_out = nullptr);

}  // namespace vantor::realtime::socket
