#pragma once

// What is kept of a game's output, chunk by chunk as the relays read it: the
// first mebibyte for the log file and a ring of the last 4096 bytes, which
// the log file ends with and the crash record quotes. No I/O: the capture
// writes what this gives it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::game::output {

inline constexpr std::uint64_t kLogBytes = 1'048'576;
inline constexpr std::size_t kTailBytes = 4096;

class Keeper {
public:
    // Takes one chunk; gives its part for the log file, the chunk's first
    // bytes while the log's budget lasts. That part counts as written even
    // when the log cannot take it.
    std::string_view keep(std::string_view chunk);

    std::uint64_t written() const { return written_; }
    std::uint64_t not_saved() const { return not_saved_; }
    // The last bytes of the output, oldest first.
    std::string tail() const;
    // What the log file ends with: "\n[N bytes not saved]\n" when the tail
    // cannot cover all that was not saved, then the tail's bytes that were
    // not saved, so that the file ends with the output's end.
    std::string ending() const;

private:
    std::array<char, kTailBytes> ring_{};
    std::size_t next_ = 0;  // where the ring's next byte goes
    std::size_t size_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t not_saved_ = 0;
};

}  // namespace vantor::game::output
