// The store home's first reads made ahead of its asks, against the stand-in.

#include "catalog/catalog.h"

#include "catalog_fixture.h"

namespace vantor::catalog {
namespace {

class ReadAheadTest : public CatalogTest {
protected:
    // The stand-in's reads of the store's games so far.
    static std::size_t game_reads() {
        return static_cast<std::size_t>(std::ranges::count(paths(), std::string("/v1/store/games")));
    }
    // The run time turns until `done`, for 5 s at most.
    void run_until(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) wait(10ms);
    }
    void wait(std::chrono::milliseconds pause) {
        run([pause]() -> asio::awaitable<int> {
            asio::steady_timer timer(co_await asio::this_coro::executor, pause);
            co_await timer.async_wait(asio::use_awaitable);
            co_return 0;
        }());
    }
    Read<Page> first_page(const PublicCatalog& client, std::optional<Shelf> shelf = std::nullopt) {
        return run(client.catalog(std::nullopt, shelf));
    }
};

TEST_F(ReadAheadTest, EachAskTakesItsAnswerOnce) {
    catalog_.read_ahead_home(io_.get_executor(), 5s);
    run_until([] { return game_reads() == 3; });
    ASSERT_EQ(game_reads(), 3u);
    auto first = first_page(catalog_);
    auto deals = first_page(catalog_, Shelf::discounted);
    auto cheap = first_page(catalog_, Shelf::under_ten);
    ASSERT_TRUE(first && deals && cheap);
    EXPECT_EQ(game_reads(), 3u);
    EXPECT_FALSE(first->items.empty());

    // Taken once: the next ask reads afresh, and finds what was read ahead.
    auto again = first_page(catalog_);
    ASSERT_TRUE(again);
    EXPECT_EQ(game_reads(), 4u);
    EXPECT_EQ(*first, *again);
}

TEST_F(ReadAheadTest, AnAskWhileItIsUnderWayWaitsForIt) {
    standin_->call("POST", "/delay", R"({"ms": 300})");
    catalog_.read_ahead_home(io_.get_executor(), 5s);
    auto first = first_page(catalog_);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_FALSE(first->items.empty());
    EXPECT_EQ(game_reads(), 3u);
}

TEST_F(ReadAheadTest, WhatIsNotTaken) {
    const std::string games = "/v1/store/games";
    struct Case {
        const char* what;
        // Scripted before the reads ahead; the ask that follows has the
        // stand-in's own answer.
        std::string script;
        std::chrono::milliseconds keep = 5000ms;
        std::chrono::milliseconds then_wait = 0ms;
        bool with_token = false;
    };
    const Case cases[] = {
        {"kept too long", "", 30ms, 200ms},
        {"another token", "", 5000ms, 0ms, true},
        {"a refusal", R"({"path":"/v1/store/games","status":503,"times":3,"body":"{}"})"},
        {"broken off", R"({"path":"/v1/store/games","times":3,"headers":[["Content-Type","application/json"]],)"
                       R"("body_size":1000,"cut_after":10})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin_->reset();
        if (!c.script.empty()) script(c.script);
        const PublicCatalog ahead = c.with_token ? catalog_.with_access_token("tok-1") : catalog_;
        ahead.read_ahead_home(io_.get_executor(), c.keep);
        run_until([] { return game_reads() == 3; });
        ASSERT_EQ(game_reads(), 3u);
        wait(c.then_wait);
        auto first = first_page(catalog_);
        ASSERT_TRUE(first) << first.error().message();
        EXPECT_FALSE(first->items.empty());
        EXPECT_EQ(game_reads(), 4u);
    }
}

}  // namespace
}  // namespace vantor::catalog
