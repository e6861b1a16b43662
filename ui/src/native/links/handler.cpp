/*
 * Cleans up old menu entries and, for some installs, names the program's menu entry as the handler
 * of a link scheme. The install kind steers it: a build tree changes nothing, a system install
 * stops after the clean-up, and other kinds go on to registration. Registration happens only if
 * the entry in the user's data folder lists the scheme and starts this very program.
 */
#include "native/links/handler.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/deep_link.h"
#include "framework/desktop_entry.h"
#include "native/app_context.h"
#include "native/update/install.h"
#include "platform/known_folders.h"

namespace vantor::ui {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty text.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The home's menu entry, when it handles the scheme and starts this program.
bool entry_starts(const fs::path& entry, std::string_view type, const fs::path& program) {
    const std::string text = read_text(entry);
    const auto types = framework::desktop_entry_value(text, "MimeType");
    // Semicolons around both sides make the match whole: in "a/bc;" a search for "a/b" finds
    // nothing. The last type in the list needs its closing semicolon to match.
    if (!types || (";" + *types).find(";" + std::string(type) + ";") == std::string::npos) return false;
    const auto exec = framework::desktop_entry_value(text, "Exec");
    const auto started = exec ? framework::desktop_exec_program(*exec) : std::nullopt;
    if (!started) return false;
    std::error_code error;
    // Both paths are resolved through symbolic links before comparing, and a path that does not
    // exist counts as no match.
    const auto target = fs::canonical(*started, error);
    return !error && target == fs::canonical(program, error) && !error;
}

}  // namespace

void set_up_link_handler(const fs::path& program, std::string_view scheme) {
    const auto kind = update::install_kind(program);
    if (kind == update::InstallKind::build_tree) return;
    const std::string identifier(kIdentifier);
    const std::string menu_entry(update::kMenuEntryId);
    framework::DeepLink links({identifier, "Vantor Games", program, {}});
    // Ours: the menu entry, and the handler entries that earlier versions
    // wrote at every start.
    (void)links.remove_stale_entries({menu_entry, identifier + "-vantor-desktop-handler.desktop",
                                      identifier + "-vantor-desktop-staging-handler.desktop"});
    if (kind == update::InstallKind::system) return;
    auto data = platform::local_app_data_dir();
    if (!data) return;
    if (!entry_starts(*data / "applications" / menu_entry, "x-scheme-handler/" + std::string(scheme), program)) return;
    (void)links.register_scheme_with(scheme, menu_entry);
}

}  // namespace vantor::ui
