/*
 * Saves purchase records through the store, reads the raw file, and in places overwrites it by
 * hand and loads it again, so both the exact bytes and the tolerance of the reader are pinned.
 * Sparks orders, game purchases and item purchases each have a folder of their own under the data
 * folder, with a file name hashed from the owner. A load has three outcomes the tests keep apart:
 * a record, no record, and storage_unavailable. The tests that touch the store work in temporary
 * folders of their own.
 */
#include "store/purchase_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::store {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// sha256sum's digest of the bytes.
std::string sha256sum(const std::string& bytes) {
    // The bytes go through a file rather than the command line, since a shell argument cannot hold
    // the NUL inside a game purchase owner.
    TempDir dir;
    // The unnamed stream is closed at the end of this statement, so sha256sum sees all the bytes.
    std::ofstream(dir.path() / "key", std::ios::binary) << bytes;
    std::string out = shell_output("sha256sum " + shell_quote((dir.path() / "key").string()));
    // The tool prints 64 hex digits, then the file name.
    return out.substr(0, 64);
}

TEST(PurchaseFiles, NamedBySha256OfTheOwnerKey) {
    EXPECT_EQ(purchase_file_name("player-1"), sha256sum("player-1") + ".json");
    const std::string owner = game_purchase_owner("player-1", "game-2");
    // Eight characters, a NUL and six more make 15. The length is spelled out because the literal
    // alone would end at the NUL, which keeps player and game apart in the hashed text.
    EXPECT_EQ(owner, std::string("player-1\0game-2", 15));
    EXPECT_EQ(purchase_file_name(owner), sha256sum(owner) + ".json");
    EXPECT_EQ(purchase_file_name(""), sha256sum("") + ".json");
}

TEST(PurchaseFiles, SparksOrderClearedToExactlyNoIntent) {
    TempDir data;
    // A file not yet written is no record, not a failure.
    EXPECT_EQ(load_sparks_order(data.path(), "p"), library::Stored<std::optional<sparks::Record>>{std::nullopt});
    // An order without an intent is still written, so afterwards the load gives an empty Record
    // instead of nullopt.
    ASSERT_TRUE(save_sparks_order(data.path(), "p", sparks::Record{}));
    const fs::path file = data.path() / "sparks" / purchase_file_name("p");
    EXPECT_EQ(read_all(file), R"({"version":1,"intent":null})");
    struct stat st {};
    ASSERT_EQ(::stat((data.path() / "sparks").c_str(), &st), 0);
    // The mask drops the file type bits; only the owner may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto back = load_sparks_order(data.path(), "p");
    ASSERT_TRUE(back.has_value() && back->has_value());
    EXPECT_EQ(**back, sparks::Record{});
}

TEST(PurchaseFiles, GamePurchaseNullIsNoPurchase) {
    TempDir data;
    ASSERT_TRUE(save_game_purchase(data.path(), "p", "g", game_purchase::Record{1, "p", "g", "pur_1"}));
    const fs::path file = data.path() / "game-purchases" / purchase_file_name(game_purchase_owner("p", "g"));
    EXPECT_EQ(read_all(file), R"({"version":1,"player":"p","game":"g","purchase_id":"pur_1"})");
    auto back = load_game_purchase(data.path(), "p", "g");
    ASSERT_TRUE(back.has_value() && back->has_value());
    EXPECT_EQ((*back)->purchase_id, "pur_1");
    // Clearing overwrites the file with null and leaves it in place.
    ASSERT_TRUE(save_game_purchase(data.path(), "p", "g", std::nullopt));
    EXPECT_EQ(read_all(file), "null");
    std::ofstream(file) << " \n null \t\n";
    EXPECT_EQ(load_game_purchase(data.path(), "p", "g"),
              library::Stored<std::optional<game_purchase::Record>>{std::nullopt});
    // Null is no record for the game purchase file only.
    ASSERT_TRUE(save_item_purchase(data.path(), item_purchase::Record{1, "p", std::nullopt, false, std::nullopt}));
    // The save before this line has made the folder; the stream could not create it.
    std::ofstream(data.path() / "item-purchases" / purchase_file_name("p")) << "null";
    EXPECT_EQ(load_item_purchase(data.path(), "p"), std::unexpected(library::Problem::storage_unavailable));
}

TEST(PurchaseFiles, ANewerSelectionKeyIsSkippedOtherExtraKeysRefused) {
    TempDir data;
    ASSERT_TRUE(save_item_purchase(data.path(), item_purchase::Record{1, "p", std::nullopt, false, std::nullopt}));
    const fs::path item_file = data.path() / "item-purchases" / purchase_file_name("p");
    std::ofstream(item_file, std::ios::binary)
        << R"({"version":1,"player":"p","saved":{"gameId":"g","offerId":"o","expectedSparks":30,"requestId":"r",)"
           R"("giftTo":{"player":"q"}},"created":false})";
    auto read = load_item_purchase(data.path(), "p");
    ASSERT_TRUE(read.has_value() && read->has_value());
    const item_purchase::Saved saved{"g", "o", 30, std::nullopt, "r"};
    EXPECT_EQ((*read)->saved, saved);
    // Saving what was read drops giftTo for good: the skipped key is not carried in the record.
    ASSERT_TRUE(save_item_purchase(data.path(), **read));
    EXPECT_EQ(read_all(item_file),
              R"({"version":1,"player":"p","saved":{"gameId":"g","offerId":"o","expectedSparks":30,"requestId":"r"},)"
              R"("created":false})");

    // Where the record refuses unknown keys, the file is the storage problem
    // and stays as it was.
    ASSERT_TRUE(save_sparks_order(data.path(), "p", sparks::Record{}));
    const fs::path sparks_file = data.path() / "sparks" / purchase_file_name("p");
    struct Case {
        std::string what;
        fs::path file;
        std::string text;
    };
    // Each extra key sits in a different place: in the bundle, in the decision, and at the top
    // level of the file.
    const std::vector<Case> cases{
        {"bundle selection", item_file,
         R"({"version":1,"player":"p","saved":{"gameId":"g","expectedSparks":30,)"
         R"("bundle":{"key":"k","version":"3","more":1},"requestId":"r"},"created":false})"},
        {"decision", item_file,
         R"({"version":1,"player":"p","saved":null,"created":false,)"
         R"("decision":{"action":"accept","version":4,"resolved":false,"more":1}})"},
        {"sparks order", sparks_file, R"({"version":1,"intent":null,"more":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(c.file, std::ios::binary | std::ios::trunc) << c.text;
        const auto problem = std::unexpected(library::Problem::storage_unavailable);
        if (c.file == item_file) {
            EXPECT_EQ(load_item_purchase(data.path(), "p"), problem);
        } else {
            EXPECT_EQ(load_sparks_order(data.path(), "p"), problem);
        }
        // A refused load must not rewrite or remove the file.
        EXPECT_EQ(read_all(c.file), c.text);
    }
}

TEST(PurchaseFiles, AFolderThatIsNoFolderIsTheStorageProblem) {
    TempDir data;
    std::ofstream(data.path() / "sparks") << "";
    EXPECT_EQ(load_sparks_order(data.path(), "p"), std::unexpected(library::Problem::storage_unavailable));
    EXPECT_EQ(save_sparks_order(data.path(), "p", sparks::Record{}),
              std::unexpected(library::Problem::storage_unavailable));
    // A link to a real folder is refused as well, and nothing is written through it.
    fs::create_directory(data.path() / "elsewhere");
    fs::create_directory_symlink(data.path() / "elsewhere", data.path() / "item-purchases");
    EXPECT_EQ(load_item_purchase(data.path(), "p"), std::unexpected(library::Problem::storage_unavailable));
    EXPECT_TRUE(fs::is_empty(data.path() / "elsewhere"));
}

}  // namespace
}  // namespace vantor::store
