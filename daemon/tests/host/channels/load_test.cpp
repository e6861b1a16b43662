// Eight hosts of one player each hold 64 open world channels and page them
// from 16 connections at once over their sockets, one game never reading
// its answers, while the player signs out. Every channel closes (its lease
// dies and its host lets go of it); its closing event finds the gate closed
// and is not written, like anything else after the sign-out: no request
// made after it gets a page, and the registries and leases end empty. Half
// the games have their world admission replaced under load first: each of
// their channels closes with its written event.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/channel/channel_host.h"
#include "host/channels/registry.h"
#include "host/core/dispatch.h"
#include "host/core/world_channels.h"
#include "host/wire/channel_answers.h"
#include "host/wire/requests.h"
#include "tests/support/host_socket.h"
#include "tests/support/temp_dir.h"

namespace vantor::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers by path alone: a path ending in "/state" gets what an open needs, any other path a page
// of one message. It keeps no state, so the eight cores can call it at the same time.
std::expected<UpstreamAnswer, core::UpstreamFailure> platform(model::UpstreamRequest request, std::uint32_t) {
    const char* answer = request.path.ends_with("/state")
                             ? R"({"revision":1,"cursor":"c1"})"
                             : R"({"revision":1,"items":[{"id":"m-1","conversationId":"c-1","sequence":1,)"
                               R"("authorKind":"creator_system","createdAt":"2030-01-01T00:00:00Z",)"
                               R"("expiresAt":"2030-01-02T00:00:00Z","text":"hi"}]})";
    return UpstreamAnswer{200, *json::parse_tree(answer)};
}

// Every event the registry raised, and whether the feed wrote it.
struct Feed {
    struct Raised {
        std::string type;
        std::string payload;
        bool written = false;
    };
    // The log decides first and its cursor goes back to the registry unchanged. An event is
    // recorded in raised even when the log refused it, so the test can tell an event that was not
    // written from one that was never raised.
    std::optional<std::string> append(std::string_view type, const json::Value& payload, const GatePass& pass) {
        auto cursor = log.append(type, payload, pass);
        std::lock_guard held(mutex);
        raised.push_back({std::string(type), json::to_text(payload), cursor.has_value()});
        return cursor;
    }
    // A host raises at most 64 snapshots and 64 closings here, far below this capacity, so no
    // entry is pushed out and the entry counts at the end are exact.
    channels::EventLog log{4096};
    // Guards raised, which request threads append to. The test takes it as well when it reads the
    // list.
    std::mutex mutex;
    std::vector<Raised> raised;
};

// The launch's core for channel operations only: one request at a time
// under its lock, the admission outside it.
class ChannelCore final : public channel::Core {
public:
    ChannelCore(SessionGate gate, int world) : host_(gate, GameBinding{"game-1", "build-1", true, false}) {
        host_.channel_adapter = true;
        // The callback holds a bare this, so the core must stay where it is for as long as the
        // registry can raise events. The test keeps each core behind a shared_ptr.
        host_.channels = std::make_shared<channels::ChannelsState>(
            gate, [this](std::string_view type, const json::Value& payload, const GatePass& pass) {
                return feed.append(type, payload, pass);
            });
        core::AllocationGrant grant;
        grant.world_id = "w-" + std::to_string(world);
        grant.session_id = "s-" + std::to_string(world);
        grant.connection_generation = 5;
        host_.matchmaking.grant = std::move(grant);
        // Comes last, because it hands the grant set just above to the registry created before it.
        // Without an admission every open would be answered 409.
        host_.sync_channel_admission();
    }
    std::expected<json::Value, HostProblem> capabilities() override { return json::Value(json::Object{}); }
    std::expected<std::vector<std::uint8_t>, HostProblem> status_body() override { return {}; }
    std::expected<std::vector<std::uint8_t>, HostProblem> contract_body() override { return {}; }
    std::expected<std::vector<std::uint8_t>, HostProblem> bootstrap_body(const json::Value&) override { return {}; }
    std::expected<json::Value, HostProblem> decode_operation(std::string_view name,
                                                             std::span<const std::uint8_t> body) override {
        return wire::handle_operation_request(name, body);
    }
    std::optional<GatePass> admit_operation(const SessionGate& gate, std::string_view name) override {
        return core::admit_operation(gate, name);
    }
    // The gate argument is not used, as host_ was built with the same gate. No lock is taken
    // either, so a request can be admitted while another one is being executed under mutex_.
    std::optional<GatePass> admit_operation(const SessionGate&, std::string_view name,
                                            const json::Value& request) override {
        return core::admit_channel_operation(host_, name, request);
    }
    // Holds mutex_ for the whole operation, the platform call included, so one slow request delays
    // the others of its game but not those of other games. The JSON result is parsed again and
    // encoded as the protobuf answer, and a failure at either step is returned as its problem.
    std::expected<channel::OperationAnswer, HostProblem> execute_operation(std::string_view name, json::Value request,
                                                                           std::string_view key) override {
        std::lock_guard held(mutex_);
        // Lives on this frame and is captured by reference below, so the dispatch has to finish
        // before this method returns.
        core::Families families;
        families.groups = [](core::HostState& host, std::string_view op, json::Value req,
                             std::optional<std::string_view> k) {
            return core::run_channel_operation(host, op, std::move(req), k, platform);
        };
        auto outcome = core::execute_operation(
            host_, name, std::move(request), key,
            [&](core::HostState& host, std::string_view op, json::Value req, std::string_view k) {
                return core::dispatch_host_operation(host, op, std::move(req), k, families);
            });
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        // Only a view of the bytes in outcome, which therefore has to stay alive until the text is
        // parsed.
        const std::string_view text(reinterpret_cast<const char*>(outcome->body.data()), outcome->body.size());
        auto encoded = wire::encode_channel_answer(name, *json::parse_tree(text));
        if (!encoded) return std::unexpected(std::move(encoded.error()));
        return channel::OperationAnswer{200, std::move(*encoded), true};
    }
    // Takes the lock of execute_operation, so it waits for an operation in progress and never
    // shuts the host down in the middle of one.
    void shutdown() override {
        std::lock_guard held(mutex_);
        host_.shutdown();
    }
    channels::ChannelsState& registry() { return *host_.channels; }

    // Declared before host_ and so destroyed after it: the registry's callback writes here and
    // must not outlive it.
    Feed feed;

private:
    std::mutex mutex_;
    core::HostState host_;
};

// Writes the request out by hand. Content-Length counts the bytes of the encoded body, and the key
// becomes the idempotency key, so callers pass a different number for each request.
std::string operation(std::string_view name, const std::string& body, int key) {
    return "POST /v1/op/" + std::string(name) +
           " HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\nIdempotency-Key: k-" +
           std::to_string(key) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One length-delimited protobuf field: tag, length, bytes. With tag 0x0a (field 1) and "ch0" it
// gives 0a 03 63 68 30. The length is a single byte, which holds for texts up to 127 bytes. The
// braces matter: they build a string of two characters, while parentheses would pick the
// constructor that repeats one character.
std::string field(char tag, const std::string& text) { return std::string{tag, static_cast<char>(text.size())} + text; }

// One try: a connection the host cannot take is a page not got.
std::string ask(const fs::path& socket, const std::string& request) { return testing::ask(socket, request, 1); }

TEST(WorldChannelLoad, EightGamesPagingSixtyFourChannelsEachLoseThemAllAtSignOutAndWriteNothingAfter) {
    ::signal(SIGPIPE, SIG_IGN);
    testing::TempDir dir;
    // All eight hosts are given this one gate, so a single close signs every game out.
    SessionGate gate = *SessionGate::for_player("usr_me", "Me");
    constexpr int kGames = 8;
    std::vector<std::shared_ptr<ChannelCore>> cores;
    std::vector<std::unique_ptr<testing::HostSocket>> sockets;
    for (int g = 0; g < kGames; ++g) {
        cores.push_back(std::make_shared<ChannelCore>(gate, g));
        sockets.push_back(std::make_unique<testing::HostSocket>(
            dir.path() / ("game" + std::to_string(g) + ".sock"),
            channel::channel_player_host(gate, cores.back(), GameBinding{"game-1", "build-1", true, false}), 256));
    }
    // 64 channels each; the 65th is refused.
    std::vector<std::shared_ptr<ChannelLease>> leases;
    int key = 0;
    for (int g = 0; g < kGames; ++g) {
        for (int c = 0; c < 64; ++c) {
            const auto answer = ask(sockets[g]->path(),
                                    operation("open_world_channel", field('\x0a', "ch" + std::to_string(c)), ++key));
            ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
            // Handles count from 1 in each registry, so the channel opened in round c is
            // channel_(c + 1). Its lease is kept here to be looked at once the registry has let go
            // of it.
            auto admitted = cores[g]->registry().admit("channel_" + std::to_string(c + 1));
            ASSERT_TRUE(admitted);
            leases.push_back(admitted->lease);
        }
        EXPECT_TRUE(ask(sockets[g]->path(), operation("open_world_channel", field('\x0a', "more"), ++key))
                        .starts_with("HTTP/1.1 429 "));
    }

    std::atomic<bool> signed_out{false};
    std::atomic<bool> stop{false};
    std::atomic<int> pages{0};
    std::atomic<int> pages_asked_after_sign_out{0};
    std::mutex unread_mutex;
    std::vector<int> unread;  // the silent game's connections, left unread
    std::vector<std::thread> clients;
    for (int g = 0; g < kGames; ++g) {
        for (int t = 0; t < 16; ++t) {
            clients.emplace_back([&, g, t] {
                // The last game never reads. Its 16 threads make 20 tries each, so at most 320
                // connections are left holding an answer nobody takes.
                const bool silent = g == kGames - 1;
                for (int i = 0; i < (silent ? 20 : 400) && !stop; ++i) {
                    // Read before the request is sent. Read afterwards, it would also count pages
                    // that were asked for before the sign-out and arrived after it.
                    const bool after = signed_out;
                    // Each thread starts four channels further on, so the 16 of them spread over
                    // all 64. Keys never meet, since i stays below 500 and t * 500 + i below
                    // 10,000: game 2, thread 3, round 7 asks for channel_20 with key 121507.
                    const std::string request = operation(
                        "channel_messages_page", field('\x0a', "channel_" + std::to_string((t * 4 + i) % 64 + 1)),
                        100000 + g * 10000 + t * 500 + i);
                    if (silent) {
                        const int fd = testing::connect_to(sockets[g]->path(), 1);
                        if (fd < 0) continue;
                        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                        std::lock_guard held(unread_mutex);
                        unread.push_back(fd);
                        continue;
                    }
                    const std::string answer = ask(sockets[g]->path(), request);
                    if (answer.starts_with("HTTP/1.1 200 ")) {
                        ++pages;
                        if (after) ++pages_asked_after_sign_out;
                    }
                }
            });
        }
    }
    // Pages are being served before anything changes, however late a loaded
    // machine starts the clients.
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         pages.load() == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    // Games 0 to 3 move to another admission, which closes their 64 channels. This has to come
    // before the gate closes, or the closing events could not be written.
    for (int g = 0; g < kGames / 2; ++g) cores[g]->registry().sync_admission(channels::Admission{"w-new", "s-new", 6});
    std::this_thread::sleep_for(100ms);
    gate.close();
    // Set only after close() has returned, so a client that sees true is certain to send its
    // request to a closed gate.
    signed_out = true;
    std::this_thread::sleep_for(100ms);
    stop = true;
    // Joined before the shutdown, so no client still uses a socket, and unread can be walked below
    // without its mutex.
    for (auto& client : clients) client.join();
    // The launch shuts its hosts down however it ends.
    for (auto& core : cores) core->shutdown();
    for (const int fd : unread) ::close(fd);
    sockets.clear();

    EXPECT_GT(pages.load(), 0);
    EXPECT_EQ(pages_asked_after_sign_out.load(), 0);
    for (int g = 0; g < kGames; ++g) {
        auto& registry = cores[g]->registry();
        EXPECT_EQ(registry.open_count(), 0u) << g;
        // The handle was valid earlier, yet the answer is now 409 in every game, whether its
        // admission was replaced or it lost its channels at the sign-out.
        EXPECT_EQ(registry.admit("channel_1").error().status, 409);
        // 64 snapshots written before the sign-out; 64 closings written for
        // a replaced admission, none after the sign-out.
        std::lock_guard held(cores[g]->feed.mutex);
        int snapshots = 0;
        int closings = 0;
        for (const auto& event : cores[g]->feed.raised) {
            if (event.type == "channel.snapshot") {
                ++snapshots;
                EXPECT_TRUE(event.written);
            } else {
                ++closings;
                EXPECT_TRUE(event.written);
                EXPECT_NE(event.payload.find(R"("reason":"admission_replaced")"), std::string::npos) << event.payload;
            }
        }
        EXPECT_EQ(snapshots, 64) << g;
        const bool replaced = g < kGames / 2;
        // As the feed also records refused events, 0 means that the games with an unchanged
        // admission raised no closing at all.
        EXPECT_EQ(closings, replaced ? 64 : 0) << g;
        EXPECT_EQ(cores[g]->feed.log.entries().size(), replaced ? 128u : 64u) << g;
    }
    for (const auto& lease : leases) {
        EXPECT_FALSE(lease->is_open());
        // One owner is left, the test's own vector: neither a registry nor a request still holds
        // the lease.
        EXPECT_EQ(lease.use_count(), 1);
    }
}

}  // namespace
}  // namespace vantor::host
