/*
 * Checks how a player snapshot and its nested records are read from JSON, pinning the exact error
 * text as well as the values. Table rows go through outcome, which parses the text, reads the
 * record with the host wire settings and gives back ok or the error's message. Where the value
 * itself matters, such as a default, an integer limit or an optional member, the tests call read
 * and compare. Records are accepted as objects with named members or as arrays in member order,
 * and the tables cover both forms. The tests share nothing but constant text, so their order does
 * not matter.
 */
#include "host/model/player_snapshot.h"

#include <gtest/gtest.h>

#include "read_outcome.h"

namespace vantor::model {
namespace {

using wire_test::Case;
using wire_test::outcome;
using wire_test::read;

// Leaves out purchases and sparksPurchases on purpose: it must read without error, which shows
// that those two lists may be absent.
const std::string kEmpty = R"({"joins":[],"ratings":[],"inventories":[]})";

// The join text is pasted in unquoted, so it has to be one complete JSON value, either an object
// or an array. Text that does not parse would come back from outcome with the prefix "parse: "
// instead of a reading error.
std::string with_join(const std::string& join) {
    return R"({"joins":[)" + join + R"(],"ratings":[],"inventories":[]})";
}

// As an array the snapshot takes three to five elements: two stop at the missing third list, six
// are one too many. A list that may be absent still may not be null, as the purchases row shows.
// Unknown members are refused, and the message lists the accepted names in member order, joined by
// "or" when there are two and introduced by "one of" when there are more.
TEST(PlayerSnapshotRecords, SnapshotForms) {
    const std::vector<Case> cases{
        {kEmpty, "ok"},
        {R"({"joins":[],"ratings":[],"inventories":[],"purchases":null})", "invalid type: null, expected a sequence"},
        {"[[],[],[]]", "ok"},
        {"[[],[],[],[],[]]", "ok"},
        {"[[],[]]", "invalid length 2, expected struct PlayerSnapshot with 5 elements"},
        {"[[],[],[],[],[],[]]", "invalid length 6, expected fewer elements in array"},
        {R"("snapshot")", "invalid type: string \"snapshot\", expected struct PlayerSnapshot"},
        {"5", "invalid type: number, expected struct PlayerSnapshot"},
        // Both wrong: inventories sorts first.
        {R"({"joins":"j","ratings":[],"inventories":"i"})", "invalid type: string \"i\", expected a sequence"},
        {R"({"joins":[null],"ratings":[],"inventories":[]})", "invalid type: null, expected struct PlayerJoinStatus"},
        {R"({"joins":[],"ratings":[{"queue":"q","system":"s","current":{"value":1,"games":"2","version":0}}],)"
         R"("inventories":[]})",
         "invalid type: string \"2\", expected i64"},
        {R"({"joins":[],"ratings":[],"inventories":[],"extra":1})",
         "unknown field `extra`, expected one of `joins`, `ratings`, `inventories`, `purchases`, `sparksPurchases`"},
        {R"({"joins":[],"ratings":[],"inventories":[{"inventoryId":"i","version":1,"x":1}]})",
         "unknown field `x`, expected `inventoryId` or `version`"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<PlayerSnapshot>(c.input), c.expected) << c.input;
    // Both short forms must equal a default-constructed snapshot, so an absent purchase list and
    // an empty one cannot be told apart after reading.
    EXPECT_EQ(read<PlayerSnapshot>(kEmpty), PlayerSnapshot{});
    EXPECT_EQ(read<PlayerSnapshot>("[[],[],[]]"), PlayerSnapshot{});
}

// Four members are required and five may be absent, but null is not treated alike: queue is a
// plain string and refuses it, while acceptance is optional and takes it as absent. The short
// reservation array holds two elements yet reports length 3, because the absent third member is
// filled with its default before the required fourth is found missing. The number rows sit on the
// limits: 18446744073709551615 fits an unsigned 64-bit version, and start's first element stops at
// 4294967295.
TEST(PlayerSnapshotRecords, JoinStatuses) {
    const std::vector<Case> cases{
        {R"({"joinOperationId":"j","targetKind":"queue","stage":"ready","version":1})", "ok"},
        {R"({"joinOperationId":"j","targetKind":"queue","stage":"ready","version":1,"queue":null})",
         "invalid type: null, expected a string"},
        {R"({"joinOperationId":"j","targetKind":"queue","stage":"ready","version":1,"acceptance":null})", "ok"},
        {R"(["j","queue","ready",1])", "ok"},
        {R"(["j","queue","ready"])", "invalid length 3, expected struct PlayerJoinStatus with 9 elements"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":18446744073709551615})", "ok"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":-1})", "invalid number"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":1,"acceptance":["p",1,-5,"pending"]})", "ok"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":1,"reservation":["w","s"]})",
         "invalid length 3, expected struct PlayerJoinReservation with 6 elements"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":1,"start":[4294967295,"r","x"]})", "ok"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":1,"start":[4294967296,"r","x"]})",
         "invalid number"},
        {R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":1,"failure":{"code":"c"}})",
         "missing field `retryable`"},
    };
    // Each join is read inside a whole snapshot, so the expected texts also show that a nested
    // record's error comes out unchanged, with no path in front.
    for (const auto& c : cases) EXPECT_EQ(outcome<PlayerSnapshot>(with_join(c.input)), c.expected) << c.input;

    // With four elements, the trailing members keep their defaults: an empty string for queue and
    // no value for the four optional records.
    const auto status = read<PlayerJoinStatus>(R"(["j","queue","ready",1])");
    EXPECT_EQ(status.queue, "");
    EXPECT_FALSE(status.acceptance || status.reservation || status.failure || status.start);
    // The third acceptance element is signed, and the lowest 64-bit value must survive exactly. A
    // detour through floating point or through negating a positive number would put this edge at
    // risk.
    const auto accepted = read<PlayerJoinStatus>(R"({"joinOperationId":"j","targetKind":"t","stage":"s","version":1,)"
                                                 R"("acceptance":["p",1,-9223372036854775808,"pending"]})");
    EXPECT_EQ(accepted.acceptance->accept_by_unix_msec, INT64_MIN);
    // Minus zero is a valid signed integer and reads as 0. The unsigned sparksAmount in the store
    // item tests refuses the same text.
    EXPECT_EQ(read<AccountRatingSnapshot>(R"({"value":-1,"games":-0,"version":0})"), (AccountRatingSnapshot{-1, 0, 0}));
    // One below the lowest signed 64-bit value is refused, not wrapped or clamped.
    EXPECT_EQ(outcome<AccountRatingSnapshot>(R"({"value":-9223372036854775809,"games":0,"version":0})"),
              "invalid number");
    // An absent matchId reads as an empty string, the same treatment as queue in a join status.
    EXPECT_EQ(read<PlayerJoinReservation>(R"({"worldId":"w","sessionId":"s","region":"r","connectionGeneration":1,)"
                                          R"("grantVersion":2})")
                  .match_id,
              "");
}

// A state may be written as a string or as an object with exactly one key whose value is null, so
// {"expired":null} means expired, while an empty object, two keys or a value of 1 are refused.
// Names match by exact case. The last two members, receipt and errorCode, may be null or left off
// the end of an array, but four elements are the minimum. A version of 2.0 fails, since an integer
// may not be written with a fraction.
TEST(PlayerSnapshotRecords, CheckoutStatuses) {
    // Uses a negative completion time, which the reader accepts because the member is signed.
    const std::string receipt = R"({"receiptId":"r","completedAtUnixMsec":-1,"totalSparks":3,"items":[]})";
    const std::vector<Case> cases{
        {R"(["q","g",1,"pending"])", "ok"},
        {R"(["q","g",1,"pending",null])", "ok"},
        {R"(["q","g",1,"pending",null,"e"])", "ok"},
        {R"(["q","g",1])", "invalid length 3, expected struct CheckoutStatus with 6 elements"},
        {R"(["q","g",1,"pending",null,null,1])", "invalid length 7, expected fewer elements in array"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":"pending","receipt":null})", "ok"},
        {R"({"requestId":"q","gameId":"g","version":1})", "missing field `state`"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":"Pending"})",
         "unknown variant `Pending`, expected one of `awaiting_approval`, `pending`, `purchased`, `rejected`, "
         "`declined`, `expired`, `manual_review`"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":{"expired":null}})", "ok"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":{}})",
         "invalid value: map, expected map with a single key"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":{"expired":null,"pending":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":{"expired":1}})", "invalid type: number, expected unit"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":3})", "invalid type: number, expected string or map"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":"purchased","receipt":)" + receipt + "}", "ok"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":"purchased","receipt":["r",0,3,[["o",null]]]})",
         "invalid type: null, expected a sequence"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":"purchased","receipt":["r",0,3,[["o",[1]]]]})",
         "invalid type: number, expected a string"},
        {R"({"requestId":"q","gameId":"g","version":2.0,"state":"pending"})", "invalid number"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<CheckoutStatus>(c.input), c.expected) << c.input;
    // A null receipt and a missing one both end as an empty optional.
    EXPECT_EQ(read<CheckoutStatus>(R"(["q","g",1,"pending",null])").receipt, std::nullopt);
    // Written in declaration order, without what is absent.
    EXPECT_EQ(json::to_json(read<CheckoutStatus>(R"(["q","g",1,{"pending":null}])")),
              R"({"requestId":"q","gameId":"g","version":1,"state":"pending"})");
    // Input in array form is written back with named members at each level, including the receipt
    // and its items, and the error code appears once it is present.
    EXPECT_EQ(json::to_json(read<CheckoutStatus>(R"(["q","g",1,"purchased",["r",5,3,[["o",["i"]]]],"denied"])")),
              R"({"requestId":"q","gameId":"g","version":1,"state":"purchased","receipt":{"receiptId":"r",)"
              R"("completedAtUnixMsec":5,"totalSparks":3,"items":[{"offerId":"o","ownedItemIds":["i"]}]},)"
              R"("errorCode":"denied"})");
    // The object form of a state must yield the same enum value as the string form, not just read
    // without error.
    EXPECT_EQ(read<CheckoutStatus>(R"({"requestId":"q","gameId":"g","version":1,"state":{"expired":null}})").state,
              item_purchase::CheckoutState::expired);
}

// The layout matches a checkout status, but the state list also has refunded and the receipt ends
// with a payment provider. An unknown member is refused even when its value is null.
TEST(PlayerSnapshotRecords, SparksPurchaseStatuses) {
    const std::vector<Case> cases{
        {R"(["q","g",1,"refunded"])", "ok"},
        {R"(["q","g",1])", "invalid length 3, expected struct SparksPurchaseStatus with 6 elements"},
        {R"(["q","g",1,"purchased",["r",-1,5,"apple"],null])", "ok"},
        {R"(["q","g",1,"purchased",["r",-1,5]])",
         "invalid length 3, expected struct SparksPurchaseReceipt with 4 elements"},
        {R"(["q","g",1,"purchased",["r",-1,5,"Apple"]])",
         "unknown variant `Apple`, expected one of `stripe`, `apple`, `google_play`"},
        {R"({"requestId":"q","gameId":"g","version":1,"state":"pending","x":null})",
         "unknown field `x`, expected one of `requestId`, `gameId`, `version`, `state`, `receipt`, `errorCode`"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<SparksPurchaseStatus>(c.input), c.expected) << c.input;
    // Version 0 and a completion time of -1 both read. Reading checks shape and integer range;
    // is_valid in the economy checks is what refuses a status with version 0.
    const SparksPurchaseStatus with_receipt =
        read<SparksPurchaseStatus>(R"(["q","g",0,"refunded",["r",-1,5,"stripe"]])");
    EXPECT_EQ(with_receipt.receipt->completed_at_unix_msec, -1);
    EXPECT_EQ(with_receipt.version, 0u);
    // The amount in third place is unsigned, so -1 fails there although the signed time before it
    // could hold it. Provider names must match exactly, including case and surrounding space, and
    // follow the same string or single-key object rule as states.
    const std::vector<Case> providers{
        {R"(["r",1,-1,"stripe"])", "invalid number"},
        {R"(["r",1,1,"Stripe"])", "unknown variant `Stripe`, expected one of `stripe`, `apple`, `google_play`"},
        {R"(["r",1,1," stripe"])", "unknown variant ` stripe`, expected one of `stripe`, `apple`, `google_play`"},
        {R"(["r",1,1,{"apple":null}])", "ok"},
        {R"(["r",1,1,{"apple":1}])", "invalid type: number, expected unit"},
        {R"(["r",1,1,{}])", "invalid value: map, expected map with a single key"},
        {R"(["r",1,1,{"apple":null,"stripe":null}])", "invalid value: map, expected map with a single key"},
        {R"(["r",1,1,0])", "invalid type: number, expected string or map"},
    };
    for (const auto& c : providers) EXPECT_EQ(outcome<SparksPurchaseReceipt>(c.input), c.expected) << c.input;
    // The fifth array element is sparksPurchases. The error names refunded among the choices,
    // which proves that this list is read with the sparks purchase states and not the checkout
    // ones.
    EXPECT_EQ(outcome<PlayerSnapshot>(R"([[],[],[],[],[["q","g",1,"nope"]]])"),
              "unknown variant `nope`, expected one of `awaiting_approval`, `pending`, `purchased`, `rejected`, "
              "`declined`, `expired`, `manual_review`, `refunded`");
}

}  // namespace
}  // namespace vantor::model
