#pragma once

// The trusted purchase screens the launch installs in a game's host: the
// player sees the quote there, never in the game, and the presenter keeps
// the acknowledgements the game reports. Calls are synchronous and run in
// the game's session task.

#include <cstdint>
#include <string_view>

#include "economy/checkout.h"
#include "economy/sparks_purchase.h"
#include "item_purchase/records.h"

namespace vantor::host::core {

class CheckoutPresenter {
public:
    virtual ~CheckoutPresenter() = default;
    virtual bool is_active() = 0;
    // Whether the player is shown the quote.
    virtual bool present_quote(const economy::CheckoutRequest& request, const item_purchase::CheckoutQuote& quote) = 0;
    virtual bool retain_acknowledgement(std::string_view request_id, std::uint64_t version) = 0;
    virtual void close() = 0;
};

class SparksPurchasePresenter {
public:
    virtual ~SparksPurchasePresenter() = default;
    // Where the packs are paid for: it decides which providers a quote may offer.
    virtual economy::SparksPurchaseSurface surface() = 0;
    virtual bool is_active() = 0;
    virtual bool present_quote(const economy::SparksPurchaseRequest& request,
                               const economy::SparksPurchaseQuote& quote) = 0;
    virtual bool retain_acknowledgement(std::string_view request_id, std::uint64_t version) = 0;
    virtual void close() = 0;
};

}  // namespace vantor::host::core
