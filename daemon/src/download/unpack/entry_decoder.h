#pragma once

// One ZIP entry's content decoded by its method: deflate through ISA-L,
// deflate64 through our inflater, a stored entry passed through.

#include <expected>
#include <span>
#include <variant>

#include "download/unpack/byte_source.h"
#include "download/unpack/deflate_source.h"
#include "download/unpack/inflate64.h"

namespace vantor::unpack {

class EntryDecoder {
public:
    // `method` is one the callers accept (stored, deflate or deflate64).
    EntryDecoder(std::uint16_t method, ByteSource& input);

    std::expected<std::size_t, library::Problem> read(std::span<std::byte> out);
    bool stored() const { return std::holds_alternative<std::monostate>(decoder_); }
    // A decoded entry: whether its stream ended exactly where its input did.
    std::expected<bool, library::Problem> input_used_up();
    // A decoded entry: the input it read beyond its stream's end (0 stored).
    std::size_t unused_input() const;

private:
    ByteSource& input_;
    std::variant<std::monostate, DeflateSource, Inflater> decoder_;
};

}  // namespace vantor::unpack
