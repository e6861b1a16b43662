#pragma once

// One notification of the social service as the desktop's `Notice`: only the
// pairs of notification kind and destination kind the daemon knows read.

#include <optional>

#include "json/value.h"
#include "social/records.h"

namespace vantor::catalog {

std::optional<social::Notice> read_notice(const json::Value& value);

// A party invitation's game: the notification's "game", the destination's
// "game" or the notification's "activity", else the destination itself when
// it names a "gameId".
std::optional<social::InvitedGame> notice_game(const json::Value& notification, const json::Value& destination);

}  // namespace vantor::catalog
