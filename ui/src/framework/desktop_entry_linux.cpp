/*
 * Reads and writes the two text formats of the desktop, desktop entries and mimeapps.list, and
 * replaces files in one step. The parsers share split_lines, trim and key_of and track the current
 * group line by line, so a key counts only in the group it belongs to. The functions for
 * mimeapps.list take the old text and return the new one without touching the disk; callers pass
 * the result to write_file_atomically. desktop_exec and desktop_exec_program are counterparts, and
 * a change to the quoting in one needs the same change in the other.
 */
#include "framework/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace vantor::framework {

namespace {

// Reads errno, so it has to come before any other call that might change it.
std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The pieces are views into the text and live only as long as it does. A final newline adds no
// empty line: "a\nb\n" gives two lines, "a\n\nb" three.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A carriage return is cut at the end only, which lets files with Windows line ends parse alike.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool is_group(std::string_view line) { return line.starts_with('['); }

// The key of "key=value", or nothing for comments and groups.
std::optional<std::string_view> key_of(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.starts_with('#') || is_group(line)) return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, eq));
}

constexpr std::string_view kDefaults = "[Default Applications]";
constexpr std::string_view kAdded = "[Added Associations]";

}  // namespace

// Two layers are applied in turn, quoting for the command line and then escaping for the string
// value. The argument a$b becomes "a\$b" with its quotes, and then "a\\$b" in the file. An
// argument of 100% needs no quotes and ends as 100%%.
std::expected<std::string, std::string> desktop_exec(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected("no program to run");
    std::string line;
    for (const auto& arg : argv) {
        for (unsigned char c : arg)
            if (c < 0x20 || c == 0x7f) return std::unexpected("a control character in a command-line argument");
        if (!line.empty()) line += ' ';
        // An empty argument must be quoted, or it would vanish between the spaces.
        bool quote = arg.empty() || arg.find_first_of(" \t\"'\\><~|&;$*?#()`=") != std::string::npos;
        std::string word;
        if (quote) word += '"';
        for (char c : arg) {
            // Inside quotes these four characters alone take a backslash; the others that call for
            // quoting are covered by the quotes.
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
            word += c;
        }
        if (quote) word += '"';
        // Field codes start with %, so a literal one is doubled.
        for (char c : word) {
            if (c == '%') line += '%';
            // The value is itself a string with escapes.
            if (c == '\\') line += '\\';
            line += c;
        }
    }
    return line;
}

// The first match in the group wins. The value is still escaped, and one that is empty gives an
// empty string, not nothing.
std::optional<std::string> desktop_entry_value(std::string_view entry, std::string_view key) {
    bool in_entry = false;
    for (auto line : split_lines(entry)) {
        auto t = trim(line);
        if (is_group(t)) {
            in_entry = t == "[Desktop Entry]";
            continue;
        }
        // Comments and lines without an equals sign have no key and so differ from whatever is
        // asked for.
        if (!in_entry || key_of(t) != key) continue;
        return std::string(trim(t.substr(t.find('=') + 1)));
    }
    return std::nullopt;
}

// Undoes desktop_exec for the first word, its layers in reverse order. A value of "/opt/a\\$b" %u
// first becomes "/opt/a\$b" %u, then the quoted part is read as /opt/a$b, and the rest is ignored.
std::optional<std::string> desktop_exec_program(std::string_view exec) {
    // The value is a string with escapes first, a command line second.
    std::string line;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (exec[i] != '\\' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        switch (exec[++i]) {
        case 's': line += ' '; break;
        case 'n': line += '\n'; break;
        case 't': line += '\t'; break;
        case 'r': line += '\r'; break;
        // Covers the doubled backslash; with an unknown escape the backslash goes and the
        // character stays.
        default: line += exec[i];
        }
    }
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    std::string word;
    if (line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            word += line[i];
        }
        if (i == line.size()) return std::nullopt;  // no closing quote
    } else {
        // If no blank follows, the count becomes very large and substr stops at the end of the
        // line.
        word = line.substr(i, line.find_first_of(" \t", i) - i);
    }
    // A literal % is written doubled.
    std::string program;
    for (std::size_t j = 0; j < word.size(); ++j) {
        program += word[j];
        // The second of two percent signs is skipped, while a single one stays in the name.
        if (word[j] == '%' && j + 1 < word.size() && word[j + 1] == '%') ++j;
    }
    if (program.empty()) return std::nullopt;
    return program;
}

std::expected<std::filesystem::path, std::string> current_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("cannot find this program: " + error.message());
    return path;
}

// Readers of the path see either the old content or the new, not a half-written file. If a step up
// to the rename fails, the target is untouched and the temporary file is unlinked.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    std::error_code error;
    const auto folder = path.parent_path();
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) return std::unexpected("cannot create " + folder.string() + ": " + error.message());
        // Only a folder made here gets this mode; one that was there keeps its own.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    std::random_device random;
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    auto temporary = folder / ("." + path.filename().string() + "." + std::to_string(random()) + ".tmp");
    // O_EXCL makes the call fail if the random name is already taken, so no other file is
    // overwritten.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(errno_text("cannot write " + path.string()));
    // For use only while fd is open. The error text is built first, since close and unlink may
    // change errno.
    auto fail = [&](std::string what) -> std::expected<void, std::string> {
        auto text = errno_text(what);
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(text);
    };
    // A file the player made private (mimeapps.list at 0640) stays so.
    if (struct stat existing{}; ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
                                ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return fail("cannot write " + path.string());
    }
    std::string_view rest = content;
    while (!rest.empty()) {
        // write may take only part of the data, so the loop goes on with what is left; a signal
        // that interrupts it is no failure.
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write " + path.string());
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The content must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (::fsync(fd) != 0) return fail("cannot sync " + path.string());
    ::close(fd);
    // fd is closed by now, so this failure cleans up by itself and does not call fail.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        auto text = errno_text("cannot replace " + path.string());
        ::unlink(temporary.c_str());
        return std::unexpected(text);
    }
    // Makes the rename itself last through a crash. The new file is already in place, so a failure
    // here is not reported.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// For a value of "a.desktop;b.desktop" the result is a.desktop. Nothing is returned only when the
// group has no line for the type; an empty value gives an empty string.
std::optional<std::string> default_application(std::string_view mimeapps, std::string_view type) {
    bool in_defaults = false;
    for (auto line : split_lines(mimeapps)) {
        auto t = trim(line);
        if (is_group(t)) {
            in_defaults = t == kDefaults;
            continue;
        }
        if (!in_defaults || key_of(t) != type) continue;
        auto value = trim(t.substr(t.find('=') + 1));
        // A list: the first entry is the default.
        auto end = value.find(';');
        return std::string(trim(value.substr(0, end)));
    }
    return std::nullopt;
}

// With an id, the type's first line in the group is replaced, fallbacks included, and further
// lines for it are dropped. Without an id, all its lines in the group go. Each line kept ends in a
// newline, even if the last one had none.
std::string with_default_application(std::string_view mimeapps, std::string_view type,
                                     std::optional<std::string_view> desktop_id) {
    std::string out;
    bool in_defaults = false, written = false;
    // Reads desktop_id unchecked, so each call must first test that it is set.
    auto entry = [&] { return std::string(type) + "=" + std::string(*desktop_id) + "\n"; };
    for (auto line : split_lines(mimeapps)) {
        auto t = trim(line);
        if (is_group(t)) {
            // The group ends here without a line for the type, so the entry goes in just before
            // the next header.
            if (in_defaults && desktop_id && !written) out += entry(), written = true;
            in_defaults = t == kDefaults;
        } else if (in_defaults && key_of(t) == type) {
            if (desktop_id && !written) out += entry(), written = true;
            continue;
        }
        out += line;
        out += '\n';
    }
    // Either the defaults were the last group or there is no such group. Empty text becomes the
    // header followed by the entry, with no blank line in front.
    if (desktop_id && !written) {
        if (in_defaults) {
            out += entry();
        } else {
            if (!out.empty()) out += '\n';
            out += std::string(kDefaults) + "\n" + entry();
        }
    }
    return out;
}

// Looks at two groups only, so a removed association of the same id stays. Taking a.desktop from
// "t=a.desktop;b.desktop;" leaves "t=b.desktop;", and from "t=a.desktop" leaves no line at all.
std::string without_application(std::string_view mimeapps, std::string_view desktop_id) {
    std::string out;
    bool in_lists = false;
    for (auto line : split_lines(mimeapps)) {
        auto t = trim(line);
        if (is_group(t)) in_lists = t == kDefaults || t == kAdded;
        auto key = in_lists ? key_of(t) : std::nullopt;
        if (!key) {
            out += line;
            out += '\n';
            continue;
        }
        std::string_view value = trim(t.substr(t.find('=') + 1));
        // Noted before the loop eats up the value, so that a rewritten list keeps its closing
        // semicolon, or the lack of one.
        const bool closed = value.ends_with(';');
        std::string kept;
        bool dropped = false;
        while (!value.empty()) {
            auto end = value.find(';');
            auto id = trim(value.substr(0, end));
            if (id == desktop_id)
                dropped = true;
            else if (!id.empty())
                kept += std::string(kept.empty() ? "" : ";") + std::string(id);
            if (end == std::string_view::npos) break;
            value.remove_prefix(end + 1);
        }
        // A line without the id is copied as it stood, odd spacing included, so text that does not
        // name the id changes at most by a final newline.
        if (!dropped) {
            out += line;
            out += '\n';
        } else if (!kept.empty()) {
            out += std::string(*key) + "=" + kept + (closed ? ";" : "") + "\n";
        }
    }
    return out;
}

}  // namespace vantor::framework
