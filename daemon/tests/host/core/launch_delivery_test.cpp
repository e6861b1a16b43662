// get_launch_delivery on a host with a scripted platform: one fetch per
// allocation and key, the stored launch for a repeat, 409 for another key,
// the window, the problems of the failure kinds, a reissue's new launch and
// a host closing while the carrier is on its way.

#include "host/core/launch_delivery.h"

#include <gtest/gtest.h>

#include <deque>

namespace vantor::host::core {
namespace {

// Invalid text fails the test but yields a null value in place of a bad dereference, so the rest
// of the test still runs.
json::Value parse(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// Turns either outcome into one string, a body or "status code: message", so that one comparison
// covers both and a failure prints what came back.
std::string text_of(const Outcome& outcome) {
    if (!outcome)
        return std::to_string(outcome.error().status) + " " + outcome.error().code + ": " + outcome.error().message;
    return std::string(outcome->body.begin(), outcome->body.end());
}

// The revision goes into the join ticket and, unquoted, into grantRevision, so it must be digits.
// Another revision makes the same ticket a new allocation.
std::string allocated(std::string_view revision = "1") {
    return R"({"ticketId":"t-1","gameId":"game-1","buildId":"build-1","queue":"duo","status":"allocated",)"
           R"("endpoint":{"host":"h.example","port":7777},"joinTicket":"jt-)" +
           std::string(revision) + R"(","sessionId":"s-1","worldId":"w-1","connectionGeneration":4,"grantRevision":)" +
           std::string(revision) + "}";
}

struct Fixture {
    // The gate is declared before the host, so it already exists when the host is built from it.
    // The services capture this fixture, so tests can change the clock, the failure or the script
    // between calls.
    Fixture() : host(gate, GameBinding{"game-1", "build-1", true, false}) {
        services.execute = [this](model::UpstreamRequest request,
                                  std::uint32_t) -> std::expected<UpstreamAnswer, UpstreamFailure> {
            paths.push_back(request.method + " " + request.path);
            // An unscripted read fails, so a test has to queue an answer for each platform read it
            // expects to succeed.
            if (answers.empty()) return std::unexpected(UpstreamFailure{});
            auto next = std::move(answers.front());
            answers.pop_front();
            return UpstreamAnswer{200, parse(next)};
        };
        services.now_ms = [this] { return now; };
        services.deliver_launch = [this](const AllocationGrant& grant,
                                         std::string_view key) -> std::expected<DeliveredLaunch, std::uint8_t> {
            // Logged before the hook and the failure, so an attempt that fails is seen as a fetch
            // too.
            fetched.push_back(std::string(key) + " r" + std::to_string(grant.grant_revision));
            // Runs while the fetch is under way, so a test can change the host's state before the
            // launch comes back.
            if (during) during();
            if (failure) return std::unexpected(*failure);
            // The text names the key and the grant revision, which shows which fetch a later
            // answer came from. The launch is valid from 1000 up to, but not including, 2000.
            return DeliveredLaunch{json::SecretText(R"({"launch":")" + std::string(key) + "-r" +
                                                    std::to_string(grant.grant_revision) + "\"}"),
                                   1000, 2000};
        };
    }
    Outcome get(std::string_view key) {
        return run_matchmaking_operation(host, "get_launch_delivery", parse(R"({"ticket_id":"t-1"})"), key, services);
    }

    SessionGate gate{"player"};
    HostState host;
    MatchmakingServices services;
    std::deque<std::string> answers;
    std::vector<std::string> paths, fetched;
    // Starts inside the launch window of 1000 to 2000. An empty value stands for a clock that
    // cannot be read.
    std::optional<std::int64_t> now = 1500;
    std::optional<std::uint8_t> failure;
    std::function<void()> during;
};

// A one-shot launch is fetched once per allocation and bound to the key that asked. That key gets
// the stored text again while the window lasts, and another key is refused until the allocation
// changes.
TEST(LaunchDelivery, OnceForEachAllocationAndKey) {
    Fixture f;
    f.answers.push_back(allocated());  // the host holds no ticket: read once
    const auto first = f.get("key-a");
    ASSERT_TRUE(first) << text_of(first);
    EXPECT_EQ(first->content_type, "application/octet-stream");
    EXPECT_EQ(first->body_kind, AnswerBodyKind::opaque_launch);
    EXPECT_EQ(text_of(first), R"({"launch":"key-a-r1"})");
    // No second answer is scripted, so this must come from the stored launch; the two logs confirm
    // one fetch and one ticket read.
    EXPECT_EQ(text_of(f.get("key-a")), text_of(first));
    EXPECT_EQ(f.fetched, std::vector<std::string>{"key-a r1"});
    EXPECT_EQ(f.paths, std::vector<std::string>{"GET /v1/matchmaking/tickets/t-1"});
    EXPECT_EQ(text_of(f.get("key-b")), "409 launch_already_delivered: one-shot launch carrier was already delivered");
    // The window of the stored launch: its end is outside it.
    f.now = 2000;
    EXPECT_EQ(text_of(f.get("key-a")), "409 launch_expired: launch delivery is no longer valid");
    f.now = 1999;
    // The refusal at 2000 did not drop the stored launch: at 1999, the last valid moment, it is
    // delivered again.
    EXPECT_TRUE(f.get("key-a"));
    f.now = std::nullopt;
    EXPECT_EQ(text_of(f.get("key-a")), "503 launch_unavailable: clock unavailable");
    EXPECT_EQ(f.fetched.size(), 1u);

    // A reissue is a new allocation of the ticket: a new key delivers it.
    f.now = 1500;
    // Revision 2 for the same ticket. The reissue itself fetches no launch; it removes the old
    // delivery, so key-c meets an allocation that nobody has received yet.
    f.answers.push_back(allocated("2"));
    ASSERT_TRUE(
        run_matchmaking_operation(f.host, "reissue_launch", parse(R"({"ticket_id":"t-1"})"), "key-re", f.services));
    EXPECT_EQ(f.host.launch_deliveries.len(), 0u);
    EXPECT_EQ(text_of(f.get("key-c")), R"({"launch":"key-c-r2"})");
    // A world join installs a new state: nothing delivered is kept.
    f.answers.push_back(allocated("3"));
    ASSERT_TRUE(run_matchmaking_operation(f.host, "join_world", parse(R"({"world_id":"w-1"})"), "key-j", f.services));
    EXPECT_EQ(f.host.launch_deliveries.len(), 0u);
}

// No failure may leave an entry behind. If one did, a retry with a new key would be told the
// launch had already been delivered.
TEST(LaunchDelivery, FailuresStoreNothing) {
    const std::vector<std::pair<std::uint8_t, std::string>> kinds = {
        {0, "404 session_not_found: Session is unavailable"},
        {1, "409 credential_superseded: You're playing on another device"},
        {2, "409 world_unavailable: World is unavailable"},
        {3, "409 release_unavailable: qualified release is unavailable"},
        {4, "409 launch_request_conflict: launch request is no longer valid"},
        {5, "409 web_transport_unavailable: this World cannot be reached right now; leave and search again"},
        {6, "503 launch_unavailable: launch carrier is unavailable"},
        {7, "503 temporarily_unavailable: the development Player Host is unavailable"},
    };
    for (const auto& [kind, expected] : kinds) {
        Fixture f;
        f.answers.push_back(allocated());
        f.failure = kind;
        const auto outcome = f.get("key-a");
        EXPECT_EQ(text_of(outcome), expected);
        // Kinds 5, 6 and 7 are retryable, kinds 0 to 4 are not.
        EXPECT_EQ(outcome.error().retryable, kind >= 5) << int{kind};
        EXPECT_EQ(f.host.launch_deliveries.len(), 0u);
    }
    // Not allocated, even after a fresh read.
    Fixture searching;
    // Two answers are queued because a ticket that is not yet allocated is read afresh before the
    // refusal. Both say searching, so no launch is fetched.
    searching.answers.push_back(
        R"({"ticketId":"t-1","gameId":"game-1","buildId":"build-1","queue":"duo","status":"searching"})");
    searching.answers.push_back(
        R"({"ticketId":"t-1","gameId":"game-1","buildId":"build-1","queue":"duo","status":"searching"})");
    EXPECT_EQ(text_of(searching.get("key-a")), "409 launch_not_allocated: matchmaking ticket has not been allocated");
    EXPECT_TRUE(searching.fetched.empty());
    // Delivered outside its window.
    Fixture late;
    late.answers.push_back(allocated());
    // The window is also checked on a launch just fetched: at 2000 it has ended, so it is neither
    // returned nor stored.
    late.now = 2000;
    EXPECT_EQ(text_of(late.get("key-a")), "409 launch_expired: launch delivery is no longer valid");
    EXPECT_EQ(late.host.launch_deliveries.len(), 0u);
    // The player's session ends while the carrier is on its way.
    Fixture closing;
    closing.answers.push_back(allocated());
    // The gate closes inside the fetch, so the launch arrives for an ended session. It is
    // discarded, and the closed problem is reported.
    closing.during = [&] { closing.gate.close(); };
    EXPECT_EQ(text_of(closing.get("key-a")), "503 host_closed: player session has ended");
    EXPECT_EQ(closing.host.launch_deliveries.len(), 0u);
}

// With room for two allocations, the third record pushes out t-1 with 1, 1, the oldest. The same
// ticket with other numbers is a separate entry, so t-1 with 1, 2 is found although its
// predecessor is gone.
TEST(LaunchDeliveryTable, KeysOrderAndCapacity) {
    LaunchDeliveryTable table(2);
    const auto launch = [](std::string_view text) { return DeliveredLaunch{json::SecretText(text), 1, 2}; };
    table.record({"t-1", 1, 1}, "k1", launch("a"));
    table.record({"t-2", 1, 1}, "k2", launch("b"));
    table.record({"t-1", 1, 2}, "k3", launch("c"));  // evicts the oldest
    const DeliveredLaunch* stored = nullptr;
    EXPECT_EQ(table.lookup({"t-1", 1, 1}, "k1", &stored), LaunchDeliveryTable::Lookup::not_delivered);
    // The allocation is present but was recorded under k2, so asking with k1 reports the other key
    // and not a missing entry.
    EXPECT_EQ(table.lookup({"t-2", 1, 1}, "k1", &stored), LaunchDeliveryTable::Lookup::delivered_other_key);
    EXPECT_EQ(table.lookup({"t-1", 1, 2}, "k3", &stored), LaunchDeliveryTable::Lookup::delivered_same_key);
    EXPECT_EQ(stored->text.view(), "c");
    // Recording a known allocation again replaces its key and text without adding an entry, so
    // nothing is evicted.
    table.record({"t-2", 1, 1}, "k4", launch("d"));  // keeps its place
    // Removal goes by ticket name whatever the numbers are; the entry of t-2 remains with its
    // replaced key k4 and text d.
    table.remove_entries_named("t-1");
    EXPECT_EQ(table.len(), 1u);
    EXPECT_EQ(table.lookup({"t-2", 1, 1}, "k4", &stored), LaunchDeliveryTable::Lookup::delivered_same_key);
    EXPECT_EQ(stored->text.view(), "d");
}

}  // namespace
}  // namespace vantor::host::core
