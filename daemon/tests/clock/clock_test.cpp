/*
 * Compares the conversion of time points to Unix milliseconds with fixed cases, then the live
 * clock with the system's date command.
 */
#include "clock/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::clock {
namespace {

using namespace std::chrono;

TEST(UnixClock, Cases) {
    const system_clock::time_point epoch{};
    struct Case {
        system_clock::time_point at;
        std::int64_t millis;
        std::optional<std::uint64_t> checked;
    };
    // Fractions round down, towards the past: 1999999 nanoseconds give 1, and one nanosecond
    // before the epoch gives -1 rather than 0.
    const std::vector<Case> cases = {
        {epoch, 0, 0},
        {epoch + nanoseconds(1'999'999), 1, 1},
        {epoch + seconds(1'700'000'000) + microseconds(123'456), 1'700'000'000'123, 1'700'000'000'123},
        // 1969: negative, and refused by the checked clock.
        {epoch - milliseconds(1), -1, std::nullopt},
        {epoch - nanoseconds(1), -1, std::nullopt},
        {epoch - hours(24), -86'400'000, std::nullopt},
    };
    for (const auto& [at, millis, checked] : cases) {
        EXPECT_EQ(unix_millis_at(at), millis);
        EXPECT_EQ(unix_millis_checked_at(at), checked);
    }
    // The system clock's own reading, beside date's.
    const auto date = std::stoll(testing::shell_output("date +%s%3N"));
    // Both sides are in milliseconds, so five seconds are allowed for starting the shell and for a
    // slow machine.
    EXPECT_LT(std::llabs(unix_millis() - date), 5000);
    ASSERT_TRUE(unix_millis_checked());
    EXPECT_LT(std::llabs(static_cast<std::int64_t>(*unix_millis_checked()) - date), 5000);
}

}  // namespace
}  // namespace vantor::clock
