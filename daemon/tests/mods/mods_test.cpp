#include "mods/mods.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace vantor::mods {
namespace {

namespace asio = boost::asio;

template <typename T>
T run(asio::awaitable<T> work) {
    asio::io_context io;
    auto future = asio::co_spawn(io, std::move(work), asio::use_future);
    io.run();
    return future.get();
}

TEST(Services, ModsStatusAndRefusal) {
    auto manager = new_mods_manager("/data");
    EXPECT_EQ(manager->folder(), std::filesystem::path("/data/mods"));
    auto status = handle_mod_command(*manager, mods::Status{});
    ASSERT_TRUE(status);
    EXPECT_NE(status->find(R"("phase":"unavailable")"), std::string::npos);
    auto install = handle_mod_command(*manager, mods::Install{});
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), "Check the installation before continuing.");
    run(stop_worker(*manager));
}

}  // namespace
}  // namespace vantor::mods
