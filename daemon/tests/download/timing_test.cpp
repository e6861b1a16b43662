// The ranged download over time: a paced 16 MiB transfer, its progress
// publications, and a body that stalls past the read limit.

#include <gtest/gtest.h>

#include "daemon/tests/download/ranged_support.h"
#include "library/download_gate.h"
#include "library/journal.h"
#include "library/library.h"

namespace vantor::download {
namespace {

namespace fs = std::filesystem;
using library::Problem;
using namespace testing_support;

class Timing : public ::testing::Test, public Downloads {};

TEST_F(Timing, SixteenMebibytesAtOneMebibytePerSecond) {
    library::LibraryState state;
    library::Record record;
    record.game_id = "game-1";
    record.status = library::Status::downloading;
    record.players["player-a"] = library::Personal{};
    const std::string key = library::record_key("game-1");
    state.journal.records[key] = record;
    state.journal.preferences.bytes_per_second = 1'048'576;
    state.player = "player-a";
    auto library = std::make_shared<library::Library>(dir(), nullptr, std::move(state));
    store().gate = library::new_download_gate(library, key);
    set_progress(std::make_unique<library::ProgressTarget>(library, key));
    auto file = serve("paced", 16 * 1024 * 1024, 5);
    progress().total = file.size;

    auto start = std::chrono::steady_clock::now();
    auto result = run(file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(result.has_value());
    EXPECT_GE(seconds, 16.0);
    EXPECT_LE(seconds, 17.6);
    // At most four a second, plus the first and the last.
    EXPECT_LE(progress().written, static_cast<std::uint64_t>(seconds * 4) + 2);
    EXPECT_GE(progress().written, 16u * 3);
    // The library's snapshot shows the whole file received.
    ASSERT_EQ(library->snapshot().items.size(), 1u);
    EXPECT_EQ(library->snapshot().items[0].received, file.size);
}

TEST_F(Timing, ABodyThatStallsPastThirtySecondsIsADeliveryFailure) {
    auto file = serve("stalled", 100'000);
    fault(file, R"("stall_ms":31000)");
    auto start = std::chrono::steady_clock::now();
    auto result = run(file);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Problem::delivery_unavailable);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kReadLimit);
    EXPECT_TRUE(fs::exists(partial_path(file)));
}

}  // namespace
}  // namespace vantor::download
