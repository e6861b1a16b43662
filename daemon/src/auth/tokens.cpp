/*
 * Gives out a failure's delay only under rate_limited; one stored with another problem is
 * withheld.
 */
#include "auth/tokens.h"

namespace vantor::auth {

std::optional<std::chrono::seconds> retry_after_of(const AccountTokenFailure& failure) {
    if (failure.problem != account::Problem::rate_limited) return std::nullopt;
    return failure.retry_after;
}

}  // namespace vantor::auth
