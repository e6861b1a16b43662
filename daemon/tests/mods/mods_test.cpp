#include "mods/mods.h"

#include <gtest/gtest.h>

#include "tests/support/run_awaitable.h"

namespace vantor::mods {
namespace {

TEST(Services, ModsStatusAndRefusal) {
    auto manager = new_mods_manager("/data");
    EXPECT_EQ(manager->folder(), std::filesystem::path("/data/mods"));
    auto status = handle_mod_command(*manager, mods::Status{});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->phase, Phase::unavailable);
    auto install = handle_mod_command(*manager, mods::Install{});
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), "Check the installation before continuing.");
    testing::run_awaitable(stop_worker(*manager));
}

}  // namespace
}  // namespace vantor::mods
