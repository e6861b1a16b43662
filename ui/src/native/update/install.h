#pragma once

// Installing a verified package: the program runs from a version folder
// that the link "current" beside it points at. The package (tar.gz) unpacks
// into a new sibling folder named after its version, under the unpacking
// rules (no absolute paths, parent steps, links or special files), synced;
// the link then swaps to it in one rename. Outside that layout nothing is
// touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vantor::ui::update {

inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kProgramName = "vantor-desktop-ui";
inline constexpr std::string_view kDaemonName = "vantor-desktop-daemon";

// `program` is the running program's real path. Gives the new program's
// path through the link, to be started with the same arguments.
std::expected<std::filesystem::path, std::string> install_package(std::span<const std::uint8_t> package,
                                                                  const std::filesystem::path& program,
                                                                  std::string_view version);

}  // namespace vantor::ui::update
