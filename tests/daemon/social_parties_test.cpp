// The party actions of the real daemon on the stand-in's party model:
// invitations sent one by one in list order, their failures collected and a
// restriction stopping them; an accepted invitation that leaves the current
// party first; versions sent as "If-Match" and refused when 0; the current
// party read and published; a party chat found among the player's channel
// conversations and read page by page; a party message sent.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/social_requests.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
using testing::PlatformStandIn;
using testing::TempDir;
using testing::until;

// Both ids go into the JSON as they are, with no escaping, so an id must not hold a quote or a
// backslash. The display name is the id itself.
std::string member(const std::string& id, int order) {
    return R"({"userId":")" + id + R"(","displayName":")" + id + R"(","joinedOrder":)" + std::to_string(order) + "}";
}

// A party of the player and, after them, `others`.
std::string party(const std::string& id, int version, const std::string& leader, int limit,
                  const std::vector<std::string>& others = {}) {
    // The local player has joinedOrder 1 whoever the leader is, and others[i] gets i + 2. With
    // others = {"lead1"} the list is usr_local_player at 1, then lead1 at 2. A leader other than
    // the player has to be named in others too, or the party has a leader who is no member.
    std::string members = member("usr_local_player", 1);
    for (std::size_t i = 0; i < others.size(); ++i) members += "," + member(others[i], static_cast<int>(i) + 2);
    return R"({"id":")" + id + R"(","version":)" + std::to_string(version) + R"(,"leaderUserId":")" + leader +
           R"(","memberLimit":)" + std::to_string(limit) + R"(,"state":"active","members":[)" + members + "]}";
}

// Two digits make one byte, so "7b7d" gives "{}". The bound i + 1 < size drops a lone last digit
// instead of reading past the end, and std::stoi throws when a pair does not begin with a number.
std::string hex_decoded(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

struct Logged {
    std::string method;
    std::string path;
    std::string query;
    std::string body;
    std::optional<std::string> if_match;
    std::optional<std::string> key;
};

class SocialParties : public ::testing::Test {
protected:
    PlatformStandIn standin_{{"--social-time-scale", "0.1"}};
    TempDir home_;
    std::optional<testing::LiveDaemon> daemon_;

    void SetUp() override { daemon_.emplace(standin_, home_.path() / "data"); }
    void TearDown() override { daemon_.reset(); }

    // The model is a run of JSON members without the outer braces. It follows a comma, so it must
    // not be empty. It is posted before the daemon signs in, so that the daemon's first reads
    // already see it. The ASSERT macros return from this helper alone: after a failure here the
    // calling test's body still goes on.
    void start(const std::string& model) {
        standin_.call("POST", "/social/model", R"({"playerId":"usr_local_player",)" + model + "}");
        daemon_->seed_session();
        ASSERT_TRUE(daemon_->start_signed_in()) << "never signed in";
        // Being signed in does not yet mean that social data can be used, so this polls until the
        // snapshot says so. It does not wait for a party, which is why tests that depend on one
        // poll published() themselves.
        ASSERT_TRUE(until([&] {
            const auto s = snapshot();
            return s && s->find("availability")->as_string() == "available";
        }));
    }
    // Gives nothing when the answer is no object or has no "social" member, so pollers can simply
    // try again. The value is returned as a copy because the answer it sits in is local to this
    // call.
    std::optional<json::Value> snapshot() {
        auto answer = daemon_->request(R"("social_watch")");
        const auto* social = answer.kind() == json::Kind::object ? answer.find("social") : nullptr;
        if (!social) return std::nullopt;
        return *social;
    }
    // The published party's id and version, or "none".
    std::string published() {
        // A missing snapshot reads differently from a missing party, so a failed read cannot pass
        // for "none". A null party and an absent one both read as "none". A party with id "p1" and
        // version 4 reads as "p1@4".
        const auto s = snapshot();
        if (!s) return "no snapshot";
        const auto* p = s->find("party");
        if (!p || p->is_null()) return "none";
        return p->find("id")->as_string() + "@" + p->find("version")->as_number().text;
    }
    // The first half is the outcome word, either a success such as "invited" or "done" or a
    // problem such as "conflict". The second is the answer, whose "reply" member holds the
    // details.
    std::pair<std::string, json::Value> act(const std::string& action) {
        return testing::social_act(*daemon_, "usr_local_player", action);
    }
    std::vector<Logged> log() {
        std::vector<Logged> out;
        const auto entries = json::parse_tree(standin_.log());
        for (const auto& entry : entries->as_array()) {
            // A field that is missing or is no string reads as empty, so a request without a query
            // gives "" and not a crash.
            auto text = [&](const char* name) {
                const auto* member = entry.find(name);
                return member && member->kind() == json::Kind::string ? member->as_string() : std::string();
            };
            Logged logged{.method = text("method"),
                          .path = text("path"),
                          .query = text("raw_query"),
                          .body = hex_decoded(text("body_hex")),
                          .if_match = std::nullopt,
                          .key = std::nullopt};
            const auto* headers = entry.find("headers");
            // Headers are an array of [name, value] pairs. When there is none, the empty array
            // made here takes its place, and the range-for keeps that temporary alive for the
            // whole loop.
            for (const auto& header :
                 headers && headers->kind() == json::Kind::array ? headers->as_array() : json::Array{}) {
                std::string name = header.as_array()[0].as_string();
                // HTTP header names ignore case, so they are lowered before comparing. The cast to
                // unsigned char is needed because std::tolower is undefined for negative values,
                // which a plain char can have.
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (name == "if-match") logged.if_match = header.as_array()[1].as_string();
                if (name == "idempotency-key") logged.key = header.as_array()[1].as_string();
            }
            out.push_back(std::move(logged));
        }
        return out;
    }
    // The requests after the first `from` whose path begins with `prefix`.
    std::vector<Logged> since(std::size_t from, const std::string& prefix) {
        // The position counts requests of every path, not just those with the prefix: it must come
        // from mark(), not from the size of an earlier filtered list.
        auto all = log();
        std::vector<Logged> out;
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].path.starts_with(prefix)) out.push_back(all[i]);
        return out;
    }
    // Take it right before the action under test, since requests logged between the two would be
    // counted as the action's.
    std::size_t mark() { return log().size(); }
};

// Numbers from 1, so id_list("q", 3) gives ["q1","q2","q3"], and n = 0 gives an empty list.
std::string id_list(const std::string& prefix, int n) {
    std::string out = "[";
    for (int i = 1; i <= n; ++i) out += (i > 1 ? ",\"" : "\"") + prefix + std::to_string(i) + "\"";
    return out + "]";
}

TEST_F(SocialParties, InvitationsGoInListOrderTheirFailuresAreListedAndARestrictionStopsThem) {
    start(R"("party":)" + party("p1", 1, "usr_local_player", 64) +
          R"(,"inviteRefusals":{"b":[409,"party_full"],"r2":[403,"social_restricted"]})");
    const std::string invitations = "/v1/social/parties/current/invitations";

    auto from = mark();
    // With the 32 ids accepted further down, 33 here fixes the limit between them. Too long a list
    // and an empty one are both refused as a whole, before the first invitation goes out.
    EXPECT_EQ(act(R"({"kind":"invite_to_party","playerIds":)" + id_list("q", 33) + "}").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"invite_to_party","playerIds":[]})").first, "invalid_request");
    EXPECT_TRUE(since(from, invitations).empty());

    from = mark();
    auto all = act(R"({"kind":"invite_to_party","playerIds":)" + id_list("q", 32) + "}");
    ASSERT_EQ(all.first, "invited") << json::to_text(all.second);
    EXPECT_TRUE(all.second.find("reply")->find("failures")->as_array().empty());
    const auto sent = since(from, invitations);
    ASSERT_EQ(sent.size(), 32u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // sent[0] must be for q1 and sent[31] for q32, which checks the order as well as the
        // one-player bodies.
        EXPECT_EQ(sent[i].body, R"({"invitedUserId":"q)" + std::to_string(i + 1) + R"("})");
        ASSERT_TRUE(sent[i].key);
        EXPECT_EQ(sent[i].key->size(), 36u);
        if (i > 0) {
            EXPECT_NE(sent[i].key, sent[i - 1].key);  // one label per player
        }
    }

    // b refused as full, the third id never sent: both listed, after a refresh.
    from = mark();
    auto mixed = act(R"({"kind":"invite_to_party","playerIds":["a","b","c:1"]})");
    ASSERT_EQ(mixed.first, "invited") << json::to_text(mixed.second);
    EXPECT_EQ(json::to_text(*mixed.second.find("reply")->find("failures")),
              R"([{"playerId":"b","problem":"party_full"},{"playerId":"c:1","problem":"invalid_request"}])");
    // Two requests for three ids: a and b were sent, while c:1 became a failure without one. That
    // c:1 is listed at all shows that b's party_full did not end the run.
    const auto mixed_sent = since(from, invitations);
    ASSERT_EQ(mixed_sent.size(), 2u);
    EXPECT_EQ(mixed_sent[1].body, R"({"invitedUserId":"b"})");
    EXPECT_GE(since(from, "/v1/social/home").size(), 1u);

    from = mark();
    // Unlike party_full, a restriction becomes the outcome of the whole action instead of an entry
    // in the failures. r1 was already sent by then, r2 met the refusal and r3 stays unsent.
    EXPECT_EQ(act(R"({"kind":"invite_to_party","playerIds":["r1","r2","r3"]})").first, "social_restricted");
    const auto stopped = since(from, invitations);
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[1].body, R"({"invitedUserId":"r2"})");
    // The restriction ends the session.
    EXPECT_TRUE(until([&] {
        const auto s = snapshot();
        return s && s->find("availability")->as_string() == "social_restricted";
    }));
}

TEST_F(SocialParties, AcceptingLeavesTheCurrentPartyFirstAndAConflictThereStopsIt) {
    // Two versions are in play and must not be mixed up: p1, the party to leave, is at 4, and the
    // invitation inv1 is at 2. The player is a plain member of p1, as lead1 leads it.
    start(R"("players":{"lead2":{"displayName":"Lead"}},"party":)" + party("p1", 4, "lead1", 4, {"lead1"}) +
          R"(,"invitationsIncoming":[{"direction":"incoming","invitation":{"id":"inv1","version":2},
              "party":{"id":"p2","leaderUserId":"lead2","memberCount":1,"memberLimit":4},
              "inviter":{"playerId":"lead2","displayName":"Lead"}}])");
    ASSERT_TRUE(until([&] { return published() == "p1@4"; })) << published();

    // A stale version of the party to leave: 412, and the invitation is not answered.
    auto from = mark();
    EXPECT_EQ(act(R"({"kind":"accept_party_invitation","invitationId":"inv1","version":2,
                      "leave":{"partyId":"p1","version":3}})")
                  .first,
              "conflict");
    // This prefix matches the accept request but not the leave on /parties/p1:leave, so an empty
    // list means that the refused leave kept the accept from being sent. The home read on the next
    // line is the refresh after the conflict.
    EXPECT_TRUE(since(from, "/v1/social/party-invitations").empty());
    EXPECT_GE(since(from, "/v1/social/home").size(), 1u);

    from = mark();
    EXPECT_EQ(act(R"({"kind":"accept_party_invitation","invitationId":"inv1","version":2,
                      "leave":{"partyId":"p1","version":4}})")
                  .first,
              "done");
    // The shortened prefix takes in both /parties and /party-invitations, so one list shows the
    // order of the leave and the accept.
    auto all = since(from, "/v1/social/part");
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].method + " " + all[0].path, "POST /v1/social/parties/p1:leave");
    // The quotes belong to the header's value, as HTTP entity tags are quoted. The leave carries
    // the party's version and the accept below carries the invitation's.
    EXPECT_EQ(all[0].if_match, "\"4\"");
    EXPECT_EQ(all[0].body, "{}");
    EXPECT_EQ(all[1].method + " " + all[1].path, "POST /v1/social/party-invitations/inv1:accept");
    EXPECT_EQ(all[1].if_match, "\"2\"");
    // Read once without polling, so the new party has to be published by the time the action
    // answers.
    EXPECT_EQ(published(), "p2@1");

    // Refused before anything is sent.
    from = mark();
    // A version of 0 and a slash in an id are both refused. For set_party_activity the party and
    // its version go together: either one without the other is refused too.
    EXPECT_EQ(act(R"({"kind":"leave_party","partyId":"p2","version":0})").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"leave_party","partyId":"p/2","version":1})").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"set_party_activity","partyId":"p2"})").first, "invalid_request");
    EXPECT_EQ(act(R"({"kind":"set_party_activity","version":1})").first, "invalid_request");
    EXPECT_TRUE(since(from, "/v1/social/part").empty());

    // No field at all: the current party, its game cleared.
    from = mark();
    EXPECT_EQ(act(R"({"kind":"set_party_activity"})").first, "done");
    auto activity = since(from, "/v1/social/parties");
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].method + " " + activity[0].path, "PUT /v1/social/parties/current/activity");
    // The game is cleared with an explicit null, not by leaving the field out. With no version
    // named there is no If-Match to send either. The change still raises the party from version 1
    // to 2, which the next steps rely on.
    EXPECT_EQ(activity[0].body, R"({"gameId":null})");
    EXPECT_FALSE(activity[0].if_match);
    EXPECT_EQ(published(), "p2@2");

    // Only the leader hands over; the named party's version goes along.
    from = mark();
    EXPECT_EQ(act(R"({"kind":"transfer_party_leader","partyId":"p2","version":2,"memberId":"lead2"})").first,
              "not_party_leader");
    auto handed = since(from, "/v1/social/parties");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].path, "/v1/social/parties/p2:transfer-leader");
    EXPECT_EQ(handed[0].body, R"({"userId":"lead2"})");
    EXPECT_EQ(handed[0].if_match, "\"2\"");

    from = mark();
    // Version 2 is still right here because the refused handover changed nothing.
    EXPECT_EQ(act(R"({"kind":"leave_party","partyId":"p2","version":2})").first, "done");
    EXPECT_EQ(published(), "none");
}

TEST_F(SocialParties, InvitationsWithdrawnAndDeclinedUnderTheirVersionsAndAFriendsPartyJoined) {
    // Four things with their own versions: the player's party p1 at 1, the outgoing inv-o at 3,
    // the incoming inv-i at 1, and p7 at 3, the party of friend f1. The closing "]}}" ends p7's
    // members, p7 itself and the friendParties map.
    start(R"("party":)" + party("p1", 1, "usr_local_player", 4) +
          R"(,"invitationsOutgoing":[{"direction":"outgoing","invitation":{"id":"inv-o","version":3},
              "party":{"id":"p1","leaderUserId":"usr_local_player","memberCount":1,"memberLimit":4},
              "invitee":{"playerId":"f2","displayName":"Two"}}],
            "invitationsIncoming":[{"direction":"incoming","invitation":{"id":"inv-i","version":1},
              "party":{"id":"p5","leaderUserId":"f5","memberCount":1,"memberLimit":4},
              "inviter":{"playerId":"f5","displayName":"Five"}}],
            "friendParties":{"f1":{"id":"p7","version":3,"leaderUserId":"f1","memberLimit":4,"state":"active",
              "members":[)" +
          member("f1", 1) + "]}}");
    ASSERT_TRUE(until([&] { return published() == "p1@1"; })) << published();

    auto read = act(R"({"kind":"party_invitation","invitationId":"inv-i"})");
    ASSERT_EQ(read.first, "invitation") << json::to_text(read.second);
    // The model nests the party's id under "party", while the daemon's reply gives it as a flat
    // partyId.
    EXPECT_EQ(read.second.find("reply")->find("invitation")->find("partyId")->as_string(), "p5");

    auto from = mark();
    EXPECT_EQ(act(R"({"kind":"withdraw_party_invitation","invitationId":"inv-o","version":3})").first, "done");
    auto withdrawn = since(from, "/v1/social/party-invitations");
    ASSERT_EQ(withdrawn.size(), 1u);
    EXPECT_EQ(withdrawn[0].method + " " + withdrawn[0].path, "DELETE /v1/social/party-invitations/inv-o");
    EXPECT_EQ(withdrawn[0].body, "{}");
    EXPECT_EQ(withdrawn[0].if_match, "\"3\"");

    // The version must match exactly: 7 is higher than the invitation's 1 and is still a conflict.
    // A 0 is refused as an invalid request instead.
    EXPECT_EQ(act(R"({"kind":"decline_party_invitation","invitationId":"inv-i","version":7})").first, "conflict");
    EXPECT_EQ(act(R"({"kind":"decline_party_invitation","invitationId":"inv-i","version":0})").first,
              "invalid_request");

    // Already in a party unless leaving it is part of the join.
    EXPECT_EQ(act(R"({"kind":"join_friend_party","playerId":"f1","leave":false})").first, "already_in_party");
    from = mark();
    auto joined = act(R"({"kind":"join_friend_party","playerId":"f1","leave":true})");
    ASSERT_EQ(joined.first, "party") << json::to_text(joined.second);
    auto join_sent = since(from, "/v1/social/players");
    // Leaving travels as a flag in the body of the join, unlike an accepted invitation, where the
    // leave is a request of its own.
    ASSERT_EQ(join_sent.size(), 1u);
    EXPECT_EQ(join_sent[0].path, "/v1/social/players/f1/party:join");
    EXPECT_EQ(join_sent[0].body, R"({"leave":true})");
    // p7 stood at version 3 and the player's joining raised it to 4.
    EXPECT_EQ(published(), "p7@4");

    // An answer that is no party is no failure.
    standin_.script(R"({"path":"/v1/social/players/f1/party:join","status":200,
                        "headers":[["Content-Type","application/json"]],"body":"{}"})");
    EXPECT_EQ(act(R"({"kind":"join_friend_party","playerId":"f1","leave":true})").first, "done");
}

TEST_F(SocialParties, APartyReadReplacesThePublishedOneOnlyAtTheSameVersionOrHigher) {
    start(R"("party":)" + party("p1", 5, "usr_local_player", 4));
    ASSERT_TRUE(until([&] { return published() == "p1@5"; })) << published();
    // Queues an answer for reads of p1 without touching the model. The body is wrapped in a
    // json::Value and written out again because the script wants it as one JSON string, with its
    // inner quotes escaped.
    auto answer_with = [&](const std::string& body, int status = 200) {
        standin_.script(R"({"path":"/v1/social/parties/p1","status":)" + std::to_string(status) +
                        R"(,"headers":[["Content-Type","application/json"]],"body":)" +
                        json::to_text(json::Value(body)) + "}");
    };

    answer_with(party("p1", 3, "usr_local_player", 4));
    auto lower = act(R"({"kind":"party","partyId":"p1"})");
    ASSERT_EQ(lower.first, "party");
    // The caller gets the version that was read, 3, even though it is too old to replace the
    // published 5.
    EXPECT_EQ(lower.second.find("reply")->find("party")->find("version")->as_number().text, "3");
    EXPECT_EQ(published(), "p1@5");

    answer_with(party("p1", 6, "usr_local_player", 4));
    EXPECT_EQ(act(R"({"kind":"party","partyId":"p1"})").first, "party");
    EXPECT_EQ(published(), "p1@6");
    // From here the home refresh agrees.
    standin_.call("POST", "/social/update",
                  R"({"playerId":"usr_local_player","party":)" + party("p1", 6, "usr_local_player", 4) + "}");

    // Another player's party at a higher version: answered, not published.
    answer_with(R"({"id":"p1","version":9,"leaderUserId":"x","state":"active","members":[)" + member("x", 1) + "]}");
    EXPECT_EQ(act(R"({"kind":"party","partyId":"p1"})").first, "party");
    // Version 9 beats 6, but the only member is x. A higher version is not enough: the player must
    // be in the party for it to be published.
    EXPECT_EQ(published(), "p1@6");

    answer_with(R"({"id":"p1","version":9,"leaderUserId":"x","state":"disbanded","members":[]})");
    // A disbanded party counts as not found although the HTTP status was 200.
    EXPECT_EQ(act(R"({"kind":"party","partyId":"p1"})").first, "not_found");

    // No current party at all: the published one goes.
    standin_.script(R"({"path":"/v1/social/parties/current","status":404,
                        "headers":[["Content-Type","application/json"]],"body":"{\"error\":{\"code\":\"not_found\"}}"})");
    // A 404 for the current party is an ordinary answer meaning there is none, so the action
    // succeeds and clears the published party.
    EXPECT_EQ(act(R"({"kind":"current_party"})").first, "done");
    EXPECT_EQ(published(), "none");
    EXPECT_EQ(act(R"({"kind":"current_party"})").first, "done");  // the model's again
    EXPECT_EQ(published(), "p1@6");
}

TEST_F(SocialParties, PartyChatFindsTheGeneralConversationOnceThenReadsAtMostThreePages) {
    std::string conversations;
    for (int i = 0; i < 44; ++i) {
        // A decoy: cc-30 belongs to p1 too but is its voice channel, so a search by party id alone
        // would stop there. The other entries belong to p100 up to p143 and cannot match p1.
        const bool voice = i == 30;
        conversations += R"({"id":"cc-)" + std::to_string(i) + R"(","scopeKind":"party","scopeId":")" +
                         (voice ? "p1" : "p" + std::to_string(i + 100)) + R"(","channelKey":")" +
                         (voice ? "voice" : "general") + "\"},";
    }
    // Last of 45 entries, so the search has to page through to the end of the list to find it. It
    // also closes the list without the trailing comma that the loop leaves.
    conversations += R"({"id":"cc-p1","scopeKind":"party","scopeId":"p1","channelKey":"general"})";
    // A message without text, one of another conversation, then 64 of the
    // party's: three pages hold 58 of them.
    std::string messages = R"({"id":"no-text","conversationId":"cc-p1","sequence":1},)"
                           R"({"id":"elsewhere","conversationId":"cc-9","sequence":2,"text":"x"})";
    // Ids and sequences run together from m3 to m66, so an id tells a message's place among the 66
    // in this conversation's list.
    for (int i = 3; i <= 66; ++i)
        messages += R"(,{"id":"m)" + std::to_string(i) + R"(","conversationId":"cc-p1","sequence":)" +
                    std::to_string(i) + R"(,"authorKind":"player","playerId":"p9","text":"t"})";
    start(R"("party":)" + party("p1", 1, "usr_local_player", 4) + R"(,"channelConversations":[)" + conversations +
          R"(],"channelMessages":{"cc-p1":[)" + messages + R"(],"cc-30":[{"id":"v1","conversationId":"cc-30",
          "sequence":1,"text":"voice"}]})");

    auto from = mark();
    auto first = act(R"({"kind":"party_chat","partyId":"p1"})");
    ASSERT_EQ(first.first, "party_chat") << json::to_text(first.second);
    const auto& reply = *first.second.find("reply");
    EXPECT_EQ(reply.find("conversationId")->as_string(), "cc-p1");
    const auto& read = reply.find("messages")->as_array();
    // Three pages of 20 cover the first 60 entries. The first two of those are dropped, one for
    // having no text and one for naming another conversation, which leaves 60 - 2 = 58, from m3 to
    // m60.
    ASSERT_EQ(read.size(), 58u);
    EXPECT_EQ(read.front().find("id")->as_string(), "m3");
    EXPECT_EQ(read.back().find("id")->as_string(), "m60");
    // The prefix matches the list and the messages below it: three list pages until cc-p1 turns
    // up, then three message pages.
    EXPECT_EQ(since(from, "/v1/me/channel-conversations").size(), 6u);
    const auto lists = since(from, "/v1/me/channel-conversations");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lists[i].path, "/v1/me/channel-conversations") << i;
    for (int i = 3; i < 6; ++i) EXPECT_EQ(lists[i].path, "/v1/me/channel-conversations/cc-p1/messages") << i;
    EXPECT_EQ(lists[3].query, "limit=20");
    EXPECT_EQ(lists[4].query, "limit=20&cursor=o20");  // a fourth page never follows o60

    from = mark();
    // A negative "after" is raised to 0 and not refused. The conversation found before is
    // remembered, so the three requests are message pages with no list read among them.
    EXPECT_EQ(act(R"({"kind":"party_chat","partyId":"p1","after":-5})").first, "party_chat");
    const auto again = since(from, "/v1/me/channel-conversations");
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].path, "/v1/me/channel-conversations/cc-p1/messages");
    EXPECT_EQ(again[0].query, "after=0&limit=20");
    // "after" goes with the first page alone; from then on the cursor holds the position.
    EXPECT_EQ(again[1].query, "limit=20&cursor=o20");

    EXPECT_EQ(act(R"({"kind":"party_chat","partyId":"p:1"})").first, "invalid_request");
    auto none = act(R"({"kind":"party_chat","partyId":"p77"})");
    // A party with no conversation in the list is no failure: the outcome is still party_chat,
    // with no conversation id and no messages.
    ASSERT_EQ(none.first, "party_chat");
    const auto* no_conversation = none.second.find("reply")->find("conversationId");
    EXPECT_TRUE(!no_conversation || no_conversation->is_null());
    EXPECT_TRUE(none.second.find("reply")->find("messages")->as_array().empty());
}

TEST_F(SocialParties, APartyMessageIsSentTrimmedAndAnAnswerWithoutTextReadsWithTheSentText) {
    start(R"("party":)" + party("p1", 1, "usr_local_player", 4));
    const std::string path = "/v1/social/parties/p1/channels/general/messages";

    auto from = mark();
    auto sent = act(R"({"kind":"send_party_message","partyId":"p1","text":"  hello  "})");
    ASSERT_EQ(sent.first, "party_message") << json::to_text(sent.second);
    // The spaces are cut before sending, as the logged body below shows, so the reply and the
    // request agree on "hello".
    EXPECT_EQ(sent.second.find("reply")->find("message")->find("text")->as_string(), "hello");
    EXPECT_EQ(sent.second.find("reply")->find("message")->find("playerId")->as_string(), "usr_local_player");
    auto posts = since(from, path);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"text":"hello"})");
    EXPECT_TRUE(posts[0].key);

    from = mark();
    // Trimming leaves nothing of this text, and an empty message is refused before a request is
    // made.
    EXPECT_EQ(act(R"({"kind":"send_party_message","partyId":"p1","text":"   "})").first, "invalid_request");
    EXPECT_TRUE(since(from, path).empty());

    standin_.script(R"({"path":")" + path + R"(","status":201,"headers":[["Content-Type","application/json"]],
                        "body":"{\"id\":\"cm-x\",\"conversationId\":\"cc-other\",\"sequence\":9}"})");
    // The scripted answer has an id, a conversation and a sequence but no text, so the daemon
    // fills in what it sent. It also names cc-other, which is not in the model, so the daemon can
    // know that id from this answer alone.
    auto echoed = act(R"({"kind":"send_party_message","partyId":"p1","text":"again"})");
    ASSERT_EQ(echoed.first, "party_message") << json::to_text(echoed.second);
    EXPECT_EQ(echoed.second.find("reply")->find("message")->find("text")->as_string(), "again");

    // The answer's conversation is now the party's: no search follows.
    from = mark();
    auto chat = act(R"({"kind":"party_chat","partyId":"p1"})");
    ASSERT_EQ(chat.first, "party_chat");
    EXPECT_EQ(chat.second.find("reply")->find("conversationId")->as_string(), "cc-other");
    const auto reads = since(from, "/v1/me/channel-conversations");
    // A single request, and it goes straight to the messages of cc-other: a list read would have
    // been logged under the same prefix.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].path, "/v1/me/channel-conversations/cc-other/messages");
}

}  // namespace
}  // namespace vantor
