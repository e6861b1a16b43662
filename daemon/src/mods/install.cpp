#include "mods/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "download/unpack/zip_directory.h"
#include "download/unpack/zip_unpack.h"
#include "mods/files.h"
#include "text/utf8.h"

namespace vantor::mods {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRuntimeEntries = 5000;
constexpr std::uint64_t kRuntimeFileLimit = 300'000'000;
constexpr std::uint64_t kRuntimeTotalLimit = 750'000'000;
constexpr std::size_t kPackageEntries = 64;
constexpr std::uint64_t kPackageTotalLimit = 64'000'000;

std::string problem_text(library::Problem problem) {
    return problem == library::Problem::storage_unavailable ? "the archive could not be read"
                                                            : "the archive entry is damaged";
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

bool is_link_entry(const unpack::ZipEntry& entry) {
    constexpr std::uint16_t unix_host = 3;
    const bool has_mode = (entry.made_by >> 8) == unix_host || (entry.external_attributes & 0x8000u) != 0;
    return has_mode && ((entry.external_attributes >> 16) & 0xF000u) == 0xA000u;
}

bool is_directory_entry(const unpack::ZipEntry& entry) {
    auto kind = unpack::zip_entry_kind(entry);
    return kind && *kind == unpack::EntryKind::directory;
}

// An archive in memory, entry by entry.
class MemoryZip {
public:
    explicit MemoryZip(std::string_view bytes)
        : access_(std::as_bytes(std::span<const char>(bytes.data(), bytes.size()))) {}
    bool open() {
        auto end = unpack::read_zip_end(access_);
        if (!end) return false;
        end_ = *end;
        cursor_.emplace(access_, end_);
        return true;
    }
    std::uint64_t count() const { return end_.entry_count; }
    std::expected<bool, library::Problem> next(unpack::ZipEntry& entry) { return cursor_->next(entry); }
    // At most `limit` bytes; the error names what failed.
    std::expected<std::string, std::string> read(const unpack::ZipEntry& entry, std::uint64_t limit) {
        auto source = unpack::open_zip_entry(access_, end_, entry);
        if (!source) return std::unexpected(problem_text(source.error()));
        std::string out(static_cast<std::size_t>(limit), '\0');
        auto got = unpack::read_full(**source, std::as_writable_bytes(std::span<char>(out.data(), out.size())));
        if (!got) return std::unexpected(problem_text(got.error()));
        out.resize(*got);
        return out;
    }

private:
    unpack::MemoryRandomAccess access_;
    unpack::ZipEnd end_{};
    std::optional<unpack::ZipDirectoryCursor> cursor_;
};

fs::path game_folder(const fs::path& root) { return root / kInstanceGameFolder; }

struct Placed {
    fs::path target;
    std::string sha256;
    std::string content;
};

}  // namespace

std::expected<void, Message> inspect_runtime(const fs::path& folder, const Runtime& runtime) {
    if (auto receipt = read_runtime_receipt(folder, runtime); !receipt) return std::unexpected(receipt.error());
    std::set<std::string, std::less<>> expected;
    for (const auto& file : runtime.files) expected.insert(file.path);
    expected.insert("vantor-runtime.json");
    std::vector<fs::path> stack = {folder};
    while (!stack.empty()) {
        const fs::path current = std::move(stack.back());
        stack.pop_back();
        if (auto ok = check_install_path(current); !ok) return ok;
        std::error_code error;
        fs::directory_iterator it(current, error);
        if (error) return std::unexpected(with_error("Could not inspect runtime", error.message()));
        for (; it != fs::directory_iterator(); it.increment(error)) {
            const fs::path path = it->path();
            if (auto ok = check_install_path(path); !ok) return ok;
            if (it->is_directory(error) && !it->is_symlink(error)) {
                stack.push_back(path);
                continue;
            }
            const fs::path relative = path.lexically_relative(folder);
            const std::string text = relative.generic_string();
            if (relative.empty() || text.starts_with("..") || !text::is_valid_utf8(text))
                return std::unexpected("Invalid runtime path.");
            auto found = expected.find(text);
            if (found == expected.end())
                return std::unexpected("Minecraft's runtime contains unexpected files; it was kept.");
            expected.erase(found);
        }
        if (error) return std::unexpected(with_error("Could not inspect runtime", error.message()));
    }
    if (!expected.empty()) return std::unexpected("Minecraft's runtime is incomplete.");
    for (const auto& file : runtime.files) {
        auto path = safe_join(folder, file.path);
        if (!path) return std::unexpected(path.error());
        auto bytes = read_limited(*path, kRuntimeFileLimit);
        if (!bytes) return std::unexpected("Minecraft's runtime is incomplete or changed.");
        if (sha256_hex(*bytes) != file.sha256) return std::unexpected("Minecraft's runtime was changed; it was kept.");
    }
    return {};
}

std::expected<Presence, Message> runtime_present(const fs::path& folder, const Runtime& runtime) {
    if (auto ok = check_install_path(folder); !ok) return std::unexpected(ok.error());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Presence::absent;
    if (auto inspected = inspect_runtime(folder, runtime); !inspected) return std::unexpected(inspected.error());
    return Presence::present;
}

std::expected<void, Message> inspect_runtimes(const fs::path& root, const Release& release) {
    if (auto ok = inspect_runtime(root / "runtimes/prism", release.prism); !ok) return ok;
    return inspect_runtime(root / "runtimes/java", release.java);
}

std::expected<void, Message> install_runtime(std::string_view archive, const fs::path& folder, const Runtime& runtime) {
    if (archive.size() != runtime.size || sha256_hex(archive) != runtime.sha256)
        return std::unexpected("Minecraft's runtime download failed verification.");
    auto present = runtime_present(folder, runtime);
    if (!present) return std::unexpected(present.error());
    if (*present == Presence::present) return {};
    if (!folder.has_parent_path() || folder.parent_path() == folder) return std::unexpected("Invalid runtime folder.");
    const fs::path parent = folder.parent_path();
    if (auto ok = check_install_path(parent); !ok) return ok;
    if (auto made = create_mod_folders(parent); !made)
        return std::unexpected(with_error("Could not prepare the launcher", made.error()));
    auto staging = StagingDir::create(parent);
    if (!staging) return std::unexpected(with_error("Could not stage the launcher", staging.error()));

    MemoryZip zip(archive);
    if (!zip.open()) return std::unexpected("Invalid runtime archive.");
    if (zip.count() > kRuntimeEntries) return std::unexpected("Too many runtime entries.");
    std::unordered_set<std::string> seen;
    std::vector<RuntimeFile> installed;
    std::uint64_t total = 0;
    unpack::ZipEntry entry;
    for (;;) {
        auto more = zip.next(entry);
        if (!more) return std::unexpected("Invalid runtime archive entry.");
        if (!*more) break;
        if (is_directory_entry(entry)) continue;
        auto target = safe_join(staging->path(), entry.name);
        if (!target) return std::unexpected(target.error());
        if (!seen.insert(lower_ascii(entry.name)).second || is_link_entry(entry))
            return std::unexpected("Duplicate or linked runtime entry.");
        total += entry.uncompressed_size;
        if (entry.uncompressed_size > kRuntimeFileLimit || total > kRuntimeTotalLimit)
            return std::unexpected("Runtime archive exceeds its size bounds.");
        auto content = zip.read(entry, entry.uncompressed_size + 1);
        if (!content) return std::unexpected(with_error("Could not unpack the runtime", content.error()));
        if (content->size() != entry.uncompressed_size) return std::unexpected("Invalid runtime file size.");
        installed.push_back(RuntimeFile{entry.name, sha256_hex(*content)});
        if (auto written = write_staged_file(*target, *content); !written) return written;
    }
    if (installed != runtime.files) return std::unexpected("Runtime archive entries differ from the pinned release.");
    if (auto ok = encode_archive_record(staging->path() / "vantor-runtime.json",
                                        RuntimeReceipt{runtime.sha256, std::move(installed)});
        !ok)
        return ok;
    // Everything staged reaches the disk before the runtime appears.
    if (auto flushed = flush_folder(staging->path()); !flushed)
        return std::unexpected(with_error("Could not install the runtime", flushed.error()));
    if (::rename(staging->path().c_str(), folder.c_str()) != 0)
        return std::unexpected(with_error("Could not install the runtime", std::strerror(errno)));
    staging->release();
    return {};
}

std::expected<void, Message> install_package(const fs::path& root, const Release& release, std::string_view archive) {
    if (archive.size() != release.package.size || sha256_hex(archive) != release.package.sha256)
        return std::unexpected("Quillrock's download did not match its verified release.");
    MemoryZip zip(archive);
    if (!zip.open()) return std::unexpected("Quillrock's package is invalid.");
    if (zip.count() > kPackageEntries) return std::unexpected("Quillrock's package contains too many files.");
    const fs::path game = game_folder(root);
    std::unordered_set<std::string> seen;
    std::vector<std::optional<Placed>> placed(release.files.size());
    std::uint64_t total = 0;
    unpack::ZipEntry entry;
    for (;;) {
        auto more = zip.next(entry);
        if (!more) return std::unexpected("Could not read Quillrock's package.");
        if (!*more) break;
        if (is_directory_entry(entry)) continue;
        if (auto ok = safe_package_path(entry.name); !ok) return std::unexpected(ok.error());
        if (!seen.insert(lower_ascii(entry.name)).second || is_link_entry(entry))
            return std::unexpected("Duplicate or linked package entry.");
        total += entry.uncompressed_size;
        if (total > kPackageTotalLimit) return std::unexpected("Quillrock's package exceeds its bounds.");
        std::size_t index = 0;
        while (index < release.files.size() && release.files[index].path != entry.name) ++index;
        if (index < release.files.size()) {
            const Entry& file = release.files[index];
            auto content = zip.read(entry, file.size + 1);
            if (!content) return std::unexpected(with_error("Could not unpack Quillrock", content.error()));
            std::string digest = sha256_hex(*content);
            if (content->size() != file.size || digest != file.sha256)
                return std::unexpected("A Quillrock package file did not match its receipt.");
            auto target = safe_join(game, file.destination);
            if (!target) return std::unexpected(target.error());
            placed[index] = Placed{std::move(*target), std::move(digest), std::move(*content)};
            continue;
        }
        if (entry.name == "vantor-package.json" || entry.name.starts_with("source/")) continue;
        return std::unexpected("Unexpected Quillrock package entry.");
    }
    for (const auto& file : placed) {
        if (!file) return std::unexpected("Quillrock's package is incomplete.");
    }
    auto record = read_install_record(root, release);
    if (!record) return std::unexpected(record.error());
    const std::vector<Entry>* previous =
        *record && (*record)->receipt.version != release.version ? &(*record)->files : nullptr;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        auto existing = read_mod_file(placed[i]->target);
        if (!existing) return std::unexpected(existing.error());
        if (!*existing || **existing == placed[i]->sha256) continue;
        bool was_previous = false;
        if (previous != nullptr) {
            for (const auto& old : *previous) {
                if (old.destination == release.files[i].destination && old.sha256 == **existing) was_previous = true;
            }
        }
        if (!was_previous) return std::unexpected("A Quillrock destination was changed outside Vantor. It was kept.");
    }
    if (previous != nullptr) {
        if (auto removed = uninstall(root, release); !removed) return removed;
    }
    if (auto ok = write_install_record(root, release, InstallPhase::installing); !ok) return ok;
    for (const auto& file : placed) {
        auto existing = read_mod_file(file->target);
        if (!existing) return std::unexpected(existing.error());
        if (*existing && **existing != file->sha256)
            return std::unexpected("A Quillrock file changed during installation; it was kept.");
        if (auto written = write_mod_file(file->target, file->content); !written) return written;
    }
    return write_install_record(root, release, InstallPhase::installed);
}

std::expected<void, Message> verify_mod_files(const fs::path& root, const Release& release) {
    constexpr std::string_view kChanged =
        "A Quillrock file is missing or changed. Uninstall it before reinstalling; changed files will be preserved.";
    for (const auto& file : release.files) {
        auto target = safe_join(game_folder(root), file.destination);
        if (!target) return std::unexpected(target.error());
        auto digest = read_mod_file(*target);
        if (!digest) return std::unexpected(digest.error());
        if (!*digest || **digest != file.sha256) return std::unexpected(std::string(kChanged));
    }
    return {};
}

std::expected<void, Message> uninstall(const fs::path& root, const Release& release) {
    auto record = read_install_record(root, release);
    if (!record) return std::unexpected(record.error());
    if (!*record) return {};
    const InstallRecord& installed = **record;
    std::vector<fs::path> targets;
    for (const auto& file : installed.files) {
        auto target = safe_join(game_folder(root), file.destination);
        if (!target) return std::unexpected(target.error());
        auto digest = read_mod_file(*target);
        if (!digest) return std::unexpected(digest.error());
        if (*digest && **digest != file.sha256)
            return std::unexpected(
                "A Quillrock file was changed outside Vantor. Move that file aside before uninstalling; your files "
                "were kept.");
        targets.push_back(std::move(*target));
    }
    if (auto ok =
            encode_phase_record(root / "install.json", Receipt{installed.receipt.version, InstallPhase::removing});
        !ok)
        return ok;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto digest = read_mod_file(targets[i]);
        if (!digest) return std::unexpected(digest.error());
        if (!*digest) continue;
        if (**digest != installed.files[i].sha256)
            return std::unexpected("A Quillrock file changed during uninstall; it was kept.");
        if (::unlink(targets[i].c_str()) != 0 && errno != ENOENT)
            return std::unexpected(with_error("Could not uninstall Quillrock", std::strerror(errno)));
    }
    if (::unlink((root / "install.json").c_str()) != 0)
        return std::unexpected(with_error("Could not finish uninstall", std::strerror(errno)));
    return {};
}

}  // namespace vantor::mods
