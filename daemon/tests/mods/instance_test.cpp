/*
 * Checks how the launcher's folder is prepared for a release: its preferences, its instance
 * settings and its record of component versions. The merge and path cases call merge_preferences
 * and java_path directly on values, while the fixture cases run write_launcher_instance on a
 * temporary root and read the files back. Outside programs are replaced by a stub, so no real
 * process is looked at or started. A test that needs older content writes it before the call,
 * since the fixture starts from a new folder.
 */
#include "mods/instance.h"

#include <gtest/gtest.h>

#include "mods/files.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;

// Answers for a machine where nothing happens: no Steam folders, a Steam request that succeeds
// without effect, and a launcher that cannot be opened. Only the running answer can be changed by
// a test.
class NothingRuns final : public Programs {
public:
    std::expected<Processes, Message> running_instance(const fs::path&) override { return running; }
    std::expected<Games, Message> steam_folders() override { return Games{}; }
    std::expected<void, Message> open_steam(Prerequisite) override { return {}; }
    std::expected<std::unique_ptr<LauncherProcess>, Message> open_launcher(const fs::path&,
                                                                           const std::vector<std::string>&) override {
        return std::unexpected("none");
    }
    // Returned as it stands by running_instance, so a test sets it before the call it should
    // affect.
    Processes running;
};

TEST(LauncherPreferences, MergeCases) {
    // Given with "name" first, yet each expected text has JvmArgs first: settings come out in byte
    // order, where capitals sort before small letters.
    const Settings settings = {{"name", "Quillrock - Vantor"}, {"JvmArgs", "--x"}};
    struct Case {
        std::string before;
        std::string after;
    };
    // Each pair is a file's text before and after the merge. The second case feeds the first one's
    // result back in and expects no change. The others also show that "keep = 1" retains its
    // blanks, that a line ending in \r\n comes out with \n, that a line without "=" survives, and
    // that " [General] " is recognised despite the blanks around it.
    const std::vector<Case> cases = {
        {"", "\n[General]\nJvmArgs=--x\nname=Quillrock - Vantor\n"},
        {"\n[General]\nJvmArgs=--x\nname=Quillrock - Vantor\n", "\n[General]\nJvmArgs=--x\nname=Quillrock - Vantor\n"},
        // Dropped in [General]: a removed key always, a set key because it is set.
        {"[General]\nPreLaunchCommand=evil\nname=Old\nkeep = 1\n",
         "\n[General]\nkeep = 1\nJvmArgs=--x\nname=Quillrock - Vantor\n"},
        // Elsewhere only the removed keys go; "name" stays there.
        {"top=1\r\n[Other]\nWrapperCommand=w\nname=x\n  odd line\n",
         "top=1\n[Other]\nname=x\n  odd line\n\n[General]\nJvmArgs=--x\nname=Quillrock - Vantor\n"},
        // Two [General] sections become one, at the end.
        {"[General]\na=1\n[S]\nb=2\n [General] \nc=3\n",
         "[S]\nb=2\n\n[General]\na=1\nc=3\nJvmArgs=--x\nname=Quillrock - Vantor\n"},
    };
    for (const auto& [before, after] : cases) EXPECT_EQ(merge_preferences(before, settings), after) << before;
    // Written out, this value would put "b" on a line of its own, where it could pass for another
    // setting, so the whole merge is refused.
    EXPECT_EQ(merge_preferences("", {{"k", "a\nb"}}), std::unexpected("Invalid launcher preference."));
}

TEST(LauncherPreferences, JavaPathHasForwardSlashes) {
    Release release;
    release.java_executable = "jdk-25.0.4.1+1-jre/bin/javaw.exe";
    EXPECT_EQ(java_path("/d/mods/quillrock", release),
              "/d/mods/quillrock/runtimes/java/jdk-25.0.4.1+1-jre/bin/javaw.exe");
    // On Linux a backslash is an ordinary character in a file name, so std::filesystem does not
    // turn it into a separator; the result shows that java_path converts it itself.
    release.java_executable = "jdk\\bin\\javaw.exe";
    EXPECT_EQ(java_path("/d", release), "/d/runtimes/java/jdk/bin/javaw.exe");
}

class LauncherInstance : public ::testing::Test {
protected:
    // Only the Java path is filled in; the rest of the release keeps its defaults in these tests.
    LauncherInstance() { release.java_executable = "jdk/bin/javaw.exe"; }
    fs::path root() const { return dir.path() / "mods/quillrock"; }
    fs::path pack() const { return root() / "minecraft/instances/vantor-quillrock/mmc-pack.json"; }
    TempDir dir;
    Release release;
    NothingRuns programs;
};

TEST_F(LauncherInstance, WritesFilesThatConfigParserReads) {
    // One key to drop, one to keep, and a second section after [General], so that the merge has to
    // move [General] behind it.
    write_file(root() / "minecraft/prismlauncher.cfg", "[General]\nWrapperCommand=x\nTheme=dark\n[Extra]\nk=v\n");
    ASSERT_TRUE(write_launcher_instance(root(), release, programs));
    EXPECT_TRUE(fs::is_directory(root() / "minecraft/instances/vantor-quillrock/minecraft"));
    // Compared as exact text, so key order and the absence of blanks count as well as the values.
    EXPECT_EQ(
        read_file(pack()),
        R"({"components":[{"important":true,"uid":"net.minecraft","version":"26.3"},{"dependencyOnly":true,"uid":"net.fabricmc.intermediary","version":"26.3"},{"uid":"net.fabricmc.fabric-loader","version":"0.19.5"}],"formatVersion":1})");
    // strict=True makes a repeated section or key an error, interpolation=None takes "%"
    // literally, and optionxform=str keeps the capitals that configparser would otherwise lower.
    // One line comes out per file: its name, its [General] pairs in file order, then its sections.
    const std::string script = R"(
import configparser, sys
for path in sys.argv[1:]:
    c = configparser.ConfigParser(interpolation=None, strict=True)
    c.optionxform = str
    c.read(path, encoding="utf-8")
    g = c["General"]
    print(path.rsplit("/", 1)[1], ",".join(f"{k}={v}" for k, v in g.items()), ",".join(c.sections()))
)";
    const std::string out =
        shell_output("/usr/bin/python3 -c " + shell_quote(script) + " " +
                     shell_quote((root() / "minecraft/prismlauncher.cfg").string()) + " " +
                     shell_quote((root() / "minecraft/prismlauncher_update.cfg").string()) + " " +
                     shell_quote((root() / "minecraft/instances/vantor-quillrock/instance.cfg").string()));
    const std::string java = (root() / "runtimes/java/jdk/bin/javaw.exe").string();
    // Theme stands first because kept lines come before the set ones, and Extra precedes General
    // because the merged section goes to the end. WrapperCommand is gone.
    EXPECT_EQ(
        out,
        "prismlauncher.cfg Theme=dark,AutomaticJavaDownload=false,AutomaticJavaSwitch=false,CloseAfterLaunch=false,"
        "IgnoreJavaWizard=true,InstanceDir=instances,JavaPath=" +
            java +
            ",Language=en_US,QuitAfterGameStop=true,UserAskedAboutAutomaticJavaDownload=true Extra,General\n"
            "prismlauncher_update.cfg auto_check=false General\n"
            "instance.cfg AutomaticJava=false,CloseAfterLaunch=false,InstanceType=OneSix,JavaPath=" +
            java +
            ",JvmArgs=--enable-native-access=ALL-UNNAMED,OverrideCommands=false,OverrideJavaArgs=true,"
            "OverrideJavaLocation=true,OverrideMiscellaneous=true,QuitAfterGameStop=true,iconKey=default,"
            "name=Quillrock - Vantor General");
    // Again: the same content, no blank line more each time.
    const std::string first = read_file(root() / "minecraft/prismlauncher.cfg");
    // The first result has a blank line between "k=v" and [General]. On this second pass that line
    // is read as part of [Extra], so it has to be dropped before a new one is added.
    ASSERT_TRUE(write_launcher_instance(root(), release, programs));
    EXPECT_EQ(read_file(root() / "minecraft/prismlauncher.cfg"), first);
}

TEST_F(LauncherInstance, VersionRecordChecks) {
    const std::string kept = "This Quillrock instance's Minecraft version was changed; it was kept.";
    // Each pair is a record and the expected message, empty where it is accepted. Order, extra
    // fields and an added org.lwjgl3 component are fine; another version, a missing version or the
    // unknown component "x" is not. Text that parses but holds no component list gets a different
    // message from text that does not parse.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"components":[{"uid":"net.fabricmc.fabric-loader","version":"0.19.5","x":1},{"uid":"net.minecraft","version":"26.3","cachedName":"M"},{"uid":"net.fabricmc.intermediary","version":"26.3"}],"formatVersion":1,"y":2})",
         ""},
        {R"({"components":[{"uid":"net.minecraft","version":"26.3"},{"uid":"net.fabricmc.intermediary","version":"26.3"},{"uid":"net.fabricmc.fabric-loader","version":"0.19.5"},{"uid":"org.lwjgl3","version":"3.4.3"}]})",
         ""},
        {R"({"components":[{"uid":"net.minecraft","version":"26.3"},{"uid":"net.fabricmc.intermediary","version":"26.3"},{"uid":"net.fabricmc.fabric-loader","version":"0.19.6"}]})",
         kept},
        {R"({"components":[{"uid":"net.minecraft","version":"26.3"},{"uid":"net.fabricmc.intermediary","version":"26.3"},{"uid":"net.fabricmc.fabric-loader","version":"0.19.5"},{"uid":"x","version":"1"}]})",
         kept},
        {R"({"components":[{"uid":"net.minecraft"},{"uid":"net.fabricmc.intermediary","version":"26.3"},{"uid":"net.fabricmc.fabric-loader","version":"0.19.5"}]})",
         kept},
        {R"({"components":{}})", "Minecraft's version record has no components."},
        {R"([])", "Minecraft's version record has no components."},
        {"{", "Minecraft's version record is damaged."},
    };
    for (const auto& [text, message] : cases) {
        write_file(pack(), text);
        auto written = write_launcher_instance(root(), release, programs);
        if (message.empty()) {
            EXPECT_TRUE(written) << text;
        } else {
            EXPECT_EQ(written, std::unexpected(message)) << text;
        }
        // Holds for accepted and refused records alike: an existing record is never rewritten, not
        // even to put its fields in order.
        EXPECT_EQ(read_file(pack()), text);
    }
    // The last case left the damaged record "{" in place. Getting the running message here shows
    // that the process check comes before the record is read.
    programs.running.minecraft = true;
    EXPECT_EQ(write_launcher_instance(root(), release, programs), std::unexpected(std::string(kInstanceRunning)));
}

TEST_F(LauncherInstance, PreferencesThatAreNotText) {
    // The byte 0xFF occurs nowhere in valid UTF-8, so this file cannot be merged as text and must
    // be left as it was.
    write_file(root() / "minecraft/prismlauncher.cfg", "a=\xFF\n");
    EXPECT_EQ(write_launcher_instance(root(), release, programs),
              std::unexpected("Minecraft preferences are not UTF-8."));
    EXPECT_EQ(read_file(root() / "minecraft/prismlauncher.cfg"), "a=\xFF\n");
}

}  // namespace
}  // namespace vantor::mods
