/*
 * Decides which outside names may become paths under a folder. Both path functions split the text
 * with `all_components` and put each part through `is_accepted_component`, so one bad part refuses
 * the whole path. `is_safe_relative_path` judges the text as it stands, while
 * `normalize_archive_entry` first rewrites it and sorts out entries to skip. The functions work on
 * text alone and never touch the disk.
 */
#include "paths/paths.h"

#include "library/records.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::paths {

namespace {

// Counted in UTF-8 bytes, not characters: a name of three-byte characters is full after 85 of
// them.
constexpr std::size_t kMaxComponentBytes = 255;
constexpr std::size_t kMaxPathBytes = 1024;

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_device_stem(std::string_view stem) {
    if (stem.size() != 3 && stem.size() != 4) return false;
    std::string name;
    for (char c : stem) name += ascii_upper(c);
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
    // "com7" is upper-cased to "COM7" and matches, whereas "COM10" has five bytes and was already
    // let through by the length test.
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '0' && name[3] <= '9';
}

bool is_accepted_component(std::string_view component) {
    return is_plain_component(component) && is_windows_safe_name(component);
}

// Calls `visit` with each '/'-separated part, the first and last included,
// until it answers false; answers whether every part was accepted.
template <typename Visit>
bool all_components(std::string_view text, Visit visit) {
    for (;;) {
        std::size_t end = text.find('/');
        if (!visit(text.substr(0, end))) return false;
        // This must return before the step below, since npos + 1 wraps to 0 and would leave the
        // text unchanged forever.
        if (end == std::string_view::npos) return true;
        text.remove_prefix(end + 1);
    }
}

std::string_view last_component(std::string_view text) {
    std::size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// Entries that only carry a Mac's folder metadata.
bool is_desktop_metadata(std::string_view path) {
    std::string_view last = last_component(path);
    if (last == ".DS_Store" || (last.size() >= 2 && last.starts_with("._"))) return true;
    // The visitor stops at the first "__MACOSX" part, so the negated answer is true when that
    // folder stands at any depth.
    return !all_components(path, [](std::string_view part) { return part != "__MACOSX"; });
}

}  // namespace

bool is_plain_component(std::string_view component) {
    if (component.empty() || component.size() > kMaxComponentBytes) return false;
    if (component == "." || component == "..") return false;
    // Ill-formed UTF-8 names no file that Windows could create under it.
    if (!text::is_valid_utf8(component)) return false;
    // On Windows a ':' can introduce a drive or an alternate data stream instead of being part of
    // the file name.
    return component.find(':') == std::string_view::npos && !text::contains_control_character(component);
}

bool is_windows_safe_name(std::string_view component) {
    // Windows reserves device names even with an extension: "nul.tar.gz" is judged as "nul" and
    // refused.
    if (is_device_stem(component.substr(0, component.find('.')))) return false;
    // Windows drops a trailing space or dot, so the file created would have another name than the
    // one checked.
    if (!component.empty() && (component.back() == ' ' || component.back() == '.')) return false;
    return component.find_first_of("<>\"*?|") == std::string_view::npos;
}

bool is_safe_relative_path(std::string_view text) {
    if (text.empty() || text.size() > kMaxPathBytes) return false;
    return all_components(text, [](std::string_view part) {
        // The component rules let '\' through, so it is refused here; archive names have had
        // theirs turned into '/' by then.
        return is_accepted_component(part) && part.find('\\') == std::string_view::npos;
    });
}

std::expected<std::optional<std::string>, library::Problem> normalize_archive_entry(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    // A view into the local `path`, which is why the result is copied into a new string on return.
    std::string_view rest = path;
    if (rest.size() != 1) {
        while (rest.starts_with("./")) rest.remove_prefix(2);
    }
    while (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty() || rest == ".") return std::nullopt;
    // Metadata is tested before the path rules, so "._a:b" is skipped and does not reject the
    // archive.
    if (is_desktop_metadata(rest)) return std::nullopt;
    // ".." is refused, not resolved: "a/../b" fails although it would stay inside the folder.
    if (rest.size() > kMaxPathBytes || rest.starts_with('/') || !all_components(rest, is_accepted_component)) {
        return std::unexpected(library::Problem::archive_rejected);
    }
    return std::string(rest);
}

}  // namespace vantor::paths
