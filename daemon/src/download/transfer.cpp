#include "download/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "acquisition/contents.h"
#include "download/hash.h"
#include "library/record_file.h"
#include "library/release_check.h"
#include "runtime/blocking.h"

namespace vantor::download {

namespace {

namespace fs = std::filesystem;
using Result = std::optional<Problem>;
constexpr auto kStorage = Problem::storage_unavailable;
constexpr std::size_t kBlock = 65'536;

// Reads the file to its end through one buffer, hashing what it reads and,
// when `copy_to` is open, writing it there; at most `limit` + 1 bytes are
// read, so a longer file shows as one byte too many.
struct Hashed {
    std::string hex;
    std::uint64_t bytes = 0;
};
std::expected<Hashed, Problem> hash_through(int from, int copy_to, std::uint64_t limit, const unpack::StopFlag& stop) {
    Sha256 sha;
    std::vector<char> buffer(kBlock);
    Hashed hashed;
    while (hashed.bytes <= limit) {
        if (stop.load()) return std::unexpected(Problem::cancelled);
        const std::uint64_t room = limit + 1 - hashed.bytes;
        ssize_t n = ::read(from, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, room)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(kStorage);
        if (n == 0) break;
        hashed.bytes += static_cast<std::uint64_t>(n);
        sha.update({reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n)});
        for (const char* data = buffer.data(); copy_to >= 0 && n > 0;) {
            ssize_t written = ::write(copy_to, data, static_cast<std::size_t>(n));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return std::unexpected(unpack::storage_problem_of(errno));
            data += written;
            n -= written;
        }
    }
    hashed.hex = sha.finish_hex();
    return hashed;
}

struct Part {
    std::string_view hex;
    std::string_view kind;
    std::uint64_t size;
};

// Whether the part file is there with its length and digest.
std::expected<bool, Problem> part_matches(const fs::path& path, const Part& part, const unpack::StopFlag& stop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        return std::unexpected(kStorage);
    }
    auto file = library::open_regular_file(path);
    if (!file) return std::unexpected(kStorage);
    if (::fstat(file->get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != part.size) return false;
    auto hashed = hash_through(file->get(), -1, part.size, stop);
    if (!hashed) return std::unexpected(hashed.error());
    return hashed->hex == part.hex && hashed->bytes == part.size;
}

// ".tmp" and six random letters and digits, as every temporary file of the
// library is named.
std::string temporary_name() { return ".tmp" + unpack::detail::random_letters_and_digits(6); }

// Copies the other store's part beside the target and moves it in only when
// it matches; a copy that does not match is dropped, and the part is left
// for the download.
Result copy_part(const fs::path& source, const fs::path& target, const Part& part, const unpack::StopFlag& stop) {
    auto in = library::open_regular_file(source);
    if (!in) return kStorage;
    const fs::path folder = target.parent_path();
    platform::UniqueFd out;
    fs::path temporary;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        temporary = folder / temporary_name();
        out.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out && errno != EEXIST) return kStorage;
    }
    if (!out) return kStorage;
    struct Unlink {
        const fs::path& path;
        bool keep = false;
        ~Unlink() {
            if (!keep) ::unlink(path.c_str());
        }
    } unlink{temporary};
    // Hashed as it is copied: the bytes checked are the bytes written.
    auto hashed = hash_through(in->get(), out.get(), part.size, stop);
    if (!hashed) return hashed.error();
    if (stop.load()) return Problem::cancelled;
    if (hashed->hex != part.hex || hashed->bytes != part.size) return std::nullopt;
    if (::fsync(out.get()) != 0) return unpack::storage_problem_of(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return kStorage;
    unlink.keep = true;
    if (platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) ::fsync(dir.get());
    return std::nullopt;
}

Result transfer_parts(const GameContents& store, const GameContents& other, const library::Receipt& receipt,
                      const unpack::StopFlag& stop) {
    if (receipt.runtime.template_.products.empty()) return Problem::invalid_release;
    const library::Product& product = receipt.runtime.template_.products.front();
    auto archive = library::sha256_digest_hex(product.archive_sha256);
    if (!archive || !library::is_record_key(receipt.client_sha256)) return Problem::invalid_release;
    const Part parts[] = {{receipt.client_sha256, "pck", receipt.client_size},
                          {*archive, "archive", product.archive_size_bytes}};
    for (const Part& part : parts) {
        const fs::path here = acquisition::content_path(store, part.hex, part.kind);
        auto matches = part_matches(here, part, stop);
        if (!matches) return matches.error();
        if (*matches) continue;
        if (::unlink(here.c_str()) != 0 && errno != ENOENT) return kStorage;
        const fs::path there = acquisition::content_path(other, part.hex, part.kind);
        struct stat st {};
        if (::lstat(there.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return kStorage;
        }
        if (auto problem = copy_part(there, here, part, stop)) return problem;
    }
    return std::nullopt;
}

bool is_real_directory(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An install folder HEX.game, copied whole when this store has none.
Result transfer_install_folder(const GameContents& store, const GameContents& other, std::string_view hex,
                               const unpack::StopFlag& stop) {
    if (!library::is_record_key(hex)) return Problem::invalid_release;
    const fs::path installed = acquisition::install_dir_path(store, hex);
    if (is_real_directory(installed)) return std::nullopt;
    const fs::path source = acquisition::install_dir_path(other, hex);
    if (!is_real_directory(source)) return std::nullopt;
    auto temp = unpack::create_unpack_dir(store.path, hex);
    if (!temp) return temp.error();
    if (auto problem = unpack::copy_tree(source, *temp, stop)) return problem;
    if (stop.load()) return Problem::cancelled;
    return unpack::commit_unpacked_dir(store.path, hex, std::move(*temp), installed);
}

}  // namespace

Result transfer_release_here(const GameContents& store, const GameContents& other, const Installation& release,
                             const unpack::StopFlag& stop) {
    if (const auto* receipt = std::get_if<library::Receipt>(&release.form)) {
        return transfer_parts(store, other, *receipt, stop);
    }
    if (const auto* download = std::get_if<library::Download>(&release.form)) {
        return transfer_install_folder(store, other, download->sha256, stop);
    }
    // A program release is installed as a store download is, in HEX.game:
    // it travels the same way, or a move would lose it.
    const auto& program = std::get<library::ProgramRelease>(release.form);
    return transfer_install_folder(store, other, program.client_sha256, stop);
}

boost::asio::awaitable<Result> transfer_release(GameContents store, GameContents other, Installation release,
                                                std::shared_ptr<const unpack::StopFlag> stop) {
    // Named: g++ 12 destroys a lambda temporary of a co_await twice.
    auto work = [store = std::move(store), other = std::move(other), release = std::move(release),
                 stop = std::move(stop)]() -> Result {
        try {
            return transfer_release_here(store, other, release, *stop);
        } catch (...) {
            return kStorage;
        }
    };
    co_return co_await runtime::run_blocking(std::move(work));
}

}  // namespace vantor::download
