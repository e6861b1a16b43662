#pragma once

// What a password sign-in or sign-up checks before anything is sent.

#include <expected>
#include <string_view>

#include "auth/records.h"

namespace vantor::auth {

// The address without the white space at its ends: 3 to 254 bytes, some
// text before its first "@", a "." after it, and no white space or control
// character anywhere; otherwise "invalid_email".
std::expected<std::string_view, account::Problem> validate_email(std::string_view email);
// A sign-in password: 1 to 72 bytes.
bool is_sign_in_password(std::string_view password);
// A new password: at least 10 characters and at most 72 bytes; otherwise
// "weak_password".
std::expected<void, account::Problem> check_new_password(std::string_view password);

}  // namespace vantor::auth
