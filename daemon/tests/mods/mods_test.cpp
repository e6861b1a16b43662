#include "mods/mods.h"

#include <gtest/gtest.h>

#include "tests/support/run_awaitable.h"
#include "tests/support/temp_dir.h"

namespace vantor::mods {
namespace {

TEST(Services, ModsManagerStartsReady) {
    testing::TempDir dir;
    auto manager = new_mods_manager(dir.path());
    EXPECT_EQ(manager->root(), dir.path() / "mods/quillrock");
    auto status = handle_mod_command(manager, mods::Status{});
    ASSERT_TRUE(status);
    EXPECT_EQ(
        *status,
        (Snapshot{Phase::ready, "1.0.10-vantor.2", std::nullopt, "Play checks your Quillrock setup.", {}, false}));
    auto play = handle_mod_command(manager, mods::Play{});
    EXPECT_EQ(play, std::unexpected("Check the installation before continuing."));
    testing::run_awaitable(stop_worker(*manager));
}

}  // namespace
}  // namespace vantor::mods
