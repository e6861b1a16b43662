#pragma once

// The daemon's side of the desktop frame on its Asio sockets. Include only
// where the connection is served: it brings in Asio.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "platform/io_error.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::server {

using Socket = boost::asio::local::stream_protocol::socket;

// Reads the one request of a fresh connection: the length is checked against
// the read cap before the body is read, the command's own limit after it has
// been decoded. The version is not examined here.
boost::asio::awaitable<platform::IoResult<protocol::Request>> read_request_frame(Socket& socket);

// A request's body as read whole: decoded, and refused when the command's own
// limit is smaller than the frame.
platform::IoResult<protocol::Request> decode_request_body(std::string_view body);

// Writes one response frame; a body over the write cap is refused with
// "desktop message too large" and nothing is written.
boost::asio::awaitable<platform::IoResult<void>> write_response_frame(Socket& socket, std::string_view body);
boost::asio::awaitable<platform::IoResult<void>> write_response_frame(Socket& socket,
                                                                      const protocol::Response& response);

}  // namespace vantor::server
