#pragma once

// The library journal, "journal.json": one record per game with its
// installations and each player's own data, the download preferences, the
// chosen library folder and the update history. Read in any version from 1
// to 7 (1 to 3 are the older per-player form, converted on reading), written
// in version 7.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "json/text_map.h"
#include "library/records.h"
#include "library/release_records.h"

namespace vantor::json {
class Value;
}

namespace vantor::library {

inline constexpr std::uint32_t kJournalVersion = 7;
inline constexpr std::size_t kJournalMaxBytes = 2'097'152;
inline constexpr std::size_t kJournalMaxRecords = 64;

// Where a journal has none.
Preferences default_preferences();

// One player's own data about one game.
struct Personal {
    std::int64_t last_played = 0;
    std::uint64_t play_seconds = 0;
    bool favorite = false;
    std::vector<std::string> collections;
    bool operator==(const Personal&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Personal>);

// One game, shared by all its players; filed under its record key.
struct Record {
    std::string game_id;
    std::optional<std::string> private_release_id;
    std::optional<std::string> private_version_label;
    std::string title;
    std::optional<std::string> artwork;
    Status status = Status::not_installed;
    std::optional<Installation> receipt;
    bool legacy = false;  // converted from a version-1 journal with a receipt
    std::optional<Installation> installed;
    std::optional<Installation> available;
    std::optional<std::string> program;
    std::int64_t priority = 0;
    UpdateMode update_mode = UpdateMode::automatic;
    std::map<std::string, Personal> players;
    std::optional<Problem> problem;
    std::optional<Space> space;
    // The receipt is the installed build fetched again over what is there:
    // kept until the repair has replaced every file, across any end.
    bool repair = false;
    bool operator==(const Record&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Record>);

struct Journal {
    std::uint32_t version = kJournalVersion;
    std::map<std::string, Record> records;
    Preferences preferences = default_preferences();
    std::optional<std::filesystem::path> location;  // none: the data directory
    std::vector<UpdateRecord> updates;              // newest first
    bool operator==(const Journal&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Journal>);

// ---- The older per-player form (versions 1 to 3), read only ----

struct PlayerRecord {
    std::string player;
    std::string game_id;
    std::string title;
    std::optional<std::string> artwork;
    Status status = Status::not_installed;
    std::optional<Receipt> receipt;
    bool legacy = false;
    std::optional<Receipt> installed;
    std::optional<Receipt> available;
    std::int64_t last_played = 0;
    std::uint64_t play_seconds = 0;
    bool favorite = false;
    std::vector<std::string> collections;
    std::int64_t priority = 0;
    std::optional<Problem> problem;
    bool operator==(const PlayerRecord&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayerRecord>);

struct PlayerJournal {
    std::uint32_t version = 3;
    std::map<std::string, PlayerRecord> records;  // under their older record keys
    Preferences preferences = default_preferences();
    std::optional<std::filesystem::path> location;
    bool operator==(const PlayerJournal&) const = default;
};
const json::RecordSpec& json_record(json::Tag<PlayerJournal>);

// Which field a key of an older record names, or the reader's refusal.
json::Result<std::size_t> player_record_field(std::string_view key);
json::Result<std::size_t> player_journal_field(std::string_view key);

// ---- Keys ----

// The lower-case hex SHA-256 of the game identifier, or of "private", NUL,
// the game identifier, NUL and the private release.
std::string record_key(std::string_view game_id, std::optional<std::string_view> private_release_id = std::nullopt);
// The older form's key: the hex SHA-256 of player, NUL, game identifier.
std::string player_record_key(std::string_view player, std::string_view game_id);

// ---- Reading and writing ----

// Whether an older entry's installed build lies in the library's content
// folders ("games/<older key>/content", then "games/<new key>/content"):
// the caller looks, since the folders are its business.
using BuildLookup = std::function<bool(std::string_view older_key, std::string_view new_key, const Receipt& installed)>;

struct LoadedJournal {
    Journal journal;
    // The keys the older form filed its entries under, in key order.
    std::vector<std::string> older_keys;
    // Each new record's key and the older key of the entry it was made from.
    std::map<std::string, std::string> chosen_keys;
};

// A journal from its parsed value, in the current form whatever its version;
// any failure is storage_unavailable.
std::expected<LoadedJournal, Problem> read_journal(json::Value&& tree, const BuildLookup& build_found);
// The same from the file's text, at most kJournalMaxBytes.
std::expected<LoadedJournal, Problem> read_journal_text(std::string_view text, const BuildLookup& build_found);

// The older form in the current one: one record per game, the players' data
// gathered, the entry that ranks first giving the rest.
std::expected<LoadedJournal, Problem> convert_player_journal(PlayerJournal older, const BuildLookup& build_found);
// The rank of an older entry among its game's: each mark set ranks after it
// unset (build not found, then no installed, then no receipt).
struct PlayerEntryRank {
    bool build_missing;
    bool no_installed;
    bool no_receipt;
    auto operator<=>(const PlayerEntryRank&) const = default;
};
PlayerEntryRank pick_player_entry(const PlayerRecord& entry, bool build_found);

// The journal's text: storage_unavailable for a location that is not UTF-8,
// library_full for a text longer than kJournalMaxBytes.
std::expected<std::string, Problem> journal_bytes(const Journal& journal);

// ---- Queued downloads ----

// The download gate's answer for a record at a time.
enum class DownloadWindow : std::uint8_t { open, closed, paused };

// Whether a queued record may start now: it is queued, there is a current
// player who has the game, and the gate is open.
bool can_start_queued(const Record& record, const std::optional<std::string>& current_player, DownloadWindow window);

}  // namespace vantor::library
