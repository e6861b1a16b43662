#pragma once

// What the release authorization needs of the account session, apart from
// the session service itself so that its callers stay light.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>

#include "clock/session_clock.h"
#include "json/secret_text.h"

namespace vantor::auth {

struct SignInConfig;

class SessionAccess {
public:
    virtual ~SessionAccess() = default;

    struct Lease {
        json::SecretText account_token;
        Instant expires_at;
    };
    // Under the session lock: a copy of the account token when the service
    // runs, a session of this generation is held, its gate is open and its
    // token has not run out; otherwise nothing.
    virtual boost::asio::awaitable<std::optional<Lease>> lease(std::uint64_t generation) = 0;
    virtual const SignInConfig& config() const = 0;
    virtual Clock& clock() = 0;
};

}  // namespace vantor::auth
