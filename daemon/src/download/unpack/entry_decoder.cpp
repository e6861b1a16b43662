/*
 * Picks a decoder once, at construction, and forwards each later call to whichever one the variant
 * holds. With none held, reads go straight to the input, which must outlive this object.
 */
#include "download/unpack/entry_decoder.h"

#include "download/unpack/zip_format.h"

namespace vantor::unpack {

EntryDecoder::EntryDecoder(std::uint16_t method, ByteSource& input) : input_(input) {
    // Decoders are built in place because DeflateSource can be neither copied nor moved. Another
    // method leaves the variant at monostate, which stored() tests for.
    if (method == zip_format::method_deflate)
        decoder_.emplace<DeflateSource>(input, DeflateSource::Format::raw_deflate);
    else if (method == zip_format::method_deflate64)
        decoder_.emplace<Inflater>(input, InflateFormat::deflate64);
}

std::expected<std::size_t, library::Problem> EntryDecoder::read(std::span<std::byte> out) {
    if (auto* deflate = std::get_if<DeflateSource>(&decoder_)) return deflate->read(out);
    if (auto* ours = std::get_if<Inflater>(&decoder_)) return ours->read(out);
    return input_.read(out);
}

std::expected<bool, library::Problem> EntryDecoder::input_used_up() {
    if (auto* deflate = std::get_if<DeflateSource>(&decoder_)) return deflate->input_used_up();
    if (auto* ours = std::get_if<Inflater>(&decoder_)) return ours->input_used_up();
    return true;
}

std::size_t EntryDecoder::unused_input() const {
    if (const auto* deflate = std::get_if<DeflateSource>(&decoder_)) return deflate->unused_input();
    if (const auto* ours = std::get_if<Inflater>(&decoder_)) return ours->unused_input();
    return 0;
}

}  // namespace vantor::unpack
