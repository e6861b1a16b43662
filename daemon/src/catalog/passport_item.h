#pragma once

// One owned item of the player's passport, read from the platform's JSON.

#include <optional>

#include "json/value.h"
#include "passport/records.h"

namespace vantor::catalog {

// None when an id, the name or the time fails its rule; a picture that
// fails only leaves the item without artwork.
std::optional<passport::Item> read_passport_item(const json::Value& value);

}  // namespace vantor::catalog
