/*
 * Builds the HTTP answers sent to a game. write_problem turns a status and code into a
 * HostProblem, encode_host_problem writes it by hand in protobuf wire format, and write_response
 * sends it behind a head that carries its length.
 */
#include "host/answers.h"

#include <string>

namespace vantor::host {

namespace {

// Base-128, lowest seven bits first, with the top bit set on each byte but the last. 300 becomes
// 0xAC 0x02: the cast keeps the low byte of 300 | 0x80, and 300 >> 7 leaves 2.
void put_varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// The key is one byte, field number times 8 plus wire type 2, so this serves fields 1 to 15 only:
// 0x0a is field 1, 0x32 is field 6.
void put_text(std::vector<std::uint8_t>& out, std::uint8_t key, std::string_view text) {
    out.push_back(key);
    put_varint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

namespace http {

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Response";
    }
}

std::string response_head(std::uint16_t status, std::string_view content_type, std::size_t body_size) {
    return "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(reason_phrase(status)) +
           "\r\nContent-Type: " + std::string(content_type) + "\r\nContent-Length: " + std::to_string(body_size) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
}

// The length in the head comes from the same span that is written after it, so the two cannot
// disagree.
platform::IoResult<void> write_response(const game::transport::Connection& connection, std::uint16_t status,
                                        std::string_view content_type, std::span<const std::uint8_t> body) {
    const std::string head = response_head(status, content_type, body.size());
    return game::transport::write_all(connection,
                                      std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), body);
}

}  // namespace http

std::vector<std::uint8_t> encode_host_problem(const HostProblem& problem) {
    std::vector<std::uint8_t> out;
    if (!problem.code.empty()) put_text(out, 0x0a, problem.code);
    if (!problem.message.empty()) put_text(out, 0x12, problem.message);
    if (problem.retryable) {
        // Field 3 with wire type 0, a varint; false is the protobuf default and is expressed by
        // leaving the field out.
        out.push_back(0x18);
        out.push_back(1);
    }
    if (!problem.detail) return out;
    const auto& detail = *problem.detail;
    // Unlike code and message, a detail text that is present but empty is still written, with
    // length 0.
    if (detail.fix) put_text(out, 0x22, *detail.fix);
    if (detail.docs_url) put_text(out, 0x2a, *detail.docs_url);
    if (detail.scope) put_text(out, 0x32, *detail.scope);
    // A reset time of 0 is treated like an absent one.
    if (detail.resets_at_unix_ms && *detail.resets_at_unix_ms > 0) {
        out.push_back(0x38);
        put_varint(out, *detail.resets_at_unix_ms);
    }
    return out;
}

namespace channel {

void write_problem(const game::transport::Connection& connection, std::uint16_t status, std::string_view code,
                   std::string_view message, bool retryable) {
    HostProblem problem = HostProblem::make(status, code, message);
    // Set after make, so the caller's value replaces whatever make chose for this status.
    problem.retryable = retryable;
    (void)http::write_response(connection, status, "application/protobuf", encode_host_problem(problem));
}

}  // namespace channel

}  // namespace vantor::host
