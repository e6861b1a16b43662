#pragma once

// The shape of one store event, and the placement rules that tie the front
// page's served lineup to its events. Pure.

#include "game_page/records.h"

namespace vantor::store_events {

bool is_valid_event(const Event& event);

}  // namespace vantor::store_events
