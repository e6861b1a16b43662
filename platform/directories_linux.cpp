#include "platform/directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace vantor::platform {

IoResult<void> create_private_directories(const std::filesystem::path& path) {
    std::filesystem::path prefix;
    for (const auto& part : path) {
        prefix /= part;
        if (prefix == prefix.root_path()) continue;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(IoError::last_os_error());
    }
    return {};
}

}  // namespace vantor::platform
