/*
 * Supplies each environment's constants and compares addresses with them. The address tests parse
 * both sides and compare origin and path rather than text prefixes, so a longer host that merely
 * starts with the right name does not match. Origins go through fixed_url, which aborts on a bad
 * constant, except in is_auth_authorize_url_at, where the origin comes from the caller.
 */
#include "environment/environment.h"

#include <cstdio>
#include <cstdlib>

namespace vantor::environment {

namespace {

bool staging(Environment e) { return e == Environment::staging; }

// The fixed origins are constants of the build; one that does not parse is a
// programming error.
text::Url fixed_url(std::string_view text, const char* what) {
    auto parsed = text::parse_url(text);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
    return std::move(*parsed);
}

// The first character must be a letter or digit, so "." and ".." can never become the path segment
// of a page address.
bool slug_acceptable(std::string_view slug) {
    if (slug.empty() || slug.size() > 128) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (!alnum(slug.front())) return false;
    for (char c : slug) {
        if (!alnum(c) && c != '-' && c != '.' && c != ':' && c != '_') return false;
    }
    return true;
}

// Of the characters slug_acceptable lets through, the colon is the one written encoded: "a:b"
// becomes "a%3Ab". game_page_url and the checkout return test both use this form, so they agree on
// a game's path.
std::string encode_colons(std::string_view slug) {
    std::string out;
    for (char c : slug) {
        if (c == ':')
            out += "%3A";
        else
            out += c;
    }
    return out;
}

bool no_credentials(const text::Url& url) { return url.username.empty() && url.password.empty(); }

}  // namespace

std::string_view deep_link_scheme(Environment e) { return staging(e) ? "vantor-desktop-staging" : "vantor-desktop"; }
std::string_view website_origin(Environment e) {
    return staging(e) ? "https://staging.vantor.games" : "https://vantor.games";
}
std::string_view api_origin(Environment e) {
    return staging(e) ? "https://api.staging.vantor.games" : "https://api.vantor.games";
}
std::string_view auth_origin(Environment e) {
    return staging(e) ? "https://vantor-staging.auth.gotrue.dev" : "https://auth.vantor.games";
}
std::string_view private_version_environment_id(Environment e) { return staging(e) ? "env_staging" : "env_production"; }
std::string_view helper_bundle_name(Environment e) {
    return staging(e) ? "Vantor Games Staging Helper.app" : "Vantor Games Helper.app";
}

std::string updater_public_key(Environment e) {
    // Public halves only; the private keys belong to the release process.
    std::string_view key =
        staging(e) ? "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjJBNDk0RTkyMjFBNkZGQQpSV1Q2YnhvaTZaU2tJckN2"
                     "WG83a3hWWlJzYm9SaDJhUHd6bVUvdUVmMjlRVWhYenRlSmZ3R05aago= "
                   : " dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRjU2MUE2OThDMkEwMzM1NQpSV1JWTTZEQ21LWmg5"
                     "YUUzbVNHVWRBNE1GMzRPQlUrTFA4aEs1amlxSE1RTlIzRW9vRHZOVS9SYwo=";
    // White space around a literal is cut off, since it is not part of the Base64 text. The key
    // needs at least one other character, or substr would throw.
    auto first = key.find_first_not_of(" \t\r\n");
    auto last = key.find_last_not_of(" \t\r\n");
    return std::string(key.substr(first, last - first + 1));
}

std::optional<std::string> game_page_url(Environment e, std::string_view slug, bool comments) {
    if (!slug_acceptable(slug)) return std::nullopt;
    std::string url = std::string(website_origin(e)) + "/games/" + encode_colons(slug);
    if (comments) url += "#comments-title";
    return url;
}

// The constant is parsed first just for its abort: without this step a broken origin would look
// like an ordinary refusal.
bool is_auth_authorize_url(Environment e, std::string_view url) {
    (void)fixed_url(std::string(auth_origin(e)) + std::string(kAuthorizePath), "fixed Supabase URL");
    return is_auth_authorize_url_at(auth_origin(e), url);
}

bool is_auth_authorize_url_at(std::string_view origin, std::string_view url) {
    auto parsed = text::parse_url(url);
    auto fixed = text::parse_url(std::string(origin) + std::string(kAuthorizePath));
    if (!parsed || !fixed) return false;
    // A query is accepted, as an authorize request carries its parameters there; credentials and a
    // fragment are not.
    return parsed->same_origin(*fixed) && parsed->path == kAuthorizePath && no_credentials(*parsed) &&
           !parsed->fragment;
}

// The path alone tells success from cancel, and both are accepted here; a query or fragment does
// not change the answer.
bool is_sparks_return_url(Environment e, const text::Url& url) {
    text::Url api = fixed_url(api_origin(e), "fixed API");
    return url.same_origin(api) && (url.path == "/store/sparks/success" || url.path == "/store/sparks/cancel") &&
           no_credentials(url);
}

bool is_game_checkout_return_url(Environment e, const text::Url& url, std::string_view slug,
                                 std::string_view purchase) {
    text::Url website = fixed_url(website_origin(e), "fixed website");
    std::string expected_path = "/games/" + encode_colons(slug);
    if (!url.same_origin(website) || url.path != expected_path || !no_credentials(url) || url.fragment) return false;
    auto pairs = text::parse_urlencoded(url.query.value_or(""));
    // A return without parameters is accepted, so true does not prove that the address named the
    // purchase.
    if (pairs.empty()) return true;
    // Exactly one pair may be present: for purchase "p1", "?purchase=p1" passes, while
    // "?purchase=p1&x=1" and a repeated "purchase" fail.
    return pairs.size() == 1 && pairs[0].first == "purchase" && pairs[0].second == purchase;
}

std::filesystem::path daemon_executable_path(const std::filesystem::path& current_executable, Environment e) {
    auto folder = current_executable.parent_path();
    auto contents = folder.parent_path();
    auto bundle = contents.parent_path();
    // Inside a macOS bundle the daemon lives in a nested helper bundle:
    // "A.app/Contents/MacOS/prog" leads to "A.app/Contents/Helpers/Vantor Games
    // Helper.app/Contents/MacOS/vantor-desktop-daemon" in production. All three levels must match;
    // otherwise the daemon is expected beside the program.
    if (folder.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app") {
        return bundle / "Contents" / "Helpers" / std::string(helper_bundle_name(e)) / "Contents" / "MacOS" /
               std::string(kDaemonFileName);
    }
    return folder / std::string(kDaemonFileName);
}

}  // namespace vantor::environment
