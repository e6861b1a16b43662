// The item purchase's rules, and its item store answers as the platform's
// messages carry them.

#include "item_purchase/checks.h"

#include <gtest/gtest.h>

#include "item_purchase/answers.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/wire.h"

namespace vantor::items {
namespace {

using item_purchase::BundleSelection;
using item_purchase::Decision;
using item_purchase::Record;
using item_purchase::Saved;

TEST(ItemPurchaseChecks, BundleKeys) {
    // The length limit is 32, shown from both sides. A key may start with a digit but not a
    // hyphen, and capitals, underscores and spaces are refused.
    const struct {
        std::string key;
        bool valid;
    } cases[] = {
        {"gold-pack-2", true}, {"a", true}, {std::string(32, 'k'), true},  {"9-lives", true},    {"Gold", false},
        {"-gold", false},      {"", false}, {std::string(33, 'k'), false}, {"gold_pack", false}, {"gold pack", false},
    };
    for (const auto& c : cases) EXPECT_EQ(validate_bundle_key(c.key), c.valid) << c.key;
}

TEST(ItemPurchaseChecks, ItemIdLists) {
    // Sixteen ids is the most a list may hold, and an empty list is fine.
    std::vector<std::string> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back("item-" + std::to_string(i));
    EXPECT_TRUE(validate_item_ids(sixteen));
    EXPECT_TRUE(validate_item_ids({}));
    auto seventeen = sixteen;
    seventeen.push_back("item-16");
    EXPECT_FALSE(validate_item_ids(seventeen));
    // The repeated ids are not neighbours, so a check of adjacent pairs alone would miss them.
    const std::vector<std::string> twice{"a", "b", "a"};
    EXPECT_FALSE(validate_item_ids(twice));
    // The ids are checked one by one as well: a leading hyphen refuses the list.
    const std::vector<std::string> bad{"-a"};
    EXPECT_FALSE(validate_item_ids(bad));
}

// The smallest valid review of a single offer. The expected price is left empty, which an offer
// allows and a bundle does not.
Saved offer() {
    return {.game_id = "game-1", .offer_id = "offer-1", .expected_sparks = {}, .bundle = {}, .request_id = "req-1"};
}
// A valid bundle review has the expected price, key and version, and no offer id.
Saved bundle() {
    return {.game_id = "game-1",
            .offer_id = {},
            .expected_sparks = 90,
            .bundle = BundleSelection{.key = "starter", .version = "v3"},
            .request_id = "req-1"};
}

TEST(ItemPurchaseChecks, Reviews) {
    EXPECT_TRUE(saved_is_valid(offer()));
    EXPECT_TRUE(saved_is_valid(bundle()));
    // In order: neither an offer nor a bundle, both at once, an empty game id, and a request id
    // that starts with a hyphen.
    const std::function<void(Saved&)> broken[] = {
        [](Saved& s) { s.offer_id.reset(); },
        [](Saved& s) { s.bundle = BundleSelection{.key = "k", .version = "v"}; },
        [](Saved& s) { s.game_id = ""; },
        [](Saved& s) { s.request_id = "-x"; },
    };
    for (const auto& b : broken) {
        // A new copy for each change, so that a refusal comes from that change alone.
        auto s = offer();
        b(s);
        EXPECT_FALSE(saved_is_valid(s));
    }
    // For a bundle the expected price is required, and its key follows the limits of BundleKeys:
    // no capitals, no leading hyphen, at most 32 characters.
    const std::function<void(Saved&)> broken_bundles[] = {
        [](Saved& s) { s.expected_sparks.reset(); },  [](Saved& s) { s.bundle->key = "Starter"; },
        [](Saved& s) { s.bundle->key = "-starter"; }, [](Saved& s) { s.bundle->key = std::string(33, 's'); },
        [](Saved& s) { s.bundle->version = ""; },
    };
    for (const auto& b : broken_bundles) {
        auto s = bundle();
        b(s);
        EXPECT_FALSE(saved_is_valid(s));
    }
}

TEST(ItemPurchaseChecks, RecordsAsLoaded) {
    // A record with only its player set is sound, so the default version has to be the accepted
    // one; version 2 is refused below.
    Record fresh;
    fresh.player = "p";
    EXPECT_TRUE(record_is_sound(fresh, "p"));
    // The player must match exactly, case included.
    EXPECT_FALSE(record_is_sound(fresh, "P"));
    Record second = fresh;
    second.version = 2;
    EXPECT_FALSE(record_is_sound(second, "p"));
    Record decided{.player = "p", .saved = offer(), .created = true, .decision = Decision{"accept", 1, false}};
    EXPECT_TRUE(record_is_sound(decided, "p"));
    // The decision's version runs from 1 to kMaxExactNumber, both included. Accept and decline are
    // known actions; cancel is not.
    const struct {
        std::string action;
        std::uint64_t version;
        bool sound;
    } decisions[] = {{"decline", kMaxExactNumber, true},
                     {"accept", 0, false},
                     {"accept", kMaxExactNumber + 1, false},
                     {"cancel", 1, false}};
    for (const auto& d : decisions) {
        decided.decision = Decision{d.action, d.version, true};
        EXPECT_EQ(record_is_sound(decided, "p"), d.sound) << d.action << d.version;
    }
    // The loop leaves the refused "cancel" behind, so a good decision is put back. The missing
    // review is then the only reason for the record to fail.
    decided.saved.reset();
    decided.decision = Decision{"accept", 1, false};
    EXPECT_FALSE(record_is_sound(decided, "p"));
}

// Protobuf serializes into a string here, while the readers under test take a vector of bytes.
template <typename M>
std::vector<std::uint8_t> bytes_of(const M& message) {
    std::string out;
    message.SerializeToString(&out);
    return {out.begin(), out.end()};
}

// The base the cases below change: 80 sparks for items worth 100 is a saving of 20 percent, with
// one item already owned.
platform::v1::StoreBundlePrice sound_price() {
    platform::v1::StoreBundlePrice price;
    price.set_key("starter");
    price.set_version("v3");
    price.set_price_sparks(80);
    price.set_items_sparks(100);
    price.set_save_percent(20);
    price.add_owned_item_ids("sword");
    price.set_purchasable(true);
    return price;
}

TEST(ItemPurchaseAnswers, BundlePrices) {
    auto read = read_bundle_price(bytes_of(sound_price()), "p", "g", "starter");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->price_sparks, 80u);
    EXPECT_EQ(read->owned_item_ids, std::vector<std::string>{"sword"});
    // The message has no player set, so this comes from the argument passed to the reader.
    EXPECT_EQ(read->player_id, "p");

    using Change = std::function<void(platform::v1::StoreBundlePrice&)>;
    // The price may equal the items' 100 but not exceed it, and may not be 0 while the bundle is
    // purchasable. The first case keeps 20 percent at a price of 100 and still passes, so the
    // percentage is not compared with the two prices.
    const struct {
        Change change;
        bool valid;
    } cases[] = {
        {[](auto& p) { p.set_price_sparks(100); }, true},
        {[](auto& p) { p.set_price_sparks(0); }, false},
        {[](auto& p) { p.set_price_sparks(101); }, false},
        {[](auto& p) { p.set_save_percent(101); }, false},
        {[](auto& p) { p.set_key("other"); }, false},
        {[](auto& p) { p.set_version("-v"); }, false},
        {[](auto& p) { p.add_owned_item_ids("sword"); }, false},
        {[](auto& p) {
             // With the sword already in the list this makes 17 owned items, one over the limit.
             for (int i = 0; i < 16; ++i) p.add_owned_item_ids("x" + std::to_string(i));
         },
         false},
        {[](auto& p) {
             // The sword and these 15 make exactly 16, which is still allowed.
             for (int i = 0; i < 15; ++i) p.add_owned_item_ids("x" + std::to_string(i));
         },
         true},
        {[](auto& p) {
             p.set_items_sparks(kMaxExactNumber + 1);
             // A price of 1 is valid and below the items' sum, so only the oversized sum can cause
             // the refusal.
             p.set_price_sparks(1);
         },
         false},
        {[](auto& p) {
             // A bundle that cannot be bought may carry zeros for its price, sum and saving.
             p.set_purchasable(false);
             p.set_price_sparks(0);
             p.set_items_sparks(0);
             p.set_save_percent(0);
         },
         true},
        {[](auto& p) {
             p.set_purchasable(false);
             p.set_price_sparks(0);
             p.set_items_sparks(0);
             // The same zeros with a saving of 5 percent are refused.
             p.set_save_percent(5);
         },
         false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto price = sound_price();
        cases[i].change(price);
        EXPECT_EQ(read_bundle_price(bytes_of(price), "p", "g", "starter").has_value(), cases[i].valid) << i;
    }
    // Both bytes have the continuation bit set, so the first field tag never ends and protobuf
    // cannot parse the message.
    const std::vector<std::uint8_t> garbage{0xff, 0xff};
    EXPECT_EQ(read_bundle_price(garbage, "p", "g", "starter").error(), Problem::invalid_response);
}

TEST(ItemPurchaseAnswers, OwnedItems) {
    platform::v1::StoreOwnedItems owned;
    // A thousand owned items is the limit; adding one more to the same message below makes the
    // reader refuse it.
    for (int i = 0; i < 1000; ++i) owned.add_item_ids("item-" + std::to_string(i));
    auto read = read_owned_items(bytes_of(owned), "p", "g");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->item_ids.size(), 1000u);
    EXPECT_EQ(read->item_ids.front(), "item-0");
    owned.add_item_ids("item-1000");
    EXPECT_FALSE(read_owned_items(bytes_of(owned), "p", "g"));
    platform::v1::StoreOwnedItems twice;
    twice.add_item_ids("a");
    twice.add_item_ids("a");
    EXPECT_FALSE(read_owned_items(bytes_of(twice), "p", "g"));
    // No bytes at all is a valid protobuf message with no fields, so it reads as owning nothing.
    EXPECT_TRUE(read_owned_items({}, "p", "g"));
}

}  // namespace
}  // namespace vantor::items
