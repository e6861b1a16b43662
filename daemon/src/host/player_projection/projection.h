#pragma once

// The signed-in player as the player-events task sees it: every snapshot,
// realtime message, purchase page and keep-alive tick turned into numbered,
// checked frames for the game. A plain value owned by one task; nothing in
// it is locked and no operation performs I/O.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/player_events/build_frame.h"
#include "host/player_events/frame.h"

namespace vantor::player_projection {

// The code of `player_events::parse_frame`: malformed, too large, rejected.
using FeedError = player_events::FrameError;

// Every message and page; a longer one is refused before it is parsed.
inline constexpr std::size_t kMaxInputBytes = 131'072;

// A purchase outcome the game is not shown: a value this build does not
// know, reported to the task instead.
struct HeldPurchaseOutcome {
    std::string request_id;
    std::string value;       // the unrecognised value as text
    std::string event_type;  // "purchase.status" or "sparks_purchase.status"
    std::string field;       // "state", "provider" or "errorCode"
    std::uint64_t version = 0;
    bool operator==(const HeldPurchaseOutcome&) const = default;
};

struct ProjectionStep {
    std::vector<std::string> frames;  // compact frame texts, in order
    std::string cursor;
    std::string purchase_cursor;  // empty when no catch-up is pending
    std::string sparks_cursor;    // always empty
    std::vector<HeldPurchaseOutcome> held_outcomes;
    bool ready = false;  // synced, with no catch-up pending
    bool resync_required = false;
    bool operator==(const ProjectionStep&) const = default;
};

// A watch flag shared with its owner; the projection only loads it.
using InterestFlag = std::shared_ptr<const std::atomic<bool>>;

class PlayerProjection {
public:
    // Ids of 1 to 160 bytes (a letter or digit, then letters, digits, '.',
    // ':', '_' or '-') and an epoch of 1 to 96 letters, digits, '_' or '-'.
    static std::expected<PlayerProjection, FeedError> create(std::string_view player_id, std::string_view game_id,
                                                             std::string_view host_runtime_epoch);

    void set_party_interest(InterestFlag flag) { party_interest_ = std::move(flag); }
    void set_friends_interest(InterestFlag flag) { friends_interest_ = std::move(flag); }
    // Direct-message revisions reach the game only where its stream asked
    // for them.
    void set_messaging_interest(bool wanted) { messaging_interest_ = wanted; }

    // Accepted in any state; starts a purchase catch-up from the empty
    // cursor.
    std::expected<ProjectionStep, FeedError> apply_snapshot(std::string_view message,
                                                            std::int64_t occurred_at_unix_msec);
    // All or nothing: a message that fails anywhere leaves the projection as
    // it was.
    std::expected<ProjectionStep, FeedError> apply_realtime(std::string_view message,
                                                            std::int64_t occurred_at_unix_msec);
    // A page fetched with `request_cursor`, which must be the pending one.
    std::expected<ProjectionStep, FeedError> apply_purchase_page(std::string_view request_cursor, std::string_view page,
                                                                 std::int64_t occurred_at_unix_msec);
    std::expected<ProjectionStep, FeedError> heartbeat(std::int64_t occurred_at_unix_msec);
    // Forgets the sync and its cursors at once, then builds the frame.
    std::expected<ProjectionStep, FeedError> resync(std::int64_t occurred_at_unix_msec);

    const std::string& player_id() const { return player_id_; }
    const std::string& game_id() const { return game_id_; }
    const std::string& host_runtime_epoch() const { return host_runtime_epoch_; }
    const std::string& cursor() const { return cursor_; }
    const std::optional<std::string>& purchase_cursor() const { return purchase_cursor_; }
    std::uint64_t projection_version() const { return projection_version_; }
    bool synced() const { return synced_; }
    bool ready() const { return synced_ && !purchase_cursor_ && !sparks_cursor_; }

    // Numbering resumed after `version`: lets tests reach the top of the
    // counter.
    void resume_numbering_after(std::uint64_t version) { projection_version_ = version; }

    bool operator==(const PlayerProjection&) const = default;

private:
    PlayerProjection() = default;

    // The next number and its frame; the number is spent even when the
    // frame is refused.
    std::expected<std::string, FeedError> next_frame(std::int64_t occurred_at_unix_msec, std::string_view type,
                                                     std::optional<FramePayload> payload);
    ProjectionStep step(std::vector<std::string> frames, std::vector<HeldPurchaseOutcome> held = {}) const;
    std::expected<void, FeedError> apply_events(json::Value& events, std::int64_t occurred_at_unix_msec,
                                                std::vector<std::string>& frames,
                                                std::vector<HeldPurchaseOutcome>& held);

    std::string player_id_;
    std::string game_id_;
    std::string host_runtime_epoch_;
    std::string cursor_;
    std::optional<std::string> purchase_cursor_;
    std::optional<std::string> sparks_cursor_;
    std::uint64_t projection_version_ = 0;
    InterestFlag party_interest_;
    InterestFlag friends_interest_;
    bool synced_ = false;
    bool messaging_interest_ = false;
};

}  // namespace vantor::player_projection
