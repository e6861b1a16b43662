// The payload records read straight from text, as a frame carries them: the
// edges of the join, rating, inventory, leave, purchase and hint records.

#include <gtest/gtest.h>

#include "host/model/player_events.h"
#include "host/model/player_snapshot.h"
#include "host/player_events/records.h"
#include "json/codec.h"

namespace vantor::player_events {
namespace {

// Every record below is read through the same text dialect, so differences between the tables come
// from the records themselves and not from reader settings.
template <typename T>
json::Result<T> read(std::string_view text) {
    return json::read_text<T>(text, {.dialect = &json::kTextDialect});
}

// Each row pairs a text with whether it must read. The rows own their strings because helpers such
// as join_with return temporaries. A mismatch does not stop the loop, and the error message is
// only fetched when the read failed, since a successful result has none to give.
template <typename T>
void expect_reads(std::initializer_list<std::pair<std::string, bool>> cases) {
    for (const auto& [text, reads] : cases) {
        const auto got = read<T>(text);
        EXPECT_EQ(got.has_value(), reads) << text << (got ? "" : "\n" + got.error().message);
    }
}

// Supplies three of the required fields but not the version, so each caller has to add it. The
// comma is already in place, which means an empty member would leave broken JSON behind.
std::string join_with(std::string_view member) {
    return R"({"joinOperationId":"op","targetKind":"world","stage":"resolving",)" + std::string(member) + "}";
}

TEST(PlayerEventRecords, JoinStatusesReadTheirFieldsStrictly) {
    // Integers are held to their exact width and spelling: 18446744073709551615 reads as a version
    // and one more does not, while 1.0, 1e3, -0 and a quoted 1 are refused whatever their value.
    // Null counts as absent for the nested records but not for queue, which is a plain string.
    // Names are case-sensitive and a repeated name is refused even with an equal value. As an
    // array, the record needs its first four elements and takes at most nine, so the row with ten
    // fails.
    expect_reads<model::PlayerJoinStatus>({
        {join_with(R"("version":1)"), true},
        {"{}", false},
        {join_with(R"("version":0)"), true},
        {R"({"joinOperationId":"op","targetKind":"","stage":"","version":1})", true},
        {join_with(R"("version":18446744073709551615)"), true},
        {join_with(R"("version":18446744073709551616)"), false},
        {join_with(R"("version":-1)"), false},
        {join_with(R"("version":1.0)"), false},
        {join_with(R"("version":1e3)"), false},
        {join_with(R"("version":-0)"), false},
        {join_with(R"("version":"1")"), false},
        {join_with(R"("version":1,"queue":null)"), false},
        {join_with(R"("version":1,"acceptance":null,"reservation":null,"failure":null,"start":null)"), true},
        {join_with(R"("version":1,"Queue":"q")"), false},
        {join_with(R"("version":1,"queue":"q","queue":"q")"), false},
        {join_with(R"("version":1,"start":{"attempt":4294967295,"region":"eu","reason":"r"})"), true},
        {join_with(R"("version":1,"start":{"attempt":4294967296,"region":"eu","reason":"r"})"), false},
        {join_with(R"("version":1,"acceptance":["p",1,-9223372036854775808,"pending"])"), true},
        {join_with(R"("version":1,"acceptance":["p",1,9223372036854775808,"pending"])"), false},
        {join_with(R"("version":1,"failure":{"code":"c","retryable":1})"), false},
        {join_with(R"("version":1,"failure":{"code":"c","retryable":"true"})"), false},
        {join_with(R"("version":1,"failure":{"code":"c","retryable":false,"code":"c"})"), false},
        {join_with(R"("version":1,"reservation":["w","s","","eu",1])"), false},
        {join_with(R"("version":1,"reservation":["w","s","","eu",1,1])"), true},
        {join_with(
             R"("version":1,"reservation":{"worldId":"w","sessionId":"s","matchId":null,"region":"eu","connectionGeneration":1,"grantVersion":1})"),
         false},
        {join_with(R"("version":1,"acceptance":5)"), false},
        {R"(["op","world","resolving",1])", true},
        {R"(["op","world","resolving"])", false},
        {R"(["op","world","resolving",1,"",null,null,null,null,null])", false},
        {"null", false},
        {R"("op")", false},
    });
    // Two elements fall short of the four required, yet the message names the full width of nine,
    // not the minimum.
    const auto short_array = read<model::PlayerJoinStatus>(R"(["op","world"])");
    ASSERT_FALSE(short_array);
    EXPECT_NE(short_array.error().message.find("struct PlayerJoinStatus with 9 elements"), std::string::npos);
}

TEST(PlayerEventRecords, RatingsInventoriesAndLeavesReadEveryFieldRequired) {
    // Positions map to value, games and version in that order, so [1500,12,3] must equal a
    // snapshot built from the same three numbers.
    const auto projection = read<model::PlayerRatingProjection>(R"(["ranked","elo",[1500,12,3]])");
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->current, (model::AccountRatingSnapshot{1500, 12, 3}));
    const auto two = read<model::PlayerRatingProjection>(R"(["ranked","elo"])");
    ASSERT_FALSE(two);
    EXPECT_NE(two.error().message.find("struct PlayerRatingProjection with 3 elements"), std::string::npos);
    // A rating projection has no optional tail: a fourth element is refused, and so is an unknown
    // member, even when it is null.
    expect_reads<model::PlayerRatingProjection>({
        {R"(["ranked","elo",[1500,12,3],1])", false},
        {R"({"queue":"q","system":"s","current":[1,1,1],"other":null})", false},
    });
    // The value is signed and reaches down to the smallest 64-bit number, while games is refused
    // at 9223372036854775808, one past the signed maximum. Minus zero is refused for the signed
    // field too.
    expect_reads<model::AccountRatingSnapshot>({
        {R"({"value":1,"games":1,"version":1,"version":1})", false},
        {R"({"value":-9223372036854775808,"games":0,"version":0})", true},
        {R"({"value":0,"games":9223372036854775808,"version":0})", false},
        {R"({"value":-0,"games":0,"version":0})", false},
    });
    // Nested ratings may use either form within one record, as the first row does. In the second
    // row it is therefore the fraction in delta 5.0 that causes the refusal, not the array given
    // for after.
    expect_reads<model::AccountRatingCommitted>({
        {R"({"matchId":"m","settlementId":"s","sessionId":"x","queue":"q","system":"e","before":[1,1,1],"after":{"value":1,"games":1,"version":2},"delta":0,"committedAtUnixMsec":1})",
         true},
        {R"({"matchId":"m","settlementId":"s","sessionId":"x","queue":"q","system":"e","before":[1,1,1],"after":[1,1,2],"delta":5.0,"committedAtUnixMsec":1})",
         false},
    });
    expect_reads<model::PlayerInventoryRevision>({{R"(["bag",-1])", false}, {R"(["bag",0])", true}});
    // Timestamps are taken as plain text at this level, so "x" passes as completedAt. What is
    // enforced is completeness: a receipt with three of its four elements fails, as does a missing
    // proof.
    expect_reads<model::PlayerLeaveCompletion>({
        {R"({"receipt":["op","s",1,"2024-05-01T08:00:00Z"],"completedAt":"x","proof":"p"})", true},
        {R"({"receipt":["op","s",1],"completedAt":"x","proof":"p"})", false},
        {R"({"receipt":["op","s",1,"t"],"completedAt":"x"})", false},
    });
}

// Unlike join_with, the base object is already complete, so an empty argument gives a readable
// record and any added members must begin with their own comma.
std::string checkout_with(std::string_view members) {
    return R"({"requestId":"r","gameId":"g","version":1,"state":"pending")" + std::string(members) + "}";
}

TEST(PlayerEventRecords, PurchaseStatusesReadTheirEnumsAndReceipts) {
    // Receipt and error code may be null or left out, but naming one twice is refused even when
    // both are null. The array form runs from four to six elements, so seven fail. The state has
    // to be one of the known names, given as a string here; an object naming two states is
    // refused. completedAtUnixMsec may be negative, whereas totalSparks is unsigned and fails one
    // past 18446744073709551615. An empty items list is fine, a null one is not.
    expect_reads<model::CheckoutStatus>({
        {checkout_with(""), true},
        {checkout_with(R"(,"receipt":null,"errorCode":null)"), true},
        {checkout_with(R"(,"receipt":null,"receipt":null)"), false},
        {checkout_with(R"(,"other":null)"), false},
        {R"(["r","g",1,"pending"])", true},
        {R"(["r","g",1])", false},
        {R"(["r","g",1,"pending",null,null,null])", false},
        {R"({"requestId":"r","gameId":"g","version":1,"state":"refunded"})", false},
        {R"({"requestId":"r","gameId":"g","version":-1,"state":"pending"})", false},
        {R"({"requestId":"r","gameId":"g","version":1,"state":{"pending":{}}})", false},
        {R"({"requestId":"r","gameId":"g","version":1,"state":{"pending":null,"expired":null}})", false},
        {checkout_with(
             R"(,"receipt":{"receiptId":"rc","completedAtUnixMsec":-5,"totalSparks":18446744073709551615,"items":[{"offerId":"o","ownedItemIds":[]}]})"),
         true},
        {checkout_with(
             R"(,"receipt":{"receiptId":"rc","completedAtUnixMsec":1,"totalSparks":18446744073709551616,"items":[]})"),
         false},
        {checkout_with(R"(,"receipt":{"receiptId":"rc","completedAtUnixMsec":1,"totalSparks":1,"items":null})"), false},
    });
    // This record has its own set of states: "refunded" reads here but not as a checkout state. A
    // provider may be written as an object with its name as the key, provided the value is null;
    // true is refused, and so is "Stripe" with a capital letter.
    expect_reads<model::SparksPurchaseStatus>({
        {R"({"requestId":"r","gameId":"g","version":1,"state":"refunded"})", true},
        {R"(["r","g",1,"purchased",["rc",1,5,{"google_play":null}]])", true},
        {R"(["r","g",1,"purchased",["rc",1,5,"Stripe"]])", false},
        {R"(["r","g",1,"purchased",["rc",1,5,{"stripe":true}]])", false},
        {R"(["r","g",1,"purchased",["rc",1,5]])", false},
    });
    // Acceptance alone would not show which provider was chosen, so the object form is read once
    // more and compared with the enum value.
    const auto provider = read<model::SparksPurchaseStatus>(R"(["r","g",1,"purchased",["rc",1,5,{"apple":null}]])");
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->receipt->provider, economy::SparksPurchaseProvider::apple);
}

TEST(PlayerEventRecords, HintsTakeOnlyTheirFields) {
    // These records have no fields, so an empty object and an empty array both read, while any
    // member or element is refused, null included. Null itself does not stand for an empty hint.
    expect_reads<FriendsChanged>(
        {{"{}", true}, {"[]", true}, {R"({"a":null})", false}, {"[null]", false}, {"true", false}, {"null", false}});
    expect_reads<PartyChanged>({{"{}", true}, {"[]", true}, {R"({"party":{}})", false}});
    // The two forms differ in what may be missing. An object can leave out revision and reason,
    // but an array must hold all three positions, with null for an absent one: ["h",1,null] reads
    // and ["h",1] does not. Join statuses, by contrast, let an array stop early.
    expect_reads<ChannelHint>({
        {R"({"handleId":"h"})", true},
        {R"(["h",1,null])", true},
        {R"(["h"])", false},
        {R"(["h",1])", false},
        {R"(["h",1,null,null])", false},
        {R"({"handleId":"h","revision":-1})", false},
        {R"({"handleId":"h","revision":18446744073709551615})", true},
    });
    // A null revision must end up as no value rather than as 0, because the encoder writes a
    // revision of 0 whenever one is present.
    EXPECT_EQ(*read<ChannelHint>(R"({"handleId":"h","revision":null})"),
              (ChannelHint{"h", std::nullopt, std::nullopt}));
    // The revision is required here, unlike in a channel hint, so an empty object fails.
    expect_reads<MessagingRevision>({{"[5]", true}, {"{}", false}, {R"({"revision":1,"revision":1})", false}});
    expect_reads<PlayerResync>({{R"({"reason":"version_gap"})", true}, {R"({"reason":null})", false}});
    // The joins, ratings and inventories lists are required even when empty. The purchase list may
    // be left out, as the first row does, but may not be null. Six array elements are too many.
    expect_reads<model::PlayerSnapshot>({
        {R"({"joins":[],"ratings":[],"inventories":[]})", true},
        {R"([[],[],[]])", true},
        {R"([[],[],[],[],[],[]])", false},
        {R"({"joins":[],"ratings":[]})", false},
        {R"({"joins":[],"ratings":[],"inventories":[],"sparksPurchases":null})", false},
    });
}

}  // namespace
}  // namespace vantor::player_events
