// A dropped answer leaves no copy in the memory given back: every block
// freed while it is wiped is searched for its bytes, the bytes past its size
// that the buffer still holds among them. A buffer only freed shows that the
// search finds them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "auth/game/player_session.h"
#include "tests/support/freed_memory.h"

namespace {

constexpr char kMarker[] = "answer-bytes-of-a-dropped-call-57";

}  // namespace

namespace vantor::auth::game {
namespace {

// The marker at the start, and again past the size the buffer ends with.
std::vector<std::uint8_t> answer_body() {
    std::vector<std::uint8_t> body(4 * sizeof kMarker);
    std::memcpy(body.data(), kMarker, sizeof kMarker - 1);
    std::memcpy(body.data() + 2 * sizeof kMarker, kMarker, sizeof kMarker - 1);
    body.resize(8);
    return body;
}

TEST(AnswerWipe, AWipedAnswerLeavesNoCopy) {
    auto body = answer_body();
    testing::freed_memory::watch(kMarker);
    wipe_answer(body);
    EXPECT_EQ(testing::freed_memory::stop(), 0);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(body.capacity(), 0u);
}

TEST(AnswerWipe, AnAnswerOnlyFreedIsFound) {
    auto body = answer_body();
    testing::freed_memory::watch(kMarker);
    { auto released = std::move(body); }
    EXPECT_EQ(testing::freed_memory::stop(), 1);
}

}  // namespace
}  // namespace vantor::auth::game
