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

// The host, and the parent of the hosts, that referral links may name.
inline constexpr std::string_view kPublicWebDomain = "vantor.games";

// Whether a referral link may be shown: at most 512 bytes, absolute, no
// credentials or fragment, and https on the public domain (or a host below
// it) or the same origin as the web site.
bool is_allowed_invite_url(std::string_view site_base, std::string_view link,
                           std::string_view public_domain = kPublicWebDomain);

}  // namespace vantor::referrals
