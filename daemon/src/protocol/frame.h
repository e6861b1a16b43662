#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/io_error.h"

namespace vantor::protocol {

// A desktop frame: a 4-byte big-endian body length, then the body (one JSON
// value). These are the rules both ends apply; the I/O lives with each end.

inline constexpr std::uint32_t kProtocolVersion = 16;
// Every request frame the daemon reads, checked on the length field.
inline constexpr std::uint32_t kRequestReadCap = 7'344'128;
// Every response frame: the daemon's write cap and the clients' read cap.
inline constexpr std::uint32_t kResponseCap = 6'291'456;

inline constexpr std::string_view kInvalidFrameSize = "invalid desktop frame size";
inline constexpr std::string_view kInvalidMessage = "invalid desktop message";
inline constexpr std::string_view kMessageTooLarge = "desktop message too large";
inline constexpr std::string_view kEarlyEof = "early eof";
inline constexpr std::string_view kIncompatibleVersion = "incompatible desktop control version";

constexpr std::array<std::uint8_t, 4> encode_frame_length(std::uint32_t length) noexcept {
    return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

constexpr std::uint32_t decode_frame_length(const std::array<std::uint8_t, 4>& bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// A length field of 0 or above `cap` is refused before any body is read.
platform::IoResult<void> check_frame_length(std::uint32_t length, std::uint32_t cap);

// The error for a body that does not decode.
platform::IoError invalid_message();

}  // namespace vantor::protocol
