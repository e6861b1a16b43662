#pragma once

// Opens an address in the user's default application (the browser for web
// addresses), only when the opener's address scope allows it. Nothing else is
// opened: no files, no program's own schemes, no address that does not parse.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::framework {

class Opener {
public:
    // Patterns of the form "SCHEME:*", as the opener's default scope holds them.
    static const std::vector<std::string>& default_scope();

    explicit Opener(std::vector<std::string> scope = default_scope());

    bool allows(std::string_view url) const;
    std::expected<void, std::string> open_url(std::string_view url) const;

private:
    std::vector<std::string> scope_;
};

}  // namespace vantor::framework
