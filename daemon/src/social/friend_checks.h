#pragma once

// The checks of what a player types to find another (a handle, a friend
// code) and the readers of the friend-code and presence-settings answers.

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "social/records.h"

namespace vantor::social::wire {

// Trimmed, lower-cased (full Unicode), one leading '@' dropped; then 3 to
// 24 bytes of a-z, 0-9 and '_', starting with a letter.
std::optional<std::string> normalize_handle(std::string_view text);
// ASCII letters upper-cased, white space and '-' left out; then exactly 16
// characters of 0-9 and A-Z without I, L, O and U, as four groups of four
// joined by '-'.
std::optional<std::string> normalize_friend_code(std::string_view text);

}  // namespace vantor::social::wire

namespace vantor::social::presentation {

// "revision" a whole number of at least 0; "code" absent or null for none,
// else a friend code that normalises.
std::optional<FriendCode> read_friend_code(const json::Value& answer);
// "shareActivity" a boolean, "revision" a whole number of at least 0.
std::optional<PresenceSettings> read_presence_settings(const json::Value& answer);

}  // namespace vantor::social::presentation
