// Installing a package into a sibling version folder and swapping the link,
// on archives that Python's tarfile writes; a refused package leaves the
// running version and its link as they were.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "native/update/install.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::update {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::shell_output;
using testing::shell_quote;
using testing::write_file;

// A tar.gz from Python of `entries`: name, kind ("file", "dir", "link",
// "fifo") and content or target.
std::string archive(const testing::TempDir& dir, const std::string& entries) {
    const auto out = dir.path() / "package.tar.gz";
    // The script gets the output path as argv[1] and the entries as JSON in argv[2]. Each file
    // entry is stored with mode 0755, which the mode checks further down rely on.
    write_file(dir.path() / "make.py", R"(
import io, sys, tarfile, json
with tarfile.open(sys.argv[1], 'w:gz', format=tarfile.PAX_FORMAT) as tar:
    for name, kind, data in json.loads(sys.argv[2]):
        info = tarfile.TarInfo(name)
        if kind == 'file':
            info.size = len(data); info.mode = 0o755
            tar.addfile(info, io.BytesIO(data.encode()))
        elif kind == 'dir':
            info.type = tarfile.DIRTYPE; tar.addfile(info)
        elif kind == 'link':
            info.type = tarfile.SYMTYPE; info.linkname = data; tar.addfile(info)
        elif kind == 'fifo':
            info.type = tarfile.FIFOTYPE; tar.addfile(info)
)");
    // The entries hold double quotes, brackets and backslashes, so they must be quoted to reach
    // Python as a single argument.
    shell_output("/usr/bin/python3 " + shell_quote((dir.path() / "make.py").string()) + " " +
                 shell_quote(out.string()) + " " + shell_quote(entries));
    return read_file(out);
}

// Every program that an install holds, as the entries' JSON.
std::string programs_but(std::string_view left_out = "") {
    // Each entry ends with a comma and JSON allows none before the closing bracket, so a caller
    // must always append one more entry of its own. The \n stays a backslash and an n in the raw
    // string; the JSON parser turns it into a newline.
    std::string out;
    for (auto name : kInstalledPrograms)
        if (name != left_out) out += R"([")" + std::string(name) + R"(","file","#!/bin/sh\n"],)";
    return out;
}

// A fresh per-user install: version folder 1.0.14 holds the running program, whose content is
// "old", and the link "current" names that folder. The members are initialised before the
// constructor body runs, so root is already usable there.
struct Layout {
    Layout() {
        fs::create_directories(root / "1.0.14");
        write_file(root / "1.0.14" / "vantor-desktop-ui", "old");
        // The link target is the bare folder name, relative to root, which is why the tests
        // compare read_symlink with "1.0.14" and not with a full path.
        fs::create_symlink("1.0.14", root / "current");
    }
    std::expected<fs::path, std::string> install(const std::string& package, std::string_view version = "1.1.0") {
        // The span views the string's own bytes, so the package must live until the call returns.
        // The explicit size matters, since compressed data may contain zero bytes.
        return install_package({reinterpret_cast<const std::uint8_t*>(package.data()), package.size()},
                               root / "1.0.14" / "vantor-desktop-ui", version);
    }
    testing::TempDir dir;
    // This is built from dir, so it has to be declared after it.
    fs::path root = dir.path() / "vantor";
};

TEST(UpdateInstall, UnpacksBesideAndSwapsTheLink) {
    Layout layout;
    // The main program is left out of the generated list and added by hand with the content "new",
    // so that reading it back tells the new version from the "old" one. The page one folder down
    // is there for the mode check on deeper files.
    auto package = archive(layout.dir, "[" + programs_but("vantor-desktop-ui") +
                                           R"(["vantor-desktop-ui","file","new"],["vantor-desktop-extra","file","x"],)"
                                           R"(["pages","dir",""],["pages/index.html","file","<p>"]])");
    auto program = layout.install(package);
    ASSERT_TRUE(program) << program.error();
    // The returned path leads through "current" and not into 1.1.0 directly, so it names whichever
    // version the link points to.
    EXPECT_EQ(*program, layout.root / "current" / "vantor-desktop-ui");
    EXPECT_EQ(fs::read_symlink(layout.root / "current"), "1.1.0");
    EXPECT_EQ(read_file(*program), "new");
    EXPECT_EQ(read_file(layout.root / "current" / "pages" / "index.html"), "<p>");
    // Every program beside it runs, the control tool as much as the
    // program; what lies deeper stays the writer's owner-only file.
    std::vector<std::string_view> runnable(std::begin(kInstalledPrograms), std::end(kInstalledPrograms));
    // This program is not taken from the list of required ones; it shows that an additional file
    // at the top level becomes executable too.
    runnable.push_back("vantor-desktop-extra");
    for (auto name : runnable) {
        SCOPED_TRACE(name);
        struct stat info {};
        ASSERT_EQ(::stat((layout.root / "current" / name).c_str(), &info), 0);
        // The archive says 0755, so 0700 here and 0600 for the page show that the modes are set by
        // the install and not copied from the package. The mask 07777 also covers the setuid,
        // setgid and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    struct stat page {};
    ASSERT_EQ(::stat((layout.root / "current" / "pages" / "index.html").c_str(), &page), 0);
    EXPECT_EQ(page.st_mode & 07777, 0600u);
    // The version that ran is gone; nothing half-made is left.
    EXPECT_EQ(testing::names_in(layout.root), (std::vector<std::string>{"1.1.0", "current"}));
}

TEST(UpdateInstall, RefusedPackagesLeaveTheRunningVersion) {
    // A row that gives only a name and entries uses the defaults: version 1.1.0 and a refusal at
    // unpacking. Those rows hold every required program, so a missing program cannot be the reason
    // for the refusal.
    const struct {
        std::string name, entries;
        std::string_view version = "1.1.0";
        std::string why = "the package does not unpack";
    } cases[] = {
        {"absolute path", "[" + programs_but() + R"(["/tmp/evil","file","x"]])"},
        {"parent step", "[" + programs_but() + R"(["../evil","file","x"]])"},
        {"link", "[" + programs_but() + R"(["l","link","/etc/passwd"]])"},
        {"special file", "[" + programs_but() + R"(["f","fifo",""]])"},
        {"no program", R"([["readme","file","x"]])", "1.1.0", "the package holds no vantor-desktop-ui"},
        {"no daemon", "[" + programs_but("vantor-desktop-daemon") + R"(["readme","file","x"]])", "1.1.0",
         "the package holds no vantor-desktop-daemon"},
        {"no game init", "[" + programs_but("vantor-desktop-game-init") + R"(["readme","file","x"]])", "1.1.0",
         "the package holds no vantor-desktop-game-init"},
        {"no control tool", "[" + programs_but("vantor-desktop-control") + R"(["readme","file","x"]])", "1.1.0",
         "the package holds no vantor-desktop-control"},
        {"a program that is a folder",
         "[" + programs_but("vantor-desktop-game-init") + R"(["vantor-desktop-game-init","dir",""]])", "1.1.0",
         "the package holds no vantor-desktop-game-init"},
        {"a version that is a path", "[" + programs_but() + R"(["readme","file","x"]])", "../1.1.0",
         "the offered version is not a version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own layout, so a leftover from one case cannot hide or cause a
        // failure in the next.
        Layout layout;
        // The archive and its script are written to layout.dir, one level above root, so they do
        // not show up when root is listed below.
        auto result = layout.install(archive(layout.dir, c.entries), c.version);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.why);
        EXPECT_EQ(fs::read_symlink(layout.root / "current"), "1.0.14");
        // The exact listing catches a half-made version folder as well as a stray file beside the
        // versions; the check after it looks one level higher.
        EXPECT_EQ(testing::names_in(layout.root), (std::vector<std::string>{"1.0.14", "current"}));
        EXPECT_FALSE(fs::exists(layout.dir.path() / "evil"));
    }
    // These bytes are not even gzip data, so the refusal comes before there is any entry to look
    // at.
    Layout garbage;
    EXPECT_FALSE(garbage.install("not a tar.gz"));
}

TEST(UpdateInstall, OutsideTheLayoutNothingIsTouched) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "bin");
    write_file(dir.path() / "bin" / "vantor-desktop-ui", "old");
    // A single byte is no archive either, yet the expected error is about the layout: where the
    // program runs from is checked before the package is unpacked.
    std::string package = "x";
    auto result = install_package({reinterpret_cast<const std::uint8_t*>(package.data()), package.size()},
                                  dir.path() / "bin" / "vantor-desktop-ui", "1.1.0");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the program does not run from a version folder behind its link");
    EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"bin"});
}

// The program that the login entry and the link handler name: the launcher
// only where it leads through "current", so that an update keeps them.
TEST(UpdateInstall, EntriesNameWhatSurvivesAnUpdate) {
    Layout layout;
    const auto program = layout.root / "1.0.14" / "vantor-desktop-ui";
    const auto through_link = layout.root / "current" / "vantor-desktop-ui";
    const auto bin = layout.dir.path() / "bin";
    fs::create_directories(bin);
    // This launcher goes through "current", so it keeps working after the link is swapped. The
    // next one points into 1.0.14 and would dangle once an update removes that folder.
    fs::create_symlink(through_link, bin / "through-link");
    fs::create_symlink(program, bin / "to-the-version");
    write_file(bin / "a-copy", "old");
    fs::create_directories(layout.dir.path() / "build");
    write_file(layout.dir.path() / "build" / "vantor-desktop-ui", "built");
    // A second version folder that "current" does not name, so a program in it does not count as
    // the installed one.
    fs::create_directories(layout.root / "0.9.0");
    write_file(layout.root / "0.9.0" / "vantor-desktop-ui", "older");

    const struct {
        std::string name;
        fs::path program;
        // An empty launcher means that none is known. An empty expected value means that the
        // program's own path comes back unchanged, as for the build tree.
        std::optional<fs::path> launcher, expected;
    } cases[] = {
        {"the install's launcher", program, bin / "through-link", bin / "through-link"},
        {"no launcher", program, std::nullopt, through_link},
        {"a missing launcher", program, bin / "missing", through_link},
        {"a launcher that names the version folder", program, bin / "to-the-version", through_link},
        {"a launcher that is a copy", program, bin / "a-copy", through_link},
        {"the build tree", layout.dir.path() / "build" / "vantor-desktop-ui", bin / "through-link", std::nullopt},
        {"a version folder the link does not name", layout.root / "0.9.0" / "vantor-desktop-ui", bin / "through-link",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For a program behind the link, a launcher that does not lead through "current" is
        // replaced by the path through the link. A program elsewhere is named as it is, even when
        // a good launcher exists.
        EXPECT_EQ(entry_program(c.program, c.launcher), c.expected.value_or(c.program));
    }
}

TEST(UpdateInstall, ASystemInstallIsTheSystemsToUpdate) {
    testing::TempDir dir;
    const auto usr = dir.path() / "usr";
    fs::create_directories(usr / "bin");
    write_file(usr / "bin" / "vantor-desktop-ui", "x");
    // A bin folder alone does not make a system install; the menu entry under share/applications
    // of the same prefix has to exist too.
    EXPECT_EQ(self_update_unavailable(usr / "bin" / "vantor-desktop-ui"), std::nullopt) << "no entry beside";
    // The share/applications folders are not created first, so this counts on write_file to make
    // missing parent folders.
    write_file(usr / "share" / "applications" / "games.vantor.desktop.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(self_update_unavailable(usr / "bin" / "vantor-desktop-ui"), kSystemInstall);

    // The per-user layout and a build tree can update (or try to).
    Layout layout;
    EXPECT_EQ(self_update_unavailable(layout.root / "1.0.14" / "vantor-desktop-ui"), std::nullopt);
    // Only the folder is made, not the program in it, so the answer has to come from the location
    // alone.
    fs::create_directories(dir.path() / "build" / "ui");
    EXPECT_EQ(self_update_unavailable(dir.path() / "build" / "ui" / "vantor-desktop-ui"), std::nullopt);
}

TEST(UpdateInstall, TheKindOfProgramFollowsWhereItRuns) {
    Layout layout;
    const auto usr = layout.dir.path() / "usr";
    write_file(usr / "bin" / "vantor-desktop-ui", "x");
    write_file(usr / "share" / "applications" / "games.vantor.desktop.desktop", "[Desktop Entry]\n");
    write_file(layout.dir.path() / "opt" / "bin" / "vantor-desktop-ui", "x");
    write_file(layout.dir.path() / "build" / "ui" / "vantor-desktop-ui", "built");
    // This folder sits beside "current" just as 1.0.14 does, but the link names 1.0.14, so the
    // program in it counts as build_tree.
    write_file(layout.root / "0.9.0" / "vantor-desktop-ui", "older");
    // Two kinds need proof on disk: per_user needs the link to name the program's folder, and
    // system needs the menu entry beside bin. Every other row here ends up as build_tree,
    // including a bin folder under opt.
    const struct {
        std::string name;
        fs::path program;
        InstallKind expected;
    } cases[] = {
        {"the version behind the link", layout.root / "1.0.14" / "vantor-desktop-ui", InstallKind::per_user},
        {"a version folder the link does not name", layout.root / "0.9.0" / "vantor-desktop-ui",
         InstallKind::build_tree},
        {"a system prefix with its menu entry", usr / "bin" / "vantor-desktop-ui", InstallKind::system},
        {"a bin folder without the menu entry", layout.dir.path() / "opt" / "bin" / "vantor-desktop-ui",
         InstallKind::build_tree},
        {"the build tree", layout.dir.path() / "build" / "ui" / "vantor-desktop-ui", InstallKind::build_tree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(install_kind(c.program), c.expected);
    }
}

}  // namespace
}  // namespace vantor::ui::update
