#pragma once

// Content files are trusted only by their SHA-256: whether a file matches
// its digest, and a game's program taken from its verified product
// archive. Never through a link; temporary files never left behind.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "download/hash.h"
#include "library/game_contents.h"
#include "library/release_records.h"
#include "platform/unique_fd.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::download {

// Files over this are never taken whole when their size is not known.
inline constexpr std::uint64_t kUnsizedLimit = 4'294'967'296;

// A regular file opened without following a link: for reading, or for
// reading and writing (created 0600 when missing, never truncated).
std::expected<platform::UniqueFd, Problem> open_regular(const std::filesystem::path& path, bool writable);

// True when the file is there with the digest (and the size, when
// `check_size`); false when it is missing or differs; a problem when it
// cannot be read (a folder, a link) or is over the limit.
std::expected<bool, Problem> file_matches_now(bool check_size, std::uint64_t size, const std::filesystem::path& path,
                                              std::string_view digest, const StopFlag& stop);
// The same with the hashing on the blocking pool.
boost::asio::awaitable<std::expected<bool, Problem>> file_matches(bool check_size, std::uint64_t size,
                                                                  std::filesystem::path path, std::string digest,
                                                                  const runtime::Watch<bool>& stop);

// Takes the product's executable ("KEY/files/PATH", one leading "./"
// allowed) out of the tar archive into `target`, after a pass that checks
// the whole archive's limits; the executable must match its digest.
std::expected<void, Problem> extract_executable(const std::filesystem::path& folder,
                                                const std::filesystem::path& archive,
                                                const std::filesystem::path& target, const library::Product& product,
                                                const StopFlag& stop);

// NAME.exe in the store: kept when it matches the product's executable
// digest, else extracted from the archive once that matches its own.
boost::asio::awaitable<std::expected<std::filesystem::path, Problem>> prepare_runtime_executable(
    std::filesystem::path archive, const library::GameContents& store, library::Product product, std::string name,
    const runtime::Watch<bool>& stop);

// "sha256:" and 64 lower-case hexadecimal digits: the digits.
std::optional<std::string_view> record_digest(std::string_view text);

// A new file ".tmp" + 6 random letters and digits in a folder, removed
// when dropped unless it was moved into place.
class TemporaryFile {
public:
    static std::expected<TemporaryFile, Problem> create(const std::filesystem::path& folder);
    TemporaryFile(TemporaryFile&&) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    int fd() const { return fd_.get(); }
    // To the storage device; a full disk is not_enough_space.
    std::expected<void, Problem> sync();
    // Renamed over `target`; the file is then no longer removed.
    std::expected<void, Problem> move_to(const std::filesystem::path& target);

private:
    TemporaryFile(platform::UniqueFd fd, std::filesystem::path path);
    platform::UniqueFd fd_;
    std::filesystem::path path_;
};

// not_enough_space for a full disk or quota, else storage_unavailable.
Problem write_problem(int error);

}  // namespace vantor::download
