/*
 * Puts one change at a time into a valid library record and compares the single problem that
 * check_stored_record returns for it. The table separates two answers: invalid_release for faults
 * such as a bad title, artwork or collection, and storage_unavailable for faults such as a wrong
 * key, a lone private label, a missing receipt or a bad program path. A second test calls
 * validate_entry_fields and validate_collections directly for limits the table leaves open.
 */
#include "library/record_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "daemon/tests/library/release_fixtures.h"
#include "library/journal.h"

namespace vantor::library {
namespace {

using namespace fixtures;

// Typed as optionals, like the answers of the checks, so that both sides of EXPECT_EQ have one
// type; nullopt means that no rule was broken.
constexpr std::optional<Problem> kFine = std::nullopt;
constexpr std::optional<Problem> kInvalid = Problem::invalid_release;
constexpr std::optional<Problem> kStorage = Problem::storage_unavailable;

// The base for the table. It has to pass as a whole, since a second fault in it could answer in
// place of the one a case puts in. The status is complete, so it needs the receipt; installed
// starts as a copy of the same installation.
Record valid_record() {
    Record record;
    record.game_id = "game-1";
    record.title = "Game One";
    record.artwork = "/v1/store/games/game-1/art.png";
    record.status = Status::complete;
    record.receipt = Installation{from_tree<Receipt>(receipt()).value()};
    record.installed = record.receipt;
    record.program = "bin/game.exe";
    record.players["player-a"].collections = {"Favourites"};
    return record;
}

TEST(RecordChecks, StoredRecordsAtStart) {
    struct Case {
        std::string name;
        std::function<void(Record&)> change;
        std::optional<Problem> expected;
        bool refile = true;  // filed under the key of the changed record
    };
    // The fixture's installation is a public receipt, so it is taken out before the record becomes
    // a private one. That forces the status to paused as well, because a complete record without a
    // receipt is refused with kStorage.
    auto private_version = [](Record& r) {
        r.private_release_id = "rel_1";
        r.private_version_label = "Playtest";
        r.receipt.reset();
        r.installed.reset();
        r.status = Status::paused;
    };
    // Limits are counted in bytes. The artwork prefix /v1/store/games/ has 16 of them, so 497
    // letters after it give the refused length of 513.
    const std::vector<Case> cases = {
        {"as stored", [](Record&) {}, kFine},
        {"game not an identifier", [](Record& r) { r.game_id = "game.1"; }, kInvalid},
        {"blank title", [](Record& r) { r.title = " \t\u3000"; }, kInvalid},
        {"empty title", [](Record& r) { r.title = ""; }, kInvalid},
        {"title of 256 bytes", [](Record& r) { r.title = std::string(256, 't'); }, kFine},
        {"title of 257 bytes", [](Record& r) { r.title = std::string(257, 't'); }, kInvalid},
        {"title with a line feed", [](Record& r) { r.title = "a\nb"; }, kInvalid},
        {"no artwork", [](Record& r) { r.artwork.reset(); }, kFine},
        {"artwork of 16 bytes", [](Record& r) { r.artwork = "/v1/store/games/"; }, kFine},
        {"artwork of 15 bytes", [](Record& r) { r.artwork = "/v1/me/store/ga"; }, kInvalid},
        {"the player's artwork", [](Record& r) { r.artwork = "/v1/me/store/games/game-1/a.png"; }, kFine},
        {"artwork elsewhere", [](Record& r) { r.artwork = "https://cdn.example/v1/store/games/a.png"; }, kInvalid},
        {"artwork of 513 bytes", [](Record& r) { r.artwork = "/v1/store/games/" + std::string(497, 'a'); }, kInvalid},
        {"artwork with a control", [](Record& r) { r.artwork = "/v1/store/games/a\u0085.png"; }, kInvalid},
        {"private version", private_version, kFine},
        {"private release without a label",
         [&](Record& r) {
             private_version(r);
             r.private_version_label.reset();
         },
         kStorage},
        {"label without a private release", [](Record& r) { r.private_version_label = "Playtest"; }, kStorage},
        {"empty label",
         [&](Record& r) {
             private_version(r);
             r.private_version_label = "";
         },
         kStorage},
        {"label of 257 bytes",
         [&](Record& r) {
             private_version(r);
             r.private_version_label = std::string(257, 'l');
         },
         kStorage},
        {"label with a tab",
         [&](Record& r) {
             private_version(r);
             r.private_version_label = "a\tb";
         },
         kStorage},
        {"private release not an identifier",
         [&](Record& r) {
             private_version(r);
             r.private_release_id = "rel 1";
         },
         kStorage},
        {"filed under another key", [](Record&) {}, kStorage, false},
        {"player not an identifier", [](Record& r) { r.players["player a"] = {}; }, kStorage},
        {"24 collections", [](Record& r) { r.players["player-a"].collections.assign(24, "c"); }, kFine},
        {"25 collections", [](Record& r) { r.players["player-a"].collections.assign(25, "c"); }, kInvalid},
        {"blank collection",
         [](Record& r) {
             r.players["player-a"].collections = {"a", " "};
         },
         kInvalid},
        {"collection of 65 bytes", [](Record& r) { r.players["player-a"].collections = {std::string(65, 'c')}; },
         kInvalid},
        {"installation of another platform", [](Record& r) { std::get<Receipt>(r.installed->form).platform = "macos"; },
         kStorage},
        {"installation breaking a rule", [](Record& r) { std::get<Receipt>(r.installed->form).client_size = 0; },
         kInvalid},
        {"complete without receipt", [](Record& r) { r.receipt.reset(); }, kStorage},
        {"paused without receipt",
         [](Record& r) {
             // Both changes are needed: without the new status this would be the case above, which
             // is refused.
             r.receipt.reset();
             r.status = Status::paused;
         },
         kFine},
        {"no program", [](Record& r) { r.program.reset(); }, kFine},
        {"empty program", [](Record& r) { r.program = ""; }, kStorage},
        {"absolute program", [](Record& r) { r.program = "/bin/game"; }, kStorage},
        {"program climbing out", [](Record& r) { r.program = "bin/../../game"; }, kStorage},
        {"program with a control", [](Record& r) { r.program = "bin/ga\x7fme"; }, kStorage},
        {"program of 1,025 bytes", [](Record& r) { r.program = std::string(1025, 'p'); }, kStorage},
        {"program of 1,024 bytes",
         [](Record& r) {
             // Four slashes, 765 + 254 letters and the final t make 1,024 bytes, with no name
             // between slashes longer than 255.
             r.program = std::string(255, 'p') + "/" + std::string(255, 'q') + "/" + std::string(255, 'r') + "/" +
                         std::string(254, 's') + "/t";
         },
         kFine},
        {"program naming a device", [](Record& r) { r.program = "bin/aux.dll"; }, kStorage},
        {"program with a backslash", [](Record& r) { r.program = "bin\\game.exe"; }, kStorage},
        // The field rules come before the key.
        {"game not an identifier, filed elsewhere", [](Record& r) { r.game_id = "game.1"; }, kInvalid, false},
    };
    for (const auto& c : cases) {
        Record record = valid_record();
        // The change runs before the key is worked out, so a case that alters the game or the
        // private release is still filed under its own new key. Otherwise the key would be a
        // second fault in it.
        c.change(record);
        const std::string key =
            c.refile ? record_key(record.game_id, record.private_release_id) : record_key(record.game_id, "elsewhere");
        EXPECT_EQ(check_stored_record(key, record), c.expected) << c.name;
    }
}

TEST(RecordChecks, EntryFieldsAndCollections) {
    EXPECT_EQ(validate_entry_fields("g", "t", std::nullopt), kFine);
    EXPECT_EQ(validate_entry_fields(std::string(161, 'g'), "t", std::nullopt), kInvalid);
    // One visible character is enough: the wide space at the end does not make the title blank,
    // while the next line has nothing but Unicode spaces and is refused.
    EXPECT_EQ(validate_entry_fields("g", "\u00e9t\u00e9 \u2003", std::nullopt), kFine);
    EXPECT_EQ(validate_entry_fields("g", "\u2003\u00a0", std::nullopt), kInvalid);
    EXPECT_EQ(validate_collections({}), kFine);
    // A name of 64 bytes passes; 65 is refused in the table above. The list itself may be empty,
    // but a name in it may not.
    EXPECT_EQ(validate_collections({std::string(64, 'c'), "Racing games"}), kFine);
    EXPECT_EQ(validate_collections({"a\x1f"}), kInvalid);
    EXPECT_EQ(validate_collections({""}), kInvalid);
}

}  // namespace
}  // namespace vantor::library
