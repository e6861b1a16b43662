#pragma once

// Members whose reading differs from their type's usual one, for records
// read from parsed values:
//  - a present text: an optional string that may be left out but not null;
//  - a text list where null stands for the empty list;
//  - a presence flag: only whether a value other than null was given.

#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"

namespace vantor::json::codecs {

// std::optional<std::string>: a string, or left out; null is refused.
const Codec& present_text();
// std::vector<std::string>: an array of strings, or null for none.
const Codec& text_list_or_null();
// bool: false for null, true for any other value, which is passed over.
const Codec& presence_flag();

}  // namespace vantor::json::codecs
