#pragma once

// The onboarding command's rules and the identity answers it reads back,
// pure.

#include <expected>
#include <optional>
#include <string_view>

#include "json/value.h"
#include "onboarding/records.h"

namespace vantor::onboarding {

struct Date {
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
};
// Today in the computer's local time zone.
Date local_today();

// "YYYY-MM-DD", exactly 10 bytes, a real date, not after `today`.
bool is_birthday(std::string_view text, Date today);
// The action's own rules; read always passes.
bool action_is_valid(const Action& action, Date today);

// The profile answer: a handle exactly when no set-up is needed, a display
// name that is not blank, at most 64 characters and without controls, and
// a handle of 1 to 24 bytes without controls.
std::expected<Profile, Problem> read_profile(const json::Value& answer);
// The age declaration's "ageBand": absent or null is none.
std::expected<std::optional<AgeBand>, Problem> read_age_band(const json::Value& answer);

// A failed identity answer's problem by its status and "/error/code".
Problem problem_from_status(std::uint16_t status, std::string_view code);

}  // namespace vantor::onboarding
