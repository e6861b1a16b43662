/*
 * Exercises the outbox both as plain list filtering and as a file on a real temporary disk. The
 * pure tests feed hand-built lists through the validity check and the restore limit. The fixture
 * tests write bytes to one player's outbox path, restore them, save again and then inspect the
 * folder itself. Together they pin one rule: a restore or a failed save may refuse data, but it
 * does not destroy what was on disk. The helpers that read and list files go around the outbox
 * code, so its results are checked independently.
 */
#include "social/outbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "json/codec.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace vantor::social {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

// The defaults form a valid message, so a test spells out just the part it is about. The peer and
// the empty creation time are fixed, which also shows that an empty time does not make a message
// invalid.
Outgoing message(std::string id, std::string text = "hello", std::optional<SendFailure> failure = {}) {
    return {.id = std::move(id), .peer_id = "peer-1", .text = std::move(text), .created_at = "", .failure = failure};
}

TEST(RestorableMessages, KeepsValidMessagesUpToTheLimit) {
    std::vector<Outgoing> stored;
    stored.push_back(message("..."));  // left out early: lets the 26th valid one in
    for (int i = 0; i < 30; ++i) stored.push_back(message("m" + std::to_string(i)));
    // The limit counts messages kept, not entries looked at. m24 sits at index 25 of the input, so
    // cutting the list to 25 before filtering would end it at m23.
    auto kept = restorable_messages(stored, 25);
    ASSERT_EQ(kept.size(), 25u);
    EXPECT_EQ(kept.front().id, "m0");
    EXPECT_EQ(kept.back().id, "m24");
    EXPECT_TRUE(restorable_messages({}, 25).empty());
}

TEST(RestorableMessages, LeavesOutBadIdsAndTexts) {
    // Each pair holds a message and whether it is valid. Ids stop at 128 characters and texts at
    // 4000, with both sides of each edge listed. The text with a NUL passes its length of 3
    // explicitly, since a plain literal would end at the NUL and become a valid "a".
    const std::vector<std::pair<Outgoing, bool>> cases = {
        {message("ok.1"), true},
        {message("."), false},
        {message(std::string(128, 'a')), true},
        {message(std::string(129, 'a')), false},
        {message("a/b"), false},
        {message("a b"), false},
        {message("a#b"), false},
        {message("a%b"), false},
        {message("a:b"), false},
        {message("a?b"), false},
        {message("a\\b"), false},
        {message(""), false},
        {message("id", " leading"), false},
        {message("id", "trailing\n"), false},
        {message("id", "in\u00a0side"), true},
        {message("id", "\u3000"), false},
        {message("id", ""), false},
        {message("id", std::string("a\0b", 3)), false},
        {message("id", std::string(4000, 'x')), true},
        {message("id", std::string(4001, 'x')), false},
        {message("id",
                 [] {
                     // Each of these characters takes two bytes in UTF-8, so the text is 8000
                     // bytes long and still valid: the limit of 4000 counts characters, not bytes.
                     std::string s;
                     for (int i = 0; i < 4000; ++i) s += "\u00e9";
                     return s;
                 }()),
         true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(is_valid_outgoing(cases[i].first), cases[i].second) << i;
        // A list of one ties the filter to the predicate: it must keep exactly what
        // is_valid_outgoing accepts.
        EXPECT_EQ(restorable_messages({cases[i].first}, 25).size(), cases[i].second ? 1u : 0u) << i;
    }
    // The peer id is checked as well, even when the message's own id and text are fine.
    Outgoing bad_peer = message("id");
    bad_peer.peer_id = "..";
    EXPECT_FALSE(is_valid_outgoing(bad_peer));
}

TEST(RestorableMessages, ClearsOnlyARetryableFailure) {
    // A failure never removes a message here: all four come back in order, and the refused and
    // recipient_unavailable marks survive.
    auto kept = restorable_messages({message("a", "x", SendFailure::retryable), message("b", "x", SendFailure::refused),
                                     message("c", "x", SendFailure::recipient_unavailable), message("d")},
                                    25);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].failure, std::nullopt);
    EXPECT_EQ(kept[1].failure, SendFailure::refused);
    EXPECT_EQ(kept[2].failure, SendFailure::recipient_unavailable);
    EXPECT_EQ(kept[3].failure, std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own data
// folder and no outbox file.
class Outbox : public ::testing::Test {
protected:
    // Tests store through this path before any restore has run, and an ofstream creates no
    // folders, so the social folder must exist by the time outbox_path returns.
    fs::path file() const { return *outbox_path(data.path(), "player-1"); }
    void store(const std::string& bytes) const { store_in(file(), bytes); }
    static void store_in(const fs::path& path, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the outbox code opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    TempDir data;
};

TEST_F(Outbox, MissingFileIsNoMessageAndNoProblem) {
    EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1"), RestoredOutbox{});
    EXPECT_TRUE(fs::is_directory(data.path() / "social"));
}

TEST_F(Outbox, RestoresTheFirstTwentyFiveValidMessages) {
    OutboxRecord record{.version = 1, .player_id = "player-1", .messages = {}};
    for (int i = 0; i < 30; ++i) record.messages.push_back(message("m" + std::to_string(i)));
    store(json::to_json(record));
    auto restored = restore_outgoing_messages(data.path(), "player-1");
    EXPECT_EQ(restored.problem, std::nullopt);
    ASSERT_EQ(restored.messages.size(), 25u);
    EXPECT_EQ(restored.messages[24].id, "m24");

    // The file itself is well formed, so leaving out both of its entries gives an empty outbox and
    // no problem, the same result as a missing file.
    record.messages = {message("/"), message("id", " x")};
    store(json::to_json(record));
    EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1"), RestoredOutbox{});
}

// What the folder holds beside the outbox file, by name.
std::vector<fs::path> set_aside_files(const fs::path& outbox) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(outbox.parent_path())) {
        // The test fixes just the start of the name and accepts whatever follows it.
        if (entry.path().filename().string().starts_with(outbox.filename().string() + ".unreadable-"))
            out.push_back(entry.path());
    }
    return out;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes and skip no whitespace, which byte-for-byte
    // comparisons need.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Outbox, UnusableFilesAreSetAsideUnchangedAndNeverWrittenOver) {
    // Longer than required, so that the case below can cut it to exactly one byte more than 2 MiB
    // (2,097,152).
    const std::string huge =
        R"({"version":1,"playerId":"player-1","messages":[],"pad":")" + std::string(2'097'153, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"another player", R"({"version":1,"playerId":"player-2","messages":[]})"},
        {"version 0", R"({"version":0,"playerId":"player-1","messages":[]})"},
        {"unknown field", R"({"version":1,"playerId":"player-1","messages":[],"x":1})"},
        {"unknown message field",
         R"({"version":1,"playerId":"player-1","messages":[{"id":"a","peerId":"b","text":"c","createdAt":"","y":1}]})"},
        {"another failure",
         R"({"version":1,"playerId":"player-1","messages":[{"id":"a","peerId":"b","text":"c","createdAt":"","failure":"lost"}]})"},
        {"trailing text", R"({"version":1,"playerId":"player-1","messages":[]}x)"},
        {"2,097,153 bytes", huge.substr(0, 2'097'153)},
        {"a directory", ""},
        {"a fifo", ""},
    };
    // saves_refused is false because moving the bad entry away frees the name, so later saves can
    // go ahead.
    const RestoredOutbox unusable{.messages = {}, .problem = Problem::storage_unavailable, .saves_refused = false};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        if (name == "a directory") {
            fs::create_directory(file());
            // The content inside shows that the directory is moved whole, not emptied or
            // recreated.
            store_in(file() / "inside", "kept");
        } else if (name == "a fifo") {
            // A plain blocking open of a fifo for reading waits for a writer. None exists here, so
            // a restore that opened it that way would hang.
            ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
        } else {
            store(bytes);
        }
        EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1"), unusable);
        // symlink_status does not follow links, so even a dangling link left under the name would
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
        auto aside = set_aside_files(file());
        ASSERT_EQ(aside.size(), 1u);
        if (name == "a directory") {
            EXPECT_EQ(read_all(aside[0] / "inside"), "kept");
        } else if (name == "a fifo") {
            EXPECT_TRUE(fs::is_fifo(aside[0]));
        } else {
            EXPECT_EQ(read_all(aside[0]), bytes);
        }

        // Later saves take the name; the file set aside stays as it was.
        ASSERT_TRUE(save_outgoing_messages(data.path(), "player-1", {message("m1")}));
        // Saving an empty list removes the file written just before, which leaves the name free
        // for the next case.
        ASSERT_TRUE(save_outgoing_messages(data.path(), "player-1", {}));
        EXPECT_EQ(set_aside_files(file()), aside);
        // The fifo must not be read here, as that would block.
        if (fs::is_regular_file(aside[0])) {
            EXPECT_EQ(read_all(aside[0]), bytes);
        }
        // Without this the next case would find two files set aside and fail its count of one.
        fs::remove_all(aside[0]);
    }
}

TEST_F(Outbox, SavesWholeFilesAndAnEmptyListRemovesTheFile) {
    const std::vector<Outgoing> list{message("m1"), message("m2", "two", SendFailure::refused)};
    ASSERT_TRUE(save_outgoing_messages(data.path(), "player-1", list));
    // Compares exact bytes, so member order, the camelCase names and the explicit null for no
    // failure are all part of the stored format.
    EXPECT_EQ(read_all(file()),
              R"({"version":1,"playerId":"player-1","messages":[{"id":"m1","peerId":"peer-1","text":"hello",)"
              R"("createdAt":"","failure":null},{"id":"m2","peerId":"peer-1","text":"two","createdAt":"",)"
              R"("failure":"refused"}]})");
    EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1").messages, list);

    // Too large a record is refused before anything is written: the old file stays.
    std::vector<Outgoing> large(600, message("big", std::string(4000, 'x')));
    EXPECT_EQ(save_outgoing_messages(data.path(), "player-1", large), std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1").messages, list);

    ASSERT_TRUE(save_outgoing_messages(data.path(), "player-1", {}));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(save_outgoing_messages(data.path(), "player-1", {}));  // nothing to remove
    EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1"), RestoredOutbox{});
}

TEST_F(Outbox, AWriteThatFailsKeepsTheOldFile) {
    // Mounted over the social folder, so the outbox file and anything written beside it share the
    // 64k.
    SmallDisk disk(data.path() / "social", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs privileges";
    const std::vector<Outgoing> old{message("m1")};
    ASSERT_TRUE(save_outgoing_messages(data.path(), "player-1", old));
    const std::string before = read_all(file());
    // 25 long messages do not fit in what is left.
    std::vector<Outgoing> many(25, message("big", std::string(4000, 'x')));
    EXPECT_EQ(save_outgoing_messages(data.path(), "player-1", many), std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(read_all(file()), before);
    EXPECT_EQ(restore_outgoing_messages(data.path(), "player-1").messages, old);
    // Nothing of the failed write is left beside it.
    std::size_t entries = 0;
    // Counts every entry, whatever its name, so a leftover temporary file would show; the one
    // expected is the old outbox.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data.path() / "social")) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(Outbox, TheArrayFormStillReads) {
    // Members are given by position instead of by name. The failure reads as retryable, which
    // restoring then clears, hence no failure below.
    store(R"([1,"player-1",[["a","b","c","",{"retryable":null}]]])");
    auto restored = restore_outgoing_messages(data.path(), "player-1");
    ASSERT_EQ(restored.messages.size(), 1u);
    EXPECT_EQ(restored.messages[0].failure, std::nullopt);
}

}  // namespace
}  // namespace vantor::social
