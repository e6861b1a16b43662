#pragma once

// The update checker's decisions, free of the program and the network: the
// feed's manifest, whether an offer is required, its highlights, when a
// check is due, and what the page sees of an offer.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vantor::ui::update {

// The one feed; the host is a build setting.
inline constexpr std::string_view kFeedPath = "/desktop/production/latest.json";
// The manifest's entry for this program.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct Manifest {
    std::string version;
    std::string package_url;  // https only, as parsed
    std::string signature;    // Base64 of the signature file
    json::Value document;     // the whole manifest, for the program's own keys
};

// Reads the feed's answer: a version that parses, and this platform's entry
// with an https package address and a signature.
std::expected<Manifest, std::string> parse_manifest(std::string_view text);

// True when the manifest offers a version above the running one.
bool is_newer(const Manifest& manifest, std::string_view running_version);

// The offered update must be installed: "required" true, or the running
// version below "minimumRequiredVersion" (or not a version at all).
bool is_required(const json::Value& manifest, std::string_view running_version);

// The checker runs only for a proper version other than 0.0.0.
bool should_check(std::string_view running_version);

// At most 3 trimmed, non-empty strings of at most 80 characters.
std::vector<std::string> highlights(const json::Value& manifest);

// When the checker last started and how many checks in a row failed.
struct Schedule {
    std::optional<std::chrono::system_clock::time_point> last_check;
    std::uint32_t failures = 0;
};

// Starts an attempt when one is due at `now` (setting last_check); false
// leaves the schedule as it was. A clock set back before the last check
// makes an attempt due.
bool take_attempt(Schedule& schedule, std::chrono::system_clock::time_point now, bool forced);
// Success clears the failures; a failure adds one, saturating.
void note_attempt(Schedule& schedule, bool succeeded);

enum class Phase : std::uint8_t { downloading, ready, failed };

struct UpdateView {
    std::string version;
    std::vector<std::string> highlights;
    bool required = false;
    Phase phase = Phase::downloading;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
};

// The page's payload: the object in its fixed key order, or null.
json::Value view_json(const std::optional<UpdateView>& view);

}  // namespace vantor::ui::update
