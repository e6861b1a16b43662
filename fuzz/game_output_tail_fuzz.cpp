// A game's output handed to what is kept of it in pieces of varying size
// must leave exactly what the same output taken whole leaves: the same log
// bytes (the output's first mebibyte), counts, tail (its last bytes) and
// ending. The output starts with a lead of up to 1.1 MiB, handed over as one
// piece, so that the small pieces after it reach the log's budget.
//
// Input: two bytes giving the lead's length in 17-byte steps, one giving how
// often the payload repeats after it, one giving how many piece-size codes
// follow, the codes, then the payload.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/output_tail.h"

namespace {

using vantor::game::output::Keeper;
using vantor::game::output::kLogBytes;
using vantor::game::output::kTailBytes;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "game_output_tail_fuzz: %s\n", what);
    std::abort();
}

// 1 to 128 bytes, or 1 to 128 KiB when the high bit is set.
std::size_t piece_size(std::uint8_t code) {
    const std::size_t n = (code & 0x7f) + 1u;
    return code & 0x80 ? n * 1024 : n;
}

void check_counts(const Keeper& keeper, std::uint64_t taken) {
    check(keeper.written() <= kLogBytes, "more than the budget written");
    check(keeper.written() + keeper.not_saved() == taken, "bytes lost from the counts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::size_t lead = static_cast<std::size_t>(data[0] << 8 | data[1]) * 17;
    const std::size_t repeats = 1 + data[2] % 16;
    const std::size_t codes = 1 + data[3] % 32;
    if (size < 4 + codes + 1) return 0;
    const std::uint8_t* code = data + 4;
    const std::string_view payload(reinterpret_cast<const char*>(data + 4 + codes), size - 4 - codes);

    std::string output(lead, '\0');
    for (std::size_t i = 0; i < lead; ++i) output[i] = static_cast<char>(i * 7 + i / 251);
    for (std::size_t k = 0; k < repeats; ++k) {
        for (char c : payload) output.push_back(static_cast<char>(c ^ static_cast<char>(k)));
    }

    Keeper pieces;
    std::string log(pieces.keep(std::string_view(output).substr(0, lead)));
    std::size_t at = lead;
    check_counts(pieces, at);
    for (std::size_t i = 0; at < output.size(); ++i) {
        const std::size_t n = std::min(piece_size(code[i % codes]), output.size() - at);
        log += pieces.keep(std::string_view(output).substr(at, n));
        at += n;
        check_counts(pieces, at);
    }

    Keeper whole;
    const std::string_view whole_log = whole.keep(output);
    check_counts(whole, output.size());

    const std::size_t logged = std::min<std::size_t>(output.size(), kLogBytes);
    const std::size_t tail = std::min(output.size(), kTailBytes);
    check(log == whole_log, "the log differs from the whole output's");
    check(log == std::string_view(output).substr(0, logged), "the log is not the output's start");
    check(pieces.written() == whole.written() && pieces.not_saved() == whole.not_saved(), "the counts differ");
    check(pieces.tail() == whole.tail(), "the tails differ");
    check(pieces.tail().size() <= kTailBytes, "the tail outgrew its ring");
    check(pieces.tail() == std::string_view(output).substr(output.size() - tail), "the tail is not the output's end");
    check(pieces.ending() == whole.ending(), "the endings differ");
    // The log ends with the output's end whenever the tail covers what was
    // not saved; else the line counts what is missing.
    const std::uint64_t missing = pieces.not_saved() - std::min<std::uint64_t>(pieces.not_saved(), tail);
    const std::string line = missing ? "\n[" + std::to_string(missing) + " bytes not saved]\n" : "";
    const std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(pieces.not_saved(), tail));
    check(pieces.ending() == line + output.substr(output.size() - last), "the ending is not the line and the end");
    return 0;
}
