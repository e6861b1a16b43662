// The social lists' orders against Python's sorted with str.lower.

#include "social/orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/peer_script.h"

namespace vantor::social {
namespace {

// Each input: "rank\tname\tid"; Python prints the stable order of the
// indices.
constexpr std::string_view kPythonSort = R"(
import sys
rows = [bytes.fromhex(l).decode('utf-8').split('\t') for l in open(sys.argv[1]).read().split()]
order = sorted(range(len(rows)), key=lambda i: (int(rows[i][0]), rows[i][1].lower(), rows[i][2]))
print(' '.join(map(str, order)).encode().hex())
)";

Friend make_friend(std::optional<PresenceState> state, std::string name, std::string id) {
    Friend f;
    f.player = {std::move(id), std::move(name), std::nullopt};
    if (state) f.presence = Presence{*state, std::nullopt, std::nullopt};
    return f;
}

TEST(SocialOrders, FriendsAgainstPythonSorted) {
    const std::vector<Friend> friends = {
        make_friend(PresenceState::online, "bob", "p2"),
        make_friend(PresenceState::playing, "Zed", "p9"),
        make_friend(std::nullopt, "Anna", "p5"),
        make_friend(PresenceState::offline, "anna", "p4"),
        make_friend(PresenceState::online, "BOB", "p1"),
        make_friend(PresenceState::online, "Ärger", "p3"),
        make_friend(PresenceState::online, "ärger", "p3"),
        make_friend(PresenceState::online, "Σίσυφος", "p6"),
        make_friend(PresenceState::online, "σΊΣΥΦΟΣ", "p7"),
        make_friend(PresenceState::online, "bo", "p8"),
        make_friend(PresenceState::online, "İstanbul", "pa"),
        make_friend(PresenceState::online, "istanbul", "pb"),
        make_friend(PresenceState::playing, "", "pc"),
        make_friend(PresenceState::online, "Ｂob", "pd"),
    };
    std::string rows;
    for (const auto& f : friends) {
        const int rank = !f.presence                                   ? 2
                         : f.presence->state == PresenceState::playing ? 0
                         : f.presence->state == PresenceState::online  ? 1
                                                                       : 2;
        rows += std::to_string(rank) + "\t" + f.player.display_name + "\t" + f.player.id + "\n";
    }
    std::vector<std::string> inputs;
    for (std::size_t start = 0, end; (end = rows.find('\n', start)) != std::string::npos; start = end + 1)
        inputs.push_back(rows.substr(start, end - start));
    // One line per input is what the helper sends; the script reads them all.
    auto printed = testing::run_peer("/usr/bin/python3", kPythonSort, inputs, "sort.py");
    ASSERT_EQ(printed.size(), 1u);

    std::vector<std::size_t> order(friends.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return friend_order(friends[a], friends[b]); });
    std::string ours;
    for (std::size_t i : order) ours += (ours.empty() ? "" : " ") + std::to_string(i);
    EXPECT_EQ(ours, printed[0]);
}

TEST(SocialOrders, RivalsByNameThenId) {
    auto rival = [](std::string name, std::string id, std::optional<std::string> at = {}) {
        Rival r;
        r.player = {std::move(id), std::move(name), std::nullopt};
        r.updated_at = std::move(at);
        return r;
    };
    EXPECT_TRUE(rival_name_order(rival("alice", "b"), rival("Bob", "a")));
    EXPECT_TRUE(rival_name_order(rival("ALICE", "a"), rival("alice", "b")));
    EXPECT_FALSE(rival_name_order(rival("alice", "a"), rival("ALICE", "a")));
    EXPECT_TRUE(rival_name_order(rival("al", "z"), rival("alice", "a")));  // a prefix first
    // Requests: the most recent first, those without a time last, then ids.
    EXPECT_TRUE(rival_request_order(rival("x", "b", "2025-02-01T00:00:00Z"), rival("x", "a", "2025-01-01T00:00:00Z")));
    EXPECT_TRUE(rival_request_order(rival("x", "z", "2025-01-01T00:00:00Z"), rival("x", "a")));
    EXPECT_TRUE(rival_request_order(rival("x", "a"), rival("x", "b")));
    EXPECT_TRUE(rival_request_order(rival("x", "a", "t"), rival("x", "b", "t")));
}

TEST(SocialOrders, RequestsAndInvitationsRecentFirst) {
    auto request = [](std::string id, std::optional<std::string> at) {
        FriendRequest r;
        r.player = {std::move(id), "n", std::nullopt};
        r.updated_at = std::move(at);
        return r;
    };
    std::vector<FriendRequest> requests = {request("c", std::nullopt), request("b", "2025-01-01T00:00:00Z"),
                                           request("a", std::nullopt), request("d", "2025-03-01T00:00:00Z"),
                                           request("a", "2025-01-01T00:00:00Z")};
    std::stable_sort(requests.begin(), requests.end(), friend_request_order);
    std::string ids;
    for (const auto& r : requests) ids += r.player.id;
    EXPECT_EQ(ids, "dabac");

    auto invitation = [](std::string id, std::optional<std::string> at) {
        Invitation i;
        i.id = std::move(id);
        i.created_at = std::move(at);
        return i;
    };
    EXPECT_TRUE(party_invitation_order(invitation("z", "2025-01-02"), invitation("a", "2025-01-01")));
    EXPECT_TRUE(party_invitation_order(invitation("a", "2025-01-01"), invitation("b", "2025-01-01")));
    EXPECT_TRUE(party_invitation_order(invitation("z", "2025-01-01"), invitation("a", std::nullopt)));
    EXPECT_FALSE(party_invitation_order(invitation("a", std::nullopt), invitation("a", std::nullopt)));
}

TEST(SocialOrders, UnicodeLowerCase) {
    EXPECT_EQ(lower_case("ÄRGER Σ"), "ärger σ");
    EXPECT_EQ(lower_case("ABC"), "abc");
    EXPECT_EQ(lower_case(""), "");
}

}  // namespace
}  // namespace vantor::social
