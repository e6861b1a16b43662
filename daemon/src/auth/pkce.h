#pragma once

// The secrets of one browser sign-in: the code verifier and its challenge,
// the state the browser must bring back, and the authentication service's
// authorise address that carries them.

#include <expected>
#include <string>
#include <string_view>

#include "auth/records.h"
#include "json/secret_text.h"

namespace vantor::auth {

struct SignInConfig;

// URL-safe Base64 without padding of 32 bytes of the system's random
// generator: 43 characters.
json::SecretText random_url_text();
// URL-safe Base64 without padding of the SHA-256 digest of the verifier.
std::string code_challenge_of(std::string_view verifier);

struct AuthorizeAddress {
    std::string url;
    json::SecretText verifier;
    json::SecretText state;
};

// The authorise address for the provider, returning to `return_to` with
// the new state: "unavailable" without a publishable key, "invalid_response"
// when an address does not parse.
std::expected<AuthorizeAddress, account::Problem> authorize_url(const SignInConfig& config, std::string_view return_to,
                                                                SignInProvider provider);

}  // namespace vantor::auth
