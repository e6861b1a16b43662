/*
 * Turns a destination named by the page into one address, and optionally has it opened. A JSON
 * string is looked up in a fixed table; an object with one key goes through a chain of named
 * cases, each checking its fields before they become part of an address. Failures come in two
 * shapes: an object with the code invalid_args when the JSON does not have the expected form, and
 * a plain sentence when a well-formed request is refused for its value. open_destination builds
 * the address first, so the opener never runs for a rejected destination. The code keeps no state
 * between calls.
 */
#include "native/destinations/destinations.h"

#include <array>
#include <optional>
#include <utility>

#include "environment/build.h"
#include "environment/deep_link.h"
#include "environment/environment.h"
#include "text/url.h"

namespace vantor::ui {

namespace {

using environment::kBuildEnvironment;

// Fixed settings of the build.
constexpr std::string_view kEngineSite = "https://create.vantor.games";
constexpr std::string_view kGeistPage = "https://vercel.com/font";
constexpr std::string_view kPressEmail = "mailto:press@vantor.games";
constexpr std::string_view kDataRequest = "mailto:support@vantor.games?subject=Data%20download%20request";
constexpr std::string_view kCodexLink = "codex://new";
constexpr std::string_view kClaudeLink = "claude://new";
constexpr std::size_t kRemixPromptLimit = 32768;

constexpr std::string_view kNoGamePage = "This game page isn’t available";

// Joins the two parts as they are, so every path passed in brings its own leading slash.
std::string website(std::string_view path) {
    return std::string(environment::website_origin(kBuildEnvironment)) + std::string(path);
}

// Variants without fields and the website paths (or whole addresses) they give.
struct Fixed {
    std::string_view name;
    std::string_view path;
    // False sends fixed_url to its special names first and then to kEngineSite.
    bool on_website;
};
constexpr std::array kFixed{
    Fixed{"games", "/games", true},
    Fixed{"account", "/you", true},
    Fixed{"support", "/support", true},
    Fixed{"account_deletion", "/account/delete", true},
    Fixed{"learn_sparks", "/learn/sparks", true},
    Fixed{"privacy", "/privacy", true},
    Fixed{"terms", "/terms", true},
    Fixed{"refunds", "/refunds", true},
    Fixed{"parents_guide", "/parents-guide", true},
    Fixed{"community_standards", "/community-standards", true},
    Fixed{"password_reset", "/auth/forgot-password", false},
    Fixed{"connected_apps", "/settings#connected-apps", true},
    Fixed{"mods_notice", "/mods-notice", true},
    Fixed{"download", "/download", true},
    Fixed{"jam_rules", "/events", true},
    Fixed{"developers", "/developers", true},
    Fixed{"geist", "", false},
    Fixed{"engine_brand", "/brand", false},
    Fixed{"brand_kit", "/brand/vantor-games-brand-kit.zip", true},
    Fixed{"share_image", "/brand/share-images/vantor-games-og.jpg", true},
    Fixed{"press_email", "", false},
    Fixed{"data_request", "", false},
    Fixed{"vantor_engine", "", false},
    Fixed{"inventory", "/inventory", true},
    Fixed{"build", "/build", true},
    Fixed{"ai_notice", "/ai-notice", true},
};

// An entry off the website needs either a branch here or a path on the engine site.
// "vantor_engine" has neither and ends as the bare kEngineSite, because its path is empty; a new
// off-site entry without a branch would end there too.
std::string fixed_url(const Fixed& fixed) {
    if (fixed.on_website) return website(fixed.path);
    if (fixed.name == "geist") return std::string(kGeistPage);
    if (fixed.name == "press_email") return std::string(kPressEmail);
    if (fixed.name == "data_request") return std::string(kDataRequest);
    return std::string(kEngineSite) + std::string(fixed.path);
}

// 1 to 64 bytes of lower-case ASCII letters, digits and hyphens. With no slash, dot, percent sign
// or question mark possible, a slug can be appended to a path without escaping and stays one
// segment.
bool is_slug(std::string_view slug) {
    if (slug.empty() || slug.size() > 64) return false;
    for (char c : slug)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Accepts an optional known folder, a slug, one dot and one of three extensions.
// "banners/summer-1.png" loses its folder and splits into "summer-1" and "png", which passes.
bool is_brand_file(std::string_view path) {
    for (std::string_view folder : {"share-images/", "banners/"})
        if (path.starts_with(folder)) {
            path.remove_prefix(folder.size());
            // At most one folder is taken off. "share-images/banners/a.png" keeps "banners/a",
            // whose slash then fails is_slug.
            break;
        }
    // Splitting at the first dot refuses double extensions: "a.min.svg" gives the extension
    // "min.svg". It also refuses "../a.png", whose stem is empty.
    const auto dot = path.find('.');
    if (dot == std::string_view::npos) return false;
    const auto stem = path.substr(0, dot);
    const auto extension = path.substr(dot + 1);
    return is_slug(stem) && (extension == "svg" || extension == "png" || extension == "jpg");
}

json::Value sentence(std::string_view text) { return json::Value(std::string(text)); }

// The reason carries the detail of what could not be read, while the message stays the same for
// every cause.
json::Value unreadable(std::string_view why) {
    json::Object object;
    object.push_back({"code", json::Value("invalid_args")});
    object.push_back({"message", json::Value("This page isn’t available")});
    object.push_back({"reason", json::Value("destination: " + std::string(why))});
    return json::Value(std::move(object));
}

// The field's text; none when missing or not a text.
const std::string* text_field(const json::Value& fields, std::string_view key) {
    const auto* value = fields.find(key);
    if (!value || value->kind() != json::Kind::string) return nullptr;
    return &value->as_string();
}

}  // namespace

std::expected<std::string, json::Value> destination_url(const json::Value& destination) {
    if (destination.kind() == json::Kind::string) {
        for (const auto& fixed : kFixed)
            if (fixed.name == destination.as_string()) return fixed_url(fixed);
        return std::unexpected(unreadable("unknown variant `" + destination.as_string() + "`"));
    }
    // The size test also guards front() below, which needs a non-empty object.
    if (destination.kind() != json::Kind::object || destination.as_object().size() != 1)
        return std::unexpected(unreadable("expected a variant name or an object with one key"));
    // These are references into the caller's value, valid as long as destination is.
    const auto& [name, fields] = destination.as_object().front();
    if (fields.kind() != json::Kind::object) return std::unexpected(unreadable("invalid fields of `" + name + "`"));

    if (name == "jam") {
        const auto* slug = text_field(fields, "slug");
        if (!slug) return std::unexpected(unreadable("missing field `slug`"));
        if (!is_slug(*slug)) return std::unexpected(sentence("This jam page isn’t available"));
        return website("/jams/" + *slug);
    }
    if (name == "mod") {
        // Here the slug is optional: missing or null means the list of mods. A slug of another
        // type is still an error, so it does not fall back to the list.
        const auto* slug_value = fields.find("slug");
        if (!slug_value || slug_value->is_null()) return website("/mods");
        if (slug_value->kind() != json::Kind::string) return std::unexpected(unreadable("invalid field `slug`"));
        if (!is_slug(slug_value->as_string())) return std::unexpected(sentence("This mod page isn’t available"));
        return website("/mods/" + slug_value->as_string());
    }
    if (name == "game") {
        const auto* game = text_field(fields, "gameId");
        const auto* comments = fields.find("comments");
        // Both fields are required. A missing comments flag is refused, not read as false.
        if (!game || !comments || comments->kind() != json::Kind::boolean)
            return std::unexpected(unreadable("invalid fields of `game`"));
        auto url = environment::game_page_url(kBuildEnvironment, *game, comments->as_bool());
        if (!url) return std::unexpected(sentence(kNoGamePage));
        return *url;
    }
    if (name == "brandFile") {
        const auto* path = text_field(fields, "path");
        if (!path) return std::unexpected(unreadable("missing field `path`"));
        if (!is_brand_file(*path)) return std::unexpected(sentence("This file isn’t in the brand kit"));
        return website("/brand/" + *path);
    }
    if (name == "engineCreate") {
        const auto* prompt = text_field(fields, "prompt");
        if (!prompt) return std::unexpected(unreadable("missing field `prompt`"));
        auto url = environment::create_link(*prompt);
        if (!url) return std::unexpected(sentence("This idea can’t be opened in Vantor Engine"));
        return *url;
    }
    if (name == "remix_agent") {
        const auto* agent = text_field(fields, "agent");
        const auto* prompt = text_field(fields, "prompt");
        if (!agent || !prompt) return std::unexpected(unreadable("invalid fields of `remix_agent`"));
        // The limit counts bytes before encoding: 32768 pass, 32769 do not. The finished address
        // can be longer, since encoding expands some characters.
        if (prompt->empty() || prompt->size() > kRemixPromptLimit)
            return std::unexpected(sentence("Invalid remix prompt"));
        // The two apps read the prompt from differently named query parameters, so link and key
        // are always set as a pair.
        std::string_view link, key;
        if (*agent == "codex")
            link = kCodexLink, key = "prompt";
        else if (*agent == "claude")
            link = kClaudeLink, key = "q";
        else
            return std::unexpected(sentence("Unknown remix app"));
        if (!text::parse_url(link)) return std::unexpected(sentence("Invalid remix app"));
        // Encoding keeps an ampersand or a hash sign in the prompt from ending the parameter
        // early.
        return std::string(link) + "?" + std::string(key) + "=" + text::form_urlencode(*prompt);
    }
    return std::unexpected(unreadable("unknown variant `" + name + "`"));
}

// The opener's own error text is dropped in favour of one fixed sentence. The opener must hold a
// function, since calling an empty std::function throws.
std::expected<void, json::Value> open_destination(const json::Value& destination, const UrlOpener& opener) {
    auto url = destination_url(destination);
    if (!url) return std::unexpected(std::move(url.error()));
    if (!opener(*url)) return std::unexpected(sentence("Could not open your browser"));
    return {};
}

// The same address as the "game" destination with comments set to false, but the error is plain
// text, not JSON.
std::expected<std::string, std::string> game_link_url(std::string_view game) {
    auto url = environment::game_page_url(kBuildEnvironment, game, false);
    if (!url) return std::unexpected(std::string(kNoGamePage));
    return *url;
}

}  // namespace vantor::ui
