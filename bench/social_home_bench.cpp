// The home refresh's work on its largest answer: a home of 1,000 friends,
// 100 friend requests each way, 100 blocked players and 200 conversations,
// parsed, checked, its lists collected, ordered and applied to the snapshot,
// the snapshot written as its stream answer and read back as a client reads
// it. Beside it, Boost.JSON over the same three texts: the parse of the home
// answer, and the serialize and parse of the published answer. The ratio
// (ours / Boost) follows the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "boost_anchor.h"
#include "json/value.h"
#include "protocol/response.h"
#include "ratio_reporter.h"
#include "social/home.h"
#include "social/refresh.h"
#include "social_home_text.h"

namespace bench {

using namespace vantor;

const json::Array& items_at(const json::Value& root, const char* pointer) {
    return social::home::at_pointer(root, pointer)->find("items")->as_array();
}

// What one pass does with the answer, up to the text of the published answer.
std::string apply_and_publish(const std::string& text, std::uint64_t revision) {
    auto root = json::parse_tree(text);
    auto answer = social::home::read_home_answer(*root);
    if (!answer) return {};
    namespace home = social::home;
    auto lists = social::build_relationship_lists(
        home::collect_friends(items_at(*root, "/friends")),
        home::collect_friend_requests(items_at(*root, "/friendRequests/incoming"), social::Direction::incoming),
        home::collect_friend_requests(items_at(*root, "/friendRequests/outgoing"), social::Direction::outgoing),
        home::collect_blocked(items_at(*root, "/blocks")));
    auto party = social::assemble_party_section(
        std::move(answer->party), home::collect_party_invitations(items_at(*root, "/partyInvitations/incoming")),
        home::collect_party_invitations(items_at(*root, "/partyInvitations/outgoing")));
    social::home::HomeResult result{.messaging = answer->messaging,
                                    .presence_settings = answer->presence_settings,
                                    .party = std::move(party.party),
                                    .messages_unread = answer->messages_unread,
                                    .inbox_unread = answer->inbox_unread,
                                    .friends = std::move(lists.friends),
                                    .incoming_requests = std::move(lists.incoming_requests),
                                    .outgoing_requests = std::move(lists.outgoing_requests),
                                    .blocked = std::move(lists.blocked),
                                    .incoming_invitations = std::move(party.incoming),
                                    .outgoing_invitations = std::move(party.outgoing),
                                    .conversations = home::collect_conversations(items_at(*root, "/conversations"))};
    social::home::sort_conversations(result.conversations);
    protocol::response::Social published;
    published.social.revision = revision;
    published.social.availability = social::Availability::loading;
    published.social.player_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    std::uint64_t messaging = 0;
    social::PartyChats chats;
    social::home::apply_home(published.social, std::move(result), messaging, chats);
    ++published.social.revision;
    return protocol::response_serialize(protocol::Response{std::move(published)});
}

}  // namespace bench

int main(int argc, char** argv) {
    using namespace vantor;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static const std::string home = bench::home_text();
    static const std::string published = bench::apply_and_publish(home, 1);
    auto read = protocol::response_deserialize(published);
    const auto* social = read ? std::get_if<protocol::response::Social>(&*read) : nullptr;
    if (!social || social->social.friends.size() != 990 || social->social.blocked.size() != 100 ||
        social->social.conversations.size() != 191 || social->social.incoming_requests.size() != 100) {
        std::cerr << "social_home_bench: the pass did not publish the home it was given\n";
        return 1;
    }
    static const boost::json::value dom = bench::boost_dom(published, "social_home_bench");
    (void)bench::boost_dom(home, "social_home_bench");
    std::cout << "social_home_bench: a home of " << home.size() << " bytes (1,000 friends, 100 requests each way, "
              << "100 blocked, 200 conversations) published as " << published.size() << " bytes\n";

    benchmark::RegisterBenchmark("home_apply_publish_read", [](benchmark::State& state) {
        std::uint64_t revision = 1;
        for (auto _ : state) {
            auto text = bench::apply_and_publish(home, ++revision);
            auto client = protocol::response_deserialize(text);
            benchmark::DoNotOptimize(client);
        }
        bench::set_bytes(state, home.size() + 2 * published.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_boost_parse_serialize_parse", [](benchmark::State& state) {
        for (auto _ : state) {
            auto answer = boost::json::parse(home);
            benchmark::DoNotOptimize(answer);
            auto text = boost::json::serialize(dom);
            auto client = boost::json::parse(text);
            benchmark::DoNotOptimize(client);
        }
        bench::set_bytes(state, home.size() + 2 * published.size());
    })->Unit(benchmark::kMillisecond);
    return bench::run_registered_with_ratios({{"home_apply_publish_read", "anchor_boost_parse_serialize_parse"}});
}
