/*
 * Vets journal data by running small field checks and returning the first problem found, or none.
 * check_stored_record drives the others for one record: it passes on the problem from the entry,
 * collection and installation checks as it is, and answers storage_unavailable for the rules it
 * tests itself. Nothing here changes the data.
 */
#include "library/record_checks.h"

#include <algorithm>

#include "library/journal.h"
#include "library/release_check.h"
#include "paths/paths.h"
#include "text/identifiers.h"

namespace vantor::library {

namespace {

constexpr std::size_t kMaxTitleBytes = 256;
constexpr std::size_t kMaxLabelBytes = 256;
constexpr std::size_t kMaxCollections = 24;
constexpr std::size_t kMaxCollectionBytes = 64;
constexpr std::uint64_t kMaxBytesPerSecond = 1'073'741'824;
constexpr std::uint16_t kMinutesPerDay = 1440;

// The limit counts bytes, not characters, so a title in a multi-byte script reaches it with fewer
// letters.
bool is_short_clean_text(std::string_view text, std::size_t max_bytes) {
    return !text::is_blank(text) && text.size() <= max_bytes && !text::contains_control_character(text);
}

}  // namespace

std::optional<Problem> validate_entry_fields(std::string_view game_id, std::string_view title,
                                             const std::optional<std::string>& artwork) {
    if (!text::is_simple_id(game_id) || !is_short_clean_text(title, kMaxTitleBytes)) return Problem::invalid_release;
    if (artwork) {
        const std::string& a = *artwork;
        bool under_games = a.starts_with("/v1/store/games/") || a.starts_with("/v1/me/store/games/");
        if (a.size() < 16 || a.size() > 512 || !under_games || text::contains_control_character(a)) {
            return Problem::invalid_release;
        }
    }
    return std::nullopt;
}

std::optional<Problem> validate_collections(const std::vector<std::string>& names) {
    if (names.size() > kMaxCollections) return Problem::invalid_release;
    bool clean = std::all_of(names.begin(), names.end(),
                             [](const std::string& name) { return is_short_clean_text(name, kMaxCollectionBytes); });
    if (!clean) return Problem::invalid_release;
    return std::nullopt;
}

std::optional<Problem> check_preferences(const Preferences& preferences) {
    // Minutes run from 0 to 1439, so 1440 is refused. A start equal to or after the end passes,
    // because in_download_window gives both a meaning: the whole day, or a window across midnight.
    // A rate of exactly the maximum passes too.
    if (preferences.schedule_start >= kMinutesPerDay || preferences.schedule_end >= kMinutesPerDay ||
        preferences.bytes_per_second > kMaxBytesPerSecond) {
        return Problem::invalid_release;
    }
    return std::nullopt;
}

std::optional<Problem> check_stored_record(std::string_view key, const Record& record) {
    if (auto problem = validate_entry_fields(record.game_id, record.title, record.artwork)) return problem;
    const auto& release = record.private_release_id;
    const auto& label = record.private_version_label;
    // A private release has both an id and a label, a public one neither; a record with just one
    // of them is refused.
    if (release.has_value() != label.has_value()) return Problem::storage_unavailable;
    if (label && (label->empty() || label->size() > kMaxLabelBytes || text::contains_control_character(*label))) {
        return Problem::storage_unavailable;
    }
    // The key is recomputed from the record's own fields, so a record filed under another game's
    // or release's key is caught.
    if (key != record_key(record.game_id, release)) return Problem::storage_unavailable;
    if (release && !text::is_simple_id(*release)) return Problem::storage_unavailable;
    // All player ids are checked before any collections, so a bad id decides the problem even when
    // an earlier player's collections are also bad.
    for (const auto& [player, personal] : record.players) {
        if (!text::is_simple_id(player)) return Problem::storage_unavailable;
    }
    for (const auto& [player, personal] : record.players) {
        if (auto problem = validate_collections(personal.collections)) return problem;
    }
    if (auto problem = recheck_installations(record)) return problem;
    // One direction only: a receipt is also allowed with other statuses, such as the paused one an
    // update saves.
    if (record.status == Status::complete && !record.receipt) return Problem::storage_unavailable;
    // Optional, but a program that is set must pass as a safe relative path.
    if (record.program && !paths::is_safe_relative_path(*record.program)) return Problem::storage_unavailable;
    return std::nullopt;
}

}  // namespace vantor::library
