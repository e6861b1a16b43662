/*
 * Prepares a browser sign-in: it draws a verifier and a state, derives the challenge from the
 * verifier, and builds the authorise address around them. Only the challenge goes into that
 * address; the verifier is returned beside it for the caller to keep. The state travels inside the
 * return address, which is itself one query value of the authorise address.
 */
#include "auth/pkce.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <array>

#include "auth/sign_in_config.h"
#include "platform/random.h"
#include "text/url.h"

namespace vantor::auth {

namespace {

std::string base64url(const std::uint8_t* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The reserved length includes a closing zero, which is cut off here: 32 bytes give 44, then
    // 43 characters.
    out.resize(out.find('\0'));
    return out;
}

}  // namespace

json::SecretText random_url_text() {
    std::array<std::uint8_t, 32> seed;
    platform::fill_random(seed);
    std::string text = base64url(seed.data(), seed.size());
    // Seed and plain text are both wiped once the next form exists, leaving the SecretText to
    // carry the value.
    sodium_memzero(seed.data(), seed.size());
    json::SecretText secret(text);
    sodium_memzero(text.data(), text.size());
    return secret;
}

std::string code_challenge_of(std::string_view verifier) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest;
    // The hash covers the verifier's characters, not the 32 bytes they encode.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url(digest.data(), digest.size());
}

std::expected<AuthorizeAddress, account::Problem> authorize_url(const SignInConfig& config, std::string_view return_to,
                                                                SignInProvider provider) {
    // Checked before any secret is drawn.
    if (!config.publishable_key) return std::unexpected(account::Problem::unavailable);
    AuthorizeAddress address{{}, random_url_text(), random_url_text()};
    const std::string challenge = code_challenge_of(address.verifier.view());

    auto back = text::parse_url(return_to);
    if (!back) return std::unexpected(account::Problem::invalid_response);
    // Pairs already in the return address are kept and the state goes last: "?a=1" becomes
    // "?a=1&state=...".
    auto pairs = text::parse_urlencoded(back->query.value_or(""));
    pairs.emplace_back("state", std::string(address.state.view()));
    back->query = text::serialize_urlencoded(pairs);
    std::string back_text = back->href();

    auto authorize = text::parse_url(config.auth_origin + "/auth/v1/authorize");
    if (!authorize) return std::unexpected(account::Problem::invalid_response);
    std::vector<std::pair<std::string, std::string>> query{
        {"provider", provider == SignInProvider::google ? "google" : "apple"},
        {"redirect_to", back_text},
        {"code_challenge", challenge},
        {"code_challenge_method", "s256"},
    };
    // Only Google is sent this parameter, which makes it show its account chooser.
    if (provider == SignInProvider::google) query.emplace_back("prompt", "select_account");
    authorize->query = text::serialize_urlencoded(query);
    address.url = authorize->href();
    sodium_memzero(back_text.data(), back_text.size());
    return address;
}

}  // namespace vantor::auth
