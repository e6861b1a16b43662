/*
 * Exercises the helpers that mod installation rests on: package and install path checks, file
 * replacement, digests, folder ownership and staging folders. Except for the pure name checks, the
 * tests work on real files in a temporary folder of their own. Failures are compared by their full
 * message where the text is fixed, so changing a message means changing it here too.
 */
#include "mods/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

TEST(ModFiles, PackageNames) {
    // The list covers empty names and segments, absolute paths, dot segments, segments ending in a
    // dot or space, colons, backslashes and Windows device names. Device names count in any letter
    // case, in any segment and with extensions: "aux.tar.gz" is refused because the part before
    // its first dot is "aux".
    const std::vector<std::string> refused = {"",         "a//b", "/a",      "a/",         "a/./b", "a/../b",
                                              "..",       "a./b", "a /b",    "c:x",        "a\\b",  "nul.txt",
                                              "Com7.dll", "LPT1", "dir/CON", "aux.tar.gz", "x/prn"};
    for (const auto& name : refused)
        EXPECT_EQ(safe_package_path(name), std::unexpected("Unsafe package path.")) << name;
    // Near misses that must stay usable: a device name has to match the whole stem, so "console"
    // passes although it starts with "con", and "LPT10" passes because only one digit from 1 to 9
    // makes a port name.
    const std::vector<std::pair<std::string, fs::path>> accepted = {
        {"com0.txt", "com0.txt"}, {"console.txt", "console.txt"}, {"a/b.c/d", "a/b.c/d"},
        {"LPT10", "LPT10"},       {".hidden", ".hidden"},         {"mods/x.jar", "mods/x.jar"}};
    for (const auto& [name, path] : accepted) EXPECT_EQ(safe_package_path(name), path) << name;
}

TEST(ModFiles, PathChecks) {
    TempDir dir;
    EXPECT_EQ(check_install_path("relative"), std::unexpected("The installation path must be absolute."));
    EXPECT_EQ(check_install_path(dir.path() / "a/../b"), std::unexpected("Unsafe installation path."));
    // Parts that do not exist yet are fine, since installing has to create them.
    EXPECT_TRUE(check_install_path(dir.path() / "missing/deeper/file"));
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    // A link refuses the path even where the file below it does not exist.
    EXPECT_EQ(check_install_path(dir.path() / "link/not-yet"),
              std::unexpected("The installation path contains a link."));
    // Joining checks the base folder for links as well as the package name, so a clean name does
    // not make up for a linked base.
    EXPECT_EQ(safe_join(dir.path() / "link", "a.txt"), std::unexpected("The installation path contains a link."));
    EXPECT_EQ(safe_join(dir.path() / "real", "a/../b"), std::unexpected("Unsafe package path."));
    EXPECT_EQ(safe_join(dir.path() / "real", "a/b"), dir.path() / "real/a/b");
    // A plain file in the middle of a path is an error, unlike a missing part, because nothing
    // could ever be created below it.
    write_file(dir.path() / "file", "x");
    EXPECT_EQ(check_install_path(dir.path() / "file/below"),
              std::unexpected("Could not check the installation path: Not a directory"));
}

TEST(ModFiles, WritesAtomicallyWithPrivateModes) {
    TempDir dir;
    const fs::path target = dir.path() / "one/two/record.json";
    ASSERT_TRUE(write_mod_file(target, "first"));
    // The second write goes over an existing file, so both creating and replacing are covered.
    ASSERT_TRUE(write_mod_file(target, "second"));
    EXPECT_EQ(read_file(target), "second");
    // The record is alone in its folder, so no temporary file outlives a successful write.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"record.json"});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: owner only, for the file and
    // for the parent folder that the write created.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir.path() / "one").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A file in the way of a folder: the target stays missing, nothing is left.
    write_file(dir.path() / "blocked", "x");
    EXPECT_EQ(write_mod_file(dir.path() / "blocked/x", "y"),
              std::unexpected("Could not check the installation path: Not a directory"));
    // A folder holding a file cannot be replaced by a file, which makes the final step of the
    // write fail after the path check has passed.
    fs::create_directory(dir.path() / "target-is-folder");
    write_file(dir.path() / "target-is-folder/keep", "k");
    auto replaced = write_mod_file(dir.path() / "target-is-folder", "y");
    // The message ends in system text, so only its start is compared. This assertion has to come
    // first, because error() may be read only when there is no value.
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(replaced.error().starts_with("Could not replace a mod file; close the game and retry: "));
    // Neither failed write left a temporary file beside its target.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"blocked", "one", "target-is-folder"}));
}

TEST(ModFiles, DigestAndDisplay) {
    TempDir dir;
    // The length is given because the text contains a zero byte: 5 + 1 + 8 = 14. Without it the
    // string would end after "bytes".
    const std::string content = std::string("bytes\0with nul", 14);
    write_file(dir.path() / "f", content);
    // An independent tool supplies the expected digest; its output starts with 64 hex digits,
    // followed by the file name.
    EXPECT_EQ(sha256_hex(content), shell_output("sha256sum " + shell_quote((dir.path() / "f").string())).substr(0, 64));
    // Valid UTF-8 passes through unchanged. The byte FF can never occur in UTF-8, so it is shown
    // as the replacement character U+FFFD, which is EF BF BD in bytes.
    EXPECT_EQ(display_path("/data/caf\xC3\xA9/x"), "/data/caf\xC3\xA9/x");
    EXPECT_EQ(display_path("/data/bad\xFF/x"), "/data/bad\xEF\xBF\xBD/x");
}

TEST(ModFiles, FolderOwnership) {
    TempDir dir;
    const fs::path root = dir.path() / "mods/quillrock";
    // Missing: created with its record.
    ASSERT_TRUE(check_folder_ownership(root));
    EXPECT_EQ(read_file(root / "vantor-owner.json"), R"({"owner":"vantor-quillrock-v1"})");
    EXPECT_TRUE(check_folder_ownership(root));
    // An empty message marks a record that is accepted. The first row differs from the written
    // form only in whitespace and still counts, while an additional key is enough to refuse. The
    // 4097-byte row fails on size, with a message different from that for wrong content.
    const std::vector<std::pair<std::string, std::string>> records = {
        {"{ \"owner\" :\n \"vantor-quillrock-v1\" }", ""},
        {R"({"owner":"vantor-quillrock-v1","x":1})", "The Quillrock folder is not owned by Vantor; it was kept."},
        {R"({"owner":"someone"})", "The Quillrock folder is not owned by Vantor; it was kept."},
        {"not json", "The Quillrock folder is not owned by Vantor; it was kept."},
        {std::string(4097, ' '), "Could not read mod ownership: File exceeds the supported size"},
    };
    for (const auto& [text, message] : records) {
        write_file(root / "vantor-owner.json", text);
        auto checked = check_folder_ownership(root);
        if (message.empty()) {
            EXPECT_TRUE(checked) << text;
        } else {
            EXPECT_EQ(checked, std::unexpected(message)) << text;
        }
    }
    // An empty folder is adopted; one with anything in it is not.
    const fs::path other = dir.path() / "other";
    fs::create_directory(other);
    EXPECT_TRUE(check_folder_ownership(other));
    const fs::path busy = dir.path() / "busy";
    // An empty subfolder already makes the folder nonempty.
    fs::create_directories(busy / "sub");
    EXPECT_EQ(check_folder_ownership(busy), std::unexpected("Vantor will not adopt a nonempty Quillrock folder."));
    // Refusal must not write the ownership record, or the next check would find the folder owned.
    EXPECT_FALSE(fs::exists(busy / "vantor-owner.json"));
}

TEST(ModFiles, StagingFolderGoesAwayUnlessReleased) {
    TempDir dir;
    fs::path kept;
    {
        auto staging = StagingDir::create(dir.path());
        ASSERT_TRUE(staging);
        // Ten characters are ".tmp" plus six more.
        EXPECT_EQ(staging->path().filename().string().size(), 10u);
        EXPECT_TRUE(staging->path().filename().string().starts_with(".tmp"));
        // A nested file makes the cleanup at the end of this block remove a whole tree, not just
        // an empty folder.
        write_file(staging->path() / "a/b", "x");
    }
    EXPECT_TRUE(names_in(dir.path()).empty());
    {
        auto staging = StagingDir::create(dir.path());
        ASSERT_TRUE(staging);
        // Copied out first, since the staging object is gone once the block ends and the path is
        // still needed for the check.
        kept = staging->path();
        staging->release();
    }
    EXPECT_TRUE(fs::is_directory(kept));
}

}  // namespace
}  // namespace vantor::mods
