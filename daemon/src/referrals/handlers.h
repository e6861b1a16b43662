/*
 * Declares the function that adds the referrals command to a dispatcher.
 */
#pragma once

#include "referrals/referrals.h"

namespace vantor::server {
class Dispatcher;
}

namespace vantor::referrals {

void register_handlers(server::Dispatcher& dispatcher, ReferralServices services);

}  // namespace vantor::referrals
