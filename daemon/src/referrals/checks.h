#pragma once

// The referral progress answer's rules, pure.

#include <expected>
#include <string_view>

#include "json/value.h"
#include "referrals/web_records.h"

namespace vantor::referrals {

// 3 to 24 bytes: a-z first, then a-z, 0-9 or '_'.
bool is_player_handle(std::string_view text);
// 1 to 128 bytes of ASCII letters, digits, '-', '.', '_' or '~', not only dots.
bool is_unreserved_id(std::string_view text);

// The progress answer read and checked: the handle and its invite link
// together, a goal of 1 to 1,000, the referrer's handle and the stamp's item.
// `site_base` is the web site's origin, whose links are allowed too.
std::expected<Progress, Problem> read_progress(const json::Value& answer, std::string_view site_base);

}  // namespace vantor::referrals
