// Errors pass up in one line, values come out, and nothing after a failure runs.

#include "platform/try.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>

#include "platform/io_error.h"

namespace vantor::platform {
namespace {

IoResult<int> twice(int x) {
    if (x < 0) return fail(ErrorKind::InvalidData, "negative");
    return 2 * x;
}
IoResult<void> check(bool ok) {
    if (!ok) return fail(ErrorKind::Other, "refused");
    return {};
}
// The macro sits inside an argument list: when twice fails, its return leaves boxed before
// make_unique is called.
IoResult<std::unique_ptr<int>> boxed(int x) { return std::make_unique<int>(VANTOR_TRY(twice(x))); }

// reached shows how far the body got. For (1, -2, true), x is 2 and check passes, then twice(-2)
// returns "negative" and the increment is skipped.
IoResult<int> sum(int a, int b, bool ok, int& reached) {
    int x = VANTOR_TRY(twice(a));
    VANTOR_TRY(check(ok));
    int y = VANTOR_TRY(twice(b));
    ++reached;
    return x + y;
}

TEST(Try, ValuesComeOutAndTheFirstErrorReturns) {
    struct Case {
        int a, b;
        bool ok;
        std::optional<int> value;
        std::string error;
    };
    const Case cases[] = {
        {1, 2, true, 6, ""},
        {-1, 2, true, std::nullopt, "negative"},
        {1, 2, false, std::nullopt, "refused"},
        {1, -2, true, std::nullopt, "negative"},
    };
    for (const auto& c : cases) {
        int reached = 0;
        auto result = sum(c.a, c.b, c.ok, reached);
        if (c.value) {
            ASSERT_TRUE(result) << c.a << " " << c.b;
            EXPECT_EQ(*result, *c.value);
            EXPECT_EQ(reached, 1);
        } else {
            ASSERT_FALSE(result);
            // The expected error borrows its kind from the result, so this pins the message and
            // leaves the kind unchecked.
            EXPECT_EQ(result.error().report(), IoError::custom(result.error().kind(), c.error).report());
            EXPECT_EQ(reached, 0);
        }
    }
}

TEST(Try, MoveOnlyValues) {
    auto box = boxed(4);
    ASSERT_TRUE(box);
    // The first star opens the result, the second the pointer. The value reaches the caller only
    // by moves, since unique_ptr cannot be copied.
    EXPECT_EQ(**box, 8);
    EXPECT_FALSE(boxed(-4));
}

// The least coroutine that runs at once and keeps what it co_returns.
struct Eager {
    struct promise_type {
        // Shared with the returned Eager because the coroutine never suspends at its end: the
        // frame, and this promise with it, is destroyed as soon as the body finishes, while the
        // test reads the result later.
        std::shared_ptr<std::optional<IoResult<int>>> out = std::make_shared<std::optional<IoResult<int>>>();
        Eager get_return_object() { return {out}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        // Taking the whole IoResult lets one function accept both a plain int from co_return and
        // the std::unexpected that VANTOR_CO_TRY co_returns.
        void return_value(IoResult<int> value) { *out = std::move(value); }
        void unhandled_exception() { std::terminate(); }
    };
    std::shared_ptr<std::optional<IoResult<int>>> out;
};

Eager co_sum(int a, int b, int& reached) {
    int x = VANTOR_CO_TRY(twice(a));
    int y = VANTOR_CO_TRY(twice(b));
    ++reached;
    co_return x + y;
}

TEST(Try, InACoroutine) {
    int reached = 0;
    auto good = co_sum(1, 2, reached);
    ASSERT_TRUE(good.out->has_value());
    EXPECT_EQ(good.out->value().value(), 6);
    auto bad = co_sum(1, -2, reached);
    ASSERT_TRUE(bad.out->has_value());
    EXPECT_FALSE(bad.out->value());
    // Still 1 from the good run: the bad one left at its second twice, before the increment.
    EXPECT_EQ(reached, 1);
}

}  // namespace
}  // namespace vantor::platform
