/*
 * Turns a link's text into a Link value, and a prompt into a creation page address.
 * parse_deep_link checks the address as a whole, then hands its host and optional path segment to
 * parse_route, which picks the destination and checks the segment by that destination's rules.
 * Whatever does not fit is answered with nullopt.
 */
#include "environment/deep_link.h"

#include <array>

#include "environment/environment.h"
#include "text/identifiers.h"
#include "text/url.h"

namespace vantor::environment {

namespace {

using environment::AppPage;
using environment::Link;
using environment::SettingsSection;
namespace link = environment::link;

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The accepted characters are the ones a URL never needs to percent-encode. A name made of dots
// alone, such as "..", is refused because it reads as a path step; "a..b" passes.
bool is_identifier(std::string_view s) {
    if (s.empty() || s.size() > 128) return false;
    bool only_dots = true;
    for (char c : s) {
        if (!is_alnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
        if (c != '.') only_dots = false;
    }
    return !only_dots;
}

bool is_handle(std::string_view s) {
    // The size test comes first, so front() is never called on an empty view.
    if (s.size() < 3 || s.size() > 24 || !(s.front() >= 'a' && s.front() <= 'z')) return false;
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

struct PageRoute {
    std::string_view host;
    AppPage page;
};
// The size must equal the number of rows: a larger one would leave rows with an empty host, which
// would match an empty host name.
constexpr std::array<PageRoute, 15> kPages{{
    {"home", AppPage::home},
    {"games", AppPage::games},
    {"upcoming", AppPage::upcoming},
    {"shop", AppPage::shop},
    {"mods", AppPage::mods},
    {"ideas", AppPage::ideas},
    {"library", AppPage::library},
    {"downloads", AppPage::downloads},
    {"account", AppPage::account},
    {"sparks", AppPage::sparks},
    {"passport", AppPage::passport},
    {"friends", AppPage::friends},
    {"party", AppPage::party},
    {"messages", AppPage::messages},
    {"inbox", AppPage::inbox},
}};

constexpr std::array<std::pair<std::string_view, SettingsSection>, 5> kSections{{
    {"appearance", SettingsSection::appearance},
    {"downloads", SettingsSection::downloads},
    {"storage", SettingsSection::storage},
    {"computer", SettingsSection::computer},
    {"about", SettingsSection::about},
}};

// Characters of a prompt that the creation page refuses.
bool is_refused_control(char32_t c) { return (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// A missing segment and an empty one differ: "library" opens a page, while "library/" gives an
// empty segment and is refused. Likewise "party" is the page and "party/abc" a certain party.
std::optional<Link> parse_route(std::string_view host, std::optional<std::string_view> segment) {
    if (!segment) {
        for (const auto& route : kPages) {
            if (route.host == host) return Link{link::Page{route.page}};
        }
        if (host == "settings") return Link{link::Settings{}};
        return std::nullopt;
    }
    std::string_view s = *segment;
    if (host == "mods") {
        if (s == "quillrock") return Link{link::Mod{std::string(s)}};
        return std::nullopt;
    }
    if (host == "settings") {
        for (const auto& [name, section] : kSections) {
            if (name == s) return Link{link::Settings{section}};
        }
        return std::nullopt;
    }
    if (host == "profile") {
        if (is_handle(s)) return Link{link::Profile{std::string(s)}};
        return std::nullopt;
    }
    // The remaining hosts share this check, so a new host with its own segment rules belongs above
    // it.
    if (!is_identifier(s)) return std::nullopt;
    if (host == "party") return Link{link::Party{std::string(s)}};
    if (host == "messages") return Link{link::Conversation{std::string(s)}};
    if (host == "game") return Link{link::Game{std::string(s)}};
    if (host == "invite") return Link{link::Invite{std::string(s)}};
    return std::nullopt;
}

std::optional<Link> parse_deep_link(Environment environment, std::string_view text) {
    if (text.size() > 512) return std::nullopt;
    auto url = text::parse_url(text);
    if (!url || url->scheme != deep_link_scheme(environment)) return std::nullopt;
    if (!url->username.empty() || !url->password.empty() || url->port || url->query || url->fragment || !url->host) {
        return std::nullopt;
    }
    if (url->opaque_path || (!url->path.empty() && url->path.front() != '/')) return std::nullopt;
    std::optional<std::string_view> segment;
    // Drops the leading "/". A deeper path such as "/a/b" leaves "a/b", which none of the segment
    // rules accept.
    if (!url->path.empty()) segment = std::string_view(url->path).substr(1);
    // The raw text must say exactly what the parser made of it: a segment the
    // parser would rewrite (percent-encoding, dot segments) is refused.
    auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    // With "party/x/../abc" the raw segment is "x/../abc" but the parsed one "abc", so the link is
    // refused.
    std::string_view rest = text.substr(scheme_end + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        if (segment) return std::nullopt;
    } else if (!segment || rest.substr(slash + 1) != *segment) {
        return std::nullopt;
    }
    return parse_route(*url->host, segment);
}

std::optional<std::string> create_link(std::string_view prompt) {
    prompt = text::trim_white_space(prompt);
    // Count scalar values and look for refused characters (prompts are UTF-8).
    std::size_t count = 0;
    // Steps by the length that the lead byte announces. A sequence cut off at the end still counts
    // as one character and ends the loop.
    for (std::size_t i = 0; i < prompt.size();) {
        auto b = static_cast<unsigned char>(prompt[i]);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xF0)
            n = 4;
        else if (b >= 0xE0)
            n = 3;
        else if (b >= 0xC0)
            n = 2;
        // Two-byte sequences are the only longer ones decoded, because U+0080 to U+009F are
        // encoded that way: C2 85 gives (2 << 6) | 5 = 0x85, which is refused. For longer
        // sequences c stays the lead byte, at least 0xE0 and outside the refused ranges.
        if (n == 2 && i + 1 < prompt.size()) c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(prompt[i + 1]) & 0x3F);
        if (is_refused_control(c)) return std::nullopt;
        i += n;
        ++count;
    }
    // The limit is in characters after trimming, not in bytes or in the length of the encoded
    // address.
    if (count > 8000) return std::nullopt;
    if (prompt.empty()) return std::string(kCreatePageUrl);
    return std::string(kCreatePageUrl) + "?prompt=" + text::form_urlencode(prompt);
}

}  // namespace vantor::environment
