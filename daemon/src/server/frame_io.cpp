#include "server/frame_io.h"

#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <sodium.h>

#include <array>
#include <memory>
#include <vector>

#include "runtime/blocking.h"

namespace vantor::server {

namespace asio = boost::asio;
using platform::ErrorKind;
using platform::IoError;
using platform::IoResult;

namespace {

IoError from_asio(const boost::system::error_code& ec) {
    if (ec == asio::error::eof) return IoError::from_kind(ErrorKind::UnexpectedEof);
    if (ec.category() == boost::system::system_category()) return IoError::from_errno(ec.value());
    return IoError::custom(ErrorKind::Other, ec.message());
}

asio::awaitable<IoResult<void>> read_exact(Socket& socket, void* data, std::size_t size) {
    boost::system::error_code ec;
    co_await asio::async_read(socket, asio::buffer(data, size), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(from_asio(ec));
    co_return IoResult<void>{};
}

// A request body may hold a password or a token: it is wiped however its
// reading ends (complete, cut short, late, refused).
struct WipedBody {
    explicit WipedBody(std::size_t size) : bytes(size) {}
    WipedBody(const WipedBody&) = delete;
    WipedBody& operator=(const WipedBody&) = delete;
    ~WipedBody() { wipe(); }
    void wipe() { sodium_memzero(bytes.data(), bytes.size()); }

    std::vector<std::uint8_t> bytes;
};

// Bodies above this are decoded on the blocking pool, so that one large
// frame never holds up the other connections on the run time's thread.
constexpr std::size_t kInlineDecodeLimit = 64 * 1024;

}  // namespace

IoResult<protocol::Request> decode_request_body(std::string_view body) {
    auto request = protocol::request_deserialize(body);
    if (!request) return std::unexpected(protocol::invalid_message());
    if (body.size() > protocol::command_size_limit(request->command)) {
        return platform::fail(ErrorKind::InvalidData, std::string(protocol::kInvalidFrameSize));
    }
    return request;
}

asio::awaitable<IoResult<protocol::Request>> read_request_frame(Socket& socket) {
    std::array<std::uint8_t, 4> header{};
    if (auto ok = co_await read_exact(socket, header.data(), header.size()); !ok) co_return std::unexpected(ok.error());
    std::uint32_t length = protocol::decode_frame_length(header);
    if (auto ok = protocol::check_frame_length(length, protocol::kRequestReadCap); !ok) {
        co_return std::unexpected(ok.error());
    }
    // Allocated once, at the announced size, which the cap has bounded.
    // Shared with the decoding work, which may outlive this frame at exit.
    auto body = std::make_shared<WipedBody>(length);
    if (auto ok = co_await read_exact(socket, body->bytes.data(), body->bytes.size()); !ok) {
        co_return std::unexpected(ok.error());
    }

    auto decode = [body] {
        return decode_request_body(
            std::string_view(reinterpret_cast<const char*>(body->bytes.data()), body->bytes.size()));
    };
    // Not a conditional expression: g++ 12 destroys a co_await's result
    // twice there.
    platform::IoResult<protocol::Request> request;
    if (length > kInlineDecodeLimit) {
        request = co_await runtime::run_blocking(decode);
        // The pool lets go of its share only after this resumes, perhaps
        // after the answer is out; the decoding is over, so wipe now.
        body->wipe();
    } else {
        request = decode();
    }
    co_return request;
}
asio::awaitable<IoResult<void>> write_response_frame(Socket& socket, const protocol::Response& response) {
    const std::string body = protocol::response_serialize(response);
    co_return co_await write_response_frame(socket, std::string_view(body));
}

asio::awaitable<IoResult<void>> write_response_frame(Socket& socket, std::string_view body) {
    if (body.size() > protocol::kResponseCap) {
        co_return platform::fail(ErrorKind::Other, std::string(protocol::kMessageTooLarge));
    }
    auto header = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    // Length and body in one gathered write.
    const std::array<asio::const_buffer, 2> frame{asio::buffer(header), asio::buffer(body)};
    boost::system::error_code ec;
    std::size_t written = co_await asio::async_write(socket, frame, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(from_asio(ec));
    if (written < header.size() + body.size()) co_return platform::fail(ErrorKind::WriteZero);
    co_return IoResult<void>{};
}

}  // namespace vantor::server
