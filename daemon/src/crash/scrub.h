#pragma once

// What an event loses before it leaves the machine, and the two limits on
// what a process sends: 20 accepted events an hour, and each distinct error
// once.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantor::crash {

// An asset of the embedded frontend (the web-view framework's scheme, or its
// host) as "app://" + path; any other text through redact_crash_text.
std::string scrub_frame_path(std::string_view path, std::optional<std::string_view> home);

// Removes the user, request, server name, breadcrumbs, extra data, modules,
// log parameters, frame variables and the device's name; every other text
// of the event, tags, fingerprint and contexts included, is redacted, but
// for the fixed vocabulary: identifier, time, level, platform, release,
// environment and mechanism type.
void scrub_crash_event(json::Value& event, std::optional<std::string_view> home);

struct CrashFilterState {
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::deque<Clock::time_point> recent;  // accepted, oldest first
    std::set<std::string> seen;            // never cleared
};

inline constexpr std::chrono::seconds kCrashWindow{3600};
inline constexpr std::size_t kCrashLimit = 20;

// The before-send hook: scrubs (with the home folder looked up now) and
// applies the limits at `now`; false drops the event.
bool filter_crash_event(CrashFilterState& state, json::Value& event, CrashFilterState::Clock::time_point now,
                        std::optional<std::string_view> home);

}  // namespace vantor::crash
