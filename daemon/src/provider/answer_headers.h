#pragma once

// The senders' reading of an answer's headers.

#include <cstdint>

#include "http/answer_headers.h"

namespace vantor::provider {

// Back-off after a 429 from Retry-After: 60 when missing, unusable or 0,
// else the value up to 3,600.
std::uint64_t retry_after_seconds(const http::HeaderList& headers);

}  // namespace vantor::provider
