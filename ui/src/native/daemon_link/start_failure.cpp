#include "native/daemon_link/start_failure.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vantor::ui {

namespace {

// "[VantorDesktop] 2026-01-02T03:04:05.678Z ERROR vantor_desktop_daemon
// start_or_run_failed kind=…": the event and its fields; any other line
// whole.
std::string_view event_of(std::string_view line, bool& error) {
    error = false;
    constexpr std::string_view kTag = "[VantorDesktop] ";
    if (!line.starts_with(kTag)) return line;
    std::string_view rest = line.substr(kTag.size());
    std::string_view words[3];
    for (auto& word : words) {
        auto space = rest.find(' ');
        if (space == std::string_view::npos) return line;
        word = rest.substr(0, space);
        rest.remove_prefix(space + 1);
    }
    error = words[1] == "ERROR";
    return rest;
}

}  // namespace

std::string start_failure_sentence(const std::filesystem::path& data_dir, std::string_view output,
                                   std::optional<int> exit_code) {
    std::string_view chosen;
    bool chosen_error = false;
    while (!output.empty()) {
        auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        bool error = false;
        std::string_view event = event_of(line, error);
        if (event.empty()) continue;
        // The last error line wins over any later line of another level.
        if (error || !chosen_error) {
            chosen = event;
            chosen_error = error;
        }
    }
    std::string sentence = "Vantor Games can't use its data folder " + data_dir.string() + ": ";
    if (chosen.find("kind=read only filesystem") != std::string_view::npos) return sentence + "it is read-only.";
    if (chosen.empty()) {
        sentence += "its helper ended before it started";
        if (exit_code) sentence += " (exit status " + std::to_string(*exit_code) + ")";
        return sentence + ".";
    }
    // The daemon's own words, one line of printable text at most 300 bytes long.
    std::string_view kept = chosen.substr(0, 300);
    // Cut between two characters, never inside one.
    if (kept.size() < chosen.size())
        while (!kept.empty() && (static_cast<unsigned char>(chosen[kept.size()]) & 0xC0) == 0x80) kept.remove_suffix(1);
    // Controls and format characters (a right-to-left override among them)
    // would change how the window shows the sentence; so would bytes that do
    // not read as UTF-8. Each becomes a space.
    std::string line;
    const auto size = static_cast<int32_t>(kept.size());
    for (int32_t i = 0; i < size;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(kept.data(), i, size, c);
        const auto type = c < 0 ? UCharCategory::U_CONTROL_CHAR : static_cast<UCharCategory>(u_charType(c));
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            line += ' ';
        else
            line.append(kept.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return sentence + line;
}

}  // namespace vantor::ui
