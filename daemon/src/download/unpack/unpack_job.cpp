/*
 * Runs one archive through the unpacker its kind selects and, for an install, commits the filled
 * folder only after the unpack has succeeded and the stop flag has been read once more. Two
 * helpers work without unpacking: one sums a ZIP's sizes, the other opens a root folder and checks
 * a path's parents below it. An empty optional Problem means success.
 */
#include "download/unpack/unpack_job.h"

#include <fcntl.h>

#include "download/unpack/tar_unpack.h"
#include "download/unpack/zip_unpack.h"

namespace vantor::unpack {

std::optional<Problem> unpack_job(const std::filesystem::path& archive, library::ArchiveKind kind,
                                  const UnpackDir& folder, const StopFlag& stop) {
    // The check holds a reference to the flag, so it is only valid while the caller's `stop`
    // lives.
    StopCheck check = [&stop] { return stop.load(); };
    auto unpacked = kind == library::ArchiveKind::zip ? unpack_zip_file(archive, folder.fd(), std::move(check))
                                                      : unpack_tar_gz_file(archive, folder.fd(), std::move(check));
    if (!unpacked) return unpacked.error();
    return std::nullopt;
}

std::optional<Problem> unpack_into_place(const std::filesystem::path& archive, library::ArchiveKind kind,
                                         const std::filesystem::path& content_dir, std::string_view hex,
                                         const StopFlag& stop) {
    auto folder = create_unpack_dir(content_dir, hex);
    if (!folder) return folder.error();
    if (auto problem = unpack_job(archive, kind, *folder, stop)) return problem;
    // Catches a stop raised after the unpacker last looked; the commit below is not given the
    // flag.
    if (stop.load()) return Problem::cancelled;
    const std::string installed = std::string(hex) + ".game";
    return commit_unpacked_dir(content_dir, hex, std::move(*folder), content_dir / installed);
}

std::optional<std::uint64_t> zip_unpacked_size(const std::filesystem::path& archive, library::ArchiveKind kind) {
    if (kind != library::ArchiveKind::zip) return std::nullopt;
    return zip_unpacked_size(archive);
}

std::expected<void, Problem> check_entry_parents(const std::filesystem::path& root, std::string_view relative) {
    platform::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(Problem::storage_unavailable);
    return check_entry_parents(fd.get(), path_components(relative));
}

}  // namespace vantor::unpack
