#pragma once

// The library's own update checks: every 30 to 60 minutes (a random spread),
// when a player is signed in, nothing else happens in the library, the
// network is not known to be down and the battery is not low, the same
// "check_updates" action as the desktop's is run.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace vantor::library {
class Library;
}

namespace vantor::library::periodic {

// What the periodic task asks of the system; tests put their own in.
class Conditions {
public:
    virtual ~Conditions() = default;
    // Completes after `duration`.
    virtual boost::asio::awaitable<void> sleep(std::chrono::nanoseconds duration) = 0;
    // False only when the system reports no network or local access only.
    virtual bool network_available() = 0;
    // True when the computer runs on its battery with 20 % or less.
    virtual bool low_battery() = 0;
};

// This computer's: a timer of the run time, the routing tables and the
// power supplies, read from the given folders.
class SystemConditions : public Conditions {
public:
    struct Roots {
        std::filesystem::path power_supply = "/sys/class/power_supply";
        std::filesystem::path proc_net = "/proc/net";
        std::filesystem::path sys_class_net = "/sys/class/net";
    };
    SystemConditions() = default;
    explicit SystemConditions(Roots roots) : roots_(std::move(roots)) {}

    boost::asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override;
    bool network_available() override;
    bool low_battery() override;

private:
    Roots roots_;
};

// Two bytes of the random source read as one unsigned number.
using Draw = std::function<std::uint16_t()>;
// From the system's random source.
std::uint16_t system_draw();

// 1800 s + floor(r × 1800 / 65535) s: from 30 minutes (r = 0) to 60 (r = 65535).
std::chrono::seconds delay_for(std::uint16_t r);

// Whether an automatic update check may start now: a player, no check and
// no storage move running, and every game idle (an empty library is).
bool check_due(Library& library);

// Sleeps, then checks when due, over and over; ends when it wakes to a
// closing library, or when aborted.
boost::asio::awaitable<void> run(std::shared_ptr<Library> library, std::shared_ptr<Conditions> conditions, Draw draw);

// Starts `run` in the library's periodic slot, aborting the task there.
// Without conditions or draw, the system's.
void start(const std::shared_ptr<Library>& library, std::shared_ptr<Conditions> conditions = nullptr,
           Draw draw = nullptr);

}  // namespace vantor::library::periodic
