// The party-member lookup, friend-code groups and the blocked-player
// filters, as tables of their edges.

#include "social/lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::social {
namespace {

// Checks the lookup and filter functions directly on small hand-built lists, with no service or
// server involved. Each test walks a table of cases, and SCOPED_TRACE names the row in a failure.
// The builders fill in just the id and name a case needs, with fixed values for the rest. Expected
// results are compared as plain ids, names or strings, except that the party lookup is also held
// to returning the very same element by address.
Player person(std::string id, std::string name = "Name") { return Player{std::move(id), std::move(name), {}}; }
PartyMember member(std::string id, std::string name) {
    return PartyMember{person(std::move(id), std::move(name)), 0, std::nullopt};
}

// Takes a list of any type whose entries have player.id, so requests and conversations share it.
std::vector<std::string> ids(const auto& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.player.id);
    return out;
}

TEST(PartyMemberLookup, SkipsEmptyNamesAndTakesTheFirstNamedMember) {
    std::optional<Party> snapshot_party = Party{};
    // Refers into the optional rather than copying it. Both lookups then walk the same storage,
    // which the address comparison below depends on.
    const Party& party = *snapshot_party;
    // p2 appears three times: unnamed at index 1, as "Two" at 3 and as "Again" at 4. Looking up p2
    // must pass over index 1 and stop at 3, which leaves one member after it.
    snapshot_party->members = {member("p1", "One"), member("p2", ""), member("p3", "Three"), member("p2", "Two"),
                               member("p2", "Again")};
    struct Case {
        const char* what;
        std::string sought;
        std::optional<std::string> name;  // none: nothing found
        std::size_t rest;                 // members after the found one
    };
    const std::vector<Case> cases{
        {"the first member", "p1", "One", 4},
        {"an empty name passed over, the first named one of two taken", "p2", "Two", 1},
        {"no member of that id", "p9", std::nullopt, 0},
        {"a case-only difference is another id", "P1", std::nullopt, 0},
        {"an empty id", "", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = find_party_member(snapshot_party, c.sought);
        // Fatal on purpose: past this point a found member implies that c.name holds a value, so
        // it can be dereferenced.
        ASSERT_EQ(found.has_value(), c.name.has_value());
        const Player* in_rest = find_party_member_in_rest(party.members, c.sought);
        EXPECT_EQ(in_rest != nullptr, c.name.has_value());
        // Rows that find nothing end here, so the 0 in their rest column is never compared.
        if (!found) continue;
        EXPECT_EQ(found->player->display_name, *c.name);
        EXPECT_EQ(found->player, in_rest);
        EXPECT_EQ(found->rest.size(), c.rest);
    }
    // The run after a match goes on to the next member of the same id.
    auto first = find_party_member(snapshot_party, "p2");
    // The rest begins just after "Two", so searching it again gives the next named p2 instead of
    // the same one.
    EXPECT_EQ(find_party_member_in_rest(first->rest, "p2")->display_name, "Again");
    EXPECT_EQ(find_party_member_in_rest({}, "p2"), nullptr);

    // Two different states, no party at all and a party without members, must both give nothing.
    const std::optional<Party> none, empty = Party{};
    EXPECT_EQ(find_party_member(none, "p1"), std::nullopt);
    EXPECT_EQ(find_party_member(empty, "p1"), std::nullopt);
}

// Groups are filled from the left and only the last may be short: 10 characters by 4 give 4, 4 and
// 2. An empty code gives no groups, not one empty group, and so does a group size of 0.
TEST(FriendCodeGroups, CutByCharacters) {
    struct Case {
        std::string code;
        std::size_t n;
        std::vector<std::string> groups;
    };
    // The literals are cut after the byte escapes because a hex escape swallows every hex digit
    // that follows: \xA9 joined to ABC would be read as one oversized escape. In the multi-byte
    // row the two groups have 5 and 9 bytes but 4 characters each.
    const std::vector<Case> cases{
        {"ABCDEFGHJKLMNPQR", 4, {"ABCD", "EFGH", "JKLM", "NPQR"}},
        {"ABCDEFGHJK", 4, {"ABCD", "EFGH", "JK"}},
        {"", 4, {}},
        {"ABC", 4, {"ABC"}},
        {"ABCD", 4, {"ABCD"}},
        {"ABCDE", 1, {"A", "B", "C", "D", "E"}},
        {"ABCD", 0, {}},
        // A multi-byte character is one: é (2 bytes), 漢 (3), 😀 (4).
        {"\xC3\xA9"
         "ABC"
         "\xE6\xBC\xA2"
         "\xF0\x9F\x98\x80"
         "DE",
         4,
         {"\xC3\xA9"
          "ABC",
          "\xE6\xBC\xA2"
          "\xF0\x9F\x98\x80"
          "DE"}},
        // An ill-formed byte is one character too, kept as it was.
        {"AB\xFF"
         "CD",
         2,
         {"AB",
          "\xFF"
          "C",
          "D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(friend_code_groups(c.code, c.n), c.groups);
    }
}

// Takes the ids by value, so moving them out empties its own copy and leaves the table row intact.
std::vector<BlockedPlayer> blocked_of(std::vector<std::string> ids) {
    std::vector<BlockedPlayer> out;
    for (auto& id : ids) out.push_back(BlockedPlayer{person(std::move(id)), {}});
    return out;
}

// Ids must match whole and in case: blocking "a" leaves "ab", and blocking "Alice" leaves "alice".
// Every entry of a blocked id goes, so both b entries are dropped from a, b, c, b, d.
TEST(BlockedPlayerFilters, DropOnlyExactIdsAndKeepTheOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> list;
        std::vector<std::string> blocked;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases{
        {"blocked ids dropped, the rest in order", {"a", "b", "c", "b", "d"}, {"b", "d"}, {"a", "c"}},
        {"a case-only difference stays", {"alice", "Bob"}, {"Alice", "bob"}, {"alice", "Bob"}},
        {"an empty blocked list changes nothing", {"a", "b"}, {}, {"a", "b"}},
        {"an empty list stays empty", {}, {"a"}, {}},
        {"everything blocked", {"a", "a"}, {"a"}, {}},
        {"a longer id is another", {"ab", "a"}, {"a"}, {"ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blocked = blocked_of(c.blocked);
        std::vector<FriendRequest> requests;
        std::vector<Conversation> conversations;
        for (const auto& id : c.list) {
            // Both lists are built from the same ids, so one expected result serves both filters.
            // The fixed time and unread count are read back after filtering.
            requests.push_back(FriendRequest{person(id), Direction::incoming, "2026-01-01T00:00:00Z"});
            conversations.push_back(Conversation{person(id), {}, 0, 1});
        }
        // The filters change the list they are given, so each row needs freshly built lists.
        drop_blocked_requests(requests, blocked);
        drop_blocked_conversations(conversations, blocked);
        EXPECT_EQ(ids(requests), c.left);
        EXPECT_EQ(ids(conversations), c.left);
        // The kept entries are the same entries, untouched.
        for (const auto& request : requests) EXPECT_EQ(request.updated_at, "2026-01-01T00:00:00Z");
        for (const auto& conversation : conversations) EXPECT_EQ(conversation.unread, 1u);
    }
}

}  // namespace
}  // namespace vantor::social
