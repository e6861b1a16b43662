/*
 * Installs, inspects, upgrades and removes the Java runtime and the Quillrock package from real
 * zip archives in a temporary folder. Each fixture builds an archive and the pinned description of
 * it from the same contents, so the two agree until a test changes one of them. Tests of archive
 * contents recompute the pinned digest for the altered bytes; otherwise the digest check would
 * answer first and the intended check would not be reached. The shared rule throughout is that
 * changed or foreign files are reported and kept, and that a refused archive leaves nothing
 * installed.
 */
#include "mods/install.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mod_archives.h"
#include "mods/files.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;
using namespace vantor::mods::testing_archives;

// Holds a small runtime archive with its matching description. The target folder does not exist at
// the start, so each test begins with nothing installed.
class RuntimeInstall : public ::testing::Test {
protected:
    RuntimeInstall() {
        // The first item is a folder entry: trailing slash, no content and a directory mode. The
        // large file gives the archive an entry well beyond a few bytes.
        items = {{"jre/", "", 040755},
                 {"jre/bin/javaw.exe", "java program"},
                 {"jre/lib/modules", std::string(100000, 'm')},
                 {"README", "read me"}};
        archive = make_zip(dir.path() / "runtime.zip", items);
        // Takes the archive bytes as well as the items, so a runtime made for other bytes must be
        // built again with them.
        runtime = runtime_of(archive, items);
    }
    fs::path folder() const { return dir.path() / "mods/runtimes/java"; }
    TempDir dir;
    std::vector<ZipItem> items;
    std::string archive;
    Runtime runtime;
};

TEST_F(RuntimeInstall, InstallsInspectsAndKeepsWhatItDidNotWrite) {
    EXPECT_EQ(runtime_present(folder(), runtime), Presence::absent);
    ASSERT_TRUE(install_runtime(archive, folder(), runtime));
    EXPECT_EQ(read_file(folder() / "jre/bin/javaw.exe"), "java program");
    // Only the finished folder is in the parent, so no staging folder remains after success.
    EXPECT_EQ(names_in(folder().parent_path()), std::vector<std::string>{"java"});
    EXPECT_EQ(runtime_present(folder(), runtime), Presence::present);
    // Installed already: nothing is unpacked again.
    write_file(dir.path() / "marker", "");
    ASSERT_TRUE(install_runtime(archive, folder(), runtime));

    // Each change is made, checked and undone in turn. The undo must restore the exact state,
    // because the next case expects the message for its own change alone.
    struct Change {
        std::function<void()> make;
        std::function<void()> undo;
        std::string message;
    };
    const fs::path java = folder() / "jre/bin/javaw.exe";
    // The rows are an added file, a missing file, edited content, a missing install record and a
    // linked folder. The lambdas capture by reference, so they must run while this test's locals
    // are alive.
    const std::vector<Change> changes = {
        {[&] { write_file(folder() / "jre/extra.dll", "x"); }, [&] { fs::remove(folder() / "jre/extra.dll"); },
         "Minecraft's runtime contains unexpected files; it was kept."},
        {[&] { fs::rename(java, dir.path() / "aside"); }, [&] { fs::rename(dir.path() / "aside", java); },
         "Minecraft's runtime is incomplete."},
        {[&] { write_file(java, "edited"); }, [&] { write_file(java, "java program"); },
         "Minecraft's runtime was changed; it was kept."},
        {[&] { fs::rename(folder() / "vantor-runtime.json", dir.path() / "r"); },
         [&] { fs::rename(dir.path() / "r", folder() / "vantor-runtime.json"); },
         "Minecraft's launcher needs setup. Install Quillrock again."},
        {[&] { fs::create_directory_symlink("/tmp", folder() / "jre/tmp"); }, [&] { fs::remove(folder() / "jre/tmp"); },
         "The installation path contains a link."},
    };
    for (const auto& change : changes) {
        change.make();
        EXPECT_EQ(inspect_runtime(folder(), runtime), std::unexpected(change.message));
        // Reported, never replaced.
        EXPECT_EQ(install_runtime(archive, folder(), runtime), std::unexpected(change.message));
        change.undo();
    }
    // Passing again after the last undo proves that neither inspecting nor the refused installs
    // altered the runtime.
    EXPECT_TRUE(inspect_runtime(folder(), runtime));
    Runtime other = runtime;
    // The files on disk are untouched; only the expected list differs. This is reported as an
    // unknown version and not as a changed runtime.
    other.files.back().sha256 = std::string(64, '0');
    EXPECT_EQ(inspect_runtime(folder(), other), std::unexpected("Minecraft's runtime version is not recognized."));
}

TEST_F(RuntimeInstall, RefusedArchivesLeaveNothing) {
    struct Case {
        std::vector<ZipItem> items;
        std::string message;
    };
    // Names that differ only in letter case collide, as they would on Windows. Mode 0120777 marks
    // an entry as a symbolic link, with the link target as its content. The other rows break the
    // package path rules.
    const std::vector<Case> cases = {
        {{{"a.txt", "1"}, {"A.TXT", "2"}}, "Duplicate or linked runtime entry."},
        {{{"link", "/etc/passwd", 0120777}}, "Duplicate or linked runtime entry."},
        {{{"a/../b", "1"}}, "Unsafe package path."},
        {{{"bin\\x.dll", "1"}}, "Unsafe package path."},
        {{{"nul.txt", "1"}}, "Unsafe package path."},
        {{{"bin/Com7.dll", "1"}}, "Unsafe package path."},
    };
    for (const auto& [case_items, message] : cases) {
        const std::string bytes = make_zip(dir.path() / "case.zip", case_items);
        // The description is made from these very bytes, so the archive passes verification and
        // the refusal comes from its entries.
        EXPECT_EQ(install_runtime(bytes, folder(), runtime_of(bytes, case_items)), std::unexpected(message))
            << case_items.front().name;
        EXPECT_TRUE(names_in(folder().parent_path()).empty());
    }
    // The pinned list and the archive disagree.
    Runtime pinned = runtime;
    // The archive now holds one file more than the list names; its bytes still match the pinned
    // digest.
    pinned.files.pop_back();
    EXPECT_EQ(install_runtime(archive, folder(), pinned),
              std::unexpected("Runtime archive entries differ from the pinned release."));
    std::string changed = archive;
    // Flipping one bit keeps the length the same, so only the digest can reveal the change.
    changed[changed.size() / 2] ^= 1;
    EXPECT_EQ(install_runtime(changed, folder(), runtime),
              std::unexpected("Minecraft's runtime download failed verification."));
    // The digest matches this text, which takes it past verification and on to the attempt to open
    // it as a zip.
    EXPECT_EQ(install_runtime("not a zip", folder(), runtime_of("not a zip", {})),
              std::unexpected("Invalid runtime archive."));
    EXPECT_TRUE(names_in(folder().parent_path()).empty());
}

TEST_F(RuntimeInstall, LyingSizeAndRealLink) {
    // The central directory claims one byte more than the entry holds.
    std::string lying = archive;
    std::size_t first = 0;
    // Walks the central directory headers, which start with this signature. The name follows 46
    // fixed bytes, and "jre/bin/javaw.exe" is 17 characters long.
    while ((first = lying.find("PK\x01\x02", first + 1)) != std::string::npos) {
        if (lying.compare(first + 46, 17, "jre/bin/javaw.exe") == 0) break;
    }
    // Without a match the offset would be npos, and the copies below would reach outside the
    // buffer.
    ASSERT_NE(first, std::string::npos);
    std::uint32_t size = 0;
    // The uncompressed size is a four-byte little-endian field at offset 24 of the header. "java
    // program" is 12 bytes, so the entry now claims 13. Copying through memcpy avoids an unaligned
    // access.
    std::memcpy(&size, lying.data() + first + 24, 4);
    ++size;
    std::memcpy(lying.data() + first + 24, &size, 4);
    // The digest is taken after the edit, so the false size is met only while unpacking.
    auto answer = install_runtime(lying, folder(), runtime_of(lying, items));
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Could not unpack the runtime: ")) << answer.error();
    EXPECT_TRUE(names_in(folder().parent_path()).empty());

    // zip -y keeps a link as a link entry.
    fs::create_directories(dir.path() / "tree");
    fs::create_symlink("/etc/hostname", dir.path() / "tree/host");
    shell_output("cd " + shell_quote((dir.path() / "tree").string()) + " && zip -q -y ../linked.zip host");
    const std::string linked = read_file(dir.path() / "linked.zip");
    // A link entry stores its target as its data, so the target text serves as the content in the
    // description.
    EXPECT_EQ(install_runtime(linked, folder(), runtime_of(linked, {{"host", "/etc/hostname"}})),
              std::unexpected("Duplicate or linked runtime entry."));
}

// Holds a package archive and a release that names two of its files, along with one earlier
// release whose jar differs and whose program is the same.
class PackageInstall : public ::testing::Test {
protected:
    PackageInstall() {
        fs::create_directories(root());
        // The manifest, the source file and the folder entry are not in the release's file list;
        // they may be in the package but are not installed.
        items = {{"minecraft/q.jar", "jar v2"},
                 {"native/mod.exe", "exe v2"},
                 {"vantor-package.json", "{}"},
                 {"source/readme.md", "src"},
                 {"native/", "", 040755}};
        archive = make_zip(dir.path() / "package.zip", items);
        release.version = "1.0.10-vantor.2";
        release.package = Blob{sha256_hex(archive), archive.size()};
        // Package paths and destinations differ: "minecraft/q.jar" ends up as "mods/q.jar" below
        // the game folder.
        release.files = {entry("minecraft/q.jar", "mods/q.jar", "jar v2"),
                         entry("native/mod.exe", "quillrock/native/mod.exe", "exe v2")};
        release.previous = {{"1.0.10-vantor.1",
                             {entry("minecraft/q.jar", "mods/q.jar", "jar v1"),
                              entry("native/mod.exe", "quillrock/native/mod.exe", "exe v2")}}};
    }
    // Digest and size come from the content, so entries for the two jar versions differ even
    // though their paths are equal.
    static Entry entry(std::string path, std::string destination, std::string_view content) {
        return Entry{std::move(path), std::move(destination), sha256_hex(content), content.size()};
    }
    fs::path root() const { return dir.path() / "mods/quillrock"; }
    fs::path game() const { return root() / kInstanceGameFolder; }
    TempDir dir;
    std::vector<ZipItem> items;
    std::string archive;
    Release release;
};

TEST_F(PackageInstall, InstallVerifyUninstall) {
    ASSERT_TRUE(install_package(root(), release, archive));
    EXPECT_EQ(read_file(game() / "mods/q.jar"), "jar v2");
    EXPECT_FALSE(fs::exists(game() / "vantor-package.json"));
    EXPECT_EQ(read_file(root() / "install.json"), R"({"version":"1.0.10-vantor.2","phase":"installed"})");
    ASSERT_TRUE(verify_mod_files(root(), release));

    // An edited mod file: verify says so, uninstall keeps everything.
    write_file(game() / "mods/q.jar", "player's edit");
    // Verifying and uninstalling both refuse on one edited file. The checks that follow show that
    // the record and the unchanged program are still there, so uninstalling stops before it
    // removes anything.
    EXPECT_EQ(verify_mod_files(root(), release),
              std::unexpected("A Quillrock file is missing or changed. Uninstall it before reinstalling; changed files "
                              "will be preserved."));
    EXPECT_EQ(uninstall(root(), release),
              std::unexpected("A Quillrock file was changed outside Vantor. Move that file aside before uninstalling; "
                              "your files were kept."));
    EXPECT_EQ(read_file(root() / "install.json"), R"({"version":"1.0.10-vantor.2","phase":"installed"})");
    EXPECT_EQ(read_file(game() / "quillrock/native/mod.exe"), "exe v2");
    // Reinstalling over it refuses as well.
    EXPECT_EQ(install_package(root(), release, archive),
              std::unexpected("A Quillrock destination was changed outside Vantor. It was kept."));

    // Putting the released bytes back is enough to make the file removable again: it is recognized
    // by content, not by when it was written.
    write_file(game() / "mods/q.jar", "jar v2");
    // A file the release does not name must survive, even in a folder that the package also uses.
    write_file(game() / "mods/players-own.jar", "mine");
    ASSERT_TRUE(uninstall(root(), release));
    EXPECT_FALSE(fs::exists(root() / "install.json"));
    EXPECT_EQ(names_in(game() / "mods"), std::vector<std::string>{"players-own.jar"});
    EXPECT_TRUE(names_in(game() / "quillrock/native").empty());
    // Nothing recorded: nothing to do.
    EXPECT_TRUE(uninstall(root(), release));
}

TEST_F(PackageInstall, UpgradeFromThePreviousRelease) {
    // Sets up the earlier release by hand. "jar v1" is not what the new release expects, but it
    // matches the listed previous release, so it may be replaced; the edited jar in the test above
    // matched neither and was kept.
    write_file(game() / "mods/q.jar", "jar v1");
    write_file(game() / "quillrock/native/mod.exe", "exe v2");
    write_file(root() / "install.json", R"({"version":"1.0.10-vantor.1","phase":"installed"})");
    ASSERT_TRUE(install_package(root(), release, archive));
    EXPECT_EQ(read_file(game() / "mods/q.jar"), "jar v2");
    EXPECT_EQ(read_file(root() / "install.json"), R"({"version":"1.0.10-vantor.2","phase":"installed"})");
}

TEST_F(PackageInstall, RefusedPackages) {
    struct Case {
        std::vector<ZipItem> extra;
        std::string message;
    };
    // Each row adds one bad entry to an otherwise complete package. The last two names are also
    // outside the expected folders, yet they get the path and link messages, so those checks come
    // before the one for unexpected entries.
    const std::vector<Case> cases = {
        {{{"other/x", "1"}}, "Unexpected Quillrock package entry."},
        {{{"MINECRAFT/Q.JAR", "1"}}, "Duplicate or linked package entry."},
        {{{"a//b", "1"}}, "Unsafe package path."},
        {{{"s", "1", 0120777}}, "Duplicate or linked package entry."},
    };
    for (const auto& [extra, message] : cases) {
        auto case_items = items;
        case_items.insert(case_items.end(), extra.begin(), extra.end());
        const std::string bytes = make_zip(dir.path() / "case.zip", case_items);
        Release case_release = release;
        // Pins the altered archive, so the added entry is what gets it refused.
        case_release.package = Blob{sha256_hex(bytes), bytes.size()};
        EXPECT_EQ(install_package(root(), case_release, bytes), std::unexpected(message)) << extra.front().name;
    }
    // Only the jar is packed, so the program that the release lists is missing.
    const std::vector<ZipItem> partial = {items.front()};
    const std::string bytes = make_zip(dir.path() / "partial.zip", partial);
    Release partial_release = release;
    partial_release.package = Blob{sha256_hex(bytes), bytes.size()};
    EXPECT_EQ(install_package(root(), partial_release, bytes), std::unexpected("Quillrock's package is incomplete."));
    // The same bytes against the unaltered release fail on the digest, before completeness
    // matters.
    EXPECT_EQ(install_package(root(), release, bytes),
              std::unexpected("Quillrock's download did not match its verified release."));
    // After all the refusals there is neither a game folder nor an install record, so no refused
    // package got as far as writing files.
    EXPECT_FALSE(fs::exists(game()));
    EXPECT_FALSE(fs::exists(root() / "install.json"));
}

}  // namespace
}  // namespace vantor::mods
