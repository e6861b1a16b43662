// Login entry and scheme registration, written into a temporary XDG home and
// read back by GIO and by xdg-mime.

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/autostart.h"
#include "framework/deep_link.h"
#include "framework/desktop_entry.h"
#include "framework/opener.h"

namespace vantor::framework {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string rather than an error, which is what lets the
// browser test poll for a file that does not exist yet.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Missing parent folders are made first, since a stream does not create them. An existing file is
// truncated, and the temporary stream closes at the end of the statement, so the text is on disk
// before the next step reads it.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What a shell command prints, run in the test's XDG home.
std::string output_of(const std::string& command) {
    std::string out;
    // The shell inherits this process's environment, so the variables set in SetUp are what
    // xdg-mime works with. Only standard output is captured.
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
}

// argv as GIO reads it back from an entry's Exec key.
std::vector<std::string> exec_argv(const fs::path& entry) {
    // GIO returns null when it cannot load the entry or does not find its program. The empty
    // vector that follows then fails the comparison in the caller instead of crashing here.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) return {};
    // The string belongs to info, so it has to be parsed before the unref at the end.
    const char* line = g_app_info_get_commandline(G_APP_INFO(info));
    gchar** argv = nullptr;
    std::vector<std::string> out;
    // The array is allocated only when parsing succeeds, so it is freed only inside this branch.
    // An empty command line counts as a parse error and leaves the result empty.
    if (line && g_shell_parse_argv(line, nullptr, &argv, nullptr)) {
        for (auto** a = argv; *a; ++a) out.emplace_back(*a);
        g_strfreev(argv);
    }
    g_object_unref(info);
    return out;
}

// Each test gets a fresh home directory, and the process environment is pointed at it. The
// system-wide search folders name a directory that is never created, so entries installed on the
// machine cannot answer a lookup. The desktop variables are cleared because they select
// desktop-specific lists and tools. The environment is not restored afterwards, so a test outside
// this fixture must set the variables it depends on.
class XdgEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must be a writable array, because mkdtemp replaces the X characters in place with
        // the name it picked.
        char pattern[] = "/tmp/vantor-xdg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        fs::create_directories(home_ / "config");
        fs::create_directories(home_ / "data");
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (home_ / "none").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (home_ / "none").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
    }
    // Symbolic links are removed as links and not followed, so the tests that link folders or
    // programs inside home_ clean up the same way.
    void TearDown() override { fs::remove_all(home_); }

    // GIO reads only entries whose program exists.
    fs::path program(const std::string& relative) {
        auto path = home_ / relative;
        write_text(path, "#!/bin/sh\n");
        // The execute bit is what makes the script count as a program, both for GIO and for the
        // check that finds stale entries.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Root of everything a fixture test writes. It stays empty until mkdtemp has succeeded.
    fs::path home_;
};

TEST(DesktopExecTest, QuotesByTheDesktopEntryRules) {
    // Words without special characters are joined with spaces and left unquoted.
    EXPECT_EQ(desktop_exec({"/opt/vantor/vantor-desktop-ui", "--background"}).value(),
              "/opt/vantor/vantor-desktop-ui --background");
    // A space forces quotes, a percent sign is doubled so that it is not read as a field code, and
    // an empty argument becomes a pair of quotes so that it is not lost.
    EXPECT_EQ(desktop_exec({"/home/a b/x", "100%", ""}).value(), R"("/home/a b/x" 100%% "")");
    // Two layers of escaping apply. Quoting puts a backslash before the quote, the dollar sign and
    // the backslash, then the string rules of the file format double every backslash. One quote
    // thus gains two backslashes in front, and one backslash ends up as four.
    EXPECT_EQ(desktop_exec({R"(/a"b$c\d)"}).value(), R"("/a\\"b\\$c\\\\d")");
    // A line break would end the Exec key and start a new line in the entry, so the whole command
    // is refused. An empty list is refused too, as it names no program.
    EXPECT_FALSE(desktop_exec({"/a\nb"}).has_value());
    EXPECT_FALSE(desktop_exec({}).has_value());
}

TEST_F(XdgEntriesTest, LoginEntryCarriesBackgroundAndGoesAwayOnDisable) {
    // The space in the folder name makes the Exec value need quotes, which the expected text below
    // contains.
    fs::path exe = program("Vantor Games/vantor-desktop-ui");
    // The fields are the display name, the program, its arguments and the entry's file name
    // without its suffix.
    Autostart autostart({"Vantor Games", exe, {"--background"}, "Vantor"});
    EXPECT_FALSE(autostart.is_enabled().value());
    ASSERT_TRUE(autostart.enable().has_value());
    const auto entry = home_ / "config/autostart/Vantor.desktop";
    EXPECT_EQ(autostart.entry_path().value(), entry);
    EXPECT_EQ(read_text(entry),
              "[Desktop Entry]\nType=Application\nName=Vantor Games\nExec=\"" + exe.string() +
                  "\" --background\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
    // The text comparison pins the format, while this one shows that an independent reader splits
    // the line into the same two arguments despite the space in the path.
    EXPECT_EQ(exec_argv(entry), (std::vector<std::string>{exe.string(), "--background"}));
    // The result is zero only if the validator ran and accepted the entry, so the tool has to be
    // installed where the tests run.
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
    EXPECT_TRUE(autostart.is_enabled().value());
    // Without a file name of its own the entry is named after its name.
    EXPECT_EQ(Autostart({"Vantor", exe, {}}).entry_path().value(), entry);

    // Enabling again points the entry at where the program is now.
    fs::path now = program("bin/vantor-desktop-ui");
    // Both objects use the file name Vantor, so this enable overwrites the first entry instead of
    // adding a second one.
    Autostart moved({"Vantor Games", now, {"--background"}, "Vantor"});
    ASSERT_TRUE(moved.enable().has_value());
    EXPECT_EQ(exec_argv(entry), (std::vector<std::string>{now.string(), "--background"}));

    ASSERT_TRUE(moved.disable().has_value());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(moved.is_enabled().value());
    // Disabling when there is no entry counts as success, so callers need not check first.
    EXPECT_TRUE(moved.disable().has_value());
    // With no file name given, the display name becomes the file name, so a path separator in it
    // would lead out of the autostart folder. The next line makes the same demand of an explicit
    // file name.
    EXPECT_FALSE(Autostart({"../x", exe, {}}).enable().has_value());
    EXPECT_FALSE(Autostart({"Vantor Games", exe, {}, "../x"}).enable().has_value());
    // A line break in the name would let the rest of it be read as another line of the entry.
    EXPECT_FALSE(Autostart({"Vantor\nGames", exe, {}, "Vantor"}).enable().has_value());
    // The last refused attempt would have used this very path, so its absence shows that the name
    // was rejected before anything was written.
    EXPECT_FALSE(fs::exists(entry));
}

// Two installs share the one login entry: each takes it for its own only
// when it starts that program, or one that is gone.
TEST_F(XdgEntriesTest, TheLoginEntryIsOwnedByTheProgramItStarts) {
    // The space means that the Exec value is stored quoted, so ownership has to be decided on the
    // unquoted program and not on the raw text.
    fs::path user = program("home bin/vantor-desktop-ui");
    fs::path system = program("usr/bin/vantor-desktop-ui");
    Autostart of_user({"Vantor Games", user, {"--background"}, "Vantor"});
    Autostart of_system({"Vantor Games", system, {"--background"}, "Vantor"});
    ASSERT_TRUE(of_system.enable().has_value());
    // The comparison is made with the held value. A failed call equals neither true nor false, so
    // an error cannot pass for an answer here.
    EXPECT_EQ(of_system.is_own(), true);
    EXPECT_EQ(of_user.is_own(), false);
    // Enabling does not ask who owns the entry: it takes it over from the other install, and the
    // two answers swap.
    ASSERT_TRUE(of_user.enable().has_value());
    EXPECT_EQ(of_user.is_own(), true);
    EXPECT_EQ(of_system.is_own(), false);
    // The program it starts went (its package was removed): anyone's.
    fs::remove(user);
    EXPECT_EQ(of_system.is_own(), true);
    // Without an entry there is nothing to own; an entry with no program is ours to mend.
    ASSERT_TRUE(of_user.disable().has_value());
    // A missing entry gives a result without a value, which callers must tell apart from false,
    // the answer for an entry that starts another existing program.
    EXPECT_FALSE(of_user.is_own().has_value());
    write_text(home_ / "config/autostart/Vantor.desktop", "[Desktop Entry]\nType=Application\nName=Vantor Games\n");
    EXPECT_EQ(of_system.is_own(), true);
}

TEST(DesktopExecTest, TheProgramReadsBackAsItWasWritten) {
    for (const std::string program :
         {"/opt/vantor/vantor-desktop-ui", "/home/a b/Vantor Games/x", R"(/a"b$c\d`e)", "/100%/x"}) {
        SCOPED_TRACE(program);
        auto exec = desktop_exec({program, "--background", "a b"});
        ASSERT_TRUE(exec.has_value());
        // The field code is appended the way a scheme entry carries it. Reading must stop after
        // the first word and undo both escaping layers to return the original path.
        EXPECT_EQ(desktop_exec_program(*exec + " %u"), program);
    }
    // The \s escape stands for a space. Inside quotes it stays part of the path and gives "/a b",
    // while outside them it ends the word and gives "/a". A doubled percent sign becomes a single
    // one. An unclosed quote, an empty quoted program and a blank line name no program. The env
    // line yields env itself, as assignments and wrappers are not looked through.
    const struct {
        std::string_view exec;
        std::optional<std::string> program;
    } cases[] = {
        {"  /usr/bin/vantor-desktop-ui %u", "/usr/bin/vantor-desktop-ui"},
        {"env A=1 /x", "env"},
        {R"("/a\sb" %u)", "/a b"},
        {R"(/a\sb %u)", "/a"},
        {"/50%%off %u", "/50%off"},
        {R"("/a b)", std::nullopt},
        {R"("" %u)", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(desktop_exec_program(c.exec), c.program);
    }
}

TEST(DesktopEntryTest, ValuesComeFromTheDesktopEntryGroupOnly) {
    // The entry is full of decoys: a commented Exec, an Exec in an action group before the main
    // one, a localized Name ahead of the plain one, and a MimeType in a later group. A search that
    // ignored groups or matched only the start of a key would pick one of them.
    const std::string entry =
        "# Exec=/comment\n[Desktop Action x]\nExec=/action\n[Desktop Entry]\nName[de]=Spiele\n"
        "Name = Vantor Games \nExec=/usr/bin/vantor-desktop-ui %u\nMimeType=x-scheme-handler/vantor-desktop;\n"
        "[Other]\nMimeType=text/plain;\n";
    EXPECT_EQ(desktop_entry_value(entry, "Exec"), "/usr/bin/vantor-desktop-ui %u");
    // Blanks around the equals sign and at the end of the line are not part of the value.
    EXPECT_EQ(desktop_entry_value(entry, "Name"), "Vantor Games");
    EXPECT_EQ(desktop_entry_value(entry, "MimeType"), "x-scheme-handler/vantor-desktop;");
    EXPECT_EQ(desktop_entry_value(entry, "Icon"), std::nullopt);
    // A key that stands before any group header belongs to no group, so it is not found.
    EXPECT_EQ(desktop_entry_value("Exec=/x\n", "Exec"), std::nullopt);
}

TEST(DesktopEntryTest, AnApplicationLeavesMimeappsListWithItsListsOnly) {
    const std::string ours = "games.vantor.desktop-vantor-desktop-handler.desktop";
    // A line whose only handler is ours disappears whole, while in a longer list just our id is
    // taken out and the others keep their order. The id must match completely, so one with an
    // extra suffix stays. The removed associations group is left alone, and a list without our id
    // comes back byte for byte, odd spacing and notes included.
    const struct {
        std::string name, list, expected;
    } cases[] = {
        {"the default",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vantor-desktop=" + ours + "\n",
         "[Default Applications]\ntext/html=firefox.desktop\n"},
        {"one of several, in both lists",
         "[Default Applications]\nx-scheme-handler/vantor-desktop=" + ours +
             ";other.desktop;\n[Added Associations]\nx-scheme-handler/vantor-desktop=other.desktop;" + ours + ";\n",
         "[Default Applications]\nx-scheme-handler/vantor-desktop=other.desktop;\n[Added Associations]\n"
         "x-scheme-handler/vantor-desktop=other.desktop;\n"},
        {"removed associations stay", "[Removed Associations]\nx-scheme-handler/vantor-desktop=" + ours + ";\n",
         "[Removed Associations]\nx-scheme-handler/vantor-desktop=" + ours + ";\n"},
        {"a longer id that starts alike", "[Default Applications]\nx-scheme-handler/vantor-desktop=" + ours + ".old\n",
         "[Default Applications]\nx-scheme-handler/vantor-desktop=" + ours + ".old\n"},
        {"nothing of ours, untouched", "[Default Applications]\n  text/html = firefox.desktop ; \n# note\n",
         "[Default Applications]\n  text/html = firefox.desktop ; \n# note\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_application(c.list, ours), c.expected);
    }
}

TEST_F(XdgEntriesTest, SchemeRegistrationIsTheDefaultHandlerForGioAndXdgMime) {
    write_text(home_ / "config/mimeapps.list",
               "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vantor-desktop=old.desktop\n\n"
               "[Added Associations]\nimage/png=viewer.desktop;\n");
    fs::path exe = program("bin/vantor-desktop-ui");
    DeepLink links({"games.vantor.desktop", "Vantor Games", exe, {}});
    // Another application already holds the scheme in the list, and that does not count as being
    // registered.
    EXPECT_FALSE(links.is_registered("vantor-desktop"));
    ASSERT_TRUE(links.register_scheme("vantor-desktop").has_value());
    EXPECT_TRUE(links.is_registered("vantor-desktop"));

    const auto entry = home_ / "data/applications/games.vantor.desktop-vantor-desktop-handler.desktop";
    EXPECT_EQ(read_text(entry), "[Desktop Entry]\nType=Application\nName=Vantor Games\nExec=" + exe.string() +
                                    " %u\n"
                                    "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/vantor-desktop;\n");
    // The old handler's line is replaced where it stood. The html default, the blank line and the
    // other group keep their place.
    EXPECT_EQ(read_text(home_ / "config/mimeapps.list"),
              "[Default Applications]\ntext/html=firefox.desktop\n"
              "x-scheme-handler/vantor-desktop=games.vantor.desktop-vantor-desktop-handler.desktop\n\n"
              "[Added Associations]\nimage/png=viewer.desktop;\n");
    EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/vantor-desktop"),
              "games.vantor.desktop-vantor-desktop-handler.desktop\n");
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("vantor-desktop");
    ASSERT_NE(handler, nullptr);
    // The id is the entry's file name within the applications folder, the same string that the
    // list stores.
    EXPECT_STREQ(g_app_info_get_id(handler), "games.vantor.desktop-vantor-desktop-handler.desktop");
    // The lookup hands over a reference, which the caller has to release.
    g_object_unref(handler);

    // Registering again, as every start does, rewrites neither file.
    const auto inode = [](const fs::path& path) {
        // The struct keyword is needed because a function of the same name hides the type.
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto entry_inode = inode(entry), list_inode = inode(home_ / "config/mimeapps.list");
    ASSERT_TRUE(links.register_scheme("vantor-desktop").has_value());
    EXPECT_EQ(inode(entry), entry_inode);
    EXPECT_EQ(inode(home_ / "config/mimeapps.list"), list_inode);

    ASSERT_TRUE(links.unregister_scheme("vantor-desktop").has_value());
    EXPECT_FALSE(links.is_registered("vantor-desktop"));
    EXPECT_FALSE(fs::exists(entry));
    // Only our line goes. The handler that was the default before registration is not brought
    // back, so the scheme is left without one, as the empty query result below confirms.
    EXPECT_EQ(read_text(home_ / "config/mimeapps.list"),
              "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
    EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/vantor-desktop"), "");
    // A space is not allowed in a scheme name, so registration refuses it.
    EXPECT_FALSE(links.register_scheme("vantor desktop").has_value());
}

TEST_F(XdgEntriesTest, AnInstallersEntryBecomesTheDefaultAndIsNotRewritten) {
    const fs::path exe = program("bin/vantor-desktop-ui");
    const auto entry = home_ / "data/applications/games.vantor.desktop.desktop";
    // This text lacks the Terminal and NoDisplay lines that a generated entry has, so a rewrite
    // would show in the comparison further down.
    const std::string menu = "[Desktop Entry]\nType=Application\nName=Vantor Games\nExec=" + exe.string() +
                             " %u\nMimeType=x-scheme-handler/vantor-desktop;\n";
    write_text(entry, menu);
    const auto list = home_ / "config/mimeapps.list";
    write_text(list,
               "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vantor-desktop=old.desktop\n");
    DeepLink links({"games.vantor.desktop", "Vantor Games", exe, {}});
    // Unlike register_scheme, this call is given the id of an entry that exists already and
    // changes just the list. The later checks that the entry is unchanged and that no handler
    // entry appeared depend on that difference.
    ASSERT_TRUE(links.register_scheme_with("vantor-desktop", "games.vantor.desktop.desktop").has_value());
    EXPECT_EQ(read_text(list),
              "[Default Applications]\ntext/html=firefox.desktop\n"
              "x-scheme-handler/vantor-desktop=games.vantor.desktop.desktop\n");
    EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/vantor-desktop"), "games.vantor.desktop.desktop\n");
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme("vantor-desktop");
    ASSERT_NE(handler, nullptr);
    EXPECT_STREQ(g_app_info_get_id(handler), "games.vantor.desktop.desktop");
    g_object_unref(handler);
    EXPECT_EQ(read_text(entry), menu);
    EXPECT_FALSE(fs::exists(home_ / "data/applications/games.vantor.desktop-vantor-desktop-handler.desktop"));

    // A list that says so already is not written again.
    struct stat before {};
    ASSERT_EQ(::stat(list.c_str(), &before), 0);
    ASSERT_TRUE(links.register_scheme_with("vantor-desktop", "games.vantor.desktop.desktop").has_value());
    struct stat after {};
    ASSERT_EQ(::stat(list.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The inode reveals a replacement by rename, and the time stamp reveals a write into the same
    // file, so both are compared.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(links.register_scheme_with("vantor desktop", "games.vantor.desktop.desktop").has_value());
}

TEST_F(XdgEntriesTest, OnlyOurEntriesWhoseProgramIsGoneAreRemoved) {
    const fs::path exe = program("bin/vantor-desktop-ui");
    // The file exists but gets no execute bit, which separates a test for existence from a test
    // for a runnable program.
    write_text(home_ / "bin/not-runnable", "x");
    fs::permissions(home_ / "bin/not-runnable", fs::perms::owner_read | fs::perms::owner_write);
    // The target is never created, so the link itself exists while following it finds nothing.
    fs::create_symlink(home_ / "gone/vantor-desktop-ui", home_ / "bin/dangling");
    fs::create_symlink(exe, home_ / "bin/launcher");
    // An absolute path is stale when, with links followed, it does not lead to a runnable file,
    // which covers a missing target, a dangling link, a file without the execute bit and a folder.
    // A bare command name is kept even though nothing by that name is set up here, and so is an
    // entry without an Exec line.
    const struct {
        std::string id, exec;
        bool removed;
    } cases[] = {
        {"gone.desktop", "\"" + (home_ / "gone/Vantor Games/vantor-desktop-ui").string() + "\" %u", true},
        {"dangling.desktop", (home_ / "bin/dangling").string() + " %u", true},
        {"not-runnable.desktop", (home_ / "bin/not-runnable").string() + " %u", true},
        {"a-folder.desktop", (home_ / "bin").string() + " %u", true},
        {"there.desktop", exe.string() + " %u", false},
        {"through-a-link.desktop", (home_ / "bin/launcher").string() + " %u", false},
        {"on-the-path.desktop", "vantor-desktop-ui-nowhere %u", false},
        {"no-exec.desktop", "", false},
    };
    // An id without a file must be passed over: it neither makes the call fail nor appears among
    // the removed ones.
    std::vector<std::string> ids{"missing.desktop"};
    std::string list = "[Default Applications]\ntext/html=firefox.desktop\n";
    for (const auto& c : cases) {
        write_text(home_ / "data/applications" / c.id,
                   "[Desktop Entry]\nType=Application\nName=x\n" + (c.exec.empty() ? "" : "Exec=" + c.exec + "\n"));
        ids.push_back(c.id);
        // Each entry gets a scheme named after the part of its id before the first dot, so
        // gone.desktop handles x-scheme-handler/gone and every line of the list can be traced to
        // one case.
        list += "x-scheme-handler/" + c.id.substr(0, c.id.find('.')) + "=" + c.id + "\n";
    }
    // Not ours: left whatever its program.
    write_text(home_ / "data/applications/theirs.desktop", "[Desktop Entry]\nExec=/gone/theirs %u\n");
    // This entry's program is missing too, but its id is not added to ids, so the caller's list
    // alone decides what may be touched.
    list += "x-scheme-handler/theirs=theirs.desktop\n";
    write_text(home_ / "config/mimeapps.list", list);

    DeepLink links({"games.vantor.desktop", "Vantor Games", exe, {}});
    auto removed = links.remove_stale_entries(ids);
    ASSERT_TRUE(removed.has_value()) << removed.error();
    std::vector<std::string> expected;
    std::string kept = "[Default Applications]\ntext/html=firefox.desktop\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(fs::exists(home_ / "data/applications" / c.id), !c.removed);
        if (c.removed)
            expected.push_back(c.id);
        else
            kept += "x-scheme-handler/" + c.id.substr(0, c.id.find('.')) + "=" + c.id + "\n";
    }
    // The removed ids are reported in the order in which they were passed in.
    EXPECT_EQ(*removed, expected);
    EXPECT_TRUE(fs::exists(home_ / "data/applications/theirs.desktop"));
    EXPECT_EQ(read_text(home_ / "config/mimeapps.list"), kept + "x-scheme-handler/theirs=theirs.desktop\n");

    // Nothing stale: nothing is written.
    struct stat before {};
    ASSERT_EQ(::stat((home_ / "config/mimeapps.list").c_str(), &before), 0);
    // The same ids are passed again. Those removed by the first call are now simply missing, so
    // the result is empty and the list keeps its inode.
    EXPECT_EQ(links.remove_stale_entries(ids).value(), std::vector<std::string>{});
    struct stat after {};
    ASSERT_EQ(::stat((home_ / "config/mimeapps.list").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(XdgEntriesTest, ARewrittenListKeepsItsModeThroughALinkedConfigFolder) {
    const fs::path exe = program("bin/vantor-desktop-ui");
    // The config folder a link to the player's own, the list in it private.
    fs::remove(home_ / "config");
    // The plain remove before this works because SetUp left the config folder empty. The name has
    // to be free before the link can take it.
    fs::create_directories(home_ / "dotfiles/config");
    fs::create_directory_symlink(home_ / "dotfiles/config", home_ / "config");
    const auto list = home_ / "dotfiles/config/mimeapps.list";
    write_text(list, "[Default Applications]\ntext/html=firefox.desktop\n");
    // This is mode 0640, which differs from the 0644 that a new file gets under the usual mask, so
    // a rewrite that forgot to carry the mode over would be noticed.
    fs::permissions(list, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The mask drops the file type bits and keeps the permission bits together with setuid, setgid
    // and sticky.
    const auto mode = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    DeepLink links({"games.vantor.desktop", "Vantor Games", exe, {}});
    ASSERT_TRUE(links.register_scheme_with("vantor-desktop", "games.vantor.desktop.desktop").has_value());
    EXPECT_EQ(read_text(list),
              "[Default Applications]\ntext/html=firefox.desktop\n"
              "x-scheme-handler/vantor-desktop=games.vantor.desktop.desktop\n");
    EXPECT_EQ(mode(list), 0640u);
    // The list must be replaced inside the folder that the link leads to, with the link itself
    // left in place.
    EXPECT_TRUE(fs::is_symlink(home_ / "config"));
    // A file that was not there is written as before.
    const auto entry = home_ / "data/applications/new.desktop";
    // The mode of a new file depends on the process mask, so it is fixed for this step: 0666
    // without the bits of 022 is 0644. The earlier mask is put back afterwards because it applies
    // to the whole process.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_file_atomically(entry, "[Desktop Entry]\n").has_value());
    ::umask(mask);
    EXPECT_EQ(mode(entry), 0644u);
}

TEST_F(XdgEntriesTest, TheDesktopStartsTheProgramWithTheLinkAsOneArgument) {
    // A program at an awkward path that records its arguments.
    const auto program = home_ / "Vantor Games (test)" / "record \"args\" $1.sh";
    const auto record = home_ / "args.txt";
    // The script writes one argument per line to a temporary name and then renames it, so the
    // record appears only once it is complete and the waiting loop cannot read half of it.
    write_text(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                            ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    DeepLink links({"games.vantor.desktop", "Vantor Games", program, {}});
    ASSERT_TRUE(links.register_scheme("vantor-desktop").has_value());
    GError* error = nullptr;
    // The link holds an ampersand, a question mark and a percent escape, and the program path
    // holds quotes, a dollar sign and parentheses. Any shell expansion or wrong escaping on the
    // way would change the text or split it.
    ASSERT_TRUE(g_app_info_launch_default_for_uri("vantor-desktop://game/abc?x=1&y=%20", nullptr, &error))
        << (error ? error->message : "");
    // The launch returns without waiting for the program, so the record is polled every 10 ms, for
    // about 5 seconds at most.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) g_usleep(10000);
    // The script prints a line per argument, so exactly one line proves that the link arrived in
    // one piece.
    EXPECT_EQ(read_text(record), "vantor-desktop://game/abc?x=1&y=%20\n");
}

TEST_F(XdgEntriesTest, OpenerHandsAllowedAddressesToTheDefaultBrowserAndNothingElse) {
    const auto record = home_ / "opened.txt";
    const auto browser = home_ / "bin" / "browser";
    // The script appends because it is started once for each address, and a second start must not
    // erase what the first recorded.
    write_text(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
    fs::permissions(browser, fs::perms::owner_all);
    // The browser also claims file links, so the refusal of the file address below must come from
    // Opener and cannot be explained by a missing handler.
    write_text(home_ / "data/applications/test-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/file;"
                   "x-scheme-handler/mailto;\n");
    write_text(home_ / "config/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n"
               "x-scheme-handler/http=test-browser.desktop\nx-scheme-handler/file=test-browser.desktop\n"
               "x-scheme-handler/mailto=test-browser.desktop\n");
    Opener opener;
    // Besides schemes that are not allowed, the list has allowed ones in a bad form: a space in
    // the host, a trailing line break, an empty host and a scheme in capitals.
    for (auto refused : {"file:///etc/passwd", "javascript:alert(1)", "vantor-desktop://game/a", "https://a b.example/",
                         "https://vantor.games/\n", "https:///path", "data:text/html,x", "", "HTTPS://vantor.games/"}) {
        EXPECT_FALSE(opener.open_url(refused).has_value()) << refused;
    }
    ASSERT_TRUE(opener.open_url("https://vantor.games/store?x=1&y=%20").has_value());
    ASSERT_TRUE(opener.open_url("mailto:help@vantor.games").has_value());
    std::string opened;
    // Two lines are awaited, one for each accepted address. Until the first child has written,
    // read_text returns an empty string and the count stays at zero.
    for (int i = 0; i < 500 && std::count(opened.begin(), opened.end(), '\n') < 2; ++i) {
        g_usleep(10000);
        opened = read_text(record);
    }
    // Launch order is not guaranteed between the two children.
    EXPECT_NE(opened.find("https://vantor.games/store?x=1&y=%20\n"), std::string::npos) << opened;
    EXPECT_NE(opened.find("mailto:help@vantor.games\n"), std::string::npos) << opened;
    // An exact count also shows that none of the refused addresses had reached the browser by this
    // point.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 2);
    // Patterns passed in take the place of the default ones, so mail addresses are no longer
    // allowed here.
    EXPECT_FALSE(Opener({"https://*"}).allows("mailto:a@b"));
}

TEST(DeepLinkTest, LinksOfRegisteredSchemesOnlyAndNeverTheProgramPath) {
    // The first argument is the program path and is skipped even though it looks like a link here.
    // The staging link starts alike but has a longer scheme, so it must not match.
    DeepLink links({"games.vantor.desktop",
                    "Vantor Games",
                    "/x",
                    {"vantor-desktop://game/self", "--background", "VANTOR-DESKTOP://game/a",
                     "vantor-desktop-staging://game/b", "vantor-desktop://game/c"}});
    EXPECT_TRUE(links.current().empty());  // nothing registered yet
    // This test does not use the fixture, so it makes its own folder, for configuration and data
    // alike, before registering writes anything.
    char pattern[] = "/tmp/vantor-xdg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv("XDG_CONFIG_HOME", pattern, 1);
    ::setenv("XDG_DATA_HOME", pattern, 1);
    ASSERT_TRUE(links.register_scheme("vantor-desktop").has_value());
    // Schemes are compared without regard to case, but the link is handed on as it was written,
    // and the order of the arguments is kept.
    EXPECT_EQ(links.current(), (std::vector<std::string>{"VANTOR-DESKTOP://game/a", "vantor-desktop://game/c"}));
    std::vector<std::string> got;
    links.on_open_url([&](const std::vector<std::string>& l) { got = l; });
    links.handle_arguments({"/x", "--background"});
    EXPECT_TRUE(got.empty());
    links.handle_arguments({"/x", "vantor-desktop://invite/1"});
    EXPECT_EQ(got, (std::vector<std::string>{"vantor-desktop://invite/1"}));
    // Bytes that are not UTF-8 and control characters make no link.
    got.clear();
    // The byte ff never occurs in UTF-8, c3 at the end lacks its second byte, and 7f is a control
    // character just like the line break. The pair c3 a9 is one complete character, so that link
    // alone gets through.
    links.handle_arguments({"/x", "vantor-desktop://game/\xff", "vantor-desktop://game/\xc3", "vantor-desktop://a\nb",
                            "vantor-desktop://game/\x7f", "vantor-desktop://game/\xc3\xa9"});
    EXPECT_EQ(got, (std::vector<std::string>{"vantor-desktop://game/\xc3\xa9"}));
    fs::remove_all(pattern);
}

TEST(MimeappsTest, AddsTheGroupWhenMissingAndKeepsOtherGroups) {
    // An empty list gains the group header and the line, with no blank line in front. When other
    // groups exist, the new group goes after them, set off by one blank line.
    EXPECT_EQ(with_default_application("", "x-scheme-handler/v", "a.desktop"),
              "[Default Applications]\nx-scheme-handler/v=a.desktop\n");
    EXPECT_EQ(with_default_application("[Added Associations]\nx=y;\n", "x-scheme-handler/v", "a.desktop"),
              "[Added Associations]\nx=y;\n\n[Default Applications]\nx-scheme-handler/v=a.desktop\n");
    // With several handlers listed the first is the default, and the blanks around the equals sign
    // are dropped.
    EXPECT_EQ(
        default_application("[Default Applications]\nx-scheme-handler/v = a.desktop;b.desktop\n", "x-scheme-handler/v"),
        "a.desktop");
    // An added association only says that an application can open the type, so it does not count
    // as the default.
    EXPECT_EQ(default_application("[Added Associations]\nx-scheme-handler/v=a.desktop\n", "x-scheme-handler/v"),
              std::nullopt);
}

}  // namespace
}  // namespace vantor::framework
