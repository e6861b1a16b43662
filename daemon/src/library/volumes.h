#pragma once

// The disk under the library: the free space of the volume that holds a
// folder, and the bytes a file or folder tree takes, never through a link.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "library/records.h"

namespace vantor::library {

struct VolumeSpace {
    std::uint64_t free_bytes = 0;
    std::string name;  // "this computer" when the volume has none
};

// Stateless; one instance is shared by every contents folder.
class Volumes {
public:
    virtual ~Volumes() = default;
    // storage_unavailable when the volume or its free space cannot be read.
    virtual std::expected<VolumeSpace, Problem> space_of(const std::filesystem::path& path) const;
};

inline constexpr int kTreeDepthLimit = 64;

// A plain file counts its length, a link 0, a folder the sum of its
// entries; deeper than 64 levels, or any listing or examining error, is
// storage_unavailable. Sums stop at 2^64 - 1.
std::expected<std::uint64_t, Problem> tree_size(const std::filesystem::path& path);

// a + b, held at 2^64 - 1.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace vantor::library
