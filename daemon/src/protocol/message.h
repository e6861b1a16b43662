#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/io_error.h"
#include "protocol/frame.h"

namespace vantor::protocol {

// A response in its first, untyped form: its state, version and whole body
// as compact JSON. The typed responses replace it as the features come.
struct Response {
    std::string state;
    std::uint64_t version = kProtocolVersion;
    // The whole response object as compact JSON.
    std::string body;
};

// A response object tagged by "state" and carrying "version".
platform::IoResult<Response> decode_response(std::string_view body);

}  // namespace vantor::protocol
