/*
 * Tells from paths and links alone how the running program was installed, and replaces a per-user
 * install with a new version. layout_root is the gate: install_kind, entry_program and
 * install_package build on it, and without its root install_package refuses before it deletes
 * anything. An install is prepared in a partial folder, renamed to its version and only then
 * linked, so "current" keeps naming the old version until the new one is complete.
 */
#include "native/update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "download/unpack/byte_source.h"
#include "download/unpack/tar_unpack.h"
#include "download/unpack/tree_writer.h"
#include "native/app_context.h"

namespace vantor::ui::update {

namespace fs = std::filesystem;

namespace {

// Syncs the directory itself, which is what makes names created or renamed in it last through a
// power cut.
bool sync_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::optional<std::string_view> self_update_unavailable(const fs::path& program) {
    std::error_code error;
    const fs::path folder = program.parent_path();
    if (folder.filename() != "bin") return std::nullopt;
    const auto entry = folder.parent_path() / "share" / "applications" / kMenuEntryId;
    if (fs::is_regular_file(entry, error)) return kSystemInstall;
    return std::nullopt;
}

std::optional<fs::path> layout_root(const fs::path& program) {
    std::error_code error;
    const fs::path folder = program.parent_path();
    const fs::path root = folder.parent_path();
    const fs::path link = root / kCurrentLink;
    // symlink_status looks at the link itself; a plain folder called "current" does not make a
    // layout.
    if (folder.empty() || !fs::is_symlink(fs::symlink_status(link, error))) return std::nullopt;
    const auto target = fs::canonical(link, error);
    // The link has to lead to this very folder: with current -> 1.3.0, a program in /x/1.3.0 gives
    // /x, but one still running from /x/1.2.0 gives nothing.
    if (error || target != folder) return std::nullopt;
    return root;
}

InstallKind install_kind(const fs::path& program) {
    if (layout_root(program)) return InstallKind::per_user;
    if (self_update_unavailable(program)) return InstallKind::system;
    return InstallKind::build_tree;
}

fs::path entry_program(const fs::path& program, const std::optional<fs::path>& launcher) {
    auto root = layout_root(program);
    if (!root) return program;
    // For /x/1.3.0/app this is /x/current/app, a path that stays valid when the version folder
    // changes.
    const fs::path through_link = *root / kCurrentLink / program.filename();
    std::error_code error;
    // Only a launcher that leads here through the link survives an update.
    if (launcher && fs::is_symlink(fs::symlink_status(*launcher, error)) &&
        fs::read_symlink(*launcher, error) == through_link && !error)
        return *launcher;
    return through_link;
}

std::optional<fs::path> user_launcher() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return std::nullopt;
    return fs::path(home) / ".local" / "bin" / kProgramName;
}

std::expected<fs::path, std::string> install_package(std::span<const std::uint8_t> package, const fs::path& program,
                                                     std::string_view version) {
    // The version names a folder: a proper version only, so no path steps.
    if (!parse_semantic_version(version)) return std::unexpected("the offered version is not a version");
    std::error_code error;
    const fs::path folder = program.parent_path();
    const fs::path root = folder.parent_path();
    const fs::path link = root / kCurrentLink;
    // An empty result also compares unequal to root, so a program outside the layout stops here.
    if (layout_root(program) != root)
        return std::unexpected("the program does not run from a version folder behind its link");
    const fs::path target = root / std::string(version);
    // Needed before the clean-up below, which would otherwise delete the folder the program runs
    // from.
    if (target == folder) return std::unexpected("this version is already running");

    // A folder of the same name left by an earlier try goes first.
    fs::remove_all(target, error);
    // Version 1.3.0 unpacks into ".1.3.0.partial" in the same root, so the later rename is a plain
    // change of name. A leftover one is removed because create_directory returns false, without an
    // error, for a folder that exists.
    const fs::path partial = root / ("." + std::string(version) + ".partial");
    fs::remove_all(partial, error);
    if (!fs::create_directory(partial, error) || error)
        return std::unexpected("the new version's folder: " + error.message());
    // For failures up to the rename: drops the partial folder, with an error code of its own.
    auto fail = [&](std::string why) -> std::expected<fs::path, std::string> {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        return std::unexpected(std::move(why));
    };

    int root_fd = ::open(partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root_fd < 0) return fail("the new version's folder cannot be opened");
    unpack::MemorySource source({reinterpret_cast<const std::byte*>(package.data()), package.size()});
    unpack::TreeWriter writer(root_fd, [] { return false; });
    auto unpacked = unpack::unpack_tar_gz(source, writer);
    ::close(root_fd);
    if (!unpacked) return fail("the package does not unpack");

    // A version without one of these would start and then fail the player.
    for (auto name : kInstalledPrograms)
        if (!fs::is_regular_file(fs::symlink_status(partial / name, error)))
            return fail("the package holds no " + std::string(name));
    // The writer makes owner-only files; the programs beside each other, as
    // an install lays them out, must run.
    for (fs::directory_iterator entry(partial, error), end; !error && entry != end; entry.increment(error))
        if (entry->is_regular_file() && !entry->is_symlink() && ::chmod(entry->path().c_str(), 0700) != 0)
            return fail("the new program cannot be made runnable");
    // A failed step also ends the loop, so the error is what tells a broken listing from a
    // finished one.
    if (error) return fail("the new version's folder: " + error.message());
    if (!sync_folder(partial)) return fail("the new version cannot be synced");

    fs::rename(partial, target, error);
    if (error) return fail("the new version's folder: " + error.message());
    // The link swaps in one rename, to a relative target.
    const fs::path next_link = root / ("." + std::string(kCurrentLink) + ".next");
    // A link left by an interrupted swap would make create_symlink fail.
    fs::remove(next_link, error);
    fs::create_symlink(std::string(version), next_link, error);
    if (!error) fs::rename(next_link, link, error);
    // The old link is still in place here, so removing the new folder brings back the state before
    // the install.
    if (error) {
        std::error_code ignored;
        fs::remove(next_link, ignored);
        fs::remove_all(target, ignored);
        return std::unexpected("the link cannot be swapped: " + error.message());
    }
    // Syncs the swapped link before the old folder goes; in the other order a power cut could
    // leave "current" naming a deleted folder.
    sync_folder(root);
    // The version that ran is no longer reached; the running process keeps
    // its open files.
    fs::remove_all(folder, error);
    sync_folder(root);
    return link / kProgramName;
}

}  // namespace vantor::ui::update
