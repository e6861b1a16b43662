/*
 * Exercises the file layer against a real temporary directory: reading a record under a size cap,
 * replacing a file as a whole and making directories. Reads are tried on links, folders, pipes and
 * broken text. Writes are made to fail at the write, at the rename and before anything is written,
 * and the old content is read back afterwards.
 */
#include "library/record_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game_purchase/purchase_file.h"
#include "tests/support/temp_dir.h"

namespace vantor::library {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_all(const fs::path& path) {
    // A file that cannot be opened reads as an empty string. The stream buffer iterator keeps
    // white space, which a formatted reader would skip.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RecordFile, ReadsUpToTheCapAndNoFurther) {
    TempDir dir;
    const fs::path path = dir.path() / "r.json";
    // A record padded with white space to exactly the cap, then one byte more.
    std::string text = R"({"version":1,"player":"p","game":"g","purchase_id":null})";
    // JSON allows white space after the value, so the padded text still parses and size is the one
    // thing under test.
    text.resize(kRecordFileLimit, ' ');
    std::ofstream(path, std::ios::binary) << text;
    auto read = read_record_file<game_purchase::Record>(path);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->player, "p");
    std::ofstream(path, std::ios::binary | std::ios::app) << ' ';
    EXPECT_EQ(read_record_file<game_purchase::Record>(path), std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(read_all(path).size(), kRecordFileLimit + 1);  // reported, not repaired
}

TEST(RecordFile, MissingIsNoneAndEveryOtherFaultIsTheStorageProblem) {
    TempDir dir;
    EXPECT_EQ(read_record_file<game_purchase::Record>(dir.path() / "none.json"),
              Stored<std::optional<game_purchase::Record>>{std::nullopt});
    const fs::path target = dir.path() / "target.json";
    std::ofstream(target) << R"({"version":1,"player":"p","game":"g"})";
    fs::create_symlink(target, dir.path() / "link.json");
    fs::create_directory(dir.path() / "folder.json");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    std::ofstream(dir.path() / "empty.json");
    std::ofstream(dir.path() / "bad.json") << R"({"version":1,"player":"p"})";
    std::ofstream(dir.path() / "trailing.json") << R"({"version":1,"player":"p","game":"g"} x)";
    for (auto name : {"link.json", "folder.json", "fifo.json", "empty.json", "bad.json", "trailing.json"}) {
        EXPECT_EQ(read_record_file<game_purchase::Record>(dir.path() / name),
                  std::unexpected(Problem::storage_unavailable))
            << name;
    }
    EXPECT_EQ(read_all(dir.path() / "bad.json"), R"({"version":1,"player":"p"})");
}

TEST(RecordFile, WritesReplaceWholeAndLeaveNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir.path() / "r.json";
    ASSERT_TRUE(write_file_atomically(path, "first"));
    ASSERT_TRUE(write_file_atomically(path, "second"));
    EXPECT_EQ(read_all(path), "second");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"r.json"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No folder to put the temporary file in, or none at all.
    EXPECT_FALSE(write_file_atomically("r.json", "x"));
    EXPECT_FALSE(write_file_atomically(dir.path() / "missing" / "r.json", "x"));
}

TEST(RecordFile, AFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const fs::path path = dir.path() / "r.json";
    ASSERT_TRUE(write_file_atomically(path, "old"));
    // The write itself fails: the process may not grow a file past 1 KiB.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error instead.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit goes down; an unprivileged process could not raise the hard limit again.
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 4,096 bytes cannot fit under 1,024. The result is kept and the limit restored before the
    // checks, so that their own output is not cut short.
    auto written = write_file_atomically(path, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(written, std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(read_all(path), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"r.json"});

    // The rename fails: a folder stands where the file would go.
    fs::create_directory(dir.path() / "taken");
    // The file inside shows that the folder was neither replaced nor emptied.
    std::ofstream(dir.path() / "taken" / "inside") << "kept";
    EXPECT_FALSE(write_file_atomically(dir.path() / "taken", "x"));
    EXPECT_EQ(read_all(dir.path() / "taken" / "inside"), "kept");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"r.json", "taken"}));

    // Above the cap nothing is written at all.
    game_purchase::Record huge{1, std::string(kRecordFileLimit, 'p'), "g", std::nullopt};
    // The player name alone fills the cap, so the JSON around it takes the text past it.
    EXPECT_EQ(write_record_file(path, huge), std::unexpected(Problem::storage_unavailable));
    EXPECT_EQ(read_all(path), "old");
}

TEST(RecordFile, RealDirectories) {
    TempDir dir;
    const fs::path deep = dir.path() / "a" / "b";
    ASSERT_TRUE(ensure_real_directory(deep));
    // The second call finds the directory in place and must succeed too.
    ASSERT_TRUE(ensure_real_directory(deep));
    struct stat st {};
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directory_symlink(deep, dir.path() / "link");
    std::ofstream(dir.path() / "file");
    // The link leads to a real directory and is refused all the same, as is a path that is not
    // absolute.
    for (const fs::path& bad : {dir.path() / "link", dir.path() / "file", fs::path("relative/dir")}) {
        EXPECT_EQ(ensure_real_directory(bad), std::unexpected(Problem::storage_unavailable)) << bad;
    }
}

}  // namespace
}  // namespace vantor::library
