#pragma once

// The collection names a player gives a game, trimmed before the library
// sorts them and drops repeats.

#include <string>
#include <vector>

namespace vantor::library {

// Each name without its leading and trailing Unicode white space (the
// White_Space property); the list keeps its length and order, so an
// all-space name becomes empty and stays.
std::vector<std::string> trim_collection_names(std::vector<std::string> names);

}  // namespace vantor::library
