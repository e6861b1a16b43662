/*
 * Checks where the desktop directory is placed by default, which directories are accepted, and how
 * a pipe name is derived from one. The tests that need real files, links and directories build
 * them in a TempDir of their own. Expected digests come from outside tools, sha256sum and Python,
 * so the code under test has to agree with them on the exact bytes hashed. The first test changes
 * environment variables for the whole process and unsets the two XDG ones at its end.
 */
#include "desktop_dir/desktop_dir.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vantor::desktop_dir {
namespace {

using testing::shell_output;
using testing::shell_quote;
using testing::TempDir;

TEST(DefaultDesktopDir, LivesUnderLocalAppDataAndIsNotCreated) {
    TempDir home;
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    EXPECT_EQ(default_desktop_dir().value(), home.path() / "data" / "Vantor" / "data" / "desktop");
    EXPECT_EQ(default_desktop_dir_for(Flavour::staging).value(),
              home.path() / "data" / "Vantor Staging" / "data" / "desktop");
    // Neither lookup above may leave a folder behind: working out the path has no effect on the
    // disk.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "data"));

    // A relative XDG value is ignored in favour of the home folder.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", home.path().c_str(), 1);
    EXPECT_EQ(default_desktop_dir().value(), home.path() / ".local/share/Vantor/data/desktop");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ValidateDesktopDir, RefusesWhatIsNotARealAbsoluteDirectory) {
    TempDir dir;
    auto real = dir.path() / "real";
    auto file = dir.path() / "file";
    auto link = dir.path() / "link";
    std::filesystem::create_directory(real);
    std::ofstream(file) << "x";
    // The link points at a valid directory, so its refusal below shows that the link itself is
    // examined and not its target.
    std::filesystem::create_directory_symlink(real, link);

    EXPECT_TRUE(validate_desktop_dir(real).has_value());
    struct Case {
        std::filesystem::path path;
        std::string report;
    };
    for (const auto& c : {
             Case{"relative/dir", R"(Custom { kind: Other, error: "desktop directory must be absolute" })"},
             Case{".", R"(Custom { kind: Other, error: "desktop directory must be absolute" })"},
             Case{"", R"(Custom { kind: Other, error: "desktop directory must be absolute" })"},
             Case{file, R"(Custom { kind: Other, error: "desktop directory must be a real directory" })"},
             Case{link, R"(Custom { kind: Other, error: "desktop directory must be a real directory" })"},
             Case{dir.path() / "missing", R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })"},
         }) {
        auto result = validate_desktop_dir(c.path);
        // Stops here on an unexpected success, because error() has a meaning only on a failed
        // result.
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error().report(), c.report) << c.path;
    }
}

// The name's digest as sha256sum computes it over the canonical path.
std::string sha256sum_of_realpath(const std::filesystem::path& dir) {
    // printf %s adds no newline, so only the bytes of the path are hashed; cut then drops the file
    // name column that sha256sum prints after the digest.
    return shell_output("printf %s \"$(realpath " + shell_quote(dir.string()) + ")\" | sha256sum | cut -d' ' -f1");
}

TEST(DesktopPipeName, IsTheDigestOfTheCanonicalPath) {
    TempDir dir;
    auto data = dir.path() / "Vantor Data" / "desktop";
    std::filesystem::create_directories(data);
    std::filesystem::create_directory_symlink(dir.path() / "Vantor Data", dir.path() / "via-link");

    auto name = desktop_pipe_name(data);
    ASSERT_TRUE(name.has_value()) << name.error().report();
    // 15 characters of "vantor-desktop-" plus 64 hex digits of SHA-256 make 79.
    EXPECT_EQ(name->size(), 79u);
    EXPECT_EQ(*name, "vantor-desktop-" + sha256sum_of_realpath(data));

    // Other spellings of the same directory agree.
    EXPECT_EQ(desktop_pipe_name(dir.path() / "via-link" / "desktop").value(), *name);
    // The path climbs from "desktop" to "Vantor Data" and back down, so it resolves to the same
    // directory as data.
    EXPECT_EQ(desktop_pipe_name(data / "." / ".." / "desktop").value(), *name);
    // Case is kept: two directories that differ only in case get two names.
    auto upper = dir.path() / "Vantor Data" / "Desktop";
    // Needs a case-sensitive file system; elsewhere "Desktop" would be the directory that already
    // exists.
    std::filesystem::create_directory(upper);
    EXPECT_NE(desktop_pipe_name(upper).value(), *name);
    EXPECT_EQ(desktop_pipe_name(upper).value(), "vantor-desktop-" + sha256sum_of_realpath(upper));

    EXPECT_EQ(desktop_pipe_name(dir.path() / "missing").error().kind(), platform::ErrorKind::NotFound);
}

TEST(DesktopPipeName, IllFormedBytesHashAsReplacementCharacters) {
    TempDir dir;
    // E9 opens a three-byte UTF-8 sequence but "-" follows, so that byte alone becomes U+FFFD. The
    // last four bytes are a well-formed character and stay as they are.
    auto odd = dir.path() / "caf\xE9-\xF0\x9F\x8E\xAE";
    std::filesystem::create_directory(odd);
    // Python's "replace" decoding follows the same maximal-subpart rule.
    std::string expected = shell_output(
        "python3 -c 'import hashlib,os,sys; p=os.path.realpath(os.fsencode(sys.argv[1]));"
        " print(hashlib.sha256(p.decode(\"utf-8\",\"replace\").encode()).hexdigest())' " +
        shell_quote(odd.string()));
    // A failed python3 run would print no digest; the length check reports that before the names
    // are compared.
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(desktop_pipe_name(odd).value(), "vantor-desktop-" + expected);
}

}  // namespace
}  // namespace vantor::desktop_dir
