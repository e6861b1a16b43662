#include "mods/files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "json/value.h"
#include "platform/random.h"
#include "text/utf8.h"

namespace vantor::mods {

namespace fs = std::filesystem;

std::string with_error(std::string_view context, std::string_view error) {
    return std::string(context) + ": " + std::string(error);
}

namespace {

std::string errno_text(int code) { return std::strerror(code); }

}  // namespace

// mkdir -p with 0700 for what it creates; links on the way were refused by
// the path check before.
std::expected<void, std::string> create_mod_folders(const fs::path& folder) {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return std::unexpected(errno_text(errno));
        struct stat st {};
        if (::lstat(partial.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
        if (!S_ISDIR(st.st_mode)) return std::unexpected(errno_text(ENOTDIR));
    }
    return {};
}

namespace {

bool is_device_stem(std::string_view part) {
    std::string stem(part.substr(0, part.find('.')));
    for (auto& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")))
        return stem[3] >= '1' && stem[3] <= '9';
    return false;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), digest.size() * 2);
}

std::string display_path(const fs::path& path) { return text::to_utf8_lossy(path.native()); }

std::string random_suffix() {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<std::uint8_t, 6> bytes{};
    std::string out;
    for (;;) {
        platform::fill_random(bytes);
        for (auto b : bytes) {
            // 248 = 4 * 62: no bias.
            if (b < 248 && out.size() < 6) out.push_back(kAlphabet[b % kAlphabet.size()]);
        }
        if (out.size() == 6) return out;
    }
}

namespace {

std::expected<void, Message> write_file(const fs::path& path, std::string_view bytes, bool flush) {
    if (auto ok = check_install_path(path); !ok) return ok;
    if (!path.has_parent_path() || path.parent_path() == path) return std::unexpected("Invalid installation path.");
    const fs::path folder = path.parent_path();
    if (auto made = create_mod_folders(folder); !made)
        return std::unexpected(with_error("Could not create a mod folder", made.error()));
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder / (".tmp" + random_suffix());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(with_error("Could not prepare a mod file", errno_text(errno)));
    auto fail = [&](std::string_view context, int code) -> std::unexpected<Message> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(with_error(context, errno_text(code)));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("Could not write a mod file", errno);
        done += static_cast<std::size_t>(n);
    }
    if (flush && ::fsync(fd) != 0) return fail("Could not write a mod file", errno);
    if (::close(fd) != 0) {
        fd = -1;
        return fail("Could not write a mod file", errno);
    }
    fd = -1;
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("Could not replace a mod file; close the game and retry", errno);
    // The rename itself reaches the disk with the folder.
    if (int dir = flush ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1; dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace

std::expected<void, Message> write_mod_file(const fs::path& path, std::string_view bytes) {
    return write_file(path, bytes, true);
}

std::expected<void, Message> write_staged_file(const fs::path& path, std::string_view bytes) {
    return write_file(path, bytes, false);
}

std::expected<void, std::string> flush_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno_text(errno));
    const int done = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    if (done != 0) return std::unexpected(errno_text(error));
    return {};
}

std::expected<fs::path, Message> safe_package_path(std::string_view name) {
    const auto unsafe = std::unexpected(Message("Unsafe package path."));
    if (name.empty() || name.find_first_of(":\\") != std::string_view::npos) return unsafe;
    fs::path out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
        if (part.empty() || part == "." || part == ".." || part.back() == ' ' || part.back() == '.') return unsafe;
        if (part.find('\0') != std::string_view::npos || is_device_stem(part)) return unsafe;
        out /= std::string(part);
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

std::expected<fs::path, Message> safe_join(const fs::path& base, std::string_view name) {
    auto relative = safe_package_path(name);
    if (!relative) return relative;
    fs::path joined = base / *relative;
    if (auto ok = check_install_path(joined); !ok) return std::unexpected(ok.error());
    return joined;
}

std::expected<StagingDir, std::string> StagingDir::create(const fs::path& parent) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path path = parent / (".tmp" + random_suffix());
        if (::mkdir(path.c_str(), 0700) == 0) return StagingDir(std::move(path));
        if (errno != EEXIST) return std::unexpected(errno_text(errno));
    }
    return std::unexpected(errno_text(EEXIST));
}

StagingDir::~StagingDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::expected<void, Message> encode_record(const fs::path& path, const json::Value& value) {
    return write_mod_file(path, json::to_text(value));
}

std::expected<void, Message> encode_phase_record(const fs::path& path, const Receipt& receipt) {
    return write_mod_file(path, json::to_json(receipt));
}

std::expected<void, Message> encode_archive_record(const fs::path& path, const RuntimeReceipt& receipt) {
    return write_mod_file(path, json::to_json(receipt));
}

namespace {

json::Value owner_record() {
    json::Object object;
    object.push_back(json::Member{"owner", json::Value("vantor-quillrock-v1")});
    return json::Value(std::move(object));
}

}  // namespace

std::expected<void, Message> check_folder_ownership(const fs::path& root) {
    if (auto ok = check_install_path(root); !ok) return ok;
    const fs::path record = root / "vantor-owner.json";
    struct stat st {};
    if (::lstat(record.c_str(), &st) != 0) {
        if (errno != ENOENT) return std::unexpected(with_error("Could not read mod ownership", errno_text(errno)));
        std::error_code error;
        fs::directory_iterator it(root, error);
        if (error && error != std::errc::no_such_file_or_directory)
            return std::unexpected(with_error("Could not inspect the mod folder", error.message()));
        if (!error && it != fs::directory_iterator())
            return std::unexpected("Vantor will not adopt a nonempty Quillrock folder.");
        return encode_record(record, owner_record());
    }
    if (auto ok = check_install_path(record); !ok) return ok;
    auto bytes = read_limited(record, kInstallRecordLimit);
    if (!bytes)
        return std::unexpected(with_error("Could not read mod ownership", bytes.error().value_or(errno_text(ENOENT))));
    auto value = json::parse_tree(*bytes);
    if (!value || !(*value == owner_record()))
        return std::unexpected("The Quillrock folder is not owned by Vantor; it was kept.");
    return {};
}

std::expected<void, Message> write_install_record(const fs::path& root, const Release& release, InstallPhase phase) {
    return encode_phase_record(root / "install.json", Receipt{release.version, phase});
}

}  // namespace vantor::mods
