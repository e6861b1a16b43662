#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "protocol/command_kind.h"
#include "protocol/frame.h"

namespace vantor::protocol {

// The envelope of the desktop protocol in its first, untyped form: a command
// is its kind plus its own fields as compact JSON. The typed commands and
// responses replace the JSON texts as they are built.
struct Command {
    CommandKind kind = CommandKind::status;
    // The command's value as compact JSON; empty for a bare command ("status").
    std::string fields;

    friend bool operator==(const Command&, const Command&) = default;
};

struct Request {
    std::uint32_t version = kProtocolVersion;
    Command command;
};

struct Response {
    std::string state;
    std::uint64_t version = kProtocolVersion;
    // The whole response object as compact JSON.
    std::string body;
};

std::uint32_t command_size_limit(const Command& command) noexcept;

// {"version":16,"command":"status"} or {"version":16,"command":{"catalog":{...}}}
std::string encode_request(const Request& request);
// Any failure is the one error "invalid desktop message".
platform::IoResult<Request> decode_request(std::string_view body);

// A response object tagged by "state" and carrying "version".
platform::IoResult<Response> decode_response(std::string_view body);

}  // namespace vantor::protocol
