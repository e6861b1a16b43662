#include "acquisition/contents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "download/unpack/unpack_job.h"
#include "library/record_file.h"
#include "library/release_check.h"
#include "library/volumes.h"
#include "platform/unique_fd.h"

namespace vantor::acquisition {

namespace {

namespace fs = std::filesystem;
constexpr auto kStorage = Problem::storage_unavailable;
constexpr std::array<std::string_view, 8> kKinds = {"download.part", "download", "pck.part", "pck",
                                                    "archive.part",  "archive",  "exe",      "runtime"};

bool starts_with_hex(std::string_view name) { return name.size() > 64 && library::is_record_key(name.substr(0, 64)); }

// The 64 characters of a receipt's runtime archive, when its digest is one.
std::optional<std::string_view> archive_hex(const library::Receipt& receipt) {
    if (receipt.runtime.template_.products.empty()) return std::nullopt;
    return library::sha256_digest_hex(receipt.runtime.template_.products.front().archive_sha256);
}

// The characters of a single-archive release: a store download or a program.
std::optional<std::string_view> archive_release_hex(const Installation& release) {
    if (const auto* download = std::get_if<library::Download>(&release.form)) return download->sha256;
    if (const auto* program = std::get_if<library::ProgramRelease>(&release.form)) return program->client_sha256;
    return std::nullopt;
}

// A regular file's length, opened without following a link.
std::expected<std::uint64_t, Problem> regular_length(const fs::path& path) {
    auto file = library::open_regular_file(path);
    if (!file) return std::unexpected(kStorage);
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) return std::unexpected(kStorage);
    return static_cast<std::uint64_t>(st.st_size);
}

bool is_real_directory(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class EntryKind { content_file, install_folder };
struct Entry {
    std::string name;
    EntryKind kind;
    bool kept;
    std::uint64_t bytes;  // measured only when asked
};

// One walk over the folder by the naming rules; any examination failure
// ends it with its problem.
std::expected<std::vector<Entry>, Problem> walk(const GameContents& contents, const std::set<std::string>& keep,
                                                bool measure) {
    platform::UniqueFd fd(::open(contents.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(kStorage);
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return std::unexpected(kStorage);
    fd.release();
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};
    std::vector<Entry> entries;
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (!found) {
            if (errno != 0) return std::unexpected(kStorage);
            return entries;
        }
        std::string name = found->d_name;
        const fs::path path = contents.path / name;
        const bool kept = keep.contains(name);
        if (is_content_file_name(name)) {
            // Kept or not, it must be a plain file: a planted link is no content.
            auto length = regular_length(path);
            if (!length) return std::unexpected(length.error());
            entries.push_back({std::move(name), EntryKind::content_file, kept, *length});
        } else if (is_install_folder_name(name)) {
            if (!is_real_directory(path)) return std::unexpected(kStorage);
            std::uint64_t bytes = 0;
            if (measure) {
                auto size = library::tree_size(path);
                if (!size) return std::unexpected(size.error());
                bytes = *size;
            }
            entries.push_back({std::move(name), EntryKind::install_folder, kept, bytes});
        }
    }
}

}  // namespace

bool is_content_file_name(std::string_view name) {
    if (!starts_with_hex(name) || name[64] != '.') return false;
    std::string_view kind = name.substr(65);
    return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end();
}

bool is_install_folder_name(std::string_view name) {
    if (!starts_with_hex(name)) return false;
    std::string_view rest = name.substr(64);
    // An unpack's suffix may be empty: such a folder is still ours to clean.
    return rest == ".game" || rest.starts_with(".unpack-");
}

fs::path content_path(const GameContents& contents, std::string_view hex, std::string_view kind) {
    std::string name(hex);
    name += '.';
    name += kind;
    return contents.path / name;
}

fs::path install_dir_path(const GameContents& contents, std::string_view hex) {
    return contents.path / (std::string(hex) + ".game");
}

bool has_downloaded_build(const GameContents& contents, const Installation& release) {
    if (auto hex = archive_release_hex(release)) return is_real_directory(install_dir_path(contents, *hex));
    const auto& receipt = std::get<library::Receipt>(release.form);
    auto archive = archive_hex(receipt);
    if (!archive) return false;
    const std::uint64_t archive_size = receipt.runtime.template_.products.front().archive_size_bytes;
    auto exact = [](const fs::path& path, std::uint64_t expected) {
        auto length = regular_length(path);
        return length && *length == expected && expected > 0;
    };
    return exact(content_path(contents, receipt.client_sha256, "pck"), receipt.client_size) &&
           exact(content_path(contents, *archive, "archive"), archive_size);
}

bool part_is_complete(const fs::path& folder, std::string_view hex, std::string_view kind, std::uint64_t size) {
    auto length = regular_length(folder / (std::string(hex) + "." + std::string(kind)));
    return length && *length == size;
}

std::uint64_t part_bytes_remaining(const fs::path& folder, std::string_view hex, std::string_view kind,
                                   std::uint64_t size) {
    if (part_is_complete(folder, hex, kind, size)) return 0;
    auto partial = regular_length(folder / (std::string(hex) + "." + std::string(kind) + ".part"));
    if (!partial) return size;
    return size - std::min(size, *partial);
}

std::uint64_t bytes_held(const GameContents& contents, const Installation& release, bool repair) {
    auto held = [&](std::string_view hex, std::string_view kind, std::uint64_t size) {
        return size - part_bytes_remaining(contents.path, hex, kind, size);
    };
    if (const auto* receipt = std::get_if<library::Receipt>(&release.form)) {
        auto archive = archive_hex(*receipt);
        if (!archive) return 0;
        const std::uint64_t archive_size = receipt->runtime.template_.products.front().archive_size_bytes;
        return library::saturating_add(held(*archive, "archive", archive_size),
                                       held(receipt->client_sha256, "pck", receipt->client_size));
    }
    const auto hex = *archive_release_hex(release);
    const std::uint64_t size = std::holds_alternative<library::Download>(release.form)
                                   ? std::get<library::Download>(release.form).size_bytes
                                   : std::get<library::ProgramRelease>(release.form).client_size;
    if (!repair && has_downloaded_build(contents, release)) return size;
    const std::uint64_t fetched = held(hex, "download", size);
    // A repair has replaced nothing before its unpack has ended: its whole
    // archive still counts one byte short.
    if (repair && fetched == size && size > 0) return size - 1;
    return fetched;
}

std::expected<std::uint64_t, Problem> bytes_needed(const GameContents& contents, const Installation& release,
                                                   bool force) {
    if (const auto* receipt = std::get_if<library::Receipt>(&release.form)) {
        auto archive = archive_hex(*receipt);
        if (!archive) return std::unexpected(Problem::invalid_release);
        const std::uint64_t archive_size = receipt->runtime.template_.products.front().archive_size_bytes;
        std::uint64_t needed = part_bytes_remaining(contents.path, *archive, "archive", archive_size);
        needed = library::saturating_add(
            needed, part_bytes_remaining(contents.path, receipt->client_sha256, "pck", receipt->client_size));
        // Room to prepare the runtime while its executable is not there.
        struct stat st {};
        const fs::path exe = content_path(contents, receipt->client_sha256, "exe");
        if (::lstat(exe.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
            needed = library::saturating_add(needed, archive_size);
        }
        return needed;
    }
    std::string_view hex;
    std::uint64_t size = 0;
    library::ArchiveKind kind = library::ArchiveKind::zip;
    if (const auto* download = std::get_if<library::Download>(&release.form)) {
        auto known = library::archive_kind(download->file_name);
        if (!known) return std::unexpected(Problem::invalid_release);
        kind = *known;
        hex = download->sha256;
        size = download->size_bytes;
    } else {
        const auto& program = std::get<library::ProgramRelease>(release.form);
        hex = program.client_sha256;
        size = program.client_size;
    }
    if (!force && has_downloaded_build(contents, release)) return 0;
    // Room to unpack: what a complete ZIP's entries declare; the archive's
    // own size where that cannot be told (a tar.gz, an unreadable archive,
    // a download not yet complete).
    std::uint64_t allowance = size;
    if (part_is_complete(contents.path, hex, "download", size))
        allowance = unpack::zip_unpacked_size(content_path(contents, hex, "download"), kind).value_or(size);
    return library::saturating_add(allowance, part_bytes_remaining(contents.path, hex, "download", size));
}

std::expected<void, Problem> remove_partial_files(const GameContents& contents, const Installation& release) {
    std::vector<fs::path> targets;
    if (auto hex = archive_release_hex(release)) {
        targets.push_back(content_path(contents, *hex, "download.part"));
    } else {
        const auto& receipt = std::get<library::Receipt>(release.form);
        auto archive = archive_hex(receipt);
        if (!archive) return std::unexpected(Problem::invalid_release);
        targets.push_back(content_path(contents, receipt.client_sha256, "pck.part"));
        targets.push_back(content_path(contents, *archive, "archive.part"));
    }
    for (const fs::path& target : targets) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return std::unexpected(kStorage);
        }
        if (!library::open_regular_file(target)) return std::unexpected(kStorage);
        if (::unlink(target.c_str()) != 0) return std::unexpected(kStorage);
    }
    return {};
}

platform::UniqueFd remove_download_file(const GameContents& contents, std::string_view hex) {
    const fs::path path = content_path(contents, hex, "download");
    auto file = library::open_regular_file(path);
    if (!file || ::unlink(path.c_str()) != 0) return {};
    return std::move(*file);
}

std::set<std::string> content_keep_set(std::span<const std::optional<Installation>> releases) {
    std::set<std::string> keep;
    auto add = [&keep](std::string_view hex, std::initializer_list<std::string_view> kinds) {
        for (auto kind : kinds) keep.insert(std::string(hex) + "." + std::string(kind));
    };
    for (const auto& release : releases) {
        if (!release) continue;
        if (auto hex = archive_release_hex(*release)) {
            add(*hex, {"download", "download.part", "game"});
            continue;
        }
        const auto& receipt = std::get<library::Receipt>(release->form);
        add(receipt.client_sha256, {"pck", "pck.part", "runtime", "exe"});
        if (auto archive = archive_hex(receipt)) add(*archive, {"archive", "archive.part"});
    }
    return keep;
}

std::expected<FolderBytes, Problem> reclaimable_bytes(const GameContents& contents,
                                                      std::span<const std::optional<Installation>> releases) {
    auto entries = walk(contents, content_keep_set(releases), true);
    if (!entries) return std::unexpected(entries.error());
    FolderBytes bytes;
    for (const Entry& entry : *entries) {
        bytes.used = library::saturating_add(bytes.used, entry.bytes);
        if (!entry.kept) bytes.reclaimable = library::saturating_add(bytes.reclaimable, entry.bytes);
    }
    return bytes;
}

std::expected<void, Problem> clean_content_dir(const GameContents& contents,
                                               std::span<const std::optional<Installation>> releases) {
    auto entries = walk(contents, content_keep_set(releases), false);
    if (!entries) return std::unexpected(entries.error());
    // Files first, then folders, each in the order found.
    for (EntryKind kind : {EntryKind::content_file, EntryKind::install_folder}) {
        for (const Entry& entry : *entries) {
            if (entry.kept || entry.kind != kind) continue;
            std::error_code ec;
            if (kind == EntryKind::content_file) {
                if (!fs::remove(contents.path / entry.name, ec) || ec) return std::unexpected(kStorage);
            } else {
                // remove_all removes links themselves, never what they point to.
                fs::remove_all(contents.path / entry.name, ec);
                if (ec) return std::unexpected(kStorage);
            }
        }
    }
    return {};
}

}  // namespace vantor::acquisition
