// The home refresh's work on its largest answer: a home of 1,000 friends,
// 100 friend requests each way, 100 blocked players and 200 conversations,
// parsed, checked, its lists collected, ordered and applied to the snapshot,
// the snapshot written as its stream answer and read back as a client reads
// it. Beside it, Boost.JSON over the same three texts: the parse of the home
// answer, and the serialize and parse of the published answer.
//
// Then the same home through the real daemon signed in at the stand-in: a
// `social` refresh until a `social_watch` client holding the snapshot has
// read the next one, beside one curl run fetching the same home from the
// same stand-in. Development builds only: a release daemon cannot be
// pointed at the stand-in. The ratios (ours / anchor) follow the table.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "boost_anchor.h"
#include "json/value.h"
#include "protocol/response.h"
#include "ratio_reporter.h"
#include "social/home.h"
#include "social/refresh.h"
#include "social/social.h"
#include "tests/support/live_daemon.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

using namespace vantor;

std::string id(const char* prefix, int n) {
    char text[48];
    std::snprintf(text, sizeof text, "%s-%08d", prefix, n);
    return text;
}

std::string person(const char* id_name, const std::string& player, int n) {
    return std::string("\"") + id_name + "\":\"" + player + "\",\"displayName\":\"Player \\\"" + std::to_string(n) +
           "\\\" Ōkami\",\"handle\":\"player_" + std::to_string(n) + "\"";
}

std::string page(const std::string& items) { return R"({"items":[)" + items + "]}"; }

// One home answer holding every list whole in its embedded first page.
std::string home_text() {
    const std::string time = "2026-03-01T12:00:00.000Z";
    std::string friends, incoming, outgoing, blocks, conversations;
    for (int i = 0; i < 1000; ++i) {
        if (i) friends += ",";
        const char* state = i % 3 == 0 ? "offline" : i % 3 == 1 ? "playing" : "online";
        friends += "{" + person("playerId", id("friend", i), i) + R"(,"presence":{"state":")" + state +
                   R"(","gameId":"game-)" + std::to_string(i % 40) + R"(","gameTitle":"Game"},"updatedAt":")" + time +
                   "\"}";
    }
    for (int i = 0; i < 100; ++i) {
        const std::string sep = i ? "," : "";
        incoming += sep + "{" + person("playerId", id("in", i), i) + R"(,"updatedAt":")" + time + "\"}";
        outgoing += sep + "{" + person("playerId", id("out", i), i) + R"(,"updatedAt":")" + time + "\"}";
        // Every tenth blocked player is also a friend, and leaves the friends.
        blocks += sep + "{" + person("playerId", i % 10 == 0 ? id("friend", i) : id("blocked", i), i) +
                  R"(,"blockedAt":")" + time + "\"}";
    }
    for (int i = 0; i < 200; ++i) {
        if (i) conversations += ",";
        conversations +=
            "{" + person("playerId", id("friend", i + 1), i) + R"(,"lastMessage":{"id":"dm-)" + std::to_string(i) +
            R"(","sequence":)" + std::to_string(100 + i) + R"(,"senderId":")" + id("friend", i + 1) +
            R"(","text":"See you at eight?\nBring the 🚀 map.","createdAt":"2026-03-01T12:)" + (i % 60 < 10 ? "0" : "") +
            std::to_string(i % 60) + R"(:00.000Z"},"lastReadSequence":)" + std::to_string(99 + i) + R"(,"unread":1})";
    }
    std::string conversation_page = page(conversations);
    conversation_page.insert(conversation_page.size() - 1, R"(,"unread":200)");
    return R"({"messagingState":{"revision":17,"cursor":"m-17"},"presenceSettings":{"shareActivity":true,"revision":7},)"
           R"("party":null,"conversations":)" +
           conversation_page + R"(,"notifications":{"unread":3},"friends":)" + page(friends) +
           R"(,"friendRequests":{"incoming":)" + page(incoming) + R"(,"outgoing":)" + page(outgoing) +
           R"(},"blocks":)" + page(blocks) +
           R"(,"partyInvitations":{"incoming":{"items":[]},"outgoing":{"items":[]}}})";
}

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

// A `social_watch` client of the real daemon, holding the last snapshot it
// read through the client codec.
class WatchClient {
public:
    explicit WatchClient(testing::LiveDaemon& daemon) : fd_(daemon.connect().value()) {
        const std::string bytes = testing::desktop_frame(R"({"version":16,"command":"social_watch"})");
        ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Reads until a snapshot passes; false when the stream ends.
    template <typename Done>
    bool read_until(Done done) {
        for (;;) {
            const std::string body = testing::read_desktop_frame(fd_.get());
            if (body.empty()) return false;
            auto read = protocol::response_deserialize(body);
            auto* social = read ? std::get_if<protocol::response::Social>(&*read) : nullptr;
            if (!social) continue;
            held = std::move(social->social);
            if (done(held)) return true;
        }
    }

    // Reads what comes within `quiet` of the last frame.
    void read_for(int quiet_ms) {
        pollfd ready{.fd = fd_.get(), .events = POLLIN, .revents = 0};
        while (::poll(&ready, 1, quiet_ms) == 1) {
            if (!read_until([](const social::Snapshot&) { return true; })) return;
        }
    }

    social::Snapshot held;

private:
    platform::UniqueFd fd_;
};

testing::PlatformStandIn* standin = nullptr;
testing::LiveDaemon* daemon = nullptr;
WatchClient* watcher = nullptr;
std::string player;
std::uint64_t publications_per_refresh = 1;

// The home answers the daemon's session and the anchor's token alike.
void script_home(const std::string& home) {
    standin->script(R"({"path":"/v1/social/home","status":200,"times":100000000,)"
                    R"("headers":[["Content-Type","application/json"]],"body":)" +
                    json::to_text(json::Value(home)) + "}");
    standin->call("POST", "/social/token", R"({"token":"bench-home-token","playerId":")" + player + "\"}");
}

bool refresh_and_read() {
    const auto target = watcher->held.revision + publications_per_refresh;
    auto answer = daemon->request(R"({"social":{"player_id":")" + player + R"(","action":{"kind":"refresh"}}})");
    if (!answer.find("reply")) return false;
    return watcher->read_until([&](const social::Snapshot& s) { return s.revision >= target; }) &&
           watcher->held.availability == social::Availability::available && watcher->held.friends.size() == 990;
}

void refresh_to_watch_client(benchmark::State& state) {
    for (auto _ : state) {
        // Passes keep two seconds apart: each refresh is asked for outside
        // that spacing, so the wait for it is not timed.
        state.PauseTiming();
        std::this_thread::sleep_for(social::SocialTimings{}.refresh_spacing + std::chrono::milliseconds(200));
        state.ResumeTiming();
        if (!refresh_and_read()) {
            state.SkipWithError("the refresh did not reach the watch client");
            break;
        }
    }
}

void anchor_curl_home(benchmark::State& state) {
    const std::string command = "curl -s -f --cacert " + standin->ca_bundle() +
                                " -H 'Authorization: Bearer bench-home-token' -H 'Accept: application/json'"
                                " -H 'Cache-Control: no-store' '" +
                                standin->origin() + "/v1/social/home' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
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

    testing::PlatformStandIn standin;
    testing::TempDir folder;
    testing::LiveDaemon daemon(standin, folder.path() / "data");
    bench::standin = &standin;
    bench::daemon = &daemon;
    bench::player = daemon.seed_session().user_id;
    bench::script_home(home);
    if (!daemon.start_signed_in()) {
        std::cerr << "social_home_bench: the daemon did not sign in at the stand-in\n";
        return 1;
    }
    bench::WatchClient watcher(daemon);
    bench::watcher = &watcher;
    if (!watcher.read_until(
            [](const social::Snapshot& s) { return s.availability == social::Availability::available; }) ||
        watcher.held.friends.size() != 990) {
        std::cerr << "social_home_bench: the daemon did not publish the home\n";
        return 1;
    }
    // How many snapshots one refresh of an unchanged home publishes.
    const auto before = watcher.held.revision;
    daemon.request(R"({"social":{"player_id":")" + bench::player + R"(","action":{"kind":"refresh"}}})");
    watcher.read_until([&](const social::Snapshot& s) { return s.revision > before; });
    watcher.read_for(500);
    bench::publications_per_refresh = watcher.held.revision - before;
    std::cout << "social_home_bench: one refresh publishes " << bench::publications_per_refresh << " snapshot(s)\n";
    benchmark::RegisterBenchmark("refresh_to_watch_client", bench::refresh_to_watch_client)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RegisterBenchmark("anchor_curl_home", bench::anchor_curl_home)->Unit(benchmark::kMillisecond);
    const int status =
        bench::run_registered_with_ratios({{"home_apply_publish_read", "anchor_boost_parse_serialize_parse"},
                                           {"refresh_to_watch_client", "anchor_curl_home"}});
    bench::watcher = nullptr;
    bench::daemon = nullptr;
    bench::standin = nullptr;
    return status;
}
