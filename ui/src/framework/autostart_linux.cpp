/*
 * Keeps the login entry as one desktop file whose path entry_path derives from the settings. The
 * other methods start there, so a bad file name or a missing config folder fails them before they
 * touch the entry. No state is cached: is_enabled and is_own look at the disk on each call.
 */
#include "framework/autostart.h"

#include <fstream>
#include <sstream>

#include "framework/desktop_entry.h"
#include "platform/known_folders.h"

namespace vantor::framework {

Autostart::Autostart(Settings settings) : settings_(std::move(settings)) {}

std::expected<std::filesystem::path, std::string> Autostart::entry_path() const {
    const std::string& file = settings_.file_name.empty() ? settings_.name : settings_.file_name;
    // The name must stay one path component: a slash would lead into another folder, and a leading
    // dot would hide the file.
    if (file.empty() || file.find_first_of("/\n\r") != std::string::npos || file.starts_with('.'))
        return std::unexpected("invalid entry name");
    auto config = platform::roaming_app_data_dir();
    if (!config) return std::unexpected("no config folder: " + config.error().to_string());
    return *config / "autostart" / (file + ".desktop");
}

std::expected<void, std::string> Autostart::enable() {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    // entry_path checks only file_name when one is set, so the shown name is checked here: a line
    // break in it would start a new line in the entry.
    if (settings_.name.empty() || settings_.name.find_first_of("\n\r") != std::string::npos)
        return std::unexpected("invalid entry name");
    std::vector<std::string> argv{settings_.executable.string()};
    argv.insert(argv.end(), settings_.arguments.begin(), settings_.arguments.end());
    auto exec = desktop_exec(argv);
    if (!exec) return std::unexpected(exec.error());
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + settings_.name + "\nExec=" + *exec +
                        "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    return write_file_atomically(*path, entry);
}

std::expected<void, std::string> Autostart::disable() {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    std::error_code error;
    // Removing a file that is already missing sets no error, so disabling twice succeeds.
    std::filesystem::remove(*path, error);
    if (error) return std::unexpected("cannot remove " + path->string() + ": " + error.message());
    return {};
}

std::expected<bool, std::string> Autostart::is_enabled() const {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    std::error_code error;
    bool exists = std::filesystem::is_regular_file(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(error.message());
    return exists;
}

std::expected<bool, std::string> Autostart::is_own() const {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path->string());
    std::stringstream text;
    text << in.rdbuf();
    auto exec = desktop_entry_value(text.str(), "Exec");
    auto program = exec ? desktop_exec_program(*exec) : std::nullopt;
    // An entry that yields no program counts as own; a file that cannot be opened has already
    // failed above.
    if (!program) return true;
    const std::filesystem::path named(*program);
    if (named == settings_.executable) return true;
    std::error_code error;
    // A bare command such as "tool" is not looked up and counts as another's. exists must run
    // before error is read: a path that cannot be checked is not taken for gone.
    return named.is_absolute() && !std::filesystem::exists(named, error) && !error;
}

}  // namespace vantor::framework
