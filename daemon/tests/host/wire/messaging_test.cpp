/*
 * Fixes how messaging, player-state and permission records are read from JSON, down to the wording
 * of each refusal. The outcome helper yields "ok" or the error text for a row, while read gives
 * the record itself so that its values can be compared. A record may be an object with named
 * fields or an array in field order. Reading settles shape and type only: a limit of 65535 is fine
 * here, although the request builder refuses a friends page above 100.
 */
#include "host/messaging/records.h"

#include <gtest/gtest.h>

#include "host/model/player_snapshot.h"
#include "read_outcome.h"

namespace vantor::messaging {
namespace {

using wire_test::Case;
using wire_test::outcome;
using wire_test::read;

// The createdAt value is no real time, yet it reads well, because the record takes it as a plain
// string. Time formats are checked when an upstream answer is mapped.
const std::string kMessage = R"({"id":"m","sequence":1,"senderId":"s","text":"t","createdAt":"c"})";

TEST(MessagingRecords, Friends) {
    // Errors surface in reading order. With a numeric playerId and an unknown status, the playerId
    // is reported because it comes first. A handle of 5 is reported before the missing playerId,
    // as absent fields are looked for only after the present ones are read.
    const std::vector<Case> cases{
        {R"({"playerId":"p","displayName":"D"})", "ok"},
        {R"(["p","D"])", "ok"},
        {R"(["p"])", "invalid length 1, expected struct Friend with 4 elements"},
        {R"({"playerId":"p","displayName":"D","handle":null,"status":null})", "ok"},
        {R"({"playerId":"p","displayName":"D","status":"away"})",
         "unknown variant `away`, expected one of `offline`, `online`, `in_this_game`, `in_other_game`"},
        {R"({"playerId":"p","displayName":"D","status":{"online":null}})", "ok"},
        {R"({"playerId":5,"displayName":"D","status":"away"})", "invalid type: number, expected a string"},
        {R"({"handle":5})", "invalid type: number, expected a string"},
        {R"({"handle":"h"})", "missing field `playerId`"},
        {R"(["p","D",null,null,null])", "invalid length 5, expected fewer elements in array"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Friend>(c.input), c.expected) << c.input;
    // Two elements suffice for a record of four fields, because the last two are optional and stay
    // empty.
    EXPECT_EQ(read<Friend>(R"(["p","D"])"), (Friend{"p", "D", std::nullopt, std::nullopt}));
    // An enum value may also be an object whose only key is its name, with null as the content; it
    // reads the same as the bare string "online".
    EXPECT_EQ(read<Friend>(R"({"playerId":"p","displayName":"D","status":{"online":null}})").status,
              FriendStatus::online);
}

TEST(MessagingRecords, ConversationsMessagesAndPages) {
    // lastMessage is required, so null is a type error here, unlike a friend's optional handle.
    // Nested records accept the array form as well.
    const std::vector<Case> conversations{
        {R"({"playerId":"p","displayName":"D","lastMessage":)" + kMessage + R"(,"lastReadSequence":0,"unread":0})",
         "ok"},
        {R"({"playerId":"p","displayName":"D","lastMessage":null,"lastReadSequence":0,"unread":0})",
         "invalid type: null, expected struct DirectMessage"},
        {R"(["p","D",["m",1,"s","t","c"],0,0])", "ok"},
        {R"({"playerId":"p","displayName":"D","lastMessage":)" + kMessage +
             R"(,"lastReadSequence":0,"unread":0,"muted":false})",
         "unknown field `muted`, expected one of `playerId`, `displayName`, `lastMessage`, `lastReadSequence`, "
         "`unread`"},
    };
    for (const auto& c : conversations) EXPECT_EQ(outcome<Conversation>(c.input), c.expected) << c.input;

    // 18446744073709551615 is the largest unsigned 64-bit value. One more, a negative number and a
    // fraction all give the same "invalid number", so the text does not tell which rule was
    // broken.
    const std::vector<Case> messages{
        {R"(["m",18446744073709551615,"s","t","c"])", "ok"},
        {R"(["m",18446744073709551616,"s","t","c"])", "invalid number"},
        {R"(["m",-1,"s","t","c"])", "invalid number"},
        {R"(["m",1.5,"s","t","c"])", "invalid number"},
        {R"(["m",1,"s","t",5])", "invalid type: number, expected a string"},
    };
    for (const auto& c : messages) EXPECT_EQ(outcome<DirectMessage>(c.input), c.expected) << c.input;

    // In "[[]]" the inner array is the list of items, empty but present, whereas "[]" lacks that
    // list altogether. An error inside an item is passed on as it stands, without the item's
    // index.
    const std::vector<Case> pages{
        {R"({"items":[]})", "ok"},
        {R"({"items":null})", "invalid type: null, expected a sequence"},
        {R"({"nextCursor":"c"})", "missing field `items`"},
        {R"([[]])", "ok"},
        {R"([])", "invalid length 0, expected struct Page with 2 elements"},
        {R"({"items":[["p","D"],{"playerId":"q"}]})", "missing field `displayName`"},
    };
    for (const auto& c : pages) EXPECT_EQ(outcome<Page<Friend>>(c.input), c.expected) << c.input;
    EXPECT_EQ(read<Page<Friend>>(R"({"items":[]})").next_cursor, std::nullopt);
    EXPECT_EQ(outcome<Page<DirectMessage>>(R"({"items":[)" + kMessage + R"(],"nextCursor":"n"})"), "ok");
}

TEST(MessagingRecords, RequestsAndReceipts) {
    // Both fields are optional, so an empty object and an empty array are complete requests. The
    // limit is an unsigned 16-bit number: 65535 fits and 65536 does not.
    const std::vector<Case> page_requests{
        {"{}", "ok"},
        {"[]", "ok"},
        {R"({"limit":65535})", "ok"},
        {R"({"limit":65536})", "invalid number"},
        {R"({"limit":null})", "ok"},
        {R"({"cursor":"c","limit":1,"x":1})", "unknown field `x`, expected `cursor` or `limit`"},
    };
    for (const auto& c : page_requests) EXPECT_EQ(outcome<PageRequest>(c.input), c.expected) << c.input;
    EXPECT_EQ(read<PageRequest>("[]"), PageRequest{});

    // Only the player id is required here, so one element is enough but an empty array is not.
    EXPECT_EQ(read<HistoryRequest>(R"(["p"])"), (HistoryRequest{"p", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(outcome<HistoryRequest>("[]"), "invalid length 0, expected struct HistoryRequest with 4 elements");
    EXPECT_EQ(outcome<SendRequest>(R"(["p"])"), "invalid length 1, expected struct SendRequest with 2 elements");
    // A digit string is not converted to a number, and the error quotes the string that was found.
    EXPECT_EQ(outcome<ReadRequest>(R"({"playerId":"p","sequence":"1"})"), "invalid type: string \"1\", expected u64");
    EXPECT_EQ(outcome<SendReceipt>(R"(["m",1,"s"])"), "invalid length 3, expected struct SendReceipt with 4 elements");
    EXPECT_EQ(read<ReadReceipt>(R"({"playerId":"p","lastReadSequence":4})"), (ReadReceipt{"p", 4}));
}

TEST(MessagingRecords, PlayerStateAndPurchaseRequestPages) {
    // The snapshot may be null but may not be left out: null is kept as a value, while a missing
    // field or a three-element array is an error.
    EXPECT_EQ(outcome<model::SnapshotResponse>(R"({"playerId":"p","gameId":"g","cursor":"c","snapshot":null})"), "ok");
    EXPECT_TRUE(read<model::SnapshotResponse>(R"(["p","g","c",null])").snapshot.is_null());
    EXPECT_EQ(outcome<model::SnapshotResponse>(R"({"playerId":"p","gameId":"g","cursor":"c"})"),
              "missing field `snapshot`");
    EXPECT_EQ(outcome<model::SnapshotResponse>(R"(["p","g","c"])"),
              "invalid length 3, expected struct SnapshotResponse with 4 elements");
    // Items may be JSON of different kinds, as they are kept as trees. Unlike the messaging page,
    // this one requires nextCursor and refuses null for it.
    const std::vector<Case> pages{
        {R"({"items":[1,"a",null,{"b":[]}],"nextCursor":""})", "ok"},
        {R"({"items":[],"nextCursor":null})", "invalid type: null, expected a string"},
        {R"({"items":[]})", "missing field `nextCursor`"},
    };
    for (const auto& c : pages) EXPECT_EQ(outcome<player_projection::Page>(c.input), c.expected) << c.input;
    // The item is compared with a number made from the text "1.50", not with a floating-point
    // value.
    EXPECT_EQ(read<player_projection::Page>(R"({"items":[1.50,null],"nextCursor":""})").items.at(0),
              json::Value::number("1.50"));
}

TEST(PermissionRecords, GamePermissionsAndConsent) {
    // A single unknown permission fails the whole record. A raw upstream answer naming
    // device.camera still gets through map_upstream_response, which drops that entry. A state in
    // object form must hold null, so {"granted":true} is refused.
    const std::vector<Case> cases{
        {R"({"gameId":"g","buildId":"b","revision":18446744073709551615,"permissions":[]})", "ok"},
        {R"({"gameId":"g","buildId":"b","revision":-1,"permissions":[]})", "invalid number"},
        {R"({"gameId":"g","buildId":"b","revision":1,"permissions":null})", "invalid type: null, expected a sequence"},
        {R"(["g","b",1,[["device.microphone","granted",false]]])", "ok"},
        {R"(["g","b",1,[{"permission":"game.chat.send","state":{"granted":null},"declared":true}]])", "ok"},
        {R"(["g","b",1,[{"permission":"game.chat.send","state":{"granted":true},"declared":true}]])",
         "invalid type: boolean `true`, expected unit"},
        {R"(["g","b",1,[["device.camera","granted",true]]])",
         "unknown variant `device.camera`, expected one of `social.friends.read`, `social.messages.read`, "
         "`social.messages.send`, `social.messages.read_state.write`, `game.chat.send`, `device.microphone`"},
        {R"(["g","b",1,[["game.chat.send","granted"]]])",
         "invalid length 2, expected struct PermissionStatus with 3 elements"},
        {R"(["g","b",1,[{"permission":"game.chat.send","state":"denied","declared":true,"x":1}]])",
         "unknown field `x`, expected one of `permission`, `state`, `declared`"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<GamePermissions>(c.input), c.expected) << c.input;
    const auto status = read<PermissionStatus>(R"(["device.microphone","granted",false])");
    EXPECT_EQ(status, (PermissionStatus{host::Permission::device_microphone, PermissionState::granted, false}));

    // An empty list is a readable request; it is build_consent_request that refuses to ask for
    // nothing.
    EXPECT_EQ(outcome<ConsentRequest>(R"({"permissions":[]})"), "ok");
    EXPECT_EQ(read<ConsentRequest>(R"([["game.chat.send"]])").permissions,
              std::vector<host::Permission>{host::Permission::game_chat_send});
    // The empty array lacks the record's one element, while null in the named form is an element
    // of the wrong type, hence the two different errors.
    EXPECT_EQ(outcome<ConsentRequest>("[]"), "invalid length 0, expected struct ConsentRequest with 1 element");
    EXPECT_EQ(outcome<ConsentRequest>(R"({"permissions":null})"), "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace vantor::messaging
