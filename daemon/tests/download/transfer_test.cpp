// A release carried from one contents folder to another: install folders of
// store downloads and program releases copied whole, a receipt's parts only
// when their digests (from sha256sum) match, the source never changed.

#include "download/transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json/codec.h"
#include "library/release_records.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::download {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::write_file;

std::string sha256sum(const fs::path& path) {
    return testing::shell_output("sha256sum '" + path.string() + "' | cut -c1-64");
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(store_.path);
        fs::create_directories(other_.path);
    }
    Installation download(const std::string& hex) {
        library::Download d;
        d.game_id = "game-1";
        d.file_name = "game.zip";
        d.size_bytes = 10;
        d.sha256 = hex;
        return Installation{d};
    }
    Installation program(const std::string& hex) {
        library::ProgramRelease p;
        p.game_id = "game-1";
        p.client_sha256 = hex;
        return Installation{p};
    }
    // A receipt whose pack and runtime archive are these two files' bytes.
    Installation receipt(const std::string& pack, const std::string& archive) {
        write_file(dir_.path() / "pack", pack);
        write_file(dir_.path() / "archive", archive);
        library::Receipt r;
        r.game_id = "game-1";
        r.client_sha256 = sha256sum(dir_.path() / "pack");
        r.client_size = pack.size();
        library::Product product;
        product.archive_sha256 = "sha256:" + sha256sum(dir_.path() / "archive");
        product.archive_size_bytes = archive.size();
        r.runtime.template_.products.push_back(product);
        return Installation{r};
    }
    std::optional<Problem> transfer(const Installation& release) {
        return transfer_release_here(store_, other_, release, stop_);
    }

    testing::TempDir dir_;
    GameContents store_{dir_.path() / "new" / "content", nullptr};
    GameContents other_{dir_.path() / "old" / "content", nullptr};
    unpack::StopFlag stop_{false};
    const std::string kHex = std::string(64, 'b');
};

// A program release's install folder travels as a store download's does:
// without it a move would lose every installed program.
TEST_F(Transfer, InstallFoldersOfDownloadsAndProgramsAreCopiedWhole) {
    for (const auto& release : {download(kHex), program(kHex)}) {
        fs::remove_all(store_.path / (kHex + ".game"));
        write_file(other_.path / (kHex + ".game") / "bin" / "game.exe", "program");
        ASSERT_EQ(transfer(release), std::nullopt);
        EXPECT_EQ(read_file(store_.path / (kHex + ".game") / "bin" / "game.exe"), "program");
        EXPECT_EQ(read_file(other_.path / (kHex + ".game") / "bin" / "game.exe"), "program");
    }
    // What this store already has stays as it is.
    write_file(store_.path / (kHex + ".game") / "mine.txt", "mine");
    ASSERT_EQ(transfer(download(kHex)), std::nullopt);
    EXPECT_TRUE(fs::exists(store_.path / (kHex + ".game") / "mine.txt"));
}

TEST_F(Transfer, InstallFoldersThatAreNotThereOrNotRealAreLeftForTheDownload) {
    // Nothing in the other store.
    EXPECT_EQ(transfer(download(kHex)), std::nullopt);
    EXPECT_FALSE(fs::exists(store_.path / (kHex + ".game")));
    // A link there is no folder to copy.
    write_file(dir_.path() / "elsewhere" / "x.txt", "x");
    fs::create_directory_symlink(dir_.path() / "elsewhere", other_.path / (kHex + ".game"));
    EXPECT_EQ(transfer(program(kHex)), std::nullopt);
    EXPECT_FALSE(fs::exists(store_.path / (kHex + ".game")));
    // A link here is replaced by the other store's real folder.
    fs::remove(other_.path / (kHex + ".game"));
    write_file(other_.path / (kHex + ".game") / "real.txt", "real");
    fs::create_directory_symlink(dir_.path() / "elsewhere", store_.path / (kHex + ".game"));
    EXPECT_EQ(transfer(download(kHex)), Problem::storage_unavailable);
    EXPECT_TRUE(fs::is_symlink(store_.path / (kHex + ".game")));
    EXPECT_EQ(read_file(dir_.path() / "elsewhere" / "x.txt"), "x");
    // A name that is no digest never becomes a path.
    EXPECT_EQ(transfer(download("../../escape")), Problem::invalid_release);
    EXPECT_EQ(transfer(program(std::string(64, 'B'))), Problem::invalid_release);
}

TEST_F(Transfer, AnInstallFolderWithALinkInsideIsRefused) {
    write_file(other_.path / (kHex + ".game") / "a.txt", "a");
    fs::create_symlink("/etc/passwd", other_.path / (kHex + ".game") / "passwd");
    EXPECT_EQ(transfer(download(kHex)), Problem::storage_unavailable);
    EXPECT_EQ(fs::directory_iterator(store_.path), fs::directory_iterator());
}

TEST_F(Transfer, AReceiptsPartsAreCopiedOnlyWhenTheyMatch) {
    const Installation release = receipt("the game pack", "the runtime archive");
    const auto& r = std::get<library::Receipt>(release.form);
    const std::string pack = r.client_sha256 + ".pck";
    const std::string archive = r.runtime.template_.products[0].archive_sha256.substr(7) + ".archive";

    // Missing in both: left for the download.
    EXPECT_EQ(transfer(release), std::nullopt);
    EXPECT_FALSE(fs::exists(store_.path / pack));

    // Good in the other store: copied.
    write_file(other_.path / pack, "the game pack");
    write_file(other_.path / archive, "the runtime archive");
    ASSERT_EQ(transfer(release), std::nullopt);
    EXPECT_EQ(read_file(store_.path / pack), "the game pack");
    EXPECT_EQ(read_file(store_.path / archive), "the runtime archive");

    // A wrong part here is deleted; a corrupt one there is not copied, and
    // no temporary file stays.
    write_file(store_.path / pack, "the game pacK");
    write_file(other_.path / pack, "the game pacX");
    ASSERT_EQ(transfer(release), std::nullopt);
    EXPECT_FALSE(fs::exists(store_.path / pack));
    EXPECT_EQ(read_file(other_.path / pack), "the game pacX");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(store_.path)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{archive});

    // One byte longer there: not copied either.
    write_file(other_.path / pack, "the game pack!");
    ASSERT_EQ(transfer(release), std::nullopt);
    EXPECT_FALSE(fs::exists(store_.path / pack));

    // A stop before the work: cancelled.
    write_file(other_.path / pack, "the game pack");
    stop_ = true;
    EXPECT_EQ(transfer(release), Problem::cancelled);
    EXPECT_FALSE(fs::exists(store_.path / pack));
}

TEST_F(Transfer, AReceiptWithoutADigestIsInvalid) {
    Installation release = receipt("p", "a");
    std::get<library::Receipt>(release.form).runtime.template_.products[0].archive_sha256 = "md5:abc";
    EXPECT_EQ(transfer(release), Problem::invalid_release);
    std::get<library::Receipt>(release.form).runtime.template_.products.clear();
    EXPECT_EQ(transfer(release), Problem::invalid_release);
}

}  // namespace
}  // namespace vantor::download
