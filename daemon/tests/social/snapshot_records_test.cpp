// The social records the daemon sends back: the snapshot, every reply and
// notice subject, read as the clients read a response.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "social/records.h"
#include "tests/support/record_cases.h"

namespace vantor::social {
namespace {

using namespace testing;

// Read as a client reads it and written again, or why it was refused.
const std::string kPlayer = R"({"id":"u1","displayName":"Ann","handle":null})";
// Ten consecutive snapshot keys, from `friends` to `outbox`, with a trailing comma so the text can
// be spliced straight in front of `messagesUnread`. The keys `presenceSettings` and `party` sit
// among the lists because the written order is fixed; they are null, not empty arrays.
const std::string kEmptyLists =
    R"("friends":[],"incomingRequests":[],"outgoingRequests":[],"blocked":[],"presenceSettings":null,"party":null,)"
    R"("incomingInvitations":[],"outgoingInvitations":[],"conversations":[],"outbox":[],)";
// The snapshot as written with nothing in it: 22 keys, with unset values spelled out as null.
// Other tests edit this text with `replace_first`, so each fragment they look for has to stay
// exactly as it is here. It copies `kEmptyLists` while statics are set up, which happens in
// definition order, so that string must stay above.
const std::string kMinimal =
    R"({"revision":1,"availability":"available","playerId":null,"problem":null,"live":false,)" + kEmptyLists +
    R"("messagesUnread":0,"inboxUnread":0,"messagesRevision":0,"partyChatRevision":0,)"
    R"("inboxRevision":0,"presentation":null,"consent":null})";
// The same 22 values by position, in the key order of `kMinimal`. The closing bracket is left off
// on purpose: a test adds `]` for 22 elements, `,null]` for 23 or `,null,null]` for 24.
constexpr std::string_view kArray22 =
    R"([1,"available",null,null,false,[],[],[],[],null,null,[],[],[],[],0,0,0,0,0,null,null)";

// An unset `navigation` leaves no key behind when written, unlike `problem` or `consent`, which
// are written as null. That is why a snapshot has 23 fields but `kMinimal` shows 22 keys.
TEST(SocialSnapshot, NavigationAloneIsLeftOut) {
    Snapshot snapshot;
    snapshot.revision = 1;
    snapshot.availability = Availability::available;
    expect_round_trip(snapshot, kMinimal);
    // Three other spellings of the same snapshot: the array without its 23rd element, the array
    // with null there, and an object. The object omits the nullable `playerId`, `problem`,
    // `presentation` and `consent`, carries an unknown key `newer`, and gives `navigation` as
    // null.
    expect_response_reads(
        snapshot,
        {std::string(kArray22) + "]", std::string(kArray22) + ",null]",
         R"({"revision":1,"availability":"available","live":false,"newer":{"x":[1]},)" + kEmptyLists +
             R"("messagesUnread":0,"inboxUnread":0,"messagesRevision":0,"partyChatRevision":0,"inboxRevision":0,)"
             R"("navigation":null})"});
    snapshot.navigation = environment::Navigation{"r1", environment::link::Party{"pa"}};
    snapshot.problem = Problem::outbox_full;
    std::string with = replace_first(kMinimal, R"("problem":null)", R"("problem":"outbox_full")");
    // Drops the closing brace so that `navigation` can be appended as the last key. The three
    // braces ending the added text close the link, the navigation and the snapshot itself.
    with.pop_back();
    expect_round_trip(snapshot, with + R"(,"navigation":{"requestId":"r1","link":{"kind":"party","partyId":"pa"}}})");
}

// Lists and counters have no default, so leaving out `outbox` is refused, whereas a missing
// nullable key is accepted.
TEST(SocialSnapshot, Refusals) {
    // Cutting at the last comma removes one `,null` and leaves 21 elements, one short of the least
    // that is accepted. The message still names 23, the full field count, although 22 would do.
    // With 24 elements the wording differs, because all fields were filled and one value was left
    // over.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {std::string(kArray22.substr(0, kArray22.rfind(','))) + "]",
         "invalid length 21, expected struct Snapshot with 23 elements"},
        {std::string(kArray22) + ",null,null]", "invalid length 24, expected 23 elements in sequence"},
        {replace_first(kMinimal, R"("outbox":[],)", ""), "missing field `outbox`"},
        {replace_first(kMinimal, R"("availability":"available")", R"("availability":"offline")"),
         "unknown variant `offline`, expected one of `signed_out`, `loading`, `available`, `age_restricted`, "
         "`social_restricted`, `failed`"},
        {replace_first(kMinimal, R"("messagesUnread":0)", R"("messagesUnread":4294967296)"),
         "invalid value: integer `4294967296`, expected u32"},
        {replace_first(kMinimal, R"("problem":null)", R"("problem":"not_addable")"), ""},
        {replace_first(kMinimal, R"("revision":1)", R"("revision":-1)"), "invalid value: integer `-1`, expected u64"},
    };
    for (const auto& [text, message] : cases) {
        auto outcome = response_outcome<Snapshot>(text);
        // An empty message means that the text must be refused but the wording is not pinned down,
        // as for the problem `not_addable`.
        if (message.empty())
            EXPECT_NE(outcome, "ok") << text;
        else
            EXPECT_EQ(outcome, message) << text;
    }
    // 4294967295 is the largest u32, so it is accepted, while the refused case above is exactly
    // one more.
    EXPECT_EQ(
        response_outcome<Snapshot>(replace_first(kMinimal, R"("messagesUnread":0)", R"("messagesUnread":4294967295)")),
        "ok");
}

// The negative sequence makes sure that the number is read as signed, and the three nulls that
// unset values are still written out.
const std::string kChannel =
    R"({"id":"m1","conversationId":"c1","sequence":-5,"playerId":null,"text":"hi","createdAt":null,"expiresAt":null})";
const std::string kDirect =
    R"({"id":"d1","sequence":4,"senderId":"u1","text":"yo","createdAt":"2024-01-01T00:00:00Z"})";
// Built from `kPlayer` during static setup, so `kPlayer` has to be defined earlier in the file.
const std::string kRival = R"({"player":)" + kPlayer + R"(,"game":{"id":"g1","title":null},"updatedAt":null})";

// Every variant as the daemon writes it, in declaration order.
const std::vector<std::string>& replies() {
    // The position in this list doubles as the variant index: entry 0 is `done` and entry 16 is
    // `game_microphone`. A new reply has to be inserted at its declared place, not simply
    // appended. Being static, the list is built on the first call and the returned reference stays
    // valid.
    static const std::vector<std::string> all = {
        R"({"kind":"done"})",
        R"({"kind":"player","player":)" + kPlayer + R"(,"relationship":"friends"})",
        R"({"kind":"friend_code","code":{"code":"AB-12","revision":-3}})",
        R"({"kind":"invited","failures":[{"playerId":"u2","problem":"party_full"}]})",
        R"({"kind":"invitation","invitation":{"id":"i1","version":2,"direction":"outgoing","player":)" + kPlayer +
            R"(,"partyId":"pa","leaderId":"u1","memberCount":1,"memberLimit":8,"expiresAt":null,)"
            R"("createdAt":"2024-01-01T00:00:00Z"}})",
        R"({"kind":"party","party":{"id":"pa","leaderId":"u1","memberLimit":8,"version":3,"locked":false,)"
        R"("members":[{"player":)" +
            kPlayer + R"(,"joinedOrder":4294967295,"inActivityGame":null}],"activity":null}})",
        R"({"kind":"party_chat","conversationId":null,"messages":[)" + kChannel + "]}",
        R"({"kind":"party_message","message":)" + kChannel + "}",
        R"({"kind":"thread","messages":[)" + kDirect + R"(],"cursor":null,"complete":true})",
        R"({"kind":"sent","message":)" + kDirect + "}",
        R"({"kind":"queued","id":"0f8fad5b-d9cb-469f-a165-70867728950e"})",
        R"({"kind":"read","lastReadSequence":-1})",
        R"({"kind":"notifications","items":[{"id":"n1","subject":{"kind":"party_invite","playerId":"u2",)"
        R"("invitationId":"i1"},"createdAt":"2024-01-01T00:00:00Z","read":false,"player":null}],"cursor":"n2"})",
        R"({"kind":"reported","alreadyOpen":true})",
        R"({"kind":"rivals","rivals":[)" + kRival + R"(],"incoming":[],"outgoing":[]})",
        R"({"kind":"comparison","comparison":{"rival":)" + kRival +
            R"(,"since":null,"games":[{"gameId":"g1","title":"G","slug":null,)"
            R"("you":{"playtimeSeconds":60,"lastPlayedAt":null},"rival":{"playtimeSeconds":0,"lastPlayedAt":null},)"
            R"("rankings":[{"rankingId":"r1","you":{"rating":1500.50,"games":12,"position":3,"players":200},)"
            R"("rival":null}]}],"passportStamps":{"you":1,"rival":2}}})",
        R"({"kind":"game_microphone","microphone":{"state":"granted","revision":0}})",
    };
    return all;
}

TEST(SocialReply, EveryVariantByNameAndByPosition) {
    // Ties the list to the type: a reply added to the variant without a text here stops the test
    // before the loop.
    ASSERT_EQ(replies().size(), std::variant_size_v<Reply>);
    for (std::size_t i = 0; i < replies().size(); ++i) {
        const std::string& text = replies()[i];
        EXPECT_EQ(reread<Reply>(text), text);
        // Every text starts with `{"kind":"`, so the name begins at offset 9 and the search finds
        // its closing quote. The first 8 characters end at the colon; putting the index there and
        // skipping past the quote turns `{"kind":"done"}` into `{"kind":0}`. This relies on `kind`
        // coming first with no spaces.
        auto name_end = text.find('"', 9);
        std::string by_index = text.substr(0, 8) + std::to_string(i) + text.substr(name_end + 1);
        // The tag may arrive as a number but is written back as a name, so the expected result is
        // the original text.
        EXPECT_EQ(reread<Reply>(by_index), text) << by_index;
        auto value = json::read_text<Reply>(text, kResponse);
        // Has to be an assertion that stops the test, since the next line dereferences the value.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->index(), i) << text;
    }
    // Indexes run from 0 to 16, so 17 is the first one out of range.
    EXPECT_EQ(reread<Reply>(R"({"kind":17})"),
              "refused: invalid value: integer `17`, expected variant index 0 <= i < 17");
}

TEST(SocialReply, ReadingRules) {
    // In the array form the tag is not counted: `["thread",[],null]` has 2 of 3 elements, and
    // `["read",7,8]` has 2 where 1 is expected. An object may leave out a nullable key, so
    // `friend_code` without `code` reads as null, yet the array `["friend_code"]` is refused. A
    // repeated key is refused too, rather than the last one winning.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"kind":"done","extra":1})", R"({"kind":"done"})"},
        {R"({"kind":"thread","messages":[],"complete":true})",
         R"({"kind":"thread","messages":[],"cursor":null,"complete":true})"},
        {R"({"kind":"thread","messages":[]})", "refused: missing field `complete`"},
        {R"({"kind":"thread"})", "refused: missing field `messages`"},
        {R"(["thread",[],null])", "refused: invalid length 2, expected struct variant Reply::Thread with 3 elements"},
        {R"(["read",7,8])", "refused: invalid length 2, expected 1 element in sequence"},
        {R"(["friend_code"])", "refused: invalid length 0, expected struct variant Reply::FriendCode with 1 element"},
        {R"({"kind":"friend_code"})", R"({"kind":"friend_code","code":null})"},
        {R"({"kind":"game_microphone","microphone":null})", R"({"kind":"game_microphone","microphone":null})"},
        {R"({"kind":"rivals","rivals":[],"incoming":[]})", "refused: missing field `outgoing`"},
        {R"({"kind":"queued","id":"a","id":"b"})", "refused: duplicate field `id`"},
        {R"({"kind":"read","lastReadSequence":9223372036854775808})",
         "refused: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"kind":"comparison","comparison":null})", "refused: invalid type: null, expected struct Comparison"},
        {R"({"kind":"send_message"})",
         "refused: unknown variant `send_message`, expected one of `done`, `player`, `friend_code`, `invited`, "
         "`invitation`, `party`, `party_chat`, `party_message`, `thread`, `sent`, `queued`, `read`, "
         "`notifications`, `reported`, `rivals`, `comparison`, `game_microphone`"},
    };
    // `reread` gives either the text written back or `refused: ` and the reason, so one comparison
    // covers both outcomes.
    for (const auto& [text, expected] : cases) EXPECT_EQ(reread<Reply>(text), expected) << text;
}

TEST(NoticeSubject, EveryVariantByNameAndByPosition) {
    // Listed in the variant's order, since the loop below uses the position as the index.
    const std::vector<std::string> subjects = {
        R"({"kind":"friend_request","playerId":"p1"})",
        R"({"kind":"friend_accepted","playerId":"p1"})",
        R"({"kind":"direct_message","playerId":"p1"})",
        R"({"kind":"comment_reply","playerId":"p1","gameId":"g1","commentId":"c1"})",
        R"({"kind":"party_invite","playerId":"p1","invitationId":"i1"})",
        R"({"kind":"party_invite_accepted","playerId":"p1","partyId":"pa"})",
        R"({"kind":"rival_request","playerId":"p1"})",
        R"({"kind":"rival_accepted","playerId":"p1"})",
        R"({"kind":"idea_claimed","playerId":"p1","ideaId":"i1"})",
        R"({"kind":"idea_made","playerId":"p1","ideaId":"i1","gameId":"g1"})",
    };
    ASSERT_EQ(subjects.size(), std::variant_size_v<Subject>);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        EXPECT_EQ(reread<Subject>(subjects[i]), subjects[i]);
        // Same offsets as for replies: `comment_reply` at position 3 becomes
        // `{"kind":3,"playerId":...`.
        auto name_end = subjects[i].find('"', 9);
        EXPECT_EQ(reread<Subject>(subjects[i].substr(0, 8) + std::to_string(i) + subjects[i].substr(name_end + 1)),
                  subjects[i]);
    }
    // `kind` may come last, and a key that belongs to another subject, such as `gameId` on a party
    // invite, is dropped. Index 10 is an invalid value because it is out of range, while -1 is an
    // invalid type because an index cannot be negative. Names are case-sensitive.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {R"({"invitationId":"i1","playerId":"p1","gameId":"g","kind":"party_invite"})",
         R"({"kind":"party_invite","playerId":"p1","invitationId":"i1"})"},
        {R"(["comment_reply","p1","g1","c1"])",
         R"({"kind":"comment_reply","playerId":"p1","gameId":"g1","commentId":"c1"})"},
        {R"({"kind":10,"playerId":"p1"})", "refused: invalid value: integer `10`, expected variant index 0 <= i < 10"},
        {R"({"kind":-1,"playerId":"p1"})", "refused: invalid type: integer `-1`, expected variant identifier"},
        {R"({"kind":"Friend_request","playerId":"p1"})", ""},
        {R"({"kind":"idea_made","playerId":"p1","gameId":"g1"})", "refused: missing field `ideaId`"},
        {R"(["party_invite","p1"])",
         "refused: invalid length 1, expected struct variant Subject::PartyInvite with 2 elements"},
        {R"(["rival_request","p1",5])", "refused: invalid length 2, expected 1 element in sequence"},
    };
    for (const auto& [text, expected] : cases) {
        // Here an empty expectation checks only the start of the message, so the list of known
        // names does not have to be repeated.
        if (expected.empty())
            EXPECT_TRUE(reread<Subject>(text).starts_with("refused: unknown variant")) << text;
        else
            EXPECT_EQ(reread<Subject>(text), expected) << text;
    }
}

TEST(SocialRecords, LeftOutKeysAndDefaultsOfTheArrayForm) {
    // An unset `player` is written as null, but an unset `game` is left out altogether.
    const std::string notice =
        R"({"id":"n1","subject":{"kind":"friend_request","playerId":"p1"},"createdAt":"t","read":false,"player":null})";
    EXPECT_EQ(reread<Notice>(notice), notice);
    // Five elements are enough because the sixth, `game`, may be missing. The subject inside is
    // read from its array form as well.
    EXPECT_EQ(reread<Notice>(R"(["n1",["friend_request","p1"],"t",false,null])"), notice);
    // `player` is nullable, yet by position it has to be there.
    EXPECT_EQ(reread<Notice>(R"(["n1",["friend_request","p1"],"t",false])"),
              "refused: invalid length 4, expected struct Notice with 6 elements");
    // In an object the missing `player` is filled in as null, and it is written ahead of `game`.
    EXPECT_EQ(reread<Notice>(R"({"id":"n1","subject":{"kind":"friend_request","playerId":"p1"},"createdAt":"t",)"
                             R"("read":false,"game":{"id":"g1","title":null}})"),
              R"({"id":"n1","subject":{"kind":"friend_request","playerId":"p1"},"createdAt":"t","read":false,)"
              R"("player":null,"game":{"id":"g1","title":null}})");

    // All ten fields by position, with the player nested as an array too; the last two nulls are
    // `expiresAt` and `createdAt`.
    const std::string invitation_ten = R"(["i1",2,"incoming",["u1","Ann",null],"pa","u1",1,8,null,null])";
    EXPECT_EQ(
        reread<Invitation>(invitation_ten),
        R"({"id":"i1","version":2,"direction":"incoming","player":)" + kPlayer +
            R"(,"partyId":"pa","leaderId":"u1","memberCount":1,"memberLimit":8,"expiresAt":null,"createdAt":null})");
    // The fourth element may be left out and then leaves no key in the written text; with only two
    // elements, `sheet` is missing and the record is refused.
    EXPECT_EQ(reread<PartyPresentation>(R"(["r1","g1","room"])"), R"({"requestId":"r1","gameId":"g1","sheet":"room"})");
    EXPECT_EQ(reread<PartyPresentation>(R"(["r1","g1"])"),
              "refused: invalid length 2, expected struct PartyPresentation with 4 elements");
    // The seventh field, `activity`, is nullable but is written as null when unset, so the array
    // form does not let it be left out.
    EXPECT_EQ(reread<Party>(R"(["pa","u1",8,3,false,[]])"),
              "refused: invalid length 6, expected struct Party with 7 elements");
}

TEST(SocialRecords, OutgoingRefusesUnknownKeys) {
    const std::string outgoing =
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","peerId":"u2","text":"hi","createdAt":"2024-01-01T00:00:00.000Z","failure":null})";
    EXPECT_EQ(reread<Outgoing>(outgoing), outgoing);
    // A variant without data may also arrive as an object with its name as the key and null as the
    // value; it is written back as the plain string.
    EXPECT_EQ(reread<Outgoing>(replace_first(outgoing, R"("failure":null)", R"("failure":{"retryable":null})")),
              replace_first(outgoing, R"("failure":null)", R"("failure":"retryable")"));
    // The unknown key is reported even though `peerId` and others are missing, so it is caught
    // while keys are read, before the check for missing ones.
    EXPECT_EQ(reread<Outgoing>(R"({"note":1,"id":"x"})"),
              "refused: unknown field `note`, expected one of `id`, `peerId`, `text`, `createdAt`, `failure`");
    // The contrast to `Outgoing`: a direct message ignores the same extra key and drops it when
    // written.
    EXPECT_EQ(reread<DirectMessage>(replace_first(kDirect, "{", R"({"note":1,)")), kDirect);
}

TEST(SocialRecords, RatingKeepsItsDigits) {
    // These spellings would not all survive a trip through a double: `1500.50` would lose its last
    // zero, `1e3` could become 1000, and the 30-digit integer has more digits than a double holds.
    // The rating is therefore compared as text.
    for (std::string_view rating : {"1500.50", "100", "1e3", "-0.0", "123456789012345678901234567890"}) {
        const std::string text =
            std::string(R"({"rating":)") + std::string(rating) + R"(,"games":1,"position":1,"players":1})";
        EXPECT_EQ(reread<RankingPlace>(text), text);
    }
    EXPECT_EQ(reread<RankingPlace>(R"([1500.5,12,3,200])"),
              R"({"rating":1500.5,"games":12,"position":3,"players":200})");
    // A string of digits is not accepted in place of a number, and null is not either.
    EXPECT_EQ(reread<RankingPlace>(R"({"rating":"1500","games":1,"position":1,"players":1})"),
              R"(refused: invalid type: string "1500", expected a JSON number)");
    EXPECT_EQ(reread<RankingPlace>(R"({"rating":null,"games":1,"position":1,"players":1})"),
              "refused: invalid type: null, expected a JSON number");
    // JSON allows no leading zero and requires a digit after the point.
    EXPECT_EQ(json::NumberText::parse("01"), std::nullopt);
    EXPECT_EQ(json::NumberText::parse("1."), std::nullopt);
    // Stops the test if parsing fails, because the result is dereferenced next. The capital E and
    // the plus sign must come back unchanged.
    ASSERT_TRUE(json::NumberText::parse("-1.5E+3").has_value());
    EXPECT_EQ(json::to_json(*json::NumberText::parse("-1.5E+3")), "-1.5E+3");
}

TEST(SocialRecords, ConsentAndMicrophone) {
    const std::string consent =
        R"({"requestId":"r1","gameId":"g1","gameName":"G","permissions":[{"id":"device.microphone","title":"Mic",)"
        R"("description":"Talk"}],"problem":null,"microphone":true})";
    EXPECT_EQ(reread<ConsentPresentation>(consent), consent);
    // Removes a key from inside the permission list: a fault in a nested record refuses the whole
    // one, and the message carries no path to it.
    EXPECT_EQ(reread<ConsentPresentation>(replace_first(consent, R"(,"description":"Talk")", "")),
              "refused: missing field `description`");
    // Numbers are not converted to booleans, so 1 is not taken for true.
    EXPECT_EQ(reread<ConsentPresentation>(replace_first(consent, R"("microphone":true)", R"("microphone":1)")),
              "refused: invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(reread<GameMicrophone>(R"({"state":"undeclared","revision":-1})"),
              R"({"state":"undeclared","revision":-1})");
    // 9223372036854775808 is one more than the largest i64, whereas the negative revision above is
    // accepted.
    EXPECT_EQ(reread<GameMicrophone>(R"({"state":"granted","revision":9223372036854775808})"),
              "refused: invalid value: integer `9223372036854775808`, expected i64");
}

}  // namespace
}  // namespace vantor::social
