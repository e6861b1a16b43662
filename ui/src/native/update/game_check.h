#pragma once

// Whether a game may be running, from the daemon's first answer to
// library_watch: not when every item's launch is idle, nor when no daemon is
// there to ask (its socket missing or refusing); any other answer, failure
// or time-out counts as a game running.

#include "client/exchange.h"

namespace vantor::ui::update {

bool game_running(const platform::IoResult<client::KeptExchange>& answer);

}  // namespace vantor::ui::update
