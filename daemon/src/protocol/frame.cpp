/*
 * Refuses a frame length of zero or above the caller's cap, accepts one equal to it, and builds
 * the InvalidData errors.
 */
#include "protocol/frame.h"

namespace vantor::protocol {

platform::IoResult<void> check_frame_length(std::uint32_t length, std::uint32_t cap) {
    if (length == 0 || length > cap) {
        return platform::fail(platform::ErrorKind::InvalidData, std::string(kInvalidFrameSize));
    }
    return {};
}

platform::IoError invalid_message() {
    return platform::IoError::custom(platform::ErrorKind::InvalidData, std::string(kInvalidMessage));
}

}  // namespace vantor::protocol
