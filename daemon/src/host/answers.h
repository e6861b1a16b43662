#pragma once

// The one writer every answer to a game goes through, and the problem answer
// built on it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/transport.h"
#include "host/records.h"

namespace vantor::host {

namespace http {

// "OK", "Bad Request", ... ; "Response" for a status outside the table.
std::string_view reason_phrase(std::uint16_t status);
// "HTTP/1.1 {status} {reason}" with the content type and length, no-store and
// Connection: close.
std::string response_head(std::uint16_t status, std::string_view content_type, std::size_t body_size);
// The head and then the body, in full.
platform::IoResult<void> write_response(const game::transport::Connection& connection, std::uint16_t status,
                                        std::string_view content_type, std::span<const std::uint8_t> body);

}  // namespace http

// The problem body: code 1, message 2, retryable 3 (empty ones left out), then
// the detail's fix 4, docs URL 5, scope 6 and reset time 7 when given.
std::vector<std::uint8_t> encode_host_problem(const HostProblem& problem);

namespace channel {

// A HostProblem answer as application/protobuf; a failed write is ignored.
void write_problem(const game::transport::Connection& connection, std::uint16_t status, std::string_view code,
                   std::string_view message, bool retryable);

}  // namespace channel

}  // namespace vantor::host
