#pragma once

// The bounded reader of one HTTP/1.1 exchange on a game's connection: it
// turns the connection's bytes into a request, answers the few shape errors a
// game can correct, and closes on everything else. A connection carries one
// request and one answer (host/answers.h writes it).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/transport.h"
#include "host/model/values.h"
#include "host/player_host.h"
#include "platform/io_error.h"

namespace vantor::host::http {

inline constexpr std::size_t kHeadRead = 1024;
inline constexpr std::size_t kHeadBound = 16383;
inline constexpr std::size_t kExchangeBound = 81920;
inline constexpr std::size_t kMaxFields = 64;
inline constexpr std::size_t kMaxMethod = 16;
inline constexpr std::size_t kMaxPath = 2048;
inline constexpr std::size_t kMaxFieldName = 64;
inline constexpr std::size_t kMaxFieldValue = 4096;
inline constexpr std::size_t kBodyRead = 4096;
inline constexpr std::uint64_t kDefaultBodyBound = 65536;

inline constexpr std::string_view kHeadTruncated = "HTTP head was truncated";
inline constexpr std::string_view kExchangeBoundExceeded = "HTTP exchange bound exceeded";
inline constexpr std::string_view kHeaderBoundExceeded = "HTTP header bound exceeded";
inline constexpr std::string_view kFieldBoundExceeded = "HTTP header field bound exceeded";

// The shape errors the reader answers itself with 400 "invalid_shape".
inline constexpr std::string_view kTransferEncoding = "transfer encoding is not supported";
inline constexpr std::string_view kContentLengthRequired = "content length is required";
inline constexpr std::string_view kGetBody = "GET request body is not supported";

using HeaderMap = std::map<std::string, std::vector<std::string>>;

// One header field as the head gives it, before normalising.
struct RawField {
    std::string_view name;
    std::string_view value;
};

struct ParsedHead {
    std::string_view method;
    std::string_view path;
    int minor_version = 0;
    std::vector<RawField> fields;
};

// The request line and fields of a head that ends in CR LF CR LF; none when
// it is not an HTTP/1.x head or holds more than kMaxFields fields.
std::optional<ParsedHead> parse_head(std::string_view head);

// Lower-cased names, each with its trimmed values in arrival order.
platform::IoResult<HeaderMap> normalize_headers(std::span<const RawField> fields);

// The most a request to `path` may carry: the operation's largest request
// when it is larger than the default.
std::uint64_t body_bound(std::string_view path);

// 1 to 256 bytes, each from 0x21 to 0x7E (the shared value rule).
using vantor::http::is_bounded_token;

// Where one exchange ended when no request came of it.
struct Refusal {
    std::string_view message;  // one of the shape errors: answered 400
};
struct Dropped {
    platform::IoError error;  // closed without an answer
};

// A read of at most the buffer's size; 0 at the end of input.
using ReadSome = std::function<platform::IoResult<std::size_t>(std::span<std::uint8_t>)>;

struct ReadOutcome {
    std::optional<HostRequest> request;
    std::optional<Refusal> refusal;
    std::optional<Dropped> dropped;
};

// Reads one request with `read`; exactly one of the outcome's members is set.
ReadOutcome read_request(const ReadSome& read, std::chrono::steady_clock::time_point accepted_at);

// Reads one request from the connection. A refusal is answered there and
// then; the connection is closed unless a request is handed back.
std::optional<HostRequest> read_host_request(const game::transport::Connection& connection,
                                             std::chrono::steady_clock::time_point accepted_at);

// The request when its bytes have all come already and read as one (a
// refusal or a drop is left to read_host_request): the bytes it took are
// then taken off the connection. None, with nothing taken, otherwise.
std::optional<HostRequest> read_arrived_request(const game::transport::Connection& connection,
                                                std::chrono::steady_clock::time_point accepted_at);

}  // namespace vantor::host::http
