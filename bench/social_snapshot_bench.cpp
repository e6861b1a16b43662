// The desktop records on the largest social answer: a snapshot of 1,000
// friends, 200 conversations, 100 queued messages and 50 invitations, read as
// a client reads it and written as the daemon writes it, beside Boost.JSON's
// parse into its DOM and serialize of that DOM over the same text. The ratios
// (ours / Boost) follow the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "record_bench.h"
#include "social/records.h"

namespace bench {

using namespace vantor;

// The fixed prefix is 24 characters and the number is padded to 12 digits, so an id has the 36
// characters of a UUID and fits `id` with its terminator. player(7) ends in "-000000000007". The
// quotes in the display name have to be escaped in JSON, and the Ō takes two bytes in UTF-8, so
// names do not go through as plain ASCII.
social::Player player(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "0f8fad5b-d9cb-469f-a165-%012d", n);
    return social::Player{id, "Player \"" + std::to_string(n) + "\" Ōkami", "player_" + std::to_string(n)};
}

const std::string kTime = "2024-03-01T12:00:00.000Z";

// The largest social answer: 1,000 friends, 200 conversations, 100 queued
// messages and 50 invitations.
social::Snapshot make_snapshot() {
    social::Snapshot s;
    s.revision = 4242;
    s.availability = social::Availability::available;
    s.player_id = player(0).id;
    s.live = true;
    for (int i = 0; i < 1000; ++i) {
        std::optional<social::Presence> presence;
        // The remainder picks the presence: friends 0, 3, 6 and so on have none (334 of 1,000),
        // remainder 1 is playing and remainder 2 is online. Both of the latter carry one of 40
        // games.
        if (i % 3 != 0) {
            presence = social::Presence{i % 3 == 1 ? social::PresenceState::playing : social::PresenceState::online,
                                        "game-" + std::to_string(i % 40), "Game " + std::to_string(i % 40)};
        }
        // Friends are numbered from 1, since player 0 is the snapshot's own player.
        s.friends.push_back(social::Friend{player(i + 1), presence, kTime});
    }
    // Number 2001 lies outside the friends' range of 1 to 1,000, so the requester is not also a
    // friend.
    s.incoming_requests = {social::FriendRequest{player(2001), social::Direction::incoming, kTime}};
    s.presence_settings = social::PresenceSettings{true, 7};
    s.party =
        social::Party{"party-1", player(1).id, 8, 3, false, {}, social::Activity{"game-1", "Game 1", player(1).id}};
    // The party has to be assigned before this loop reaches through it. Players 1 to 4 join, the
    // first being the one named in the party above.
    for (int m = 0; m < 4; ++m) s.party->members.push_back(social::PartyMember{player(m + 1), std::uint32_t(m), true});
    for (int i = 0; i < 50; ++i) {
        s.incoming_invitations.push_back(social::Invitation{"inv-" + std::to_string(i), std::uint64_t(i),
                                                            social::Direction::incoming, player(i + 10),
                                                            "party-" + std::to_string(i), player(i + 10).id, 3, 8,
                                                            kTime, kTime, social::InvitedGame{"game-2", "Game 2"}});
    }
    for (int i = 0; i < 200; ++i) {
        // Each message text holds a line break, which JSON must escape, and an emoji of four UTF-8
        // bytes.
        s.conversations.push_back(
            social::Conversation{player(i + 1),
                                 social::DirectMessage{"dm-" + std::to_string(i), 100 + i, player(i + 1).id,
                                                       "See you at eight?\nBring the 🚀 map.", kTime},
                                 99 + i, 1});
    }
    for (int i = 0; i < 100; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "6e3c2a1b-0d9e-4f8a-b7c6-%012d", i);
        // Every tenth message, 10 of the 100, carries a failure. The explicit std::optional gives
        // both arms of the conditional a common type, which the bare enumerator and std::nullopt
        // lack.
        s.outbox.push_back(
            social::Outgoing{id, player(i + 1).id, "On my way", kTime,
                             i % 10 == 0 ? std::optional(social::SendFailure::retryable) : std::nullopt});
    }
    // These totals are plain numbers, not computed from the lists above; a change to the lists
    // does not move them.
    s.messages_unread = 200;
    s.inbox_unread = 3;
    s.messages_revision = 17;
    s.party_chat_revision = 5;
    s.inbox_revision = 9;
    return s;
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Built once, before the run starts, and static so that it stays valid until the program
    // exits. The label below takes its counts from this object and so follows any change in
    // make_snapshot.
    static const auto s = bench::make_snapshot();
    return bench::run_record_against_boost("social_snapshot_bench", "social_snapshot", s,
                                           std::to_string(s.friends.size()) + " friends, " +
                                               std::to_string(s.conversations.size()) + " conversations, " +
                                               std::to_string(s.outbox.size()) + " queued, " +
                                               std::to_string(s.incoming_invitations.size()) + " invitations");
}
