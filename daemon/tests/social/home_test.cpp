/*
 * Feeds JSON as the platform would send it to the readers for friends, requests, blocked players,
 * invitations, parties and conversations, and compares the records they give. The list readers go
 * through an array entry by entry and leave out what they cannot use, while the single-answer
 * readers return nothing at all. Optional details that do not read are dropped or replaced without
 * losing the entry around them. The last tests cover text typed by players, handles and friend
 * codes, with a Python script as a second opinion on handles.
 */
#include "social/home.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "social/friend_checks.h"
#include "social/presentation.h"
#include "tests/support/peer_script.h"

namespace vantor::social {
namespace {

// The text must be JSON with an array at the top. The array is moved out of the parsed value,
// which is a local and ends here.
json::Array items(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return std::move(value->as_array());
}

// For texts known to be well formed: the result is dereferenced without a check.
json::Value tree(std::string_view text) { return *json::parse_tree(text); }

// Works for any list whose entries hold a player, so one helper serves friends, requests and
// conversations.
std::vector<std::string> ids(const auto& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.player.id);
    return out;
}

TEST(SocialLists, BadEntriesAreLeftOutInOrder) {
    const auto friends = home::collect_friends(items(R"([
        {"playerId":"p1","displayName":"One"},
        {"displayName":"No id"},
        {"playerId":"p3","handle":"three"},
        "p4",
        {"playerId":"p1","displayName":"One"}
    ])"));
    EXPECT_EQ(ids(friends), (std::vector<std::string>{"p1", "p3", "p1"}));  // duplicates kept
    // With no display name given, the handle fills both the name and the handle.
    EXPECT_EQ(friends[1].player, (Player{"p3", "three", "three"}));
    EXPECT_TRUE(home::collect_friends(items("[]")).empty());
    // Entries of the wrong JSON type are skipped just like objects without a usable id, and a list
    // with nothing usable is empty, not an error.
    EXPECT_TRUE(home::collect_blocked(items(R"([1,null,[],{"playerId":""}])")).empty());
    EXPECT_TRUE(home::collect_conversations(items(R"(["x",{}])")).empty());
    EXPECT_TRUE(home::collect_party_invitations(items(R"([true])")).empty());
}

TEST(SocialLists, PlayerIds) {
    // Each id is a raw piece of JSON with its own quotes, which lets the last row be a number. The
    // display name in the loop is good, so the id alone decides. 128 characters is the limit, and
    // a dot is fine within an id although three dots alone are not.
    const std::pair<std::string, bool> cases[] = {
        {R"("p-1_A.b~!")", true},
        {'"' + std::string(128, 'x') + '"', true},
        {'"' + std::string(129, 'x') + '"', false},
        {R"("")", false},
        {R"("...")", false},
        {R"("a b")", false},
        {R"("a/b")", false},
        {R"("a:b")", false},
        {R"("a?b")", false},
        {R"("a#b")", false},
        {R"("a%b")", false},
        {R"("a\\b")", false},
        {R"("é")", false},
        {"12", false},
    };
    for (const auto& [id, reads] : cases) {
        auto list = home::collect_friends(items(R"([{"displayName":"D","playerId":)" + id + "}]"));
        EXPECT_EQ(list.size(), reads ? 1u : 0u) << id;
    }
}

TEST(SocialLists, DisplayNamesAndHandles) {
    const std::string seventy = "abcdefghij" + std::string(60, 'x');
    // The name is trimmed and cut to 64 characters, and when it is blank, not a string or holds a
    // control character the handle takes its place. With neither, the entry goes: c has no handle,
    // e has one in upper case, and i has one of 25 characters, one more than the 24 of h. A
    // received handle is not lower-cased, unlike one that a player types.
    const auto requests = home::collect_friend_requests(items(R"([
        {"playerId":"a","displayName":")" + seventy + R"("},
        {"playerId":"b","displayName":" Bee "},
        {"playerId":"c","displayName":"   "},
        {"playerId":"d","displayName":"   ","handle":"dee_1"},
        {"playerId":"e","displayName":"tab\there","handle":"Upper"},
        {"playerId":"f","displayName":"\u00e9t\u00e9 \u2003","handle":"ab"},
        {"playerId":"g","displayName":"x\u0085y","handle":"gee"},
        {"playerId":"h","displayName":7,"handle":"h12345678901234567890123"},
        {"playerId":"i","handle":"i123456789012345678901234"}
    ])"),
                                                        Direction::outgoing);
    ASSERT_EQ(ids(requests), (std::vector<std::string>{"a", "b", "d", "f", "g", "h"}));
    EXPECT_EQ(requests[0].player.display_name, seventy.substr(0, 64));
    EXPECT_EQ(requests[1].player.display_name, "Bee");
    EXPECT_EQ(requests[2].player, (Player{"d", "dee_1", "dee_1"}));
    EXPECT_EQ(requests[3].player, (Player{"f", "\u00e9t\u00e9", std::nullopt}));  // handle too short
    EXPECT_EQ(requests[4].player.display_name, "gee");                            // a C1 control refuses the name
    EXPECT_EQ(requests[5].player.display_name, "h12345678901234567890123");
    // The direction comes from the caller, as the entries do not carry it.
    for (const auto& request : requests) EXPECT_EQ(request.direction, Direction::outgoing);
    // 64 characters, not bytes.
    const std::string wide = std::string(30, 'a') + [] {
        // Forty two-byte letters after thirty single-byte ones make 70 characters in 110 bytes.
        // The 64th character is thus well past the 64th byte.
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\u00e9";
        return s;
    }();
    const auto cut = home::collect_friends(items(R"([{"playerId":"w","displayName":")" + wide + R"("}])"));
    ASSERT_EQ(cut.size(), 1u);
    // The cut keeps the 30 letters and 34 of the accented ones: 30 + 34 = 64 characters, or 30 +
    // 68 = 98 bytes. Counting bytes would stop at 17 accented letters.
    EXPECT_EQ(cut[0].player.display_name, wide.substr(0, 30 + 34 * 2));
}

TEST(SocialLists, BlockedPlayersFallBackToPlayer) {
    // A blocked player with no usable name is kept under the name Player, so the entry stays in
    // the list. Only the missing id drops one. A createdAt with a date but no time is left empty,
    // and the entry survives.
    const auto blocked = home::collect_blocked(items(R"([
        {"playerId":"a","displayName":"   ","createdAt":"2025-03-01T10:00:00Z"},
        {"playerId":"b","displayName":"Bea","createdAt":"2025-03-01"},
        {"displayName":"nobody"}
    ])"));
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[0], (BlockedPlayer{{"a", "Player", std::nullopt}, "2025-03-01T10:00:00Z"}));
    EXPECT_EQ(blocked[1], (BlockedPlayer{{"b", "Bea", std::nullopt}, std::nullopt}));
    const auto requests = home::collect_friend_requests(
        items(R"([{"playerId":"a","displayName":"   "},{"playerId":"b","handle":"bob","updatedAt":"2025-03-01"},)"
              R"({"playerId":"c","handle":"cat","updatedAt":"2025-03-01T10:00:00.5+02:00"}])"),
        Direction::incoming);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (FriendRequest{{"b", "bob", "bob"}, Direction::incoming, std::nullopt}));
    EXPECT_EQ(requests[1].updated_at, "2025-03-01T10:00:00.5+02:00");  // kept as received
}

TEST(SocialLists, FriendPresence) {
    // Presence is read apart from the friend, so all seven stay. An unknown state, one in the
    // wrong case or a bare string gives no presence. A game is kept only while playing: b is
    // online and loses it. For d both the id and the title are unusable, and the state alone
    // remains.
    const auto friends = home::collect_friends(items(R"([
        {"playerId":"a","handle":"aaa","presence":{"state":"away"}},
        {"playerId":"b","handle":"bbb","presence":{"state":"online","gameId":"g1","gameTitle":"Game"}},
        {"playerId":"c","handle":"ccc","presence":{"state":"playing","gameId":"g1","gameTitle":" Game "}},
        {"playerId":"d","handle":"ddd","presence":{"state":"playing","gameId":"g/1","gameTitle":""}},
        {"playerId":"e","handle":"eee","presence":"online"},
        {"playerId":"f","handle":"fff","presence":{"state":"offline"},"updatedAt":"2025-01-02T03:04:05Z"},
        {"playerId":"g","handle":"ggg","presence":{"state":"Online"},"updatedAt":5}
    ])"));
    ASSERT_EQ(friends.size(), 7u);
    EXPECT_EQ(friends[0].presence, std::nullopt);
    EXPECT_EQ(friends[1].presence, (Presence{PresenceState::online, std::nullopt, std::nullopt}));
    EXPECT_EQ(friends[2].presence, (Presence{PresenceState::playing, "g1", "Game"}));
    EXPECT_EQ(friends[3].presence, (Presence{PresenceState::playing, std::nullopt, std::nullopt}));
    EXPECT_EQ(friends[4].presence, std::nullopt);
    EXPECT_EQ(friends[5].presence, (Presence{PresenceState::offline, std::nullopt, std::nullopt}));
    EXPECT_EQ(friends[5].since, "2025-01-02T03:04:05Z");
    EXPECT_EQ(friends[6].presence, std::nullopt);
    EXPECT_EQ(friends[6].since, std::nullopt);
}

TEST(SocialLists, PartyInvitations) {
    const std::string good = R"({"direction":"incoming","invitation":{"id":"i1","version":2,
        "expiresAt":"2025-05-01T00:00:00Z","createdAt":"soon"},
        "party":{"id":"p1","leaderUserId":"u1","memberCount":3,"memberLimit":40,"activity":{"gameId":"g2"}},
        "inviter":{"playerId":"u1"}})";
    const auto invitations = home::collect_party_invitations(items("[" + good + "]"));
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0], (Invitation{.id = "i1",
                                          .version = 2,
                                          .direction = Direction::incoming,
                                          .player = {"u1", "Vantor player", std::nullopt},
                                          .party_id = "p1",
                                          .leader_id = "u1",
                                          .member_count = 3,
                                          .member_limit = 32,
                                          .expires_at = "2025-05-01T00:00:00Z",
                                          .created_at = std::nullopt,
                                          .game = InvitedGame{"g2", std::nullopt}}));

    auto read = [](std::string_view text) { return presentation::read_party_invitation(tree(text)); };
    // The party object is left open, so each text that uses this must close it with a brace before
    // adding the other player.
    const std::string base = R"("invitation":{"id":"i1","version":1},"party":{"id":"p1","leaderUserId":"u1",)"
                             R"("memberCount":0,"memberLimit":0)";
    // The other side is the invitee for an outgoing invitation.
    auto outgoing = read(R"({"direction":"outgoing",)" + base + R"(},"invitee":{"playerId":"u2","handle":"two"}})");
    ASSERT_TRUE(outgoing);
    EXPECT_EQ(outgoing->player, (Player{"u2", "two", "two"}));
    // A limit of 0 is raised to 1, the lower end of the range whose upper end is 32.
    EXPECT_EQ(outgoing->member_limit, 1u);
    EXPECT_EQ(outgoing->game, std::nullopt);
    // Each text breaks one thing: the player under the wrong side's name, a direction in the wrong
    // case or missing, a bad player id, version 0, a negative member count, and no leader. A count
    // of 0 is fine, as the outgoing invitation shows.
    for (const std::string& bad : std::vector<std::string>{
             R"({"direction":"outgoing",)" + base + R"(},"inviter":{"playerId":"u2"}})",
             R"({"direction":"Incoming",)" + base + R"(},"inviter":{"playerId":"u2"}})",
             R"({)" + base + R"(},"inviter":{"playerId":"u2"}})",
             R"({"direction":"incoming",)" + base + R"(},"inviter":{"playerId":"u/2"}})",
             R"({"direction":"incoming","invitation":{"id":"i1","version":0},"party":{"id":"p1","leaderUserId":"u1",)"
             R"("memberCount":0,"memberLimit":1},"inviter":{"playerId":"u2"}})",
             R"({"direction":"incoming","invitation":{"id":"i1","version":1},"party":{"id":"p1","leaderUserId":"u1",)"
             R"("memberCount":-1,"memberLimit":1},"inviter":{"playerId":"u2"}})",
             R"({"direction":"incoming","invitation":{"id":"i1","version":1},"party":{"id":"p1",)"
             R"("memberCount":1,"memberLimit":1},"inviter":{"playerId":"u2"}})",
         }) {
        EXPECT_FALSE(read(bad)) << bad;
    }
    // The game: the entry's own, else the party's, else its activity; the
    // first one given decides even when it does not read.
    const std::string head =
        R"({"direction":"incoming","inviter":{"playerId":"u2"},"invitation":{"id":"i","version":1},)";
    // Left open as well, so that a game and an activity can be added inside the party.
    const std::string party = R"("party":{"id":"p","leaderUserId":"l","memberCount":1,"memberLimit":4)";
    EXPECT_EQ(
        read(head + party + R"(,"game":{"gameId":"pg"},"activity":{"gameId":"ag"}},"game":{"id":"eg","title":"T"}})")
            ->game,
        (InvitedGame{"eg", "T"}));
    // A null counts as not given, so the choice passes on to the party's game. These two cases
    // also show that a game may use id and title or gameId and gameTitle.
    EXPECT_EQ(
        read(head + party + R"(,"game":{"gameId":"pg","gameTitle":"PT"},"activity":{"gameId":"ag"}},"game":null})")
            ->game,
        (InvitedGame{"pg", "PT"}));
    // The party's game has no id and so does not read, yet it still hides the activity, which
    // would have read.
    EXPECT_EQ(read(head + party + R"(,"game":{"title":"no id"},"activity":{"gameId":"ag"}}})")->game, std::nullopt);
}

TEST(SocialLists, Parties) {
    const std::string base = R"("id":"party-1","leaderUserId":"lead","version":4,"members":[])";
    struct Case {
        std::string extra;
        bool reads;
        // The value expected when the limit is missing or is not a usable number.
        std::uint32_t member_limit = 8;
        bool locked = false;
    };
    // A number outside 1 to 32 is moved to the nearer end, so 0 gives 1 and 100 gives 32. A string
    // or a negative number is not read as a limit at all and gives the default of 8, which is why
    // -2 does not become 1. A party is locked when it names an attempt, and an empty name does not
    // count.
    const Case cases[] = {
        {"", true},
        {R"(,"state":"active")", true},
        {R"(,"state":"ended")", false},
        {R"(,"state":7)", true},  // not a string: active
        {R"(,"memberLimit":0)", true, 1},
        {R"(,"memberLimit":100)", true, 32},
        {R"(,"memberLimit":"6")", true, 8},
        {R"(,"memberLimit":-2)", true, 8},
        {R"(,"activeAttemptId":"a1")", true, 8, true},
        {R"(,"activeAttemptId":"")", true, 8, false},
    };
    for (const auto& c : cases) {
        const auto party = presentation::read_party(tree("{" + base + c.extra + "}"));
        ASSERT_EQ(party.has_value(), c.reads) << c.extra;
        if (!party) continue;
        EXPECT_EQ(party->member_limit, c.member_limit) << c.extra;
        EXPECT_EQ(party->locked, c.locked) << c.extra;
        EXPECT_EQ(party->version, 4u);
    }
    // The id current is refused although its characters are fine. The members list must be present
    // even when it is empty, and versions start at 1.
    for (const std::string broken :
         {R"({"id":"current","leaderUserId":"lead","version":4,"members":[]})",
          R"({"id":"party-1","leaderUserId":"lead","version":0,"members":[]})",
          R"({"id":"party-1","leaderUserId":"lead","version":4})", R"({"id":"party-1","version":4,"members":[]})",
          R"({"id":"a/b","leaderUserId":"lead","version":4,"members":[]})", "null", "[]"}) {
        EXPECT_FALSE(presentation::read_party(tree(broken))) << broken;
    }
}

TEST(SocialLists, PartyMembersInJoiningOrder) {
    // The orders read are 3 for c, 1 for a and 1 for b. The member called none has no order, and
    // 4294967296 is 2^32, one past what 32 bits hold, so both count as -1. The member without an
    // id is left out, even with an order of 0.
    const auto party = presentation::read_party(tree(R"({"id":"p","leaderUserId":"a","version":1,"members":[
        {"userId":"c","displayName":"C","joinedOrder":3,"inActivityGame":true},
        {"userId":"none"},
        {"displayName":"no id","joinedOrder":0},
        {"userId":"a","handle":"ann","joinedOrder":1,"inActivityGame":"yes"},
        {"userId":"big","joinedOrder":4294967296},
        {"userId":"b","joinedOrder":1}
    ],"activity":{"gameId":"g1","gameTitle":" Game ","setByUserId":"a"}})"));
    ASSERT_TRUE(party);
    std::vector<std::string> order;
    for (const auto& m : party->members) order.push_back(m.player.id);
    // No usable order sorts first (as -1), ties keep the platform's order.
    EXPECT_EQ(order, (std::vector<std::string>{"none", "big", "a", "b", "c"}));
    // This is -1 seen as an unsigned 32-bit number. The sort has to use the signed value, since by
    // this one the two members would come last.
    EXPECT_EQ(party->members[0].joined_order, 4294967295u);
    EXPECT_EQ(party->members[0].player.display_name, "Vantor player");
    EXPECT_EQ(party->members[2].player.display_name, "ann");
    // The string yes is not a boolean, so it reads as false and the member stays.
    EXPECT_FALSE(party->members[2].in_activity_game);
    EXPECT_EQ(party->members[4].in_activity_game, true);
    EXPECT_EQ(party->activity, (Activity{.game_id = "g1", .game_title = "Game", .set_by = "a"}));

    // An activity needs a game id. Without one it is dropped, and the party itself still reads.
    const auto no_game = presentation::read_party(
        tree(R"({"id":"p","leaderUserId":"a","version":1,"members":[],"activity":{"gameTitle":"x"}})"));
    ASSERT_TRUE(no_game);
    EXPECT_FALSE(no_game->activity);
}

TEST(SocialLists, PartyAnswers) {
    const std::string party = R"({"id":"p","leaderUserId":"a","version":2,"members":[]})";
    // The party may sit under a party member or be the whole answer.
    EXPECT_EQ(presentation::read_party_answer(tree(R"({"party":)" + party + "}"))->id, "p");
    EXPECT_EQ(presentation::read_party_answer(tree(party))->version, 2u);
    // An unread "party" member falls back to the answer itself.
    EXPECT_FALSE(presentation::read_party_answer(tree(R"({"party":{"id":"current"}})")));
    EXPECT_FALSE(presentation::read_party_answer(tree("null")));
}

TEST(SocialLists, Conversations) {
    const std::string thousand(1000, 'm');
    // A conversation needs a last message that reads. The entries from d on fail in turn for
    // sequence 0, an empty text, a createdAt that is no time, no message at all, and a sequence
    // given as a string. Unread counts are held to 32 bits instead, so a bad count does not cost
    // the entry.
    const auto conversations = home::collect_conversations(items(R"([
        {"playerId":"a","handle":"ann","lastReadSequence":0,"unread":4294967296,
         "lastMessage":{"id":"m1","sequence":3,"senderId":"a","text":")" +
                                                                 thousand + R"(","createdAt":"2025-01-01T00:00:00Z"}},
        {"playerId":"b","handle":"Bob","displayName":" Bob ","lastReadSequence":7,"unread":-1,
         "lastMessage":{"id":"m2","sequence":1,"senderId":"b","text":" hi ","createdAt":"2025-01-01T00:00:00Z"}},
        {"playerId":"c","handle":"Cat","unread":99999999999999999999999,
         "lastMessage":{"id":"m3","sequence":1,"senderId":"c","text":"x","createdAt":"2025-01-01T00:00:00Z"}},
        {"playerId":"d","lastMessage":{"id":"m4","sequence":0,"senderId":"d","text":"x","createdAt":"2025-01-01T00:00:00Z"}},
        {"playerId":"e","lastMessage":{"id":"m5","sequence":1,"senderId":"e","text":"","createdAt":"2025-01-01T00:00:00Z"}},
        {"playerId":"f","lastMessage":{"id":"m6","sequence":1,"senderId":"f","text":"x","createdAt":"today"}},
        {"playerId":"g"},
        {"playerId":"h","lastMessage":{"id":"m8","sequence":"1","senderId":"h","text":"x","createdAt":"2025-01-01T00:00:00Z"}}
    ])"));
    ASSERT_EQ(ids(conversations), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(conversations[0].player, (Player{"a", "ann", "ann"}));
    // The preview is cut to 280 characters.
    EXPECT_EQ(conversations[0].last_message.text, thousand.substr(0, 280));
    EXPECT_EQ(conversations[0].last_read_sequence, 0);
    EXPECT_EQ(conversations[0].unread, 4294967295u);
    // Bob with a capital is no valid handle, so it is dropped, and the display name loses its
    // spaces.
    EXPECT_EQ(conversations[1].player, (Player{"b", "Bob", std::nullopt}));
    // Unlike names, the message text keeps the spaces around it.
    EXPECT_EQ(conversations[1].last_message, (DirectMessage{"m2", 1, "b", " hi ", "2025-01-01T00:00:00Z"}));
    EXPECT_EQ(conversations[1].last_read_sequence, 7);
    // A negative count becomes 0, just as 2^32 above became the largest value and not 0, which
    // plain narrowing would have given.
    EXPECT_EQ(conversations[1].unread, 0u);
    // Conversations keep such a player with an empty name, where friend requests would leave the
    // entry out.
    EXPECT_EQ(conversations[2].player, (Player{"c", "", std::nullopt}));  // neither name nor valid handle
    EXPECT_EQ(conversations[2].unread, 4294967295u);
}

TEST(SocialLists, DirectionQuery) {
    // The words must match those the invitation reader accepts for direction, lower case included.
    EXPECT_EQ(home::direction_query(Direction::incoming), (home::QueryList{{"direction", "incoming"}}));
    EXPECT_EQ(home::direction_query(Direction::outgoing), (home::QueryList{{"direction", "outgoing"}}));
}

TEST(SocialLists, HandlesAsPythonLowerCasesThem) {
    // The order of steps matters: trim, lower-case, take off one @, then check for 3 to 24
    // characters starting with a letter. The KELVIN SIGN passes because lower-casing turns it into
    // a plain k before the check, while the second @ of @@abc is left and refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"@Some_Name ", "some_name"},
        {"\xe2\x84\xaa"
         "ate",
         "kate"},  // KELVIN SIGN
        {"ab", std::nullopt},
        {"abc", "abc"},
        {std::string(24, 'a'), std::string(24, 'a')},
        {std::string(25, 'a'), std::nullopt},
        {"1abc", std::nullopt},
        {"_abc", std::nullopt},
        {"@@abc", std::nullopt},
        {"a.bc", std::nullopt},
        {"a-bc", std::nullopt},
        {"\xc3\xa9"
         "abc",
         std::nullopt},
        {"\xe2\x80\x83"
         "ABC\t",
         "abc"},  // EM SPACE
    };
    // Tested apart from the table because the script skips empty lines. In the table it would give
    // no line of output, and the answers would no longer match the cases one to one.
    EXPECT_FALSE(wire::normalize_handle(""));
    std::vector<std::string> inputs;
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(wire::normalize_handle(text), expected) << text;
        inputs.push_back(text);
    }
    // Python's own lower-casing and trimming agree on every case.
    constexpr std::string_view kPython = R"(
import re, sys
for line in open(sys.argv[1], encoding="latin-1").read().split("\n"):
    if not line:
        continue
    text = bytes.fromhex(line).decode("utf-8").strip().lower()
    if text.startswith("@"):
        text = text[1:]
    ok = re.fullmatch(r"[a-z][a-z0-9_]{2,23}", text) is not None
    print((text if ok else "-").encode().hex())
)";
    const auto python = testing::run_peer("/usr/bin/python3", kPython, inputs, "handles.py");
    // Checked before the loop, since it uses one index for both lists. The script prints a hyphen
    // for a refusal, which no valid handle can equal.
    ASSERT_EQ(python.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(python[i], cases[i].second.value_or("-")) << cases[i].first;
}

TEST(SocialLists, FriendCodes) {
    // Hyphens and white space are dropped wherever they stand, letters go to upper case, and
    // exactly 16 characters must remain, written back in groups of four. One too few or too many
    // is refused, and so are O and I, which are not read as 0 and 1.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"abcd-efgh-jkmn-pqrs", "ABCD-EFGH-JKMN-PQRS"},
        {" a b c d e f g h j k m n p q r s ", "ABCD-EFGH-JKMN-PQRS"},
        {"--0123456789ABCDEF--", "0123-4567-89AB-CDEF"},
        {"0123456789ABCDEO", std::nullopt},  // O looks like 0
        {"0123456789ABCDEI", std::nullopt},
        {"0123456789ABCDE", std::nullopt},
        {"0123456789ABCDEFG", std::nullopt},
        {"0123456789ABCDE\xc3\xa9", std::nullopt},
        {"0123456789AB\xe2\x80\x83"
         "CDEF",
         "0123-4567-89AB-CDEF"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(wire::normalize_friend_code(text), expected) << text;
}

TEST(SocialLists, FriendCodeAndPresenceSettingsAnswers) {
    // A code that is null or missing means there is none, and the revision still counts. A code
    // that is present is brought to the grouped upper-case form.
    EXPECT_EQ(presentation::read_friend_code(tree(R"({"revision":3,"code":null})")),
              (FriendCode{.code = std::nullopt, .revision = 3}));
    EXPECT_EQ(presentation::read_friend_code(tree(R"({"revision":0})")),
              (FriendCode{.code = std::nullopt, .revision = 0}));
    EXPECT_EQ(presentation::read_friend_code(tree(R"({"revision":4,"code":"abcdefghjkmnpqrs"})")),
              (FriendCode{.code = "ABCD-EFGH-JKMN-PQRS", .revision = 4}));
    // A code that is given but wrong refuses the whole answer rather than reading as no code. The
    // revision must be a whole number from 0 up.
    for (const char* broken : {R"({"revision":3,"code":12})", R"({"revision":3,"code":"O000000000000000"})",
                               R"({"revision":-1})", R"({"revision":1.5})", R"({"code":null})", "null"})
        EXPECT_FALSE(presentation::read_friend_code(tree(broken))) << broken;

    EXPECT_EQ(presentation::read_presence_settings(tree(R"({"shareActivity":false,"revision":7})")),
              (PresenceSettings{.share_activity = false, .revision = 7}));
    // Both fields are required and neither is converted, so the string true is not taken for a
    // boolean.
    for (const char* broken : {R"({"shareActivity":"true","revision":7})", R"({"shareActivity":true,"revision":-7})",
                               R"({"shareActivity":true})", R"({"revision":7})", "[]"})
        EXPECT_FALSE(presentation::read_presence_settings(tree(broken))) << broken;
}

}  // namespace
}  // namespace vantor::social
