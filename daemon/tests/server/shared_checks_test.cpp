/*
 * Pins two small contracts. A canonical player id turns a gate into a relabelled one that shares
 * its closed state with the first, and a failed I/O result becomes storage_unavailable for the
 * errno values tried, while a good value passes through.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/session_gate.h"
#include "library/problem.h"

namespace vantor {
namespace {

TEST(SessionGate, CanonicalIdentityIsCheckedAndTheStateShared) {
    host::SessionGate gate("player-1");
    std::string accented;
    // A space and a two-byte letter alternate, so the label has 160 characters in 240 bytes: the
    // limit counts characters. The equality below also shows that the leading space is not
    // trimmed.
    for (int i = 0; i < 160; ++i) accented += i % 2 ? "\xc3\xa9" : " ";
    auto relabelled = host::validate_canonical_player_id(gate, accented);
    ASSERT_TRUE(relabelled.has_value());
    EXPECT_EQ(relabelled->label(), accented);
    gate.close();
    EXPECT_TRUE(relabelled->is_closed());  // one state, closed together

    // 161 is one past the longest label accepted above.
    for (std::string bad : {std::string(), std::string(161, 'p'), std::string("a\tb"), std::string("a\xc2\x85")}) {
        auto refused = host::validate_canonical_player_id(gate, bad);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().message(), "canonical player identity is invalid");
    }
    EXPECT_EQ(gate.label(), "player-1");
}

TEST(StorageProblem, EveryIoFailureIsStorageUnavailable) {
    using library::Problem;
    EXPECT_EQ(library::io_result_to_storage_problem<int>(5).value(), 5);
    for (int code : {EACCES, ENOSPC}) {
        auto failed = library::io_result_to_storage_problem<int>(platform::fail_errno(code));
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), Problem::storage_unavailable);
    }
    EXPECT_EQ(json::to_json(Problem::storage_unavailable), R"("storage_unavailable")");
    EXPECT_EQ(static_cast<int>(Problem::busy), 22);
}

}  // namespace
}  // namespace vantor
