#include "protocol/frame.h"

namespace vantor::protocol {

std::uint32_t command_size_limit(CommandKind kind, bool board_image_upload) noexcept {
    switch (kind) {
    case CommandKind::auth_password:
    case CommandKind::auth_sign_up:
    case CommandKind::auth_reset_password: return 8192;
    case CommandKind::idea:
    case CommandKind::store_events:
    case CommandKind::assistant:
    case CommandKind::assistant_turn:
    case CommandKind::social: return 32768;
    case CommandKind::idea_board: return board_image_upload ? kRequestReadCap : 32768;
    default: return 4096;
    }
}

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
