// The show-after-update flag lives from one restart to the next start only.

#include <gtest/gtest.h>

#include <cstdlib>

#include "native/update/flag.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::update {
namespace {

TEST(UpdateFlag, WrittenOnceTakenOnce) {
    testing::TempDir temp;
    const auto dir = temp.path() / "data" / "games.vantor.desktop";
    // Taking the flag has to cope with a data folder that does not exist yet: the answer is false,
    // not an error.
    EXPECT_FALSE(take_show_after_update(dir));  // no folder yet
    auto flag = show_after_update_flag(dir);
    ASSERT_TRUE(flag);
    EXPECT_EQ(*flag, dir / "show-after-update");
    EXPECT_EQ(std::filesystem::file_size(*flag), 0u);
    // The first take uses the flag up, so the same call on the next line finds nothing.
    EXPECT_TRUE(take_show_after_update(dir));
    EXPECT_FALSE(take_show_after_update(dir));
    // A folder that cannot be made gives nothing.
    testing::write_file(temp.path() / "file", "x");
    // "file" is a regular file, so no folder "file/sub" can be created under it.
    EXPECT_FALSE(show_after_update_flag(temp.path() / "file" / "sub"));
}

TEST(UpdateFlag, TheProgramsDataFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Both values are copied before any setenv call, because a later setenv may invalidate the
    // pointer that getenv returned.
    const std::string saved = data != nullptr ? data : "";
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/tmp/xdg/games.vantor.desktop"));
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", "/home/p", 1);
    // A relative XDG_DATA_HOME is ignored, and the path falls back to .local/share under HOME.
    EXPECT_EQ(app_data_dir(), std::filesystem::path("/home/p/.local/share/games.vantor.desktop"));
    if (data != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace vantor::ui::update
