/*
 * Opens analytics clients whose time and randomness are fixed, so that tests can compare exact
 * results. Clients opened from one fixture share its clock, its draw counter and its directory, so
 * a second one reads the state the first has saved. Advancing the clock is seen by all of them at
 * once.
 */
#pragma once

// A client on a clock and a random source the test moves, signed in as an
// adult unless asked otherwise.

#include <chrono>
#include <memory>
#include <optional>

#include "analytics/analytics.h"
#include "tests/support/temp_dir.h"

namespace vantor::analytics::testing_support {

struct Fixture {
    Fixture() {
        now = std::make_shared<std::chrono::system_clock::time_point>(
            std::chrono::sys_days{std::chrono::year{2026} / 3 / 1});
    }

    Analytics open(std::string version = "1.0.14", std::optional<std::filesystem::path> path = std::nullopt) {
        // The callbacks hold their own shared pointers, not the fixture, and so see later changes
        // to the clock.
        auto clock = now;
        auto counter = draws;
        return Analytics::app_opened(
            std::move(version), "windows", false, path ? path : std::optional(dir.path() / "product-analytics.json"),
            "icon", [clock] { return *clock; },
            [counter](std::span<std::uint8_t> out) {
                // Each draw repeats one new byte, so a fresh identity differs from the last.
                ++*counter;
                for (auto& b : out) b = static_cast<std::uint8_t>(*counter);
            });
    }

    static auth::Account account(auth::AccountStatus status, std::optional<std::string> user = std::nullopt) {
        auth::Account a;
        a.status = status;
        if (user) a.player = auth::account::Player{*user, "Name", "handle"};
        return a;
    }

    // Signed in (restored) as `user`, an adult.
    static void adult(Analytics& a, std::string user = "usr_a") {
        a.set_account(account(auth::AccountStatus::restoring));
        a.set_account(account(auth::AccountStatus::signed_in, user));
        a.set_age_band(user, onboarding::AgeBand::adult);
    }

    void advance(std::chrono::milliseconds by) { *now += by; }

    testing::TempDir dir;
    std::shared_ptr<std::chrono::system_clock::time_point> now;
    std::shared_ptr<int> draws = std::make_shared<int>(0);
};

}  // namespace vantor::analytics::testing_support
