#pragma once

// The update checker's state: the one pending offer and its revision, the
// check schedule, and the flag that lets one check run at a time. Each lock
// is held only for short sections, never across a wait, never together.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "native/update/minisign.h"
#include "native/update/rules.h"

namespace vantor::ui::update {

struct Downloading {};
struct Ready {
    std::vector<std::uint8_t> package;  // verified
};
struct Failed {};
using UpdateDownload = std::variant<Downloading, Ready, Failed>;

struct UpdateOffer {
    std::optional<std::uint64_t> total;
    std::string version;
    std::vector<std::string> highlights;
    std::uint64_t received = 0;
    bool required = false;
    Manifest manifest;
    UpdateDownload download;
};

// The page's view of an offer.
UpdateView offer_view(const UpdateOffer& offer);

class Updates {
public:
    // A snapshot of the offer, or nothing.
    std::optional<UpdateView> view() const;

    // Takes a Ready offer out for installing, with the revision it had.
    std::optional<std::pair<UpdateOffer, std::uint64_t>> take_ready();
    // Puts a taken offer back unless the state moved on meanwhile; false
    // drops it.
    bool put_back(UpdateOffer offer, std::uint64_t revision);
    // Raises the revision and replaces (or clears) the offer.
    void replace(std::optional<UpdateOffer> offer);
    // Changes the stored offer when it is of `version`; its view after.
    std::optional<UpdateView> change(std::string_view version, const std::function<void(UpdateOffer&)>& edit);
    // True when the stored offer is `version`, downloaded.
    bool ready(std::string_view version) const;

    // Runs `check` when an attempt is due at `now`, then counts its outcome;
    // a failure is logged. Nothing when the attempt was not due.
    using Check = std::function<std::expected<void, std::string>()>;
    std::optional<std::expected<void, std::string>> check_if_due(std::chrono::system_clock::time_point now, bool forced,
                                                                 const Check& check);
    Schedule schedule() const;

    // Set while a check runs: a second one returns at once.
    std::atomic<bool> checking{false};

private:
    mutable std::mutex offer_mutex_;
    std::optional<UpdateOffer> offer_;
    std::uint64_t offer_revision_ = 0;
    mutable std::mutex schedule_mutex_;
    Schedule schedule_;
};

// What a check needs from outside: the feed, the package's download and
// the page, all injected so the check runs on any clock and transport.
struct Feed {
    std::function<std::expected<std::string, std::string>()> fetch_manifest;
    // Calls `chunk` with each piece and the answer's Content-Length.
    using Chunk = std::function<void(std::span<const std::uint8_t>, std::optional<std::uint64_t>)>;
    std::function<std::expected<void, std::string>(const std::string& url, const Chunk& chunk)> download;
    // "desktop-update" with its payload.
    std::function<void(const json::Value&)> emit;
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void()> note_update_ready;
    PublicKey key;
};

// One check: no newer version clears the offer; a newer one downloads at
// once (progress at most every 250 ms), is verified for its version and
// becomes Ready, or Failed with the error returned. A version already Ready
// only has its required flag refreshed.
std::expected<void, std::string> check_update(Updates& updates, std::string_view running_version, const Feed& feed);

}  // namespace vantor::ui::update
