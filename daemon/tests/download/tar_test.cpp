// The tar reader against archives written by GNU tar and bsdtar, and the
// runtime executable taken out of them.

#include "download/tar.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "download/hash.h"
#include "download/verify.h"
#include "runtime/watch.h"
#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::download {
namespace {

namespace fs = std::filesystem;
using testing::shell_output;
using testing::TempDir;

// Compared byte for byte with what comes out of an archive, and hashed for the expected digest. No
// test here runs it.
const std::string kProgram = "#!/bin/sh\necho the game\n";

void write_file(const fs::path& path, const std::string& bytes) {
    // The parent folders are made first so tests can name deep paths directly. The unnamed stream
    // closes at the end of its statement, so the bytes are in the file before a later shell
    // command reads it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Digests come from the system's sha256sum, so the code under test is checked against an
// independent result. The cut keeps the 64 hex digits and drops the file name.
std::string sha256_of(const fs::path& path) { return shell_output("sha256sum '" + path.string() + "' | cut -c1-64"); }

// The scratch file stays behind holding the text, and a caller may go on using it.
std::string sha256_of_text(const std::string& text, const fs::path& scratch) {
    write_file(scratch, text);
    return sha256_of(scratch);
}

// Walks an archive to its end and returns the entries in archive order. An error fails the test
// but still returns what was read up to then.
std::vector<tar::Entry> list(const fs::path& archive) {
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    tar::Reader reader([fd](std::span<std::uint8_t> out) -> std::expected<std::size_t, tar::Error> {
        return static_cast<std::size_t>(::read(fd, out.data(), out.size()));
    });
    std::vector<tar::Entry> entries;
    while (true) {
        auto entry = reader.next();
        // There are two layers: no value in the outer one is an error, an empty inner one is the
        // normal end of the archive.
        if (!entry || !*entry) {
            EXPECT_TRUE(entry.has_value()) << archive;
            break;
        }
        // Read every content byte: what is stored is what the reader hands over.
        std::string content;
        // 1000 is no multiple of tar's 512-byte block, so reads cross block borders and a
        // 1500-byte file takes more than one.
        std::uint8_t buffer[1000];
        while (auto n = reader.read(buffer)) {
            if (!n || *n == 0) break;
            content.append(reinterpret_cast<char*>(buffer), *n);
        }
        // A read that fails part way also ends the loop, and then shows up here as a short count.
        EXPECT_EQ(content.size(), (*entry)->size) << (*entry)->path;
        entries.push_back(**entry);
    }
    ::close(fd);
    return entries;
}

// The archivers and formats the fixtures are made with.
struct Maker {
    std::string name;
    // make() appends the options, then -cf with the archive, then the names, so this text ends
    // where options may follow.
    std::string command;  // "%s" the options before the names
};
// Tests pick entries by index: 0 is GNU format, 1 is GNU tar's pax and 3 is bsdtar's pax.
// Reordering the list changes what they test.
const std::vector<Maker> kMakers = {
    {"gnu tar, gnu format", "tar --format=gnu"},       {"gnu tar, pax format", "tar --format=posix"},
    {"gnu tar, ustar format", "tar --format=ustar"},   {"bsdtar, pax format", "bsdtar --format pax"},
    {"bsdtar, ustar format", "bsdtar --format ustar"}, {"bsdtar, gnutar format", "bsdtar --format gnutar"},
};

// Each test gets a fresh temporary folder with a source tree to pack, a separate store to extract
// into, and a product whose digest matches the tree's executable.
class TarFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        product_.key = "windows-amd64-client";
        product_.executable_path = "bin/game.exe";
        // The path in the archive is the product's key, then "files", then its executable path.
        // The edge cases rebuild this same layout under other folders.
        write_file(tree() / "windows-amd64-client/files/bin/game.exe", kProgram);
        product_.executable_sha256 = "sha256:" + sha256_of(tree() / "windows-amd64-client/files/bin/game.exe");
        // The store has to exist before leftovers() iterates over it.
        fs::create_directories(dir_.path() / "store");
    }

    fs::path tree() const { return dir_.path() / "tree"; }
    fs::path store() const { return dir_.path() / "store"; }

    // An archive of the tree's listed names (none: all of it), in order.
    fs::path make(const Maker& maker, const std::string& names = "windows-amd64-client",
                  const std::string& options = "") {
        // The counter gives a0.tar, a1.tar and so on, so archives made in one test don't overwrite
        // each other. They lie outside the tree, so none is packed into another.
        fs::path archive = dir_.path() / ("a" + std::to_string(count_++) + ".tar");
        // Changing into the tree keeps the stored names relative. The names come last, so a "-C
        // folder" inside them applies to the names after it.
        std::string command = "cd '" + tree().string() + "' && " + maker.command + " " + options + " -cf '" +
                              archive.string() + "' " + names;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return archive;
    }

    std::expected<void, Problem> extract(const fs::path& archive) {
        return extract_executable(store(), archive, store() / "exe", product_, stop_);
    }

    // Counts temporary files still in the store; each comparison adds 0 or 1. Zero is expected
    // after success and refusal alike.
    std::size_t leftovers() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(store()))
            n += entry.path().filename().string().starts_with(".tmp");
        return n;
    }

    TempDir dir_;
    library::Product product_;
    StopFlag stop_{false};
    int count_ = 0;
};

TEST_F(TarFixtures, EveryFormatListsAsTheArchiverDoes) {
    // A name past 100 bytes needs the ustar prefix, a GNU long name or a pax path.
    const std::string long_dir = "windows-amd64-client/files/" + std::string(90, 'd');
    // The full name is 182 bytes: 117 for the folder, a slash and 64 for the file. That is too
    // long for the 100-byte name field, but splits into a ustar prefix and name.
    write_file(tree() / long_dir / (std::string(60, 'n') + ".dat"), std::string(1500, 'x'));
    write_file(tree() / "windows-amd64-client/files/empty", "");
    fs::create_symlink("bin/game.exe", tree() / "windows-amd64-client/files/link");
    for (const auto& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        auto archive = make(maker);
        auto entries = list(archive);
        // GNU tar's listing is the reference for bsdtar's archives too, so names, order and the
        // slash after folders must all agree.
        std::string expected = shell_output("tar -tf '" + archive.string() + "'");
        std::string listed;
        for (const auto& e : entries) listed += (listed.empty() ? "" : "\n") + e.path;
        EXPECT_EQ(listed, expected);
        // Without this flag the link checks would pass unnoticed if no entry ended in "/link".
        bool saw_link = false;
        for (const auto& e : entries) {
            if (e.path.ends_with("/link")) {
                saw_link = true;
                EXPECT_EQ(e.type, tar::EntryType::symlink);
                EXPECT_EQ(e.link, "bin/game.exe");
            }
            if (e.path.ends_with(".dat")) {
                EXPECT_EQ(e.size, 1500u);
            }
            if (e.path.ends_with("/")) {
                EXPECT_EQ(e.type, tar::EntryType::directory);
            }
        }
        EXPECT_TRUE(saw_link);
    }
}

TEST_F(TarFixtures, CutOrDamagedArchivesAreRefused) {
    write_file(tree() / "windows-amd64-client/files/data", std::string(5000, 'z'));
    auto archive = make(kMakers[1]);
    const std::string whole = read_file(archive);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string bad_checksum = whole;
    // Byte 10 lies in the first header's name field. Flipping its lowest bit changes the byte sum
    // by one while the stored checksum stays as it was.
    bad_checksum[10] ^= 1;
    std::string bad_magic = whole;
    bad_magic[257] = 'X';
    // The first cut leaves one whole 512-byte block and 188 bytes of the next. The second keeps
    // 2000 of the 5000 content bytes.
    const std::vector<Case> cases = {
        {"cut inside a header", whole.substr(0, 700)},
        {"cut inside content", whole.substr(0, whole.find(std::string(100, 'z')) + 2000)},
        {"a header's checksum wrong", bad_checksum},
        {"no ustar magic", bad_magic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view rest = c.bytes;
        tar::Reader reader([&](std::span<std::uint8_t> out) -> std::expected<std::size_t, tar::Error> {
            // Once the bytes run out this returns 0, which is how the reader learns that its input
            // has ended.
            auto n = std::min(out.size(), rest.size());
            std::memcpy(out.data(), rest.data(), n);
            rest.remove_prefix(n);
            return n;
        });
        bool failed = false;
        // Content is never read here, so next() must get past it by itself and notice a cut inside
        // it. The bound of 100 keeps a reader that never finishes from hanging the test.
        for (int i = 0; i < 100; ++i) {
            auto entry = reader.next();
            if (!entry) {
                failed = true;
                EXPECT_FALSE(reader.next().has_value()) << "an error is final";
                break;
            }
            if (!*entry) break;
        }
        EXPECT_TRUE(failed);
    }
}

TEST_F(TarFixtures, TheExecutableComesOutOfEveryFormat) {
    for (const auto& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        // Removing the last round's file means the bytes compared below must come from this
        // archive.
        fs::remove(store() / "exe");
        ASSERT_TRUE(extract(make(maker)).has_value());
        EXPECT_EQ(read_file(store() / "exe"), kProgram);
        EXPECT_EQ(leftovers(), 0u);
    }
}

TEST_F(TarFixtures, ExecutableEdgeCases) {
    for (int i = 0; i < 4096; ++i) write_file(tree() / "many" / std::to_string(i), "");
    // One executable and 4,096 empty files make 4,097 entries, which must be accepted. Adding
    // "extra" makes 4,098, which must be refused.
    std::string names_4097 = "windows-amd64-client/files/bin/game.exe";
    for (int i = 0; i < 4096; ++i) names_4097 += " many/" + std::to_string(i);
    write_file(tree() / "extra", "");
    // The link's target holds the right bytes, so the refusal is due to the entry being a link and
    // not to its content.
    write_file(tree() / "link/windows-amd64-client/files/bin/target", kProgram);
    fs::create_symlink("target", tree() / "link/windows-amd64-client/files/bin/game.exe");
    write_file(tree() / "empty/windows-amd64-client/files/bin/game.exe", "");
    write_file(tree() / "wrong/windows-amd64-client/files/bin/game.exe", kProgram + "!");

    struct Case {
        const char* name;
        std::string names;
        std::string options;
        // Empty means the extraction must succeed.
        std::optional<Problem> problem;
    };
    const std::vector<Case> cases = {
        {"4,097 entries", names_4097, "--no-recursion", std::nullopt},
        {"4,098 entries", names_4097 + " extra", "--no-recursion", Problem::integrity_failed},
        {"named with a leading ./", "./windows-amd64-client", "", std::nullopt},
        {"the entry twice", "windows-amd64-client/files/bin/game.exe windows-amd64-client/files/bin/game.exe",
         "--no-recursion", Problem::integrity_failed},
        {"the entry a link", "-C link windows-amd64-client", "", Problem::integrity_failed},
        {"the entry empty", "-C empty windows-amd64-client", "", Problem::integrity_failed},
        {"the entry's digest wrong", "-C wrong windows-amd64-client", "", Problem::integrity_failed},
        {"no such entry", "many/1", "", Problem::integrity_failed},
    };
    // One GNU-format maker and one pax maker, one from each archiver.
    for (const auto& maker : {kMakers[0], kMakers[3]}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(maker.name + ": " + c.name);
            fs::remove(store() / "exe");
            auto archive = make(maker, c.names, c.options);
            auto result = extract(archive);
            if (c.problem) {
                // The test must stop here if there was no error, since error() may only be called
                // on a failed result.
                ASSERT_FALSE(result.has_value());
                EXPECT_EQ(result.error(), *c.problem);
                EXPECT_FALSE(fs::exists(store() / "exe"));
            } else {
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(read_file(store() / "exe"), kProgram);
            }
            EXPECT_EQ(leftovers(), 0u);
        }
    }
}

TEST_F(TarFixtures, ALinkOrEntryOver64KiBThatIsNotAFileOrFolderBreaksTheCheck) {
    // A pax header may give a link any size; the check refuses one over 64 KiB.
    auto archive = make(kMakers[1]);
    std::string bytes = read_file(archive);
    // Append by hand: a symlink header with size 65,537 and its content.
    std::string header(512, '\0');
    std::memcpy(header.data(), "big", 3);
    std::memcpy(header.data() + 100, "0000644", 7);
    // The size field holds eleven octal digits and a closing zero byte: 65,537 becomes
    // 00000200001.
    std::snprintf(header.data() + 124, 12, "%011o", 65537u);
    // Type '2' marks a symbolic link.
    header[156] = '2';
    // The literal is split because "\000" would be read as a single octal escape. The eight bytes
    // are "ustar", a zero byte and the version "00".
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    // The checksum is defined over the header with its own field filled with spaces, so this must
    // come before the sum.
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    // Bytes are summed as unsigned, as the format requires.
    for (unsigned char c : header) sum += c;
    // This writes six octal digits and a zero byte; the eighth byte keeps its space, the usual
    // layout of the field.
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    // 65,537 leaves 1 over a whole block, so 511 bytes of padding bring the content to 66,048
    // bytes, or 129 blocks.
    std::string content(65537 + (512 - 65537 % 512), '\0');
    // Before the two zero blocks that end the archive.
    auto end = bytes.find_last_not_of('\0');
    // Rounds up to the block border after the last non-zero byte: an index of 5000 gives (9 + 1) *
    // 512 = 5120. The archive's last file ends in a newline, so no content block is lost.
    end = (end / 512 + 1) * 512;
    // The valid executable is still in front, so only the added entry can cause the refusal.
    bytes = bytes.substr(0, end) + header + content + std::string(1024, '\0');
    write_file(archive, bytes);
    auto result = extract(archive);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Problem::integrity_failed);
}

TEST_F(TarFixtures, CancelledBeforeAnyWork) {
    auto archive = make(kMakers[0]);
    stop_ = true;
    auto result = extract(archive);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Problem::cancelled);
    EXPECT_EQ(leftovers(), 0u);
}

TEST_F(TarFixtures, TheRuntimeExecutableIsKeptTakenOutOrRefused) {
    library::GameContents contents;
    contents.path = store();
    runtime::Watch<bool> stop(false);
    const std::string name(64, 'c');
    auto archive = make(kMakers[1]);
    // Digest and size are taken from the finished archive, so they must be set after make().
    product_.archive_sha256 = "sha256:" + sha256_of(archive);
    product_.archive_size_bytes = fs::file_size(archive);
    // Captures by reference, so later changes to the product or the archive file apply to the next
    // call.
    auto prepare = [&] {
        return testing::run_awaitable(prepare_runtime_executable(archive, contents, product_, name, stop));
    };
    // Taken out of the verified archive.
    auto made = prepare();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(*made, store() / (name + ".exe"));
    EXPECT_EQ(read_file(*made), kProgram);
    // Kept as it is, without opening the archive.
    fs::remove(archive);
    // With the archive gone, success can only come from the file already in the store.
    ASSERT_TRUE(prepare().has_value());
    // An archive that does not match its digest gives nothing.
    fs::remove(*made);
    write_file(archive, "not the archive");
    EXPECT_EQ(prepare().error(), Problem::integrity_failed);
    // The archive is still wrong here, so the different error shows that a malformed digest is
    // reported ahead of the archive's mismatch.
    product_.executable_sha256 = "sha256:short";
    EXPECT_EQ(prepare().error(), Problem::invalid_release);
    EXPECT_FALSE(fs::exists(store() / (name + ".exe")));
}

// ---- digests of files ----

TEST(HashFile, MatchesSha256sumAndStopsAtItsLimit) {
    TempDir dir;
    auto path = dir.path() / "data";
    ASSERT_EQ(std::system(("head -c 3000001 /dev/urandom > '" + path.string() + "'").c_str()), 0);
    StopFlag stop{false};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A limit equal to the file's size is accepted; one byte less, further down, is refused.
    auto digest = hash_file(fd, 3000001, stop);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->hex, sha256_of(path));
    EXPECT_EQ(digest->bytes, 3000001u);
    ::lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(hash_file(fd, 3000000, stop).error(), Problem::integrity_failed);
    ::lseek(fd, 0, SEEK_SET);
    stop = true;
    // The same limit passed before, so only the stop flag explains this error.
    EXPECT_EQ(hash_file(fd, 3000001, stop).error(), Problem::cancelled);
    ::close(fd);
}

TEST(FileMatches, MissingFolderWrongAndTooLarge) {
    TempDir dir;
    StopFlag stop{false};
    auto path = dir.path() / "f";
    // This also creates the 7-byte file that the checks below use.
    const std::string digest = sha256_of_text("content", path);
    EXPECT_EQ(file_matches_now(true, 7, path, digest, stop), true);
    // With the first argument false the size is ignored, so 0 still matches.
    EXPECT_EQ(file_matches_now(false, 0, path, digest, stop), true);
    EXPECT_EQ(file_matches_now(true, 8, path, digest, stop), false) << "another size";
    // A missing file is a plain "no match", whereas a folder or a link in its place, below, is an
    // error.
    EXPECT_EQ(file_matches_now(true, 7, dir.path() / "missing", digest, stop), false);
    write_file(path, "CONTENT");
    EXPECT_EQ(file_matches_now(true, 7, path, digest, stop), false) << "same length, other bytes";
    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(file_matches_now(true, 7, dir.path() / "folder", digest, stop).error(), Problem::storage_unavailable);
    fs::create_symlink(path, dir.path() / "link");
    EXPECT_EQ(file_matches_now(true, 7, dir.path() / "link", digest, stop).error(), Problem::storage_unavailable);
    // 5 GiB without the size test: over the 4 GiB limit (a sparse file).
    auto big = dir.path() / "big";
    // The comma expression creates the empty file and then yields its path. truncate() extends it
    // without writing data, and the LL is needed because 5 << 30 does not fit in an int.
    ASSERT_EQ(::truncate((write_file(big, ""), big).c_str(), 5LL << 30), 0);
    EXPECT_EQ(file_matches_now(false, 0, big, digest, stop).error(), Problem::integrity_failed);
}

}  // namespace
}  // namespace vantor::download
