#pragma once

// Desktop frames as a test or a benchmark writes them and reads them back on
// a blocking socket.

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/frame.h"

namespace vantor::testing {

inline std::string frame(std::string_view body) {
    const auto head = protocol::encode_frame_length(static_cast<std::uint32_t>(body.size()));
    std::string out(head.begin(), head.end());
    out.append(body);
    return out;
}

// One frame's body; empty when the stream ended first.
inline std::string read_frame(int fd) {
    std::array<std::uint8_t, 4> head{};
    if (::recv(fd, head.data(), head.size(), MSG_WAITALL) != static_cast<ssize_t>(head.size())) return {};
    const std::uint32_t n = protocol::decode_frame_length(head);
    std::string body(n, '\0');
    if (::recv(fd, body.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) return {};
    return body;
}

}  // namespace vantor::testing
