#include "provider/answer_headers.h"

#include <algorithm>

namespace vantor::provider {

std::uint64_t retry_after_seconds(const http::HeaderList& headers) {
    auto header = http::first_header(headers, "retry-after");
    if (!header) return 60;
    auto seconds = http::retry_after_value(*header);
    if (!seconds || *seconds == 0) return 60;
    return std::min<std::uint64_t>(*seconds, 3600);
}

}  // namespace vantor::provider
