// A store download's ZIP unpacked while it downloads, through the whole
// acquisition on a real library, its archive served by the platform
// stand-in's game files: the folder appears while the bytes still arrive,
// the trees are those of `7z x`, archives whose central directory tells
// another story end as the ordinary unpack ends them, and no
// "<hex>.unpack-" folder outlives a wrong digest, a dropped connection, a
// stop or a finished install.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "acquisition/acquire.h"
#include "daemon/tests/acquisition/acquire_support.h"
#include "daemon/tests/download/ranged_support.h"
#include "daemon/tests/download/unpack/tree_support.h"
#include "library/library.h"
#include "library/operations.h"

namespace vantor::acquisition {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace library;
using download::testing_support::Downloads;
using download::testing_support::in_an_hour;
using download::testing_support::read_file;
using download::testing_support::ServedFile;
using download::testing_support::write_file;
using testing::shell_output;
using testing::shell_quote;
using testing_support::FakeSessions;
using testing_support::FakeVolumes;
using testing_support::session_of;
using unpack::testing_support::tree_of;

// Test fixture around one real library that holds a single queued game. The tests hand acquire() a
// served archive, then compare the contents folder with what another archiver makes of the same
// bytes. Names there start with the archive's digest: ".download.part" while bytes arrive,
// ".download" once whole, ".unpack-" while unpacking and ".game" when installed.
class Speculation : public ::testing::Test, public Downloads {
protected:
    void SetUp() override {
        // The journal is written to disk before the library is opened, because open_library reads
        // its records from there. The record names player-a, the same player whose session
        // acquire() passes on.
        Journal journal;
        Record record;
        record.game_id = "game-1";
        record.title = "One";
        record.status = Status::queued;
        record.players["player-a"] = Personal{};
        journal.records[key_] = record;
        fs::create_directories(data_.path() / "library");
        write_file(data_.path() / "library" / "journal.json", journal_bytes(journal).value());
        library_ = Library::open_library(data_.path(), nullptr, io().get_executor(), volumes_).value();
        library_->set_sessions(std::make_shared<FakeSessions>());
        contents_ = open_game_content(library_->current_root(), key_, volumes_).value();
        contents_.client = store().client;
    }

    // Runs one acquisition to its end on the calling thread. The outer optional of the result says
    // whether the coroutine has finished; the inner one is its answer, where nullopt means the
    // game was installed. The file name goes into the Download, while the URL comes from the
    // served file, so the two may differ.
    std::optional<Problem> acquire(const ServedFile& file, const std::string& file_name = "game-1.zip") {
        Download download{"game-1", "sv_1", "1.0", "windows-x64", file_name, file.size, file.digest};
        Offered offer{download, Delivery{url(file), in_an_hour()}, std::nullopt};
        std::optional<std::optional<Problem>> result;
        auto& context = io();
        asio::co_spawn(
            context,
            acquire_download(offer, library_, key_, session_of("player-a"), stop(), contents_, Record{}, false),
            [&](std::exception_ptr e, std::optional<Problem> value) {
                // An exception rethrown here leaves run_one() and so acquire() itself, which makes
                // the test fail instead of waiting for a result that would not come.
                if (e) std::rethrow_exception(e);
                result = value;
            });
        // run_one() returns 0 when the context has run out of work, and a context in that state
        // runs nothing more until restart(). The coroutine may still be waiting for another thread
        // to post to it, so the loop yields and tries again until the result is set.
        while (!result) {
            context.restart();
            if (context.run_one() == 0) std::this_thread::yield();
        }
        return *result;
    }

    ServedFile serve_path(const std::string& name, const fs::path& path) {
        auto answer =
            standin().call("POST", "/files", R"({"name":")" + name + R"(","path":")" + path.string() + R"("})");
        return ServedFile{name, json::parse_tree(answer)->find("sha256")->as_string(), fs::file_size(path)};
    }

    // A game tree zipped by `zip` (deflate, a few MiB).
    fs::path peer_zip() {
        const fs::path src = dir() / "src";
        const fs::path archive = dir() / "game.zip";
        // A later call in the same test returns the archive already made, so its bytes and digest
        // stay the same.
        if (fs::exists(archive)) return archive;
        fs::create_directories(src / "Game" / "Data");
        // The fixed seed gives the same file contents on every run.
        std::mt19937 random(5);
        for (int i = 0; i < 24; ++i) {
            // Sizes grow from 100,000 bytes for level0 to 215,000 for level23, 3,780,000 bytes
            // together. One byte in three is random and the others cycle through 'a' to 'g', so
            // deflate has something to gain but the archive stays large enough to take a while to
            // arrive.
            std::string bytes(100'000 + i * 5000, '\0');
            for (std::size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<char>(j % 3 == 0 ? random() : 'a' + (j % 7));
            write_file(src / "Game" / "Data" / ("level" + std::to_string(i) + ".pak"), bytes);
        }
        write_file(src / "Game" / "readme.txt", "read me\n");
        shell_output("cd " + shell_quote(src.string()) + " && zip -qr -6 " + shell_quote(archive.string()) + " Game");
        return archive;
    }

    // The same tree as a gzip-compressed tar made by bsdtar.
    fs::path peer_tar_gz() {
        // Called for its side effect: it makes the "src" tree that bsdtar packs below.
        peer_zip();
        const fs::path archive = dir() / "game.tar.gz";
        if (!fs::exists(archive))
            shell_output("cd " + shell_quote((dir() / "src").string()) + " && bsdtar -czf " +
                         shell_quote(archive.string()) + " Game");
        return archive;
    }

    // Where the installed tree belongs; whether it exists is for the caller to check.
    fs::path installed(const ServedFile& file) const { return contents_.path / (file.digest + ".game"); }
    // Counts unpack folders of any digest, so one left by an earlier acquisition in the same test
    // is counted too. The contents folder must exist, or the iterator throws.
    std::size_t unpack_folders() const {
        std::size_t n = 0;
        for (const auto& item : fs::directory_iterator(contents_.path))
            if (item.path().filename().string().find(".unpack-") != std::string::npos) ++n;
        return n;
    }
    // The tree that 7z makes of the archive. "-y" lets a second call for the same archive write
    // over the first one's output, which the resume test relies on.
    std::map<std::string, std::string> peer_tree(const fs::path& archive) {
        const fs::path out = dir() / ("peer-" + archive.filename().string());
        shell_output("7z x -bd -y -o" + shell_quote(out.string()) + " " + shell_quote(archive.string()) +
                     " >/dev/null");
        return tree_of(out);
    }

    testing::TempDir data_;
    const std::string key_ = record_key("game-1");
    std::shared_ptr<FakeVolumes> volumes_ = std::make_shared<FakeVolumes>();
    std::shared_ptr<Library> library_;
    GameContents contents_;
};

// Watches the contents folder from another thread: whether a file was
// unpacked into a "<hex>.unpack-" folder before the archive was complete.
class FolderWatch {
public:
    // The thread starts in the body, when the flags it reads have already been initialised.
    FolderWatch(fs::path folder, std::string hex) : folder_(std::move(folder)), hex_(std::move(hex)) {
        thread_ = std::thread([this] { run(); });
    }
    // Raises the flag before joining; in the other order the join could wait for a loop that has
    // no reason to end. The answer has to be read before the watch goes out of scope.
    ~FolderWatch() {
        done_ = true;
        thread_.join();
    }
    bool saw_files_before_the_archive_was_whole() const { return seen_; }

private:
    void run() {
        while (!done_ && !seen_) {
            // The acquisition makes and removes these folders while they are being looked at. With
            // an error code, a folder that cannot be opened gives an empty walk instead of an
            // exception, which would end the process if it left this thread.
            std::error_code ec;
            // Once the whole archive is there, a file found later proves nothing, so the watch
            // ends with its answer still false.
            if (fs::exists(folder_ / (hex_ + ".download"), ec)) return;
            for (const auto& item : fs::directory_iterator(folder_, ec)) {
                if (!item.path().filename().string().starts_with(hex_ + ".unpack-")) continue;
                // The partial file is looked for after the unpacked one has been found. If it is
                // still there, the unpacked file existed while the download was unfinished; the
                // reverse order would leave a gap in which the download could end.
                for (const auto& inner : fs::recursive_directory_iterator(item.path(), ec))
                    if (inner.is_regular_file(ec)) seen_ = fs::exists(folder_ / (hex_ + ".download.part"), ec);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    fs::path folder_;
    std::string hex_;
    std::atomic<bool> done_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

TEST_F(Speculation, AZipIsUnpackedWhileItDownloadsAndPutInPlace) {
    const fs::path archive = peer_zip();
    const ServedFile file = serve_path("game.zip", archive);
    fault(file, R"("trickle_ms":10,"piece":65536)");
    std::optional<Problem> result;
    bool seen = false;
    {
        // The watch lives in its own scope, so its thread is joined before the folder is checked
        // below.
        FolderWatch watch(contents_.path, file.digest);
        result = acquire(file);
        seen = watch.saw_files_before_the_archive_was_whole();
    }
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(seen) << "nothing was unpacked while the archive downloaded";
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of file contents.
    EXPECT_TRUE(tree_of(installed(file)) == peer_tree(archive));
    EXPECT_EQ(unpack_folders(), 0u);
    EXPECT_FALSE(fs::exists(contents_.path / (file.digest + ".download")));
}

TEST_F(Speculation, AGzipCompressedTarIsUnpackedWhileItDownloadsToo) {
    const fs::path archive = peer_tar_gz();
    const ServedFile file = serve_path("game.tar.gz", archive);
    fault(file, R"("trickle_ms":10,"piece":65536)");
    std::optional<Problem> result;
    bool seen = false;
    {
        FolderWatch watch(contents_.path, file.digest);
        // acquire() names a ".zip" by default, so the tar's own ending is given here.
        result = acquire(file, "game-1.tar.gz");
        seen = watch.saw_files_before_the_archive_was_whole();
    }
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(seen) << "nothing was unpacked while the archive downloaded";
    const fs::path peer = dir() / "peer-tar";
    fs::create_directories(peer);
    // bsdtar makes the comparison tree here, as 7z would take off only the gzip layer and leave a
    // tar. "-C" needs a folder that already exists.
    shell_output("bsdtar -xf " + shell_quote(archive.string()) + " -C " + shell_quote(peer.string()));
    EXPECT_TRUE(tree_of(installed(file)) == tree_of(peer));
    EXPECT_EQ(unpack_folders(), 0u);

    // One that escapes its folder: refused as the ordinary unpack refuses it.
    const fs::path hostile = dir() / "escape.tar.gz";
    // The harmless entry comes first, so there is something to unpack before the name that climbs
    // out of the folder is reached.
    shell_output("/usr/bin/python3 -c " + shell_quote("import io, tarfile\n"
                                                      "with tarfile.open('" +
                                                      hostile.string() +
                                                      "', 'w:gz') as t:\n"
                                                      "    for name in ('ok.txt', '../escape.txt'):\n"
                                                      "        data = b'x' * 100\n"
                                                      "        info = tarfile.TarInfo(name)\n"
                                                      "        info.size = len(data)\n"
                                                      "        t.addfile(info, io.BytesIO(data))\n"));
    const ServedFile refused = serve_path("escape.tar.gz", hostile);
    EXPECT_EQ(acquire(refused, "game-1.tar.gz"), Problem::archive_rejected);
    EXPECT_EQ(unpack_folders(), 0u);
    EXPECT_FALSE(fs::exists(installed(refused)));
}

TEST_F(Speculation, ADirectoryAtOddsWithTheLocalHeadersEndsAsTheOrdinaryUnpackEndsIt) {
    const fs::path made = dir() / "disagree";
    // The script writes the archives named in the table below into this folder.
    shell_output(
        "/usr/bin/python3 " +
        shell_quote(std::string(VANTOR_SOURCE_DIR) + "/daemon/tests/download/unpack/make_disagreeing_zips.py") + " " +
        shell_quote(made.string()));
    struct Case {
        const char* archive;
        std::optional<Problem> result;
    };
    for (const auto& c : std::vector<Case>{{"order.zip", std::nullopt},
                                           {"hidden.zip", std::nullopt},
                                           {"folder.zip", std::nullopt},
                                           {"link.zip", Problem::archive_rejected},
                                           {"crc.zip", Problem::archive_rejected}}) {
        SCOPED_TRACE(c.archive);
        const ServedFile file = serve_path(c.archive, made / c.archive);
        EXPECT_EQ(acquire(file), c.result);
        EXPECT_EQ(unpack_folders(), 0u);
        if (!c.result) {
            auto tree = tree_of(installed(file));
            EXPECT_FALSE(tree.contains("hidden.txt"));
            // Except in folder.zip, where a.txt must be a directory, it must hold "first file\n"
            // 300 times, 3,300 bytes. If a.txt is missing, operator[] yields an empty string,
            // which matches neither.
            EXPECT_EQ(
                tree["a.txt"], std::string(c.archive) == "folder.zip" ? "<dir>" : [] {
                    std::string text;
                    for (int i = 0; i < 300; ++i) text += "first file\n";
                    return text;
                }());
        } else {
            EXPECT_FALSE(fs::exists(installed(file)));
        }
    }
}

// The flipped byte lies 30 from the end. A zip without a comment closes with a 22-byte record, so
// the change falls in the central directory just before it, after the data of every entry.
TEST_F(Speculation, AWrongDigestIsIntegrityFailedWhateverTheUnpackSaw) {
    const ServedFile file = serve_path("game.zip", peer_zip());
    // A byte of the last stored bytes flipped in transit: the entries
    // before it unpack, the digest does not match.
    fault(file, R"("flip":)" + std::to_string(file.size - 30) + R"(,"trickle_ms":5,"piece":65536)");
    EXPECT_EQ(acquire(file), Problem::integrity_failed);
    EXPECT_EQ(unpack_folders(), 0u);
    EXPECT_FALSE(fs::exists(installed(file)));
}

TEST_F(Speculation, ADroppedConnectionThenAResumeUnpacksFromTheStartOfThePartialFile) {
    const fs::path archive = peer_zip();
    // The second answer honours the range, or sends the whole file again
    // (the partial file then starts afresh under the unpack that read it).
    for (const bool whole_again : {false, true}) {
        SCOPED_TRACE(whole_again);
        const ServedFile file = serve_path(whole_again ? "again.zip" : "game.zip", archive);
        // Both passes serve the same bytes, so they share one digest and one install folder. The
        // first pass's installation has to go, or the second would find the game already in place.
        fs::remove_all(installed(file));
        const std::uint64_t cut = file.size / 2 + 12'345;
        fault(file, R"("cut_after":)" + std::to_string(cut));
        EXPECT_EQ(acquire(file), Problem::delivery_unavailable);
        EXPECT_EQ(unpack_folders(), 0u);
        // What had come in whole pieces stays.
        const auto kept = fs::file_size(contents_.path / (file.digest + ".download.part"));
        EXPECT_GT(kept, file.size / 4);
        EXPECT_LE(kept, cut);

        if (whole_again) fault(file, R"("ignore_range":true)");
        EXPECT_EQ(acquire(file), std::nullopt);
        // The resume must ask from exactly the first byte not on disk, also when the server then
        // ignores the range.
        EXPECT_EQ(ranges_asked(file).back(), "bytes=" + std::to_string(kept) + "-");
        EXPECT_TRUE(tree_of(installed(file)) == peer_tree(archive));
        EXPECT_EQ(unpack_folders(), 0u);
    }
}

TEST_F(Speculation, AStopLeavesNoFolder) {
    const ServedFile file = serve_path("game.zip", peer_zip());
    fault(file, R"("trickle_ms":10,"piece":65536)");
    // The timer waits on the context that acquire() runs, so the stop arrives on the same thread,
    // in the middle of the slowed download.
    asio::steady_timer timer(io(), std::chrono::milliseconds(250));
    timer.async_wait([this](boost::system::error_code) { stop().publish(true); });
    EXPECT_EQ(acquire(file), Problem::cancelled);
    EXPECT_EQ(unpack_folders(), 0u);
    EXPECT_FALSE(fs::exists(installed(file)));
}

TEST_F(Speculation, TheSpaceCheckCountsWhatTheUnpackHasWritten) {
    // A complete archive of 10,000 bytes: the check asks room to unpack it
    // and 256 MiB beside; what is already unpacked is no longer free.
    const std::string hex(64, 'c');
    write_file(contents_.path / (hex + ".download"), std::string(10'000, 'x'));
    Download download{"game-1", "sv_1", "1.0", "windows-x64", "game-1.zip", 10'000, hex};
    const Installation release{download};
    constexpr std::uint64_t margin = 268'435'456;
    struct Case {
        std::uint64_t free;
        std::uint64_t unpacked;
        std::optional<Problem> result;
    };
    // Up to the last row, free and unpacked bytes together must reach the margin plus 10,000:
    // 3,999 + 6,000 is one byte short, 4,000 + 6,000 is enough. In the last row 20,000 bytes are
    // already unpacked, more than the archive's size, and the check passes with nothing free.
    for (const auto& c : std::vector<Case>{{margin + 10'000, 0, std::nullopt},
                                           {margin + 9'999, 0, Problem::not_enough_space},
                                           {margin + 9'999, 1, std::nullopt},
                                           {margin + 4'000, 6'000, std::nullopt},
                                           {margin + 3'999, 6'000, Problem::not_enough_space},
                                           {margin, 10'000, std::nullopt},
                                           {0, 20'000, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.free) + " " + std::to_string(c.unpacked));
        // check_space is not handed the volumes; the figure reaches it through contents_, which
        // SetUp opened on them.
        volumes_->free_bytes = c.free;
        EXPECT_EQ(check_space(contents_, release, false, c.unpacked), c.result);
    }
}

}  // namespace
}  // namespace vantor::acquisition
