/*
 * Registers URL schemes with a Linux desktop and picks links of those schemes out of command
 * lines. Registration touches two files, a desktop entry for the scheme and the user's
 * mimeapps.list, and then notes the scheme in schemes_. links_in accepts only what schemes_ holds,
 * so a scheme must be registered in this object before current() or handle_arguments() can find
 * its links, even if the files on disk are already right from an earlier run.
 */
#include "framework/deep_link.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "framework/desktop_entry.h"
#include "platform/known_folders.h"
#include "text/utf8.h"

namespace vantor::framework {

namespace {

// A file that cannot be opened reads as empty text, so callers handle a missing mimeapps.list or
// desktop entry without a case of its own.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::expected<std::filesystem::path, std::string> mimeapps_path() {
    auto config = platform::roaming_app_data_dir();
    if (!config) return std::unexpected("no config folder: " + config.error().to_string());
    return *config / "mimeapps.list";
}

// tolower is undefined for negative values, hence the unsigned char.
std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

DeepLink::DeepLink(Settings settings) : settings_(std::move(settings)) {}

// Upper case is refused even in first place, where isalpha alone would let it through: "my-app"
// passes, "My-app" and "2app" do not. links_in relies on this, as it looks up the lower-case form.
// The rule also keeps slashes, semicolons and line breaks out of the file names and keys built
// from a scheme.
bool DeepLink::is_valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    return std::ranges::all_of(scheme, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

std::string DeepLink::desktop_id(std::string_view scheme) const {
    return settings_.identifier + "-" + std::string(scheme) + "-handler.desktop";
}

// Gives an empty path when there is no data folder; callers must test for that before they use it.
std::filesystem::path DeepLink::desktop_file(std::string_view scheme) const {
    auto data = platform::local_app_data_dir();
    if (!data) return {};
    return *data / "applications" / desktop_id(scheme);
}

// The desktop entry is written before mimeapps.list, so the default does not name a file that is
// yet to come. The scheme joins schemes_ only when both steps have succeeded; a failure in the
// second leaves the new entry file in place.
std::expected<void, std::string> DeepLink::register_scheme(std::string_view scheme) {
    if (!is_valid_scheme(scheme)) return std::unexpected("invalid scheme: " + std::string(scheme));
    auto file = desktop_file(scheme);
    if (file.empty()) return std::unexpected("no data folder");
    auto exec = desktop_exec({settings_.executable.string()});
    if (!exec) return std::unexpected(exec.error());
    // A line break in the name would end the Name line and let the rest be read as further keys of
    // the entry.
    if (settings_.name.find_first_of("\n\r") != std::string::npos) return std::unexpected("invalid name");
    const std::string type = "x-scheme-handler/" + std::string(scheme);
    // %u, which the desktop replaces with the link, is added after desktop_exec has run, because
    // that function would double its percent sign.
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + settings_.name + "\nExec=" + *exec +
                        " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + type + ";\n";
    // Every start registers again: a file that already reads right is left
    // alone, which spares the start two synced writes each.
    if (read_text(file) != entry) {
        if (auto written = write_file_atomically(file, entry); !written) return written;
    }
    auto mimeapps = mimeapps_path();
    if (!mimeapps) return std::unexpected(mimeapps.error());
    const std::string current = read_text(*mimeapps);
    // Running this on its own output changes nothing, so the comparison below finds a difference
    // only when the file needs one.
    auto list = with_default_application(current, type, desktop_id(scheme));
    if (list != current) {
        if (auto written = write_file_atomically(*mimeapps, list); !written) return written;
    }
    if (std::ranges::find(schemes_, scheme) == schemes_.end()) schemes_.emplace_back(scheme);
    return {};
}

// Writes no desktop entry and does not check that the given one exists. Only the first entry of
// the present default counts: with "a.desktop;b.desktop" and a.desktop asked for, the file stays
// as it is, fallback included.
std::expected<void, std::string> DeepLink::register_scheme_with(std::string_view scheme, std::string_view desktop_id) {
    if (!is_valid_scheme(scheme)) return std::unexpected("invalid scheme: " + std::string(scheme));
    auto mimeapps = mimeapps_path();
    if (!mimeapps) return std::unexpected(mimeapps.error());
    const std::string type = "x-scheme-handler/" + std::string(scheme);
    const std::string current = read_text(*mimeapps);
    if (default_application(current, type) != desktop_id) {
        if (auto written = write_file_atomically(*mimeapps, with_default_application(current, type, desktop_id));
            !written)
            return written;
    }
    if (std::ranges::find(schemes_, scheme) == schemes_.end()) schemes_.emplace_back(scheme);
    return {};
}

// Works in two passes: entry files first, then one rewrite of mimeapps.list for all the ids whose
// files went. An id without a file, or whose Exec value gives no program, is passed over and not
// reported.
std::expected<std::vector<std::string>, std::string> DeepLink::remove_stale_entries(
    const std::vector<std::string>& ids) {
    auto data = platform::local_app_data_dir();
    if (!data) return std::unexpected("no data folder: " + data.error().to_string());
    std::vector<std::string> removed;
    for (const auto& id : ids) {
        const auto file = *data / "applications" / id;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        auto exec = desktop_entry_value(read_text(file), "Exec");
        auto program = exec ? desktop_exec_program(*exec) : std::nullopt;
        // Only a program named by its full path is known to be gone; a
        // link to it counts as gone when its target is.
        if (!program || !program->starts_with('/')) continue;
        // The entry stays if its program is a regular file that this user may execute; a folder at
        // that path, or a file without execute permission, counts as gone.
        if (std::filesystem::is_regular_file(*program, error) && ::access(program->c_str(), X_OK) == 0) continue;
        // One that cannot be removed keeps its lines; the others go on.
        if (std::filesystem::remove(file, error) && !error) removed.push_back(id);
    }
    // With nothing removed there is no need for a config folder, so its absence is no error here.
    if (removed.empty()) return removed;
    auto mimeapps = mimeapps_path();
    if (!mimeapps) return std::unexpected(mimeapps.error());
    const std::string current = read_text(*mimeapps);
    std::string list = current;
    for (const auto& id : removed) list = without_application(list, id);
    if (list != current) {
        if (auto written = write_file_atomically(*mimeapps, list); !written) return std::unexpected(written.error());
    }
    return removed;
}

// The scheme leaves schemes_ first, so its links are no longer accepted even when a later step
// fails.
std::expected<void, std::string> DeepLink::unregister_scheme(std::string_view scheme) {
    if (!is_valid_scheme(scheme)) return std::unexpected("invalid scheme: " + std::string(scheme));
    std::erase(schemes_, std::string(scheme));
    std::error_code error;
    auto file = desktop_file(scheme);
    // Removing a file that does not exist sets no error, so a scheme without an entry file still
    // gets its default checked.
    if (!file.empty()) std::filesystem::remove(file, error);
    if (error) return std::unexpected("cannot remove " + file.string() + ": " + error.message());
    auto mimeapps = mimeapps_path();
    if (!mimeapps) return std::unexpected(mimeapps.error());
    const std::string type = "x-scheme-handler/" + std::string(scheme);
    auto text = read_text(*mimeapps);
    if (default_application(text, type) != desktop_id(scheme)) return {};
    return write_file_atomically(*mimeapps, with_default_application(text, type, std::nullopt));
}

// Asks the files on disk, not schemes_. It looks for this object's own desktop id, so a scheme
// whose default is another entry, such as an installer's set through register_scheme_with, gives
// false.
bool DeepLink::is_registered(std::string_view scheme) const {
    if (!is_valid_scheme(scheme)) return false;
    auto file = desktop_file(scheme);
    auto mimeapps = mimeapps_path();
    std::error_code error;
    return !file.empty() && std::filesystem::is_regular_file(file, error) && mimeapps &&
           default_application(read_text(*mimeapps), "x-scheme-handler/" + std::string(scheme)) == desktop_id(scheme);
}

// The text before the first colon is taken as the scheme: with "vantor" registered, "VANTOR:open"
// is looked up as "vantor" and returned in its original case. An option such as "--size:3" cannot
// match, since schemes begin with a letter.
std::vector<std::string> DeepLink::links_in(const std::vector<std::string>& argv) const {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        auto colon = argv[i].find(':');
        if (colon == std::string::npos) continue;
        // A link is text: bytes that are not UTF-8, or control characters,
        // make it no link of ours.
        if (!text::is_valid_utf8(argv[i]) ||
            std::ranges::any_of(argv[i], [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
            continue;
        // Schemes compare without case.
        if (std::ranges::find(schemes_, lower(std::string_view(argv[i]).substr(0, colon))) != schemes_.end())
            links.push_back(argv[i]);
    }
    return links;
}

std::vector<std::string> DeepLink::current() const { return links_in(settings_.start_arguments); }

// Replaces the handler set before. Links that arrived earlier are not kept for the new one.
void DeepLink::on_open_url(std::function<void(const std::vector<std::string>&)> handler) {
    handler_ = std::move(handler);
}

void DeepLink::handle_arguments(const std::vector<std::string>& argv) {
    auto links = links_in(argv);
    if (!links.empty() && handler_) handler_(links);
}

}  // namespace vantor::framework
