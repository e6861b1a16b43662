/*
 * Checks the party rules on values alone, with no service or disk involved. Channel messages start
 * as JSON text, are parsed to a tree and then read into a message or refused. Chat ordering and
 * the choice of which party to publish work on structs built by small helpers. The reading tests
 * separate faults that reject a whole message from those that just leave one member empty.
 */
#include "social/party_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantor::social::parties {
namespace {

// Broken JSON in a test's input is reported here as a failure of its own, so an empty result is
// left to mean that the message rules refused the value.
std::optional<ChannelMessage> read(std::string_view text, std::optional<std::string_view> fallback = std::nullopt) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return read_channel_message(*value, fallback);
}

constexpr std::string_view kWhole =
    R"({"id":"m1","conversationId":"c1","sequence":3,"authorKind":"player","playerId":"p1","text":"hi",)"
    R"("createdAt":"2026-01-01T00:00:00Z","expiresAt":"2026-01-02T00:00:00.5+01:00"})";

TEST(ChannelMessages, AWholeMessageKeepsEveryMember) {
    auto message = read(kWhole);
    ASSERT_TRUE(message);
    // The timestamps come back exactly as written: the half second and the +01:00 offset are
    // neither rounded nor converted to UTC.
    EXPECT_EQ(*message, (ChannelMessage{.id = "m1",
                                        .conversation_id = "c1",
                                        .sequence = 3,
                                        .player_id = "p1",
                                        .text = "hi",
                                        .created_at = "2026-01-01T00:00:00Z",
                                        .expires_at = "2026-01-02T00:00:00.5+01:00"}));
}

TEST(ChannelMessages, RequiredMembersAndLenientOnes) {
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    // Has no braces, so that each case can wrap it and append the members it is about.
    const std::string base = R"("id":"m1","conversationId":"c1","sequence":1)";
    // Id, conversation, a numeric sequence of at least 1 and a non-empty text are required.
    // Timestamps are not: a bad one does not cost the message.
    const std::vector<Case> cases{
        {"no text", "{" + base + "}", false},
        {"empty text", "{" + base + R"(,"text":""})", false},
        {"text not a string", "{" + base + R"(,"text":7})", false},
        {"sequence 0", R"({"id":"m1","conversationId":"c1","sequence":0,"text":"x"})", false},
        {"negative sequence", R"({"id":"m1","conversationId":"c1","sequence":-2,"text":"x"})", false},
        {"sequence as text", R"({"id":"m1","conversationId":"c1","sequence":"1","text":"x"})", false},
        {"sequence 1", "{" + base + R"(,"text":"x"})", true},
        {"bad id", R"({"id":"a/b","conversationId":"c1","sequence":1,"text":"x"})", false},
        {"no conversation", R"({"id":"m1","sequence":1,"text":"x"})", false},
        {"bad timestamps still read", "{" + base + R"(,"text":"x","createdAt":"soon","expiresAt":5})", true},
        {"not an object", R"(["m1"])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text).has_value(), c.reads) << c.name;
    // The same input as the timestamp case above, now looking at what was read: text that is no
    // timestamp and a value of the wrong type both end up absent.
    auto lenient = read("{" + base + R"(,"text":"x","createdAt":"soon","expiresAt":5})");
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->created_at);
    EXPECT_FALSE(lenient->expires_at);
}

TEST(ChannelMessages, APlayerIdOnlyForAPlayerAuthor) {
    const std::string base = R"("id":"m1","conversationId":"c1","sequence":1,"text":"x")";
    EXPECT_FALSE(read("{" + base + R"(,"authorKind":"system","playerId":"p1"})")->player_id);
    // The author kind is compared with its case, so "Player" does not count as a player.
    EXPECT_FALSE(read("{" + base + R"(,"authorKind":"Player","playerId":"p1"})")->player_id);
    EXPECT_FALSE(read("{" + base + R"(,"playerId":"p1"})")->player_id);
    // A malformed player id costs just that member, whereas a malformed message id such as "a/b"
    // refuses the whole message.
    auto bad_id = read("{" + base + R"(,"authorKind":"player","playerId":"p#1"})");
    ASSERT_TRUE(bad_id);  // still read, without a player
    EXPECT_FALSE(bad_id->player_id);
    EXPECT_EQ(read("{" + base + R"(,"authorKind":"player","playerId":"p1"})")->player_id, "p1");
}

TEST(ChannelMessages, TheFallbackTextStandsInOnlyForAMissingText) {
    const std::string base = R"("id":"m1","conversationId":"c1","sequence":1)";
    EXPECT_FALSE(read("{" + base + "}"));
    EXPECT_EQ(read("{" + base + "}", "sent")->text, "sent");
    EXPECT_EQ(read("{" + base + R"(,"text":"echoed"})", "sent")->text, "echoed");
    // A null text counts as missing, so the fallback is used. An empty string counts as present
    // and is refused, even with a fallback at hand.
    EXPECT_EQ(read("{" + base + R"(,"text":null})", "sent")->text, "sent");
    EXPECT_FALSE(read("{" + base + R"(,"text":""})", "sent"));
    // The fallback has to meet the same rule as a sent text: an empty one does not make the
    // message readable.
    EXPECT_FALSE(read("{" + base + "}", ""));
}

TEST(ChannelMessages, TextIsCutToItsFirst4000Characters) {
    std::string text;
    // 5000 characters make 10,000 bytes. The cut keeps 4000 characters, which is 8000 bytes, so it
    // falls between two characters and not inside one. Long text is shortened here, not refused.
    for (int i = 0; i < 5000; ++i) text += "\xC3\xA9";  // two bytes each
    auto message = read(R"({"id":"m1","conversationId":"c1","sequence":1,"text":")" + text + R"("})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, text.substr(0, 8000));
}

// The text is the same for every message, so the ordering test can depend on nothing but id,
// conversation and sequence.
ChannelMessage message(std::string id, std::string conversation, std::int64_t sequence) {
    return ChannelMessage{.id = std::move(id),
                          .conversation_id = std::move(conversation),
                          .sequence = sequence,
                          .player_id = std::nullopt,
                          .text = "t",
                          .created_at = std::nullopt,
                          .expires_at = std::nullopt};
}

// Reducing the list to ids lets one comparison check order, count and which of two equal sequences
// came first.
std::vector<std::string> ids(const std::vector<ChannelMessage>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.id);
    return out;
}

TEST(PartyChatOrder, OneConversationBySequenceWithNeighbouringCopiesOnce) {
    // Traced: dropping c2 leaves m3, m1, m2a, m3, m2b, m1. A stable sort by sequence gives m1,
    // m2a, m2b, m3, m3, m1. The two m3 are neighbours and become one, while the second m1, at
    // sequence 4, is apart from the first and stays.
    const auto ordered =
        order_chat({message("m3", "c1", 3), message("x1", "c2", 1), message("m1", "c1", 1), message("m2a", "c1", 2),
                    message("m3", "c1", 3), message("m2b", "c1", 2), message("m1", "c1", 4)},
                   "c1");
    // Equal sequences keep their order; a copy that does not end up next to
    // its twin stays.
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"m1", "m2a", "m2b", "m3", "m1"}));
    EXPECT_TRUE(order_chat({message("x1", "c2", 1)}, "c1").empty());
}

// Sets just the two members that decide a replacement and leaves the others at their defaults.
Party party(std::string id, std::uint64_t version) {
    Party out;
    out.id = std::move(id);
    out.version = version;
    return out;
}

// The first argument is the current party and the second the one to publish. Versions are compared
// within one party id only: p2 at version 1 replaces p1 at version 5, and so does having no party
// at all. An equal version still replaces, so just a step back, 5 to 4, is refused.
TEST(PartyPublication, TheSamePartyAtALowerVersionNeverReplaces) {
    EXPECT_TRUE(replaces(std::nullopt, party("p1", 1)));
    EXPECT_TRUE(replaces(party("p1", 5), std::nullopt));
    EXPECT_TRUE(replaces(party("p1", 5), party("p2", 1)));
    EXPECT_TRUE(replaces(party("p1", 5), party("p1", 5)));
    EXPECT_TRUE(replaces(party("p1", 5), party("p1", 6)));
    EXPECT_FALSE(replaces(party("p1", 5), party("p1", 4)));
}

}  // namespace
}  // namespace vantor::social::parties
