/*
 * Builds the address of the check page and judges the addresses its window tries to open.
 * is_completion_url tests where a navigation leads without looking at the fragment, and
 * parse_result_url then reads the answer from the fragment alone, so both are needed before an
 * answer counts. navigation_allowed decides on the remaining addresses.
 */
#include "native/challenge/result_url.h"

#include <algorithm>
#include <vector>

#include "json/secret_text.h"
#include "text/url.h"

namespace vantor::ui::challenge {

namespace {

constexpr std::size_t kMaxToken = 2048;

// The address without its fragment: what the origin and path tests read,
// so the answer in the fragment is never copied into a parsed URL.
std::optional<text::Url> parse_before_fragment(std::string_view url) {
    // Without a "#" find gives npos, and substr then keeps the whole address.
    return text::parse_url(url.substr(0, url.find('#')));
}

bool no_credentials(const text::Url& url) { return url.username.empty() && url.password.empty(); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One form-encoded name or value: "+" is a space, "%XX" a byte. Decoded
// straight into wiped storage, since a value may be the token.
json::SecretText form_decode(std::string_view text) {
    json::SecretText out;
    // Decoding never lengthens the text, as an escape turns three characters into one, so the
    // source's size is room enough.
    std::string& buffer = out.buffer_for_writing(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            buffer.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // "%4a" gives 4 * 16 + 10 = 74, the letter "J". An escape that is cut short or not
            // hexadecimal, as in "50%", falls to the last branch and is kept as it stands.
            buffer.push_back(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            buffer.push_back(c);
        }
    }
    return out;
}

struct Pair {
    json::SecretText name;
    json::SecretText value;
};

// application/x-www-form-urlencoded: pairs split at "&" (empty ones
// skipped), name and value at the first "=".
std::vector<Pair> form_pairs(std::string_view text) {
    std::vector<Pair> pairs;
    while (!text.empty()) {
        const auto end = text.find('&');
        const auto piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (piece.empty()) continue;
        // Later "=" signs belong to the value: "token=ab=c" gives "ab=c". A piece without one,
        // such as "token", gets an empty value.
        const auto equals = piece.find('=');
        pairs.push_back(
            {form_decode(piece.substr(0, equals)),
             form_decode(equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1))});
    }
    return pairs;
}

bool is_token(std::string_view text) {
    // Visible ASCII only, tested after decoding, so a "+" in the fragment, by then a space, makes
    // the token fail.
    return !text.empty() && text.size() <= kMaxToken &&
           std::ranges::all_of(text, [](unsigned char c) { return c >= 0x21 && c <= 0x7e; });
}

}  // namespace

std::string page_url(std::string_view website_origin, std::string_view id) {
    return std::string(website_origin) + std::string(kPagePath) + "?nonce=" + text::form_urlencode(id);
}

std::optional<Answer> parse_result_url(std::string_view id, std::string_view url) {
    const auto hash = url.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    const auto fragment = url.substr(hash + 1);
    // The length is bounded before anything is decoded or stored.
    if (fragment.size() > kMaxFragment) return std::nullopt;
    auto pairs = form_pairs(fragment);
    // Exactly two pairs with different names: a nonce and one result. A repeated nonce, or a token
    // and an error together with the nonce, is no answer at all.
    if (pairs.size() != 2 || pairs[0].name == pairs[1].name) return std::nullopt;
    const Pair* nonce = nullptr;
    const Pair* token = nullptr;
    const Pair* error = nullptr;
    for (const auto& pair : pairs) {
        const auto name = pair.name.view();
        if (name == "nonce") nonce = &pair;
        if (name == "token") token = &pair;
        if (name == "error") error = &pair;
    }
    // Comes before the result is read, so a fragment with another check's nonce cannot end this
    // one, not even with an error.
    if (!nonce || nonce->value.view() != id) return std::nullopt;
    if (token) {
        // The rejected text goes with the pairs, wiped.
        if (!is_token(token->value.view())) return Answer(auth::account::Problem::captcha_failed);
        return Answer(auth::CaptchaToken{token->value.clone()});
    }
    if (error) {
        if (error->value.view() == "cancelled") return Answer(auth::account::Problem::cancelled);
        if (error->value.view() == "unavailable") return Answer(auth::account::Problem::captcha_failed);
    }
    // An unknown name or error value gives no answer, and the check goes on waiting.
    return std::nullopt;
}

bool is_completion_url(std::string_view page, std::string_view url) {
    auto parsed = parse_before_fragment(url);
    auto origin = text::parse_url(page);
    if (!parsed || !origin) return false;
    // Even an empty query, where the parser reports one, rules the address out; the fragment was
    // cut off before parsing and plays no part.
    return parsed->scheme == "https" && parsed->same_origin(*origin) && no_credentials(*parsed) &&
           parsed->path == kCompletionPath && !parsed->query;
}

bool navigation_allowed(std::string_view page, std::string_view captcha_origin, std::string_view url) {
    if (url == "about:blank" || url == "about:srcdoc") return true;
    auto parsed = text::parse_url(url);
    if (!parsed) return false;
    // The page itself must match in full, query and nonce included, so another page of the same
    // website is refused.
    if (auto own = text::parse_url(page); own && parsed->href() == own->href()) return true;
    auto captcha = text::parse_url(captcha_origin);
    // Any path on the captcha host will do, but only over https and with no port in the parsed
    // address. The host must be present, or two addresses without one would compare equal.
    return captcha && parsed->scheme == "https" && captcha->host && parsed->host == captcha->host && !parsed->port &&
           no_credentials(*parsed);
}

}  // namespace vantor::ui::challenge
