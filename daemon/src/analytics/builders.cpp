// The events derived from what happens in the desktop program: commands,
// windows, the update checker and the daemon's library snapshots.

#include "analytics/analytics.h"

namespace vantor::analytics {

namespace {

using library::LaunchPhase;
using library::Status;

// Paused counts as active here but not in running, so pausing and resuming a download neither ends
// it nor starts a second one in library_events.
bool active(Status s) {
    return s == Status::queued || s == Status::downloading || s == Status::verifying || s == Status::paused;
}
bool running(Status s) { return s == Status::queued || s == Status::downloading || s == Status::verifying; }
// Leaving an active status for one of these closes the download. Only failed and complete can send
// an event; not_installed just clears the stored kind.
bool ended(Status s) { return s == Status::not_installed || s == Status::failed || s == Status::complete; }

std::string_view kind_name(DownloadKind kind) {
    switch (kind) {
    case DownloadKind::install: return "install";
    case DownloadKind::update: return "update";
    case DownloadKind::repair: return "repair";
    }
    return "install";
}

json::Value text(std::string_view s) { return json::Value(std::string(s)); }

// The catalogue's "game_id" shape, tested where a bad id is left out.
bool fits_game_id(std::string_view id) {
    // The prefix takes 5 characters, so the bounds leave 1 to 64 for the rest: "game_a" passes and
    // "game_" fails.
    if (id.size() < 6 || id.size() > 69 || !id.starts_with("game_")) return false;
    for (char c : id.substr(5)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

}  // namespace

std::string_view problem_code_name(library::Problem problem) {
    // The enumerator's number is the index into the name table, so the table must keep the enum's
    // order.
    return library::json_enum(json::Tag<library::Problem>{}).names[static_cast<std::size_t>(problem)];
}

// A signal wins over an exit code, and with neither the status is "unknown". Signal 11 gives
// status "signal_11" and signal "11"; code 3 gives status "exit_code_3" and code "3".
Properties exit_properties(const library::Crash& crash) {
    if (crash.signal) {
        std::string n = std::to_string(*crash.signal);
        return {{"status", json::Value("signal_" + n)}, {"signal", json::Value(n)}};
    }
    if (crash.code) {
        std::string code;
        if (*crash.code >= 0) {
            code = std::to_string(*crash.code);
        } else {
            // Negative codes are written as 32-bit hex: -1073741819 becomes "0xC0000005". That is
            // 10 characters and the terminator, which fits the buffer.
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<std::uint32_t>(*crash.code));
            code = buffer;
        }
        std::string status = "exit_code_" + code;
        // Only the status is lowercased, so it reads "exit_code_0xc0000005" while "code" keeps its
        // capitals. The cast to unsigned char is needed because tolower is undefined for negative
        // values.
        for (char& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return {{"status", json::Value(status)}, {"code", json::Value(code)}};
    }
    return {{"status", json::Value("unknown")}};
}

void Analytics::app_update_ready() { track("app_update_ready", {}); }

void Analytics::play_clicked(std::string_view game_id) {
    // Reads the state library_events last stored. A game no snapshot has shown yet counts as
    // needing no update.
    auto found = games_.find(std::string(game_id));
    bool needs_update = found != games_.end() && found->second.update_available;
    track("play_clicked", {{"game_id", text(game_id)}, {"needs_update", json::Value(needs_update)}});
}

void Analytics::social_event(const social::Action& action) {
    namespace a = social::action;
    if (const auto* answer = std::get_if<a::AnswerFriendRequest>(&action)) {
        // Any other answer to the request sends nothing.
        if (answer->answer == social::Answer::accept) track("friend_request_accepted", {});
    } else if (std::holds_alternative<a::CreateParty>(action)) {
        track("party_created", {});
    } else if (std::holds_alternative<a::InviteToParty>(action)) {
        track("party_invite_sent", {});
    } else if (std::holds_alternative<a::AcceptPartyInvitation>(action)) {
        track("party_joined", {{"source", text("invite")}});
    } else if (std::holds_alternative<a::JoinFriendParty>(action)) {
        track("party_joined", {{"source", text("friend")}});
    }
}

void Analytics::game_saved_or_liked(std::string_view game_id, const game_page::Action& action) {
    if (const auto* save = std::get_if<game_page::Save>(&action))
        track("game_saved", {{"game_id", text(game_id)}, {"saved", json::Value(save->saved)}});
    else if (const auto* like = std::get_if<game_page::Like>(&action))
        track("game_liked", {{"game_id", text(game_id)}, {"liked", json::Value(like->liked)}});
}

// Without a game id the item is "sparks". Whether an outcome is given picks the event: one means
// the checkout closed, none that it opened.
void Analytics::checkout_event(std::optional<std::string_view> game_id, std::optional<std::string_view> outcome) {
    Properties properties{{"item", text(game_id ? "game" : "sparks")}};
    // An id of the wrong shape is dropped and the event still goes out, since one value that does
    // not fit makes check_event refuse the whole event.
    if (game_id && fits_game_id(*game_id)) properties["game_id"] = text(*game_id);
    if (outcome) {
        properties["outcome"] = text(*outcome);
        track("checkout_closed", std::move(properties));
    } else {
        track("checkout_opened", std::move(properties));
    }
}

// Lets the window send only the names listed here. The events built by the other methods of this
// class are not among them, so the window cannot report a download or a crash itself.
TrackResult Analytics::window_event(std::string_view event, Properties properties) {
    static constexpr std::string_view kWindowEvents[] = {
        "$screen",        "game_viewed",      "chat_opened",      "error_shown",         "spin_clicked",
        "spin_follow_up", "search_performed", "platform_browsed", "friend_request_sent", "onboarding_completed"};
    for (auto name : kWindowEvents) {
        if (name == event) return track(event, std::move(properties));
    }
    return {TrackResult::Kind::rejected, std::string(event) + " is not a window event"};
}

// Compares each snapshot with the state kept in games_ from the one before and sends events for
// the changes between them. Statuses that come and go between two snapshots are not seen.
void Analytics::library_events(const library::Snapshot& snapshot) {
    std::set<std::string> present;
    for (const library::Item& item : snapshot.items) {
        // Skipped before it is added to present, so a tracked entry that gains a private release
        // is also forgotten at the end.
        if (item.private_release_id) continue;
        const std::string& id = item.game_id;
        present.insert(id);
        auto found = games_.find(id);
        if (found == games_.end()) {
            // First sight only records the state and sends nothing, so a download already under
            // way is not reported as started. Its kind is worked out now so that its end can still
            // be named. The start time stays empty, so a crash in a run already going carries no
            // "played_for".
            GameTrack first{item.status,           item.launch,  item.installed,
                            item.update_available, std::nullopt, std::nullopt};
            if (running(item.status)) {
                if (item.update_available && item.installed)
                    first.kind = DownloadKind::update;
                else if (!item.installed)
                    first.kind = DownloadKind::install;
                else
                    first.kind = item.launch == LaunchPhase::updating ? DownloadKind::update : DownloadKind::repair;
            }
            games_.emplace(id, first);
            continue;
        }
        const GameTrack prev = found->second;
        std::int64_t now = now_seconds();
        std::optional<DownloadKind> kind = prev.kind;
        if (!active(prev.status) && running(item.status)) {
            DownloadKind started;
            // The update flag counts if either snapshot has it, as it may change in the same step
            // as the status. Without it, an installed game is being repaired unless its launch is
            // updating it.
            if (!prev.update_available && !item.update_available)
                started = prev.installed
                              ? (item.launch == LaunchPhase::updating ? DownloadKind::update : DownloadKind::repair)
                              : DownloadKind::install;
            else
                started = prev.installed ? DownloadKind::update : DownloadKind::install;
            // Erasing both reads and uses up the mark, so one request accounts for one start. A
            // download begun by a launch that updates the game is not automatic either.
            bool requested = requested_games_.erase(id) > 0;
            bool automatic = !requested && item.launch != LaunchPhase::updating;
            // A cancel mark left from before must not silence the end of this new download.
            cancelled_games_.erase(id);
            track("download_started",
                  {{"game_id", text(id)}, {"kind", text(kind_name(started))}, {"automatic", json::Value(automatic)}});
            kind = started;
        } else if (active(prev.status) && ended(item.status)) {
            bool cancelled = cancelled_games_.erase(id) > 0;
            // The kind is empty when the game was first seen paused, and then install is assumed.
            DownloadKind was = prev.kind.value_or(DownloadKind::install);
            if (!cancelled && item.status == Status::failed && item.problem) {
                track("download_failed", {{"game_id", text(id)},
                                          {"kind", text(kind_name(was))},
                                          {"reason", text(problem_code_name(*item.problem))}});
            } else if (!cancelled && item.status == Status::complete &&
                       !(was == DownloadKind::update && item.update_available)) {
                track("download_completed", {{"game_id", text(id)}, {"kind", text(kind_name(was))}});
            }
            kind.reset();
        }
        if (prev.launch != LaunchPhase::idle && item.launch == LaunchPhase::idle) {
            // A crash after the start phase is a game crash. A crash while starting falls to the
            // next branch, which needs a problem to name as the reason.
            if (item.crash && !item.crash->starting) {
                Properties properties = exit_properties(*item.crash);
                properties["game_id"] = text(id);
                if (prev.started) {
                    std::int64_t ran = now - *prev.started;
                    // The upper bounds are exclusive: 59 seconds is "under_1m", 60 is "1_10m", 600
                    // is "10_60m" and 3600 is "over_1h".
                    properties["played_for"] = text(ran < 60     ? "under_1m"
                                                    : ran < 600  ? "1_10m"
                                                    : ran < 3600 ? "10_60m"
                                                                 : "over_1h");
                }
                track("game_crashed", std::move(properties));
            } else if (item.problem && (item.crash || prev.launch != LaunchPhase::running)) {
                Properties properties;
                if (item.crash) {
                    properties = exit_properties(*item.crash);
                    properties["starting"] = json::Value(item.crash->starting);
                }
                properties["game_id"] = text(id);
                properties["reason"] = text(problem_code_name(*item.problem));
                track("game_launch_failed", std::move(properties));
            }
        }
        std::optional<std::int64_t> started;
        // Set when running is first seen, carried while it lasts and cleared otherwise. The crash
        // branch above therefore reads it from prev, as the new state is already idle.
        if (item.launch == LaunchPhase::running) started = prev.launch == LaunchPhase::running ? prev.started : now;
        found->second = GameTrack{item.status, item.launch, item.installed, item.update_available, kind, started};
    }
    // A game that leaves the library and comes back is treated as first seen again.
    std::erase_if(games_, [&](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace vantor::analytics
