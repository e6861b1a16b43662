#pragma once

// A game's tree for the install benchmarks: 1,000 files under Game/, half
// text that compresses, half random bytes, about `total` bytes in all. The
// same seed gives the same tree in every benchmark.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace bench {

inline void make_game_tree(const std::filesystem::path& src, std::uint64_t total) {
    std::mt19937_64 random(9);
    std::string words;
    for (int i = 0; i < 4096; ++i) words += "texture_" + std::to_string(random() % 7000) + " ";
    const std::uint64_t each = total / 1000;
    for (int i = 0; i < 1000; ++i) {
        const auto folder = src / "Game" / ("pack" + std::to_string(i % 25));
        std::filesystem::create_directories(folder);
        const std::size_t size = each / 2 + random() % each;
        std::string bytes;
        bytes.reserve(size + 4000);
        if (i % 2 == 0) {
            while (bytes.size() < size) bytes += words.substr(random() % 1000, 3000);
            bytes.resize(size);
        } else {
            bytes.resize(size);
            for (std::size_t j = 0; j + 8 <= size; j += 8) {
                const auto word = random();
                std::memcpy(bytes.data() + j, &word, 8);
            }
        }
        std::ofstream(folder / ("asset" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
}

}  // namespace bench
