/*
 * Carries the library journal between its JSON text and the structs the daemon works with. Text
 * passes a size limit and the parser, then the version number alone decides whether the tree is
 * read in the current form or in the older per-player form, which is converted at once. The
 * json_record tables describe both forms, so a name or presence rule changed there changes which
 * files can be read. Entries are filed under SHA-256 keys, and the conversion recomputes them both
 * to check older entries and to file new ones. Nothing here touches the disk; the question whether
 * a build exists goes out through a callback.
 */
#include "library/journal.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "json/value.h"
#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::library {

using namespace json;

namespace {

constexpr std::size_t kMaxRecords = kJournalMaxRecords;

// Both journal forms give this to with_codec for `location`, so a folder chosen under the older
// form is read by the same rule as a current one.
const Codec& location_codec() { return optional_with<std::filesystem::path, &codecs::path_string>(); }

// The result has 64 characters, high half of each byte first: the byte 0x0A gives "0a". Keys are
// compared as plain strings, so the lower case is part of the key.
std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// The position is the index in spec.fields, so reordering a spec moves the numbers: in
// PlayerRecord "player" is 0 and "gameId" is 1.
Result<std::size_t> field_position(const RecordSpec& spec, std::string_view key) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (spec.fields[i].key == key) return i;
    }
    return failure("unknown field `" + std::string(key) + "`, expected " + name_list(spec.fields));
}

}  // namespace

Preferences default_preferences() {
    Preferences p;
    p.pause_while_playing = true;
    return p;
}

// Each field has a default, so an entry that lacks one still reads, for instance with zero play
// time or no collections.
const RecordSpec& json_record(Tag<Personal>) {
    static const RecordSpec spec =
        record<Personal>("Personal", kRefuse,
                         {field<&Personal::last_played>("lastPlayed", Presence::defaulted),
                          field<&Personal::play_seconds>("playSeconds", Presence::defaulted),
                          field<&Personal::favorite>("favorite", Presence::defaulted),
                          field<&Personal::collections>("collections", Presence::defaulted)});
    return spec;
}

// The order counts as well as the names, because a record may also come as an array: a field put
// in the middle would shift the meaning of the values after it.
const RecordSpec& json_record(Tag<Record>) {
    static const RecordSpec spec = record<Record>(
        "Record", kRefuse,
        {field<&Record::game_id>("gameId"),
         field<&Record::private_release_id>("privateReleaseId", Presence::defaulted, Write::omit_when_absent),
         field<&Record::private_version_label>("privateVersionLabel", Presence::defaulted, Write::omit_when_absent),
         field<&Record::title>("title"), field<&Record::artwork>("artwork"), field<&Record::status>("status"),
         field<&Record::receipt>("receipt"),
         field<&Record::legacy>("legacy", Presence::defaulted, Write::omit_when_empty),
         field<&Record::installed>("installed", Presence::defaulted),
         field<&Record::available>("available", Presence::defaulted),
         field<&Record::program>("program", Presence::defaulted, Write::omit_when_absent),
         field<&Record::priority>("priority", Presence::defaulted),
         field_omitted_at_default<&Record::update_mode>("updateMode"), field<&Record::players>("players"),
         field<&Record::problem>("problem"),
         field<&Record::space>("space", Presence::defaulted, Write::omit_when_absent),
         // Last and only while true: a journal without a repair under way
         // reads as before, and an array form may end before it.
         field<&Record::repair>("repair", Presence::defaulted, Write::omit_when_empty)});
    return spec;
}

const RecordSpec& json_record(Tag<Journal>) {
    static const RecordSpec spec =
        record<Journal>("Journal", kRefuse,
                        {field<&Journal::version>("version"), field<&Journal::records>("records"),
                         field<&Journal::preferences>("preferences", Presence::defaulted),
                         with_codec(field<&Journal::location>("location", Presence::defaulted), &location_codec),
                         field<&Journal::updates>("updates", Presence::defaulted, Write::omit_when_empty)});
    return spec;
}

// One flat entry per pair of player and game. The personal values that Record keeps under
// `players` sit beside the installation here, which is why the conversion has to merge entries.
const RecordSpec& json_record(Tag<PlayerRecord>) {
    static const RecordSpec spec = record<PlayerRecord>(
        "PlayerRecord", kRefuse,
        {field<&PlayerRecord::player>("player"), field<&PlayerRecord::game_id>("gameId"),
         field<&PlayerRecord::title>("title"), field<&PlayerRecord::artwork>("artwork"),
         field<&PlayerRecord::status>("status"), field<&PlayerRecord::receipt>("receipt"),
         field<&PlayerRecord::legacy>("legacy", Presence::defaulted),
         field<&PlayerRecord::installed>("installed", Presence::defaulted),
         field<&PlayerRecord::available>("available", Presence::defaulted),
         field<&PlayerRecord::last_played>("lastPlayed", Presence::defaulted),
         field<&PlayerRecord::play_seconds>("playSeconds", Presence::defaulted),
         field<&PlayerRecord::favorite>("favorite", Presence::defaulted),
         field<&PlayerRecord::collections>("collections", Presence::defaulted),
         field<&PlayerRecord::priority>("priority", Presence::defaulted), field<&PlayerRecord::problem>("problem")});
    return spec;
}

// Has no `updates`, so a converted journal starts with an empty update history.
const RecordSpec& json_record(Tag<PlayerJournal>) {
    static const RecordSpec spec = record<PlayerJournal>(
        "PlayerJournal", kRefuse,
        {field<&PlayerJournal::version>("version"), field<&PlayerJournal::records>("records"),
         field<&PlayerJournal::preferences>("preferences", Presence::defaulted),
         with_codec(field<&PlayerJournal::location>("location", Presence::defaulted), &location_codec)});
    return spec;
}

Result<std::size_t> player_record_field(std::string_view key) {
    return field_position(json_record(Tag<PlayerRecord>{}), key);
}

Result<std::size_t> player_journal_field(std::string_view key) {
    return field_position(json_record(Tag<PlayerJournal>{}), key);
}

// The NUL bytes keep the parts apart: game "ab" with release "c" and game "a" with release "bc"
// would otherwise hash the same bytes.
std::string record_key(std::string_view game_id, std::optional<std::string_view> private_release_id) {
    if (!private_release_id) return sha256_hex(game_id);
    std::string bytes = "private";
    // Appended as a char, since a "\0" literal would count as an empty C string and add nothing.
    bytes += '\0';
    bytes += game_id;
    bytes += '\0';
    bytes += *private_release_id;
    return sha256_hex(bytes);
}

// The launch names a player's user-data folder with this too. Other bytes here would make the
// conversion refuse older journals and would point games at another folder.
std::string player_record_key(std::string_view player, std::string_view game_id) {
    std::string bytes(player);
    bytes += '\0';
    bytes += game_id;
    return sha256_hex(bytes);
}

// ---- Reading ----

std::expected<LoadedJournal, Problem> read_journal(Value&& tree, const BuildLookup& build_found) {
    constexpr auto unavailable = std::unexpected(Problem::storage_unavailable);
    if (tree.kind() != Kind::object) return unavailable;
    // The version is looked at before anything else is read, because the two forms need different
    // specs. A negative number or a fraction does not pass as a version.
    const Value* version = tree.find("version");
    if (!version || version->kind() != Kind::number) return unavailable;
    const NumberValue& number = version->as_number();
    if (number.cls != NumberClass::unsigned_integer) return unavailable;
    if (number.u >= 4 && number.u <= kJournalVersion) {
        auto journal = read_value<Journal>(std::move(tree));
        if (!journal) return unavailable;
        // Held in the current form from here on, and written so.
        journal->version = kJournalVersion;
        // Both key lists stay empty, as no entry was filed under an older key.
        return LoadedJournal{std::move(*journal), {}, {}};
    }
    if (number.u >= 1 && number.u <= 3) {
        auto older = read_value<PlayerJournal>(std::move(tree));
        if (!older) return unavailable;
        return convert_player_journal(std::move(*older), build_found);
    }
    // Version 0 and versions above kJournalVersion end here: a newer form is refused whole, not
    // read in part.
    return unavailable;
}

std::expected<LoadedJournal, Problem> read_journal_text(std::string_view text, const BuildLookup& build_found) {
    // Checked before parsing, so an oversized text costs no parse; exactly kJournalMaxBytes still
    // passes.
    if (text.size() > kJournalMaxBytes) return std::unexpected(Problem::storage_unavailable);
    auto tree = parse_tree(text);
    if (!tree) return std::unexpected(Problem::storage_unavailable);
    return read_journal(std::move(*tree), build_found);
}

// Members compare in order and false ranks before true. A found build without a receipt, {false,
// false, true}, therefore beats a missing build with one, {true, false, false}.
PlayerEntryRank pick_player_entry(const PlayerRecord& entry, bool build_found) {
    return {!build_found, !entry.installed.has_value(), !entry.receipt.has_value()};
}

// Works in two passes: the first checks and groups the entries by game, the second makes one
// record from each group. One bad entry refuses the whole journal, so no player's data is dropped
// unnoticed.
std::expected<LoadedJournal, Problem> convert_player_journal(PlayerJournal older, const BuildLookup& build_found) {
    constexpr auto unavailable = std::unexpected(Problem::storage_unavailable);
    // The limit counts older entries, not games: 65 entries are refused even if they cover only 33
    // games.
    if (older.records.size() > kMaxRecords) return unavailable;

    struct Entry {
        // The pointers lead into older.records. They hold because a map does not move its nodes
        // and `older` lives until the function returns.
        const std::string* key;
        PlayerRecord* record;
    };
    std::map<std::string, std::vector<Entry>> games;  // by game identifier, in byte order
    LoadedJournal loaded;
    for (auto& [key, entry] : older.records) {
        if (!text::is_simple_id(entry.player) || key != player_record_key(entry.player, entry.game_id)) {
            return unavailable;
        }
        // Up to version 2 the receipt of a complete entry also stands for the installed build.
        // This has to come before the ranking, which looks at `installed`.
        if (older.version <= 2 && entry.status == Status::complete) entry.installed = entry.receipt;
        if (older.version == 1) entry.legacy = entry.receipt.has_value();
        games[entry.game_id].push_back({&key, &entry});
        loaded.older_keys.push_back(key);
    }

    Journal& journal = loaded.journal;
    journal.version = kJournalVersion;
    journal.preferences = older.preferences;
    journal.location = std::move(older.location);
    for (auto& [game_id, entries] : games) {
        const std::string new_key = record_key(game_id);
        const Entry* chosen = nullptr;
        PlayerEntryRank best{};
        Record record;
        // Starts from a real entry, not from Record's default of 0: priorities 5 and 3 must give
        // 3.
        record.priority = entries.front().record->priority;
        for (const Entry& e : entries) {
            const PlayerRecord& r = *e.record;
            // An entry without an installed build, or a call without a lookup, counts as not
            // found.
            bool found = r.installed && build_found && build_found(*e.key, new_key, *r.installed);
            PlayerEntryRank rank = pick_player_entry(r, found);
            // Strictly less, so on a tie the entry with the smaller older key stays and the
            // outcome is the same on every run.
            if (!chosen || rank < best) {
                chosen = &e;
                best = rank;
            }
            record.priority = std::min(record.priority, r.priority);
            record.players[r.player] = Personal{r.last_played, r.play_seconds, r.favorite, r.collections};
        }
        PlayerRecord& c = *chosen->record;
        loaded.chosen_keys.emplace(new_key, *chosen->key);
        // Moves the receipt out, which spends the older entry; the loop above must have finished
        // reading it.
        auto acquired = [](std::optional<Receipt>& receipt) -> std::optional<Installation> {
            if (!receipt) return std::nullopt;
            return Installation{std::move(*receipt)};
        };
        record.game_id = c.game_id;
        record.title = std::move(c.title);
        record.artwork = std::move(c.artwork);
        record.status = c.status;
        record.legacy = c.legacy;
        record.problem = c.problem;
        record.receipt = acquired(c.receipt);
        record.installed = acquired(c.installed);
        record.available = acquired(c.available);
        journal.records.emplace(new_key, std::move(record));
    }
    return loaded;
}

// ---- Writing ----

std::expected<std::string, Problem> journal_bytes(const Journal& journal) {
    // The writer would put U+FFFD in place of what is not UTF-8, and the
    // location read back would name another folder.
    if (journal.location && !text::is_valid_utf8(journal.location->native())) {
        return std::unexpected(Problem::storage_unavailable);
    }
    std::string text = to_json(journal);
    // The reader has the same limit, so a longer text could be written but not loaded again.
    if (text.size() > kJournalMaxBytes) return std::unexpected(Problem::library_full);
    return text;
}

// ---- Queued downloads ----

bool can_start_queued(const Record& record, const std::optional<std::string>& current_player, DownloadWindow window) {
    if (record.status != Status::queued || !current_player) return false;
    // A game that only other players have stays queued until one of them is current.
    if (!record.players.contains(*current_player)) return false;
    return window == DownloadWindow::open;
}

}  // namespace vantor::library
