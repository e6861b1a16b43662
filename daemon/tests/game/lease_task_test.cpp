// The presence lease and the left search as tasks of a run time on a thread
// of its own, handled from the test's thread as the launch handles them; the
// platform is a scripted sender that keeps every call with its time. Units
// are scaled to 20 µs, so 15,000 units are 300 ms.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "game/game_client.h"
#include "game/lease.h"
#include "game/left_search.h"

namespace vantor::game {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds kUnit = 20us;

struct Call {
    host::UpstreamRequest request;
    std::uint32_t deadline_ms;
    Clock::time_point at;
};

class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = std::thread([this] { io_.run(); });
    }
    void TearDown() override {
        asio::post(io_, [this] { shutdown_.reset(); });
        work_.reset();
        runtime_.join();
    }

    // Scripted answers in order; past the script every call is answered 200.
    void script(std::vector<std::optional<host::UpstreamAnswer>> answers) {
        std::lock_guard lock(mutex_);
        answers_.assign(answers.begin(), answers.end());
    }
    GameClient client() {
        auto send = [this](host::UpstreamRequest request,
                           std::uint32_t deadline_ms) -> asio::awaitable<std::optional<host::UpstreamAnswer>> {
            std::optional<host::UpstreamAnswer> answer = host::UpstreamAnswer{200, json::Value(nullptr)};
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(Call{std::move(request), deadline_ms, Clock::now()});
                if (!answers_.empty()) {
                    answer = std::move(answers_.front());
                    answers_.pop_front();
                }
            }
            co_return answer;
        };
        GameClient made{io_.get_executor(), gate_, shutdown_->subscribe(), send, {}};
        made.now_ms = [] { return std::uint64_t{1000}; };
        return made;
    }
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    void wait_for_calls(std::size_t n) {
        for (int i = 0; i < 2000 && count() < n; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_GE(count(), n);
    }
    static std::string text(const Call& call) {
        return call.request.method + " " + call.request.path +
               (call.request.body ? " " + json::to_text(*call.request.body) : "") +
               (call.request.idempotency_key ? " key=" + *call.request.idempotency_key : "");
    }
    static host::UpstreamAnswer answer(std::uint16_t status, std::string_view body = "null") {
        return host::UpstreamAnswer{status, *json::parse_tree(body)};
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::thread runtime_;
    host::SessionGate gate_{"Player"};
    std::unique_ptr<runtime::Watch<bool>> shutdown_ = std::make_unique<runtime::Watch<bool>>(false);
    std::mutex mutex_;
    std::deque<std::optional<host::UpstreamAnswer>> answers_;
    std::vector<Call> calls_;
};

TEST_F(Tasks, RenewalsComeFifteenThousandUnitsApartAndOneReleaseFollowsTheStop) {
    script({answer(200), answer(200)});
    auto lease = spawn_session_task(client(), kUnit);
    wait_for_calls(3);
    lease.stop();
    const auto seen = calls();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(text(seen[0]), R"(PUT /v1/presence {"leaseGeneration":1000,"revision":1})");
    EXPECT_EQ(text(seen[1]), R"(PUT /v1/presence {"leaseGeneration":1000,"revision":2})");
    EXPECT_EQ(text(seen[2]), R"(PUT /v1/presence {"leaseGeneration":1000,"revision":3})");
    EXPECT_GE(seen[1].at - seen[0].at, 300ms);
    EXPECT_GE(seen[2].at - seen[1].at, 300ms);
    EXPECT_EQ(seen[0].deadline_ms, 20000u);
    // One release, above the last generation, with a 3-second budget.
    EXPECT_EQ(text(seen.back()), R"(DELETE /v1/presence {"leaseGeneration":1001,"revision":1})");
    EXPECT_EQ(seen.back().deadline_ms, 3000u);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Call& c) { return c.request.method == "DELETE"; }), 1);
}

TEST_F(Tasks, AConflictIsAnsweredAtOnceWithTheNextGenerationAndASecondWaitsFiveThousandUnits) {
    script({answer(409, R"({"error":{"currentLeaseGeneration":5000}})"),
            answer(409, R"({"error":{"currentLeaseGeneration":5000}})"), std::nullopt});
    auto lease = spawn_session_task(client(), kUnit);
    wait_for_calls(4);
    lease.stop();
    const auto seen = calls();
    EXPECT_EQ(text(seen[0]), R"(PUT /v1/presence {"leaseGeneration":1000,"revision":1})");
    EXPECT_EQ(text(seen[1]), R"(PUT /v1/presence {"leaseGeneration":5001,"revision":1})");
    EXPECT_LT(seen[1].at - seen[0].at, 100ms);
    EXPECT_EQ(text(seen[2]), R"(PUT /v1/presence {"leaseGeneration":5002,"revision":1})");
    EXPECT_GE(seen[2].at - seen[1].at, 100ms);
    // No answer: the same revision again after 5,000 units.
    EXPECT_EQ(text(seen[3]), R"(PUT /v1/presence {"leaseGeneration":5002,"revision":1})");
    EXPECT_GE(seen[3].at - seen[2].at, 100ms);
}

TEST_F(Tasks, NoReleaseAfterTheDaemonsShutdownOrWithTheGateClosed) {
    {
        auto lease = spawn_session_task(client(), kUnit);
        wait_for_calls(1);
        // The shutdown is out before the stop.
        std::promise<void> published;
        asio::post(io_, [&] {
            shutdown_->publish(true);
            published.set_value();
        });
        ASSERT_EQ(published.get_future().wait_for(10s), std::future_status::ready);
        lease.stop();
    }
    auto seen = calls();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Call& c) { return c.request.method == "DELETE"; }), 0);
    asio::post(io_, [this] { shutdown_->publish(false); });
    {
        auto lease = spawn_session_task(client(), kUnit);
        wait_for_calls(seen.size() + 1);
        gate_.close();
        lease.stop();
    }
    seen = calls();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Call& c) { return c.request.method == "DELETE"; }), 0);
}

TEST_F(Tasks, ASearchingTicketIsCancelledWithItsKeyAndTheCancelSettlesIt) {
    script({answer(200, R"({"ticketId":"tkt_1","status":"searching"})"), answer(200, R"({"status":"cancelled"})")});
    const auto started = Clock::now();
    {
        auto task = left_search::start(host::SearchTicket{"tkt_1", "key-1"}, "tkt_1", "game_1", client(), kUnit);
        ASSERT_TRUE(task);
        wait_for_calls(2);
        std::this_thread::sleep_for(100ms);
    }
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(text(seen[0]), "GET /v1/matchmaking/tickets/tkt_1");
    EXPECT_GE(seen[0].at - started, 1200ms);
    EXPECT_EQ(text(seen[1]), "POST /v1/matchmaking/tickets/tkt_1:cancel key=key-1");
    EXPECT_LT(seen[1].at - seen[0].at, 100ms);
}

TEST_F(Tasks, AGoneTicketSettlesAndAStopInTheFirstWaitSendsNothing) {
    script({answer(404)});
    {
        auto task = left_search::start(host::SearchTicket{"tkt_1", "key-1"}, "tkt_1", "game_1", client(), kUnit);
        wait_for_calls(1);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(count(), 1u);
    {
        auto task = left_search::start(host::SearchTicket{"tkt_2", "key-2"}, "tkt_2", "game_1", client(), kUnit);
        ASSERT_TRUE(task);
    }
    std::this_thread::sleep_for(1400ms);
    EXPECT_EQ(count(), 1u);
    // Another ticket than the remembered one, or none: no task.
    EXPECT_FALSE(left_search::start(host::SearchTicket{"tkt_3", "k"}, "tkt_4", "game_1", client(), kUnit));
    EXPECT_FALSE(left_search::start(std::nullopt, "tkt_4", "game_1", client(), kUnit));
}

}  // namespace
}  // namespace vantor::game
