#pragma once

// The platform's answer of "/v1/referrals/me": the player's referral
// progress with its stamp.

#include <cstdint>
#include <optional>
#include <string>

#include "json/codec.h"
#include "referrals/records.h"

namespace vantor::referrals {

struct Progress {
    std::optional<std::string> handle;
    std::optional<std::string> invite_url;
    std::uint64_t referred_count = 0;
    std::uint64_t goal = 0;
    std::uint64_t invitations_remaining_today = 0;
    std::optional<std::string> referrer_handle;
    Stamp stamp;
    bool operator==(const Progress&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Progress>);

}  // namespace vantor::referrals
