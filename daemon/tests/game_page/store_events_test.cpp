// Store event batches against the stand-in, the hold-off after a 429 on the
// manual clock.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <string>

#include "auth/sign_in_config.h"
#include "daemon/tests/clock/manual_clock.h"
#include "game_page/store_events.h"
#include "json/value.h"
#include "tests/support/platform_standin.h"

namespace vantor::store_events {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using game_page::Problem;

// Builds the smallest view event, with no served id, row, list or position, for tests that need a
// batch and don't care about its contents.
Event view(std::string game) {
    return Event{EventAction::view, std::move(game), Surface::browse, std::nullopt,
                 std::nullopt,      std::nullopt,    std::nullopt};
}

// Two events that differ only in list and position count as duplicates, while a different served
// id makes them distinct.
TEST(StoreEventBatches, DuplicatesAndBody) {
    Event served{EventAction::impression, "g1", Surface::front_page, "fps_1", "r1", std::nullopt, std::nullopt};
    Event other_lineup = served;
    other_lineup.served_id = "fps_2";
    Event listed = view("g1");
    listed.list = "top";
    listed.position = 3;
    // Six events become four: listed falls to the first view of g1, and the second served falls to
    // the first. The order of the survivors is that of their first appearance.
    const std::vector<Event> events{view("g1"), listed, served, other_lineup, served, view("g2")};
    const auto kept = without_duplicates(events);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], view("g1"));  // the first of the two views wins
    EXPECT_EQ(kept[1], served);
    EXPECT_EQ(kept[2], other_lineup);
    // Each event's keys in byte order, as the platform's store takes them.
    EXPECT_EQ(batch_body(std::vector<Event>{listed, served}),
              R"({"events":[{"action":"view","gameId":"g1","list":"top","position":3,"surface":"browse"},)"
              R"({"action":"impression","gameId":"g1","row":"r1","servedId":"fps_1","surface":"front_page"}],)"
              R"("platform":"windows"})");
}

class StoreEventsTest : public ::testing::Test {
protected:
    // One server is started for the whole suite rather than for each test.
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    // Clears the scripts and the log that an earlier test left in the shared server, then points
    // all three origins at it. The CA bundle goes into the configuration so that the client can
    // verify the server's TLS certificate.
    void SetUp() override {
        standin_->reset();
        environment::Endpoints endpoints{standin_->origin(),   standin_->origin(), standin_->origin(), "key", {},
                                         standin_->ca_bundle()};
        auto config = auth::SignInConfig::for_endpoints(std::move(endpoints));
        ASSERT_TRUE(config);
        services_.client = config->client;
        services_.api_base = standin_->origin();
    }

    // Runs one batch to its end on the calling thread. The command is a local that must outlive
    // the coroutine, which holds because this function returns only after the future is ready.
    std::expected<void, Problem> send(std::vector<Event> events) {
        const protocol::command::StoreEvents command{.player_id = std::nullopt, .events = std::move(events)};
        // An io_context that ran out of work stays stopped, and run_one would then return at once
        // without running anything, so a second send would spin forever.
        io_.restart();
        auto future = asio::co_spawn(io_, handle_store_events(services_, state_, command), asio::use_future);
        while (future.wait_for(0s) != std::future_status::ready) io_.run_one();
        return future.get();
    }
    // The problem, or none when the batch was accepted.
    std::optional<Problem> problem(std::vector<Event> events) {
        auto result = send(std::move(events));
        if (result) return std::nullopt;
        return result.error();
    }
    // Counts the requests that reached the server since its last reset, which tells a batch
    // refused locally from one refused by the platform.
    static std::size_t sent() {
        const auto log = *json::parse_tree(standin_->log());
        return log.as_array().size();
    }

    std::shared_ptr<auth::ManualClock> clock_ = std::make_shared<auth::ManualClock>();
    // The clock has to be declared before this member, since members are initialized in
    // declaration order and the state is built from it.
    StoreEventsState state_{clock_};
    game_page::StoreServices services_;
    asio::io_context io_;
    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* StoreEventsTest::standin_ = nullptr;

// Each round goes through a 429, a send just before the hold ends and a send at the moment it
// ends. The same state and clock serve all rounds, so a round must finish with its hold expired.
TEST_F(StoreEventsTest, RetryAfterHoldsBatchesBack) {
    struct Case {
        const char* header;  // none for no header
        std::chrono::seconds hold;
    };
    // A header of 5 holds for 5 seconds. Zero, an HTTP date and a missing header all give 60
    // seconds, and 99999 is cut down to an hour.
    const Case cases[] = {
        {"5", 5s}, {"0", 60s}, {"Wed, 21 Oct 2026 07:28:00 GMT", 60s}, {nullptr, 60s}, {"99999", 3600s},
    };
    for (const auto& c : cases) {
        standin_->reset();
        // With the value 5 this appends a headers list holding one Retry-After pair to the script.
        // With no header the string stays empty and the script has no headers key.
        std::string headers = c.header ? std::string(R"(, "headers": [["Retry-After", ")") + c.header + "\"]]" : "";
        standin_->script(R"({"path": "/v1/store/events", "status": 429, "body": "{}")" + headers + "}");
        auto first = send({view("g1")});
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error(), Problem::rate_limited) << c.header;
        // One second short of the hold the batch is refused locally, so the log still shows one
        // request. For the 5 second case that is 4 seconds after the 429.
        clock_->advance(c.hold - 1s);
        auto held = send({view("g1")});
        ASSERT_FALSE(held);
        EXPECT_EQ(held.error(), Problem::rate_limited) << c.header;
        EXPECT_EQ(sent(), 1u) << c.header;
        // The last second brings the clock exactly to the end of the hold, where sending is
        // allowed again.
        clock_->advance(1s);
        standin_->script(R"({"path": "/v1/store/events", "status": 200, "body": "{}"})");
        EXPECT_TRUE(send({view("g1")})) << c.header;
        EXPECT_EQ(sent(), 2u) << c.header;
    }
}

// The player id is empty in send, so the requests must carry no Authorization header, whatever
// status comes back.
TEST_F(StoreEventsTest, AnonymousBatchAndItsAnswers) {
    struct Case {
        int status;
        std::optional<Problem> expected;
    };
    // Among the successful statuses tried here, 200 is accepted and 204 counts as unavailable.
    const Case cases[] = {
        {200, std::nullopt},
        {204, Problem::unavailable},
        {400, Problem::invalid_request},
        {401, Problem::sign_in_required},
        {500, Problem::unavailable},
    };
    for (const auto& c : cases) {
        standin_->reset();
        // A 204 carries no body.
        standin_->script(R"({"path": "/v1/store/events", "status": )" + std::to_string(c.status) +
                         (c.status == 204 ? "}" : R"(, "body": "{}"})"));
        auto result = send({view("g1"), view("g1")});
        if (c.expected) {
            ASSERT_FALSE(result) << c.status;
            EXPECT_EQ(result.error(), *c.expected) << c.status;
        } else {
            EXPECT_TRUE(result) << c.status;
        }
        const auto log = *json::parse_tree(standin_->log());
        ASSERT_EQ(log.as_array().size(), 1u);
        for (const auto& pair : log.as_array()[0].find("headers")->as_array())
            EXPECT_NE(pair.as_array()[0].as_string(), "Authorization");
    }
    standin_->reset();
    // A 200 is not enough by itself: with a body of 4,097 bytes the answer is reported as
    // unavailable.
    standin_->script(R"({"path": "/v1/store/events", "status": 200, "body_size": 4097})");
    auto over = send({view("g1")});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), Problem::unavailable);
}

// One answer is scripted because only the first batch may leave the process. The others are
// refused before any request is made.
TEST_F(StoreEventsTest, BatchSizesAndInvalidEvents) {
    standin_->script(R"({"path": "/v1/store/events", "status": 200, "body": "{}"})");
    EXPECT_TRUE(send(std::vector<Event>(50, view("g1"))));
    // The size is checked before duplicates are dropped: 51 equal views would shrink to one event
    // but are still refused.
    EXPECT_EQ(problem(std::vector<Event>(51, view("g1"))), Problem::invalid_request);
    EXPECT_EQ(problem({}), Problem::invalid_request);
    // An impression with neither a served id nor a row is invalid, and it takes the valid view
    // beside it down too.
    Event bare_impression = view("g1");
    bare_impression.action = EventAction::impression;
    EXPECT_EQ(problem({view("g1"), bare_impression}), Problem::invalid_request);
    EXPECT_EQ(sent(), 1u);
}

}  // namespace
}  // namespace vantor::store_events
