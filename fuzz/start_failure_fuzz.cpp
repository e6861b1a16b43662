// What the daemon wrote on its standard error before it ended, and its exit
// status, into the sentence the player reads: never a crash; always the
// folder's lead, then either one of our fixed endings or the daemon's own
// words, at most 300 bytes of them, cut between characters, with no
// control or format character left.
//
// Input: one byte for the exit status (0xff: none, as for a daemon ended
// by a signal), then the daemon's output.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "native/daemon_link/start_failure.h"
#include "text/utf8.h"

namespace {

void check(bool ok, const char* what, std::string_view sentence) {
    if (ok) return;
    std::fprintf(stderr, "start_failure_fuzz: %s: %.*s\n", what, static_cast<int>(sentence.size()), sentence.data());
    std::abort();
}

bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::optional<int> code = data[0] == 0xff ? std::nullopt : std::optional<int>(data[0]);
    const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string lead = "Vantor Games can't use its data folder /data/desktop: ";
    const std::string sentence = vantor::ui::start_failure_sentence("/data/desktop", output, code);

    check(sentence.starts_with(lead), "the folder's lead is missing", sentence);
    const std::string_view rest = std::string_view(sentence).substr(lead.size());
    std::string fixed = "its helper ended before it started";
    if (code) fixed += " (exit status " + std::to_string(*code) + ")";
    fixed += ".";
    if (rest == "it is read-only." || rest == fixed) return 0;

    check(rest.size() <= 300, "the daemon's words are too long", sentence);
    for (unsigned char c : rest) check(!control(c), "a control byte is left", sentence);
    const auto length = static_cast<std::int32_t>(rest.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(rest.data(), i, length, c);
        check(c >= 0, "a byte that is not UTF-8 is left", sentence);
        const auto type = static_cast<UCharCategory>(u_charType(c));
        check(type != U_CONTROL_CHAR && type != U_FORMAT_CHAR, "a control or format character is left", sentence);
    }
    // A cut between characters leaves words of text that is UTF-8.
    if (vantor::text::is_valid_utf8(output)) {
        check(!rest.empty(), "the daemon's words are cut away", sentence);
        check(vantor::text::is_valid_utf8(rest), "cut inside a character", sentence);
    }
    // Every word is the daemon's own: what was replaced reads as spaces.
    for (std::size_t start = 0; start < rest.size();) {
        std::size_t end = rest.find(' ', start);
        if (end == std::string_view::npos) end = rest.size();
        if (end > start)
            check(output.find(rest.substr(start, end - start)) != std::string_view::npos,
                  "words the daemon never wrote", sentence);
        start = end + 1;
    }
    return 0;
}
