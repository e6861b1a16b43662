#pragma once

#include <memory>

#include "auth/auth.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::auth {

// What the sign-out commands run of the other features before the account's
// own sign-out: `local` for `auth_logout` (social, then library), `everywhere`
// once the platform has signed the player out of every device.
struct SignOutFeatures {
    SignOutSteps local;
    SignOutSteps everywhere;
};

// Sign-in, sign-out, the account stream and private versions.
void register_handlers(server::Dispatcher& dispatcher, std::shared_ptr<AuthService> account,
                       SignOutFeatures sign_out = {});

}  // namespace vantor::auth
