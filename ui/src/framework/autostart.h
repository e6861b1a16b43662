#pragma once

// Start at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/FILE.desktop,
// that runs the program with its launch arguments.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vantor::framework {

class Autostart {
public:
    struct Settings {
        std::string name;  // shown by the desktop
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::string file_name = {};  // without ".desktop"; the name when empty
    };

    explicit Autostart(Settings settings);

    // Writes the entry anew, pointing at the executable as it is now.
    std::expected<void, std::string> enable();
    std::expected<void, std::string> disable();
    std::expected<bool, std::string> is_enabled() const;
    // Whether an entry there is this program's to rewrite: it starts the
    // executable, or a program that is gone. Another install's program (a
    // system package beside a per-user install) keeps its own.
    std::expected<bool, std::string> is_own() const;

    std::expected<std::filesystem::path, std::string> entry_path() const;

private:
    Settings settings_;
};

}  // namespace vantor::framework
