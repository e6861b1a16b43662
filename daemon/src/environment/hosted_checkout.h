#pragma once

// The payment provider's hosted checkout as the daemon accepts it: its host
// and the prefixes of its test-mode and live-mode session ids. A test build
// that may point at the stand-in takes the stand-in's host.

#include <string_view>

#include "environment/build.h"

namespace vantor::environment {

struct HostedCheckout {
    std::string_view host;
    std::string_view test_prefix;  // 8 characters each
    std::string_view live_prefix;
};

inline constexpr HostedCheckout kProductionCheckout{"checkout.stripe.com", "cs_test_", "cs_live_"};
inline constexpr HostedCheckout kStagingCheckout{"checkout.stripe.com", "cs_test_", "cs_live_"};
inline constexpr HostedCheckout kProviderCheckout = kProductionCheckout;
inline constexpr HostedCheckout kStandInCheckout{"checkout.vantor.test", "cs_test_", "cs_live_"};

// Both environments take payments through the same provider; the mode (test
// or live) is the platform's answer, not the environment's.
constexpr HostedCheckout hosted_checkout(Environment environment) {
    return environment == Environment::staging ? kStagingCheckout : kProductionCheckout;
}

}  // namespace vantor::environment
