#include "download/unpack/entry_decoder.h"

#include "download/unpack/zip_format.h"

namespace vantor::unpack {

EntryDecoder::EntryDecoder(std::uint16_t method, ByteSource& input) : input_(input) {
    if (method == zip_format::method_deflate)
        decoder_.emplace<ZlibSource>(input, ZlibSource::Format::raw_deflate);
    else if (method == zip_format::method_deflate64)
        decoder_.emplace<Inflater>(input, InflateFormat::deflate64);
}

std::expected<std::size_t, library::Problem> EntryDecoder::read(std::span<std::byte> out) {
    if (auto* zlib = std::get_if<ZlibSource>(&decoder_)) return zlib->read(out);
    if (auto* ours = std::get_if<Inflater>(&decoder_)) return ours->read(out);
    return input_.read(out);
}

std::expected<bool, library::Problem> EntryDecoder::input_used_up() {
    if (auto* zlib = std::get_if<ZlibSource>(&decoder_)) return zlib->input_used_up();
    if (auto* ours = std::get_if<Inflater>(&decoder_)) return ours->input_used_up();
    return true;
}

std::size_t EntryDecoder::unused_input() const {
    if (const auto* zlib = std::get_if<ZlibSource>(&decoder_)) return zlib->unused_input();
    if (const auto* ours = std::get_if<Inflater>(&decoder_)) return ours->unused_input();
    return 0;
}

}  // namespace vantor::unpack
