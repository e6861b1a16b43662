#pragma once

// One content file of a build, fetched over HTTPS into HEX.KIND.part,
// resumed with a byte range from the partial file's length, paced and
// written in pieces of at most 64 KiB, hashed as it is written and moved
// to HEX.KIND only when its SHA-256 matches. The routine never retries.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "library/game_contents.h"
#include "library/records.h"
#include "library/release_records.h"

namespace vantor::runtime {
template <typename T>
class Watch;
}

namespace vantor::library {
struct ProgressTarget;
}

namespace vantor::download {

using library::Problem;

// The longest wait for more of an answer once connected.
inline constexpr std::chrono::seconds kReadLimit{30};
inline constexpr std::size_t kPieceLimit = 65'536;
inline constexpr std::size_t kUrlLimit = 16'384;

// The final path, or the problem; the partial file's fate per problem is
// that of the download rules (kept, except after a short body or a
// digest mismatch).
boost::asio::awaitable<std::expected<std::filesystem::path, Problem>> ranged_download(
    std::string digest, std::string kind, std::uint64_t size, const library::GameContents& store,
    library::Delivery delivery, const runtime::Watch<bool>& stop, library::ProgressTarget& progress);

}  // namespace vantor::download
