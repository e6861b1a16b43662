// A dropped answer leaves no copy in the memory given back: every block
// freed while it is wiped is searched for its bytes, the bytes past its size
// that the buffer still holds among them. A buffer only freed shows that the
// search finds them.

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "auth/game/player_session.h"

namespace {

constexpr char kMarker[] = "answer-bytes-of-a-dropped-call-57";
std::atomic<bool> g_watching{false};
std::atomic<int> g_found{0};

void inspect(void* block) {
    if (block == nullptr || !g_watching.load()) return;
    std::size_t size = malloc_usable_size(block);
    const char* bytes = static_cast<const char*>(block);
    const std::size_t n = sizeof kMarker - 1;
    for (std::size_t i = 0; i + n <= size; ++i) {
        if (std::memcmp(bytes + i, kMarker, n) == 0) {
            g_found.fetch_add(1);
            return;
        }
    }
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    inspect(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    inspect(block);
    std::free(block);
}
#pragma GCC diagnostic pop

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
    g_found = 0;
    g_watching = true;
    wipe_answer(body);
    g_watching = false;
    EXPECT_EQ(g_found.load(), 0);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(body.capacity(), 0u);
}

TEST(AnswerWipe, AnAnswerOnlyFreedIsFound) {
    auto body = answer_body();
    g_found = 0;
    g_watching = true;
    { auto released = std::move(body); }
    g_watching = false;
    EXPECT_EQ(g_found.load(), 1);
}

}  // namespace
}  // namespace vantor::auth::game
