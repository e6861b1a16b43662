/*
 * Declares the registration that makes a dispatcher answer the onboarding command.
 */
#pragma once

#include "onboarding/onboarding.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::onboarding {

void register_handlers(server::Dispatcher& dispatcher, OnboardingServices services);

}  // namespace vantor::onboarding
