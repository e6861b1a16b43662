#pragma once

// Links of the program's own URL schemes. Registration makes the desktop
// start the program with the link as one command-line argument: a desktop
// entry in $XDG_DATA_HOME/applications that handles x-scheme-handler/SCHEME,
// made the default handler in $XDG_CONFIG_HOME/mimeapps.list. A link reaches
// the program on its own command line (current()) or, when it was already
// running, through the single-instance hand-over (handle_arguments()).

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::framework {

class DeepLink {
public:
    struct Settings {
        std::string identifier;  // names the desktop entries
        std::string name;        // shown by the desktop
        std::filesystem::path executable;
        std::vector<std::string> start_arguments;  // the program's own argv, path first
    };

    explicit DeepLink(Settings settings);

    static bool is_valid_scheme(std::string_view scheme);

    std::expected<void, std::string> register_scheme(std::string_view scheme);
    // Makes an entry that already handles the scheme (an installer's menu
    // entry) its default, writing mimeapps.list only where it names another.
    std::expected<void, std::string> register_scheme_with(std::string_view scheme, std::string_view desktop_id);
    // Removes the entry, and the default only where it still names ours.
    std::expected<void, std::string> unregister_scheme(std::string_view scheme);
    bool is_registered(std::string_view scheme) const;
    // Removes those of the entries in $XDG_DATA_HOME/applications whose
    // program is gone, and their lines in mimeapps.list; gives the ids removed.
    std::expected<std::vector<std::string>, std::string> remove_stale_entries(const std::vector<std::string>& ids);

    // The links of registered schemes among the arguments (the first, the
    // program path, is skipped), in order; an argument that is not UTF-8 or
    // holds a control character is no link.
    std::vector<std::string> links_in(const std::vector<std::string>& argv) const;
    // Those of the program's own command line.
    std::vector<std::string> current() const;

    // Called with the links of every hand-over that carries any.
    void on_open_url(std::function<void(const std::vector<std::string>&)> handler);
    void handle_arguments(const std::vector<std::string>& argv);

    // File id ("games.vantor.desktop-url-handler.desktop") and where it lives.
    std::string desktop_id(std::string_view scheme) const;
    std::filesystem::path desktop_file(std::string_view scheme) const;

private:
    Settings settings_;
    std::vector<std::string> schemes_;
    std::function<void(const std::vector<std::string>&)> handler_;
};

}  // namespace vantor::framework
