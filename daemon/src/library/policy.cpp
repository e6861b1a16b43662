/*
 * Decides whether a library download has to wait, using the state it is given and a minute of the
 * day supplied by the caller, so the decision itself reads no clock. local_minute_of_day takes
 * such a minute from the system's local time, and run_of supplies the run data for a key.
 */
#include "library/policy.h"

#include <ctime>

#include "library/state.h"

namespace vantor::library {

const RunTime& LibraryState::run_of(const std::string& key) const {
    static const RunTime kResting;
    auto found = run.find(key);
    return found == run.end() ? kResting : found->second;
}

namespace policy {

std::optional<WaitReason> download_window(const LibraryState& state, const std::string& key,
                                          std::uint16_t minute_of_day) {
    const RunTime& run = state.run_of(key);
    // An update right before play is what the player waits for.
    if (run.launch == LaunchPhase::updating) return std::nullopt;
    const Preferences& preferences = state.journal.preferences;
    auto record = state.journal.records.find(key);
    const bool automatic_update =
        record != state.journal.records.end() && record->second.installed && run.trigger == UpdateTrigger::automatic;
    // Tested before play, so an automatic update outside its window reports schedule even while a
    // game runs.
    if (automatic_update && !in_download_window(preferences, minute_of_day)) return WaitReason::schedule;
    if (preferences.pause_while_playing) {
        // The scan covers the download's own key too.
        for (const auto& [other, other_run] : state.run) {
            if (other_run.launch == LaunchPhase::starting || other_run.launch == LaunchPhase::running) {
                return WaitReason::playing;
            }
        }
    }
    return std::nullopt;
}

std::uint16_t local_minute_of_day() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // 23:59 gives 23 * 60 + 59 = 1439, the largest minute of a day.
    return static_cast<std::uint16_t>(local.tm_hour * 60 + local.tm_min);
}

}  // namespace policy
}  // namespace vantor::library
