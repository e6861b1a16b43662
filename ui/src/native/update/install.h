#pragma once

// Installing a verified package: the program runs from a version folder
// that the link "current" beside it points at. The package (tar.gz) unpacks
// into a new sibling folder named after its version, under the unpacking
// rules (no absolute paths, parent steps, links or special files), its
// files at the top made runnable (they are the programs), synced;
// the link then swaps to it in one rename and the version that ran is
// removed. Outside that layout nothing is touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantor::ui::update {

inline constexpr std::string_view kCurrentLink = "current";
inline constexpr std::string_view kProgramName = "vantor-desktop-ui";
inline constexpr std::string_view kDaemonName = "vantor-desktop-daemon";
// The first process of each game the daemon starts.
inline constexpr std::string_view kGameInitName = "vantor-desktop-game-init";
inline constexpr std::string_view kControlName = "vantor-desktop-control";
// What an install holds: a package without one of them is refused.
inline constexpr std::string_view kInstalledPrograms[] = {kProgramName, kDaemonName, kGameInitName, kControlName};
// The menu entry that an install puts in place, in a system prefix or in
// the home (scripts/install); it also handles the program's links.
inline constexpr std::string_view kMenuEntryId = "games.vantor.desktop.desktop";

// Why a program at `program` (its real path) cannot update itself, or
// nothing: a program installed into a system prefix (`<prefix>/bin` beside
// `<prefix>/share/applications` holding its entry) is the system's package
// manager's to replace.
inline constexpr std::string_view kSystemInstall = "installed by the system's package manager";
std::optional<std::string_view> self_update_unavailable(const std::filesystem::path& program);

// The root that the link "current" lives in when `program` runs from the
// version folder it points at; nothing otherwise.
std::optional<std::filesystem::path> layout_root(const std::filesystem::path& program);

// Where a program runs from: a build tree (or any folder outside the two
// layouts), a per-user install (`layout_root`) or a system prefix
// (`self_update_unavailable`). It decides what a start writes into the home.
enum class InstallKind { build_tree, per_user, system };
InstallKind install_kind(const std::filesystem::path& program);

// The program that the desktop entries written at run time (start at
// login, the link handler) name, so that an update does not break them:
// from an install, its launcher (`launcher`, a link to the program through
// "current") when it is one, else the program through "current"; outside
// the layout, the program itself.
std::filesystem::path entry_program(const std::filesystem::path& program,
                                    const std::optional<std::filesystem::path>& launcher);
// The per-user install's launcher, ~/.local/bin/vantor-desktop-ui.
std::optional<std::filesystem::path> user_launcher();

// `program` is the running program's real path. Gives the new program's
// path through the link, to be started with the same arguments.
std::expected<std::filesystem::path, std::string> install_package(std::span<const std::uint8_t> package,
                                                                  const std::filesystem::path& program,
                                                                  std::string_view version);

}  // namespace vantor::ui::update
