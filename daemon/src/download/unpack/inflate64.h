#pragma once

// Our inflater for deflate64 (ZIP method 9), which no system library reads.
// It also decodes plain deflate, which lets zlib check it on the same
// streams. Deflate64 differs in three places: a 64 KiB window, length code
// 285 meaning 3 plus 16 extra bits, and distance codes 30 and 31.

#include <cstdint>
#include <memory>

#include "download/unpack/byte_source.h"

namespace vantor::unpack {

enum class InflateFormat : std::uint8_t { deflate, deflate64 };

class Inflater final : public ByteSource {
public:
    Inflater(ByteSource& input, InflateFormat format);
    ~Inflater() override;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The decompressed bytes; 0 once the final block has ended. Bad or
    // truncated data is archive_rejected.
    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out) override;

    // After the end: whether the compressed stream used up its input exactly
    // (no whole byte left over, nothing more in the source).
    std::expected<bool, library::Problem> input_used_up();
    // After the end: the whole bytes taken from the input beyond the
    // stream's end.
    std::size_t unused_input() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vantor::unpack
