#pragma once

// The desktop program's product-analytics recorder: an anonymous
// installation id, the decision whether anything may be collected (a
// signed-in adult who has not opted out), the catalogue check, stamping,
// sampling, rate limits, the upload queue and the state file
// "product-analytics.json". The builders turn library snapshots, commands
// and windows into catalogue events. Every operation runs under the
// SharedAnalytics mutex.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/catalog.h"
#include "auth/records.h"
#include "game_page/records.h"
#include "json/codec.h"
#include "library/records.h"
#include "onboarding/records.h"
#include "social/records.h"

namespace vantor::analytics {

struct AnalyticsEvent {
    std::string event;
    std::string distinct_id;
    Properties properties;
    std::string timestamp;  // RFC 3339, UTC, milliseconds
};
// {"event","distinct_id","properties","timestamp"}
std::string to_json(const AnalyticsEvent& event);

struct AnalyticsBatch {
    std::vector<AnalyticsEvent> events;  // 1 to 20, oldest first
    std::uint64_t generation = 0;
};

// The state file.
struct AnalyticsState {
    std::vector<std::string> opted_out;
    std::string installation;
    std::string app_version;
    std::int64_t day_started = 0;
    std::uint32_t day_events = 0;
    std::uint64_t dropped = 0;
    bool operator==(const AnalyticsState&) const = default;
};
const json::RecordSpec& json_record(json::Tag<AnalyticsState>);

// An object with any of the six members, or the array of them in order;
// nothing when the text is not a valid state. Repeated "optedOut" entries
// collapse.
std::optional<AnalyticsState> read_analytics_state(std::string_view bytes);

// (major, minor, patch) of "1.0.14", "1.0.14-beta.2", …
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text);

// Seconds to wait after `failures` consecutive failed posts.
std::uint64_t retry_delay_seconds(std::uint64_t failures);

// The code's wire name.
std::string_view problem_code_name(library::Problem problem);
// "status" and, when known, "signal" or "code" of how a game ended.
Properties exit_properties(const library::Crash& crash);

enum class AgeBandState { unknown, none, child, teen, adult };

struct TrackResult {
    enum class Kind { recorded, not_collected, rejected };
    Kind kind = Kind::recorded;
    std::string failure;  // rejected: the catalogue's text
    bool operator==(const TrackResult&) const = default;
};

enum class DownloadKind { install, update, repair };

struct GameTrack {
    library::Status status = library::Status::not_installed;
    library::LaunchPhase launch = library::LaunchPhase::idle;
    bool installed = false;
    bool update_available = false;
    std::optional<DownloadKind> kind;
    std::optional<std::int64_t> started;  // Unix seconds
};

struct Preference {
    bool eligible = false;
    bool share = false;
    bool operator==(const Preference&) const = default;
};

class Analytics {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Random = std::function<void(std::span<std::uint8_t>)>;

    static inline constexpr std::size_t kQueueLimit = 100;
    static inline constexpr std::size_t kBatchSize = 20;

    // Start-up: loads the state file, notes "app_opened" (and "app_updated"
    // after an upgrade) as pending, and saves the state.
    static Analytics app_opened(std::string app_version, std::string platform, bool staging,
                                std::optional<std::filesystem::path> state_path, std::string_view launch_source,
                                Clock clock = {}, Random random = {});

    TrackResult track(std::string_view event, Properties properties);
    void capture(std::string_view event, Properties properties);
    void flush_pending();
    void reset_identity();
    void set_account(const auth::Account& account);
    void set_age_band(std::string_view player_id, std::optional<onboarding::AgeBand> band);
    Preference preference() const;
    Preference set_sharing(bool share);
    std::optional<AnalyticsBatch> take_batch();
    bool batch_is_current(const AnalyticsBatch& batch) const;
    void save_state() const;
    bool collecting() const;

    // Sign-in notes of the web-view commands.
    void note_sign_in_method(std::string_view method) { sign_in_method_ = std::string(method); }
    void note_sign_up() {
        sign_in_method_ = "password";
        sign_up_pending_ = true;
    }

    // ---- builders ----
    void app_update_ready();
    void play_clicked(std::string_view game_id);
    void social_event(const social::Action& action);
    void game_saved_or_liked(std::string_view game_id, const game_page::Action& action);
    void checkout_event(std::optional<std::string_view> game_id, std::optional<std::string_view> outcome);
    TrackResult window_event(std::string_view event, Properties properties);
    void library_events(const library::Snapshot& snapshot);
    void remember_requested_game(std::string_view game_id) { requested_games_.insert(std::string(game_id)); }
    void remember_cancelled_game(std::string_view game_id) { cancelled_games_.insert(std::string(game_id)); }

    // What the tests and the uploader read.
    const std::deque<AnalyticsEvent>& queue() const { return queue_; }
    const std::string& installation() const { return installation_; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t generation() const { return generation_; }
    const std::map<std::string, GameTrack>& games() const { return games_; }
    void set_sample_rate(double rate) { sample_rate_ = rate; }

private:
    Analytics() = default;
    std::int64_t now_seconds() const;
    void draw_installation();

    struct PendingEvent {
        std::string name;
        Properties properties;
    };

    std::string app_version_;
    std::string platform_;
    bool staging_ = false;
    std::string installation_;
    std::string app_version_seen_;
    std::set<std::string> opted_out_;
    std::int64_t day_started_ = 0;
    std::uint32_t day_events_ = 0;
    std::uint64_t dropped_ = 0;
    std::vector<PendingEvent> pending_;
    std::deque<AnalyticsEvent> queue_;
    std::optional<std::filesystem::path> state_path_;
    std::optional<std::string> account_;
    std::optional<json::Value> last_screen_;
    std::map<std::string, GameTrack> games_;
    Clock clock_;
    Random random_;
    std::optional<std::string> sign_in_method_;
    std::optional<std::optional<std::string>> owed_sign_in_;
    std::set<std::string> requested_games_;
    std::set<std::string> cancelled_games_;
    std::int64_t current_second_ = 0;
    std::uint32_t second_events_ = 0;
    std::uint32_t run_events_ = 0;
    std::uint64_t generation_ = 0;
    double sample_rate_ = 1.0;
    bool sign_up_pending_ = false;
    AgeBandState age_band_ = AgeBandState::unknown;
    std::optional<auth::AccountStatus> last_account_status_;
};

// The one client of the program, its mutex and the uploader's wake-up.
struct SharedAnalytics {
    explicit SharedAnalytics(Analytics client) : analytics(std::move(client)) {}
    std::mutex mutex;
    Analytics analytics;
    std::condition_variable wake;
    // Called with the mutex held after an operation that may queue events.
    void wake_if_due() {
        if (analytics.queue().size() >= Analytics::kBatchSize) wake.notify_all();
    }
};

}  // namespace vantor::analytics
