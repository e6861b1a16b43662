/*
 * Checks how upstream answers are copied into protocol messages and how JSON elements are read
 * into records. Friends and packs go there and back: a record becomes a message, the message
 * becomes JSON, and a member that was absent must be absent again. Other records are copied one
 * way and checked by a few fields. The last test reads media assets and tags from parsed JSON and
 * checks the problem that a malformed asset gives.
 */
#include <gtest/gtest.h>

#include "host/upstream_wire/elements.h"
#include "host/wire/answer_copies.h"
#include "platform_protocol/checkout.pb.h"
#include "platform_protocol/commerce.pb.h"
#include "platform_protocol/messaging.pb.h"
#include "platform_protocol/sparks.pb.h"

namespace vantor::host::wire {
namespace {

// An absent handle stays unset, while an empty one is set to an empty text; the two must not fall
// together.
TEST(AnswerCopies, FriendsKeepAbsenceAndEnumNumbers) {
    auto none = friend_to_message({"p", "P", std::nullopt, std::nullopt});
    EXPECT_FALSE(none.has_status());
    EXPECT_FALSE(none.has_handle());
    auto away = friend_to_message({"p", "P", "", messaging::FriendStatus::in_other_game});
    EXPECT_TRUE(away.has_handle());
    EXPECT_EQ(away.handle(), "");
    // The number is part of the protocol, so a conversion that shifts the enum's values would show
    // here.
    EXPECT_EQ(static_cast<int>(away.status()), 4);
    // Back through the answer's conversion: the same object.
    auto json = upstream_wire::friend_to_json(away);
    ASSERT_TRUE(json);
    EXPECT_EQ(json::to_text(*json), R"({"displayName":"P","handle":"","playerId":"p","status":"in_other_game"})");
}

TEST(AnswerCopies, PacksWriteAbsenceAsEmpty) {
    economy::SparksPurchasePack pack{"k", "K", 5, economy::SparksPurchaseProvider::google_play, {}, {}, {}};
    auto m = sparks_pack_to_message(pack);
    EXPECT_EQ(static_cast<int>(m.provider()), 3);
    // A pack's message does not mark absence: a missing currency, amount or product id becomes
    // empty or 0, and the way back to JSON leaves it out again.
    EXPECT_EQ(m.currency(), "");
    EXPECT_EQ(m.fiat_minor_amount(), 0u);
    EXPECT_EQ(m.store_product_id(), "");
    auto json = upstream_wire::sparks_pack_to_json(m);
    ASSERT_TRUE(json);
    EXPECT_EQ(json::to_text(*json), R"({"displayName":"K","packId":"k","provider":"google_play","sparksAmount":5})");
    auto full = sparks_pack_to_message({"k", "K", 5, economy::SparksPurchaseProvider::stripe, "eur", 499, "sku"});
    EXPECT_EQ(full.currency(), "eur");
    EXPECT_EQ(full.fiat_minor_amount(), 499u);
    EXPECT_EQ(full.store_product_id(), "sku");
}

TEST(AnswerCopies, PlainCopies) {
    auto conversation = conversation_to_message({"p", "P", {"m", 2, "s", "t", "c"}, 3, 4});
    ASSERT_TRUE(conversation.has_last_message());
    EXPECT_EQ(conversation.last_message().sender_id(), "s");
    EXPECT_EQ(conversation.last_read_sequence(), 3u);
    // As with a friend's handle, an absent and an empty player id stay different.
    auto absent = channel_message_to_message({"i", "c", 1, "player", std::nullopt, "t", "x", "hi"});
    EXPECT_FALSE(absent.has_player_id());
    auto empty = channel_message_to_message({"i", "c", 1, "player", "", "t", "x", "hi"});
    EXPECT_TRUE(empty.has_player_id());
    // 11 is not 2 times 5, so this shows that the line's total is copied as given and not worked
    // out again.
    auto line = quoted_line_to_message({"o", "i", "N", 2, 5, 11});
    EXPECT_EQ(line.line_sparks(), 11u);
    auto item = receipt_item_to_message({"o", {"a", "b"}});
    ASSERT_EQ(item.owned_item_ids_size(), 2);
    EXPECT_EQ(item.owned_item_ids(1), "b");

    platform::v1::CheckoutLine request_line;
    request_line.set_offer_id("o");
    request_line.set_quantity(3);
    // The expected unit price is set but does not go into the JSON, which has only the offer and
    // the quantity.
    request_line.set_expected_unit_sparks(9);
    EXPECT_EQ(json::to_text(checkout_line_to_json(request_line)), R"({"offerId":"o","quantity":3})");
}

}  // namespace
}  // namespace vantor::host::wire

namespace vantor::host::wire {
namespace {

TEST(AnswerElements, MediaAssetsAndTags) {
    auto read = [](std::string_view text) { return read_media_asset(*json::parse_content(text)); };
    auto full = read(R"({"assetId": "a", "kind": "image", "url": "u", "expiresAt": "e", "variants": [{"w": 1}]})");
    ASSERT_TRUE(full);
    // The variants are kept as compact JSON text and not taken apart.
    EXPECT_EQ(full->variants, R"([{"w":1}])");
    auto plain = read(R"({"assetId": "a", "kind": "image", "url": "u", "expiresAt": "e", "extra": 1})");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->variants);
    // A missing url, a number in place of a text and an array in place of the object all give one
    // and the same 502, without telling which it was.
    for (auto bad : {R"({"assetId": "a", "kind": "image", "expiresAt": "e"})",
                     R"({"assetId": "a", "kind": "image", "url": "u", "expiresAt": 5})", "[]"}) {
        auto refused = read(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error(), HostProblem::make(502, "response_invalid", "operation response was invalid"));
    }
    EXPECT_EQ(read_tag(json::Value("t")), "t");
    // A number is refused, not turned into a text.
    EXPECT_FALSE(read_tag(json::Value::from_u64(1)));
}

}  // namespace
}  // namespace vantor::host::wire
