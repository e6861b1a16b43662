// The item store's answers read whole (a bundle's price, owned items, the
// purchase request's quote checked against a review), the item purchase
// record's checks and the purchase history's receipts and refunds, picked
// by the first byte. What reads must keep the rules it was read under.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "item_purchase/answers.h"
#include "item_purchase/checks.h"
#include "item_purchase/quotes.h"
#include "json/codec.h"
#include "json/value.h"
#include "purchases/readers.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "item_store_answers_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantor;
    // One byte is enough to pick a reader; the body is then empty, and the readers must cope with
    // that.
    if (size == 0) return 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0: {
        auto price = items::read_bundle_price(body, "p", "g", "starter");
        if (!price) return 0;
        check(price->key == "starter", "key");
        check(items::validate_item_ids(price->owned_item_ids), "owned ids");
        // A purchasable bundle costs at least 1 and no more than its items together: with items at
        // 100, a price of 80 passes while 0 and 101 fail. For one that can't be bought only the
        // items' total is checked, and it must be 0.
        check(price->purchasable ? price->price_sparks >= 1 && price->price_sparks <= price->items_sparks
                                 : price->items_sparks == 0,
              "price");
        check(price->items_sparks <= items::kMaxExactNumber && price->save_percent <= 100, "bounds");
        break;
    }
    case 1: {
        auto owned = items::read_owned_items(body, "p", "g");
        if (!owned) return 0;
        check(items::distinct_id_tokens(owned->item_ids, items::kMaxOwnedItems), "ids");
        break;
    }
    case 2: {
        auto value = json::parse_tree(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!value) return 0;
        if (auto page = purchases::read_receipts_page(*value, "p")) {
            for (const auto& receipt : page->receipts) {
                check(receipt.receipt_id.size() == 48, "receipt id");
                check(purchases::is_command_id(receipt.command_id), "command id");
                // This holds one way only: purchase details require this operation, but a receipt
                // with this operation may lack them.
                check(!receipt.purchase || receipt.operation == "CATALOG_PURCHASE", "purchase");
            }
            check(!page->next_cursor || purchases::is_dotted_id(*page->next_cursor), "cursor");
        }
        break;
    }
    case 3: {
        auto value = json::parse_tree(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!value) return 0;
        // The command id passed in must come back in the status, so an answer about another
        // command can't be taken for this one.
        if (auto status = purchases::read_refund_status(*value, "p", "cmd/1")) {
            check(status->refunds.size() <= 20 && status->command_id == "cmd/1", "refunds");
        }
        break;
    }
    case 4: {
        auto answer = items::decode_purchase_request_response(body);
        if (!answer) return 0;
        // Two reviews of the same game and request: one names an offer and no bundle, the other a
        // bundle selection and no offer. The decoded answer is tried against both.
        const item_purchase::Saved offer{"game-1", "offer-1", std::nullopt, std::nullopt, "req-1"};
        const item_purchase::Saved bundle{"game-1", std::nullopt, 40, item_purchase::BundleSelection{"starter", "v3"},
                                          "req-1"};
        // A match here requires an answer without a bundle and the next one requires a bundle, so
        // one answer can't pass both. The line count is checked first because the next check
        // indexes the first line.
        if (items::answer_matches_review(*answer, offer)) {
            check(!answer->bundle && answer->quote.lines.size() == 1, "offer lines");
            check(answer->quote.lines[0].offer_id == "offer-1", "offer");
        }
        if (items::answer_matches_review(*answer, bundle)) {
            // The bundle is tested before it is dereferenced. The quoted total may equal the sum
            // of its items but not exceed it.
            check(answer->bundle && answer->bundle->items_sparks >= answer->quote.total_sparks, "bundle");
            check(items::quote_is_consistent(answer->quote, "game-1"), "consistent");
        }
        break;
    }
    default: {
        const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
        // A record passes two gates, the typed read and then the soundness check for this player.
        // Failing either is a normal refusal; the rules below apply only to a record that passed
        // both.
        auto record = json::read_text<item_purchase::Record>(text);
        if (!record || !items::record_is_sound(*record, "p")) return 0;
        check(record->player == "p" && record->version == 1, "owner");
        // A decision needs the review it was made on, while a review may still be waiting for its
        // decision.
        check(!record->decision || record->saved, "decision without a review");
        check(!record->saved || items::saved_is_valid(*record->saved), "review");
        break;
    }
    }
    return 0;
}
