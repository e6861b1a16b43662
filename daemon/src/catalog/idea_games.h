#pragma once

// The games made from an idea: the store games its shipped claims carry.

#include <vector>

#include "catalog/records.h"
#include "ideas/web_records.h"
#include "json/value.h"

namespace vantor::catalog {
class PublicCatalog;
}

namespace vantor::ideas {

// Of the first 50 values, those that read as claims; the others are left out.
std::vector<RawClaim> read_claims(std::vector<json::Value> values);
// The converted games of the "shipped" claims that carry one, in claim
// order; a game that does not convert is left out.
std::vector<catalog::Game> made_games_from_claims(const catalog::PublicCatalog& catalog, std::vector<RawClaim> claims);

}  // namespace vantor::ideas
