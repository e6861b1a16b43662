// The platform's answers of the hosted-checkout purchases, picked by the
// first byte: a game purchase's create and status answers (any status),
// the Sparks pack catalogue and a checkout session read against an open
// order. What reads must keep the rules it was read under.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "economy/game_purchase_calls.h"
#include "economy/sparks_purchase_checks.h"
#include "game_sales/sales.h"
#include "json/value.h"
#include "sparks/checks.h"

namespace {

// Aborting is what makes libFuzzer treat the input as a failure and keep it; the text on stderr
// says which rule broke.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "hosted_checkout_answers_fuzz: %s\n", what);
    std::abort();
}

// Both readers and the address check get this one setting, so an address is judged by the setting
// it was read under.
constexpr auto kCheckout = vantor::environment::kStandInCheckout;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    // The first byte picks the reader and the second gives the status, which only the purchase
    // cases use. An input of exactly two bytes still runs, with an empty body.
    if (size < 2) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    // An odd byte gives 200, so about half the inputs can get past the status check. An even byte
    // gives an even status from 400 to 508: byte 112 gives 400 + 2 = 402.
    const std::uint16_t status = data[1] % 2 ? 200 : static_cast<std::uint16_t>(400 + data[1] % 110);
    switch (data[0] % 4) {
    case 0:
    case 1: {
        const bool create = data[0] % 4 == 0;
        const economy::PurchaseCall call =
            create ? economy::PurchaseCall{economy::PurchaseCreate{"studio:game"}}
                   : economy::PurchaseCall{economy::PurchaseLookup{"gpu_01JZ8Q4Y7M3K2N5P6R8S9T0VWX"}};
        auto purchase = game_sales::read_purchase_call_answer(call, status, body, "studio:game", kCheckout);
        if (!purchase) return 0;
        check(status == 200, "a refusal read as a purchase");
        check(purchase->game_id == "studio:game", "another game");
        check(!purchase->checkout_url || economy::is_checkout_url(*purchase->checkout_url, kCheckout), "address");
        // An address may only come with a pending purchase, so a settled one must not carry a link
        // to pay again.
        check(!purchase->checkout_url || purchase->state == game_purchase::PurchaseState::pending, "settled address");
        // A create must come back pending and with an address. A lookup may find any state, but it
        // must be for the id that was asked for.
        if (create)
            check(purchase->state == game_purchase::PurchaseState::pending && purchase->checkout_url, "create");
        else
            check(purchase->purchase_id == "gpu_01JZ8Q4Y7M3K2N5P6R8S9T0VWX", "another purchase");
        break;
    }
    case 2: {
        auto value = json::parse_tree(body);
        if (!value) return 0;
        auto catalog = sparks::read_catalog(*value, false);
        if (!catalog) return 0;
        check(!catalog->sandbox && catalog->packs.size() <= 20, "catalogue");
        for (const auto& pack : catalog->packs) check(sparks::is_valid(pack), "pack");
        break;
    }
    case 3: {
        // The order id is filled in here because the check below dereferences it to compare it
        // with the session's.
        const sparks::Intent intent{"player-1", "0f8fad5b-d9cb-469f-a165-70867728950e",
                                    sparks::Pack{"sparks_500", "500 Sparks", 500, "EUR", 499}, "spo_01JZ8Q"};
        auto session = sparks::read_checkout_session_answer(
            body, intent, sparks::SessionExpectation{false, 1'750'000'000'000, kCheckout});
        if (!session) return 0;
        check(session->pack == intent.pack && session->order_id == *intent.order_id, "another order");
        // Together these two checks tie the address to the state: an open session has one, and a
        // session in another state has none.
        check(!session->checkout_url || session->status == sparks::OrderState::open, "settled address");
        check(session->status != sparks::OrderState::open || session->checkout_url, "open without address");
        break;
    }
    }
    return 0;
}
