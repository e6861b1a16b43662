// The download files of a contents folder: opening one to write, the bytes a
// release still needs, and removing partial and finished downloads, never
// through a link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "acquisition/contents.h"
#include "daemon/tests/library/release_fixtures.h"
#include "library/game_contents.h"
#include "library/record_file.h"
#include "tests/support/temp_dir.h"

namespace vantor::acquisition {
namespace {

namespace fs = std::filesystem;
using library::fixtures::hex;

// Parses JSON text into a release. value() throws on text that cannot be read, so a broken fixture
// stops the test here instead of showing up later as a wrong byte count.
Installation installation(const std::string& text) { return json::read_text<Installation>(text).value(); }

// Folds the result into one number that can be compared with an errno name: 0 for an open that
// worked, otherwise the stored error.
int error_of(const std::expected<platform::UniqueFd, int>& opened) { return opened ? 0 : opened.error(); }

// Replaces whatever the path held, so a second call sets a new length instead of adding to the old
// one. The stream is a temporary and closes at the end of the statement, so the size is right for
// the next call.
void write(const fs::path& path, std::size_t bytes) { std::ofstream(path) << std::string(bytes, 'x'); }

class DownloadFiles : public ::testing::Test {
protected:
    // Each test calls this before it writes through at(): a stream makes no missing directories,
    // and at() joins the same root with "content".
    GameContents contents() { return library::open_content_dir(dir_.path(), nullptr).value(); }
    fs::path at(const std::string& name) { return dir_.path() / "content" / name; }

    testing::TempDir dir_;
};

TEST_F(DownloadFiles, AWritableOpenMakesAMissingFileAndKeepsAnExistingOne) {
    auto folder = contents();
    {
        // The inner block closes this descriptor before the file is opened a second time.
        auto made = library::open_regular_file(at("new.part"), true);
        ASSERT_TRUE(made.has_value());
        struct stat st {};
        ASSERT_EQ(::fstat(made->get(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(::write(made->get(), "abc", 3), 3);
    }
    ASSERT_TRUE(library::open_regular_file(at("new.part"), true).has_value());
    // Still the 3 bytes written above: a writable open must not truncate, or a partial download
    // would lose what it has.
    EXPECT_EQ(fs::file_size(at("new.part")), 3u);

    fs::create_directory(at("folder"));
    fs::create_symlink(at("new.part"), at("link"));
    ::mkfifo(at("fifo").c_str(), 0600);
    EXPECT_EQ(error_of(library::open_regular_file(at("folder"), true)), EISDIR);
    // The link names new.part, which opens without trouble by its own name, so ELOOP shows that
    // the link itself is refused.
    EXPECT_EQ(error_of(library::open_regular_file(at("link"), true)), ELOOP);
    EXPECT_EQ(error_of(library::open_regular_file(at("fifo"), true)), EINVAL);
    // A dangling link is not followed to make its target.
    fs::create_symlink(at("elsewhere"), at("dangling"));
    EXPECT_FALSE(library::open_regular_file(at("dangling"), true).has_value());
    EXPECT_FALSE(fs::exists(at("elsewhere")));
}

TEST_F(DownloadFiles, AReceiptNeedsWhatIsLeftOfItsPackAndArchiveAndRoomForTheRuntime) {
    auto folder = contents();
    const Installation receipt = installation(library::fixtures::receipt());
    // Files are named by digest: 64 hex digits, the length of a SHA-256, then an ending for the
    // kind of file.
    const std::string pack = hex('a', 64), archive = hex('4', 64);
    // Pack 24 bytes, archive 1000 bytes, runtime preparation 1000 bytes.
    EXPECT_EQ(bytes_needed(folder, receipt, false), 2024u);
    write(at(pack + ".pck.part"), 23);
    // The 23 partial bytes come off the pack's share: 2024 - 23 = 2001.
    EXPECT_EQ(bytes_needed(folder, receipt, false), 2001u);
    write(at(pack + ".pck"), 23);  // one byte short: still the partial file counts
    EXPECT_EQ(bytes_needed(folder, receipt, false), 2001u);
    write(at(pack + ".pck"), 24);
    write(at(archive + ".archive"), 1000);
    // Pack and archive are both complete, so 24 + 1000 bytes drop out and only the 1000 for the
    // runtime stay.
    EXPECT_EQ(bytes_needed(folder, receipt, false), 1000u);
    fs::create_directory(at(pack + ".exe"));
    EXPECT_EQ(bytes_needed(folder, receipt, true), 1000u);
    fs::remove(at(pack + ".exe"));
    write(at(pack + ".exe"), 10);
    // With the flag false, a plain .exe file of 10 bytes is enough to drop the whole 1000: its
    // length is not weighed against that figure.
    EXPECT_EQ(bytes_needed(folder, receipt, false), 0u);

    std::string text = library::fixtures::receipt();
    // 71 characters are "sha256:" (7) and 64 digits. G is no hex digit, so the digest is
    // malformed, and the answer is an error although the files on disk would have given 0.
    text.replace(text.find(library::fixtures::digest('4')), 71, "sha256:" + hex('G', 64));
    EXPECT_EQ(bytes_needed(folder, installation(text), false), std::unexpected(Problem::invalid_release));
}

TEST_F(DownloadFiles, AStoreDownloadNeedsItsArchiveAndRoomToUnpackIt) {
    auto folder = contents();
    const Installation download = installation(library::fixtures::download());  // 2048 bytes
    const std::string h = hex('b', 64);
    // 2048 bytes to fetch and as many again to unpack them.
    EXPECT_EQ(bytes_needed(folder, download, false), 4096u);
    write(at(h + ".download.part"), 5000);  // longer than the file: nothing left to fetch
    // The share to fetch stops at 0 for 5000 of 2048 bytes; an unsigned subtraction would wrap to
    // a huge number. The room to unpack is still counted.
    EXPECT_EQ(bytes_needed(folder, download, false), 2048u);
    fs::create_directory(at(h + ".game"));
    EXPECT_EQ(bytes_needed(folder, download, false), 0u);
    // With the flag true the unpacked folder no longer counts as done, so room to unpack is needed
    // again, while the partial file still covers the fetch.
    EXPECT_EQ(bytes_needed(folder, download, true), 2048u);

    std::string rar = library::fixtures::download();
    // Both names are 10 characters long, so only the ending changes, and that alone makes the
    // release invalid.
    rar.replace(rar.find("game-1.zip"), 10, "game-1.rar");
    EXPECT_EQ(bytes_needed(folder, installation(rar), false), std::unexpected(Problem::invalid_release));
    const Installation program = installation(library::fixtures::program_release());  // 4096 bytes
    EXPECT_EQ(bytes_needed(folder, program, false), 8192u);
}

TEST_F(DownloadFiles, ACompleteZipDownloadCountsWhatItUnpacksTo) {
    auto folder = contents();
    const Installation download = installation(library::fixtures::download());  // 2048 bytes
    const std::string h = hex('b', 64);
    // A ZIP from Python's zipfile of exactly 2048 bytes (its comment fills
    // it up) whose one entry unpacks to 1,000,000.
    const std::string script =
        "import io, zipfile, sys\n"
        "def make(comment):\n"
        "    b = io.BytesIO()\n"
        "    with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        z.writestr('zeros.bin', bytes(1000000))\n"
        "        z.comment = comment\n"
        "    return b.getvalue()\n"
        "sys.stdout.buffer.write(make(b'c' * (2048 - len(make(b'')))))\n";
    // The script builds the ZIP twice: first without a comment to measure it, then with a comment
    // as long as the bytes missing up to 2048. A ZIP stores its comment as it is, so the size
    // comes out exact.
    const std::string archive = testing::shell_output("/usr/bin/python3 -c " + testing::shell_quote(script));
    ASSERT_EQ(archive.size(), 2048u);
    std::ofstream(at(h + ".download"), std::ios::binary) << archive;
    // Nothing is left to fetch, and the size the ZIP states for its entry takes the place of the
    // 2048 otherwise assumed for unpacking.
    EXPECT_EQ(bytes_needed(folder, download, false), 1'000'000u);

    // A tar.gz, or a ZIP that cannot be read, counts its own size.
    std::string tgz = library::fixtures::download();
    // The bytes on disk are still the ZIP; the file name in the release decides whether its
    // entries are counted.
    tgz.replace(tgz.find("game-1.zip"), 10, "game-1.tar.gz");
    EXPECT_EQ(bytes_needed(folder, installation(tgz), false), 2048u);
    write(at(h + ".download"), 2048);
    EXPECT_EQ(bytes_needed(folder, download, false), 2048u);
}

TEST_F(DownloadFiles, PartialFilesGoOnlyWhenTheyArePlainFiles) {
    auto folder = contents();
    const Installation receipt = installation(library::fixtures::receipt());
    const std::string pack = hex('a', 64), archive = hex('4', 64);
    // With no partial file there, removal succeeds, so a caller need not look first.
    EXPECT_TRUE(remove_partial_files(folder, receipt).has_value());

    write(at(pack + ".pck.part"), 3);
    write(at(archive + ".archive.part"), 3);
    write(at(pack + ".pck"), 3);
    EXPECT_TRUE(remove_partial_files(folder, receipt).has_value());
    EXPECT_FALSE(fs::exists(at(pack + ".pck.part")));
    EXPECT_FALSE(fs::exists(at(archive + ".archive.part")));
    EXPECT_TRUE(fs::exists(at(pack + ".pck")));

    fs::create_directory(at(pack + ".pck.part"));
    write(at(archive + ".archive.part"), 3);
    // The directory in the pack's place is refused before the archive's partial file is removed,
    // so a failure here leaves that file behind.
    EXPECT_EQ(remove_partial_files(folder, receipt), std::unexpected(Problem::storage_unavailable));
    EXPECT_TRUE(fs::exists(at(archive + ".archive.part")));

    const Installation download = installation(library::fixtures::download());
    const std::string h = hex('b', 64);
    write(dir_.path() / "target", 3);
    fs::create_symlink(dir_.path() / "target", at(h + ".download.part"));
    // Removing the link would not have harmed its target, yet a link is refused as well: only a
    // plain file may go.
    EXPECT_EQ(remove_partial_files(folder, download), std::unexpected(Problem::storage_unavailable));
    EXPECT_TRUE(fs::exists(dir_.path() / "target"));
}

TEST_F(DownloadFiles, AFinishedDownloadIsRemovedQuietly) {
    auto folder = contents();
    const std::string h = hex('b', 64);
    remove_download_file(folder, h);  // nothing there: nothing happens
    write(at(h + ".download"), 10);
    remove_download_file(folder, h);
    EXPECT_FALSE(fs::exists(at(h + ".download")));
    // A link in its place is left, and so is what it names.
    write(dir_.path() / "target", 3);
    fs::create_symlink(dir_.path() / "target", at(h + ".download"));
    remove_download_file(folder, h);
    EXPECT_TRUE(fs::is_symlink(at(h + ".download")));
    EXPECT_TRUE(fs::exists(dir_.path() / "target"));
}

// The name goes at once; the bytes stay readable through the descriptor
// handed back until it closes, and nothing is handed back for nothing done.
TEST_F(DownloadFiles, ARemovedDownloadLeavesOnlyItsDescriptor) {
    auto folder = contents();
    const std::string h = hex('b', 64);
    EXPECT_FALSE(remove_download_file(folder, h));
    write(at(h + ".download"), 10);
    const std::string bytes(10, 'x');
    platform::UniqueFd held = remove_download_file(folder, h);
    ASSERT_TRUE(held);
    EXPECT_FALSE(fs::exists(at(h + ".download")));
    // One byte longer than the file, so the read also shows that nothing follows the 10 bytes: it
    // asks for 11 and must get 10.
    std::string read(bytes.size() + 1, '\0');
    EXPECT_EQ(::pread(held.get(), read.data(), read.size(), 0), static_cast<ssize_t>(bytes.size()));
    read.resize(bytes.size());
    EXPECT_EQ(read, bytes);
    write(dir_.path() / "target", 3);
    fs::create_symlink(dir_.path() / "target", at(h + ".download"));
    // A link left in place gives no descriptor, just as a missing file does.
    EXPECT_FALSE(remove_download_file(folder, h));
}

}  // namespace
}  // namespace vantor::acquisition
