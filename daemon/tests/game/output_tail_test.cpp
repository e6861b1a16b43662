// What is kept of a game's output, chunk by chunk: the log's first mebibyte,
// the last 4096 bytes and the ending the log file gets.

#include "game/output_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::game::output {
namespace {

// Bytes that differ at every offset within a mebibyte, so that a shifted or
// repeated piece shows.
std::string output_of(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return out;
}

TEST(OutputKeeper, KeepsTheLogsFirstMebibyteAndTheLastBytes) {
    struct Case {
        const char* name;
        std::vector<std::size_t> chunks;
        std::string line;         // the not-saved line of the ending
        std::size_t ending_tail;  // how many of the last bytes follow it
    };
    constexpr std::size_t MiB = kLogBytes;
    const Case cases[] = {
        {"nothing", {}, "", 0},
        {"small chunks", {5, 6, 1}, "", 0},
        {"ring wrapped by small chunks", {3000, 3000, 2000}, "", 0},
        {"one chunk longer than the ring", {5000}, "", 0},
        {"the budget ends inside a chunk", {MiB - 3, 9}, "", 6},
        {"exactly the budget", {MiB}, "", 0},
        {"unsaved bytes that the tail covers", {MiB, 4096}, "", 4096},
        {"one byte more than the tail covers", {MiB, 4000, 97}, "\n[1 bytes not saved]\n", 4096},
        {"3 MiB in reads of 8192", std::vector<std::size_t>(384, 8192), "\n[2093056 bytes not saved]\n", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t size = 0;
        for (std::size_t n : c.chunks) size += n;
        const std::string whole = output_of(size);
        Keeper keeper;
        std::string log;
        std::size_t at = 0;
        for (std::size_t n : c.chunks) {
            log += keeper.keep(std::string_view(whole).substr(at, n));
            at += n;
        }
        const std::size_t logged = std::min<std::size_t>(size, MiB);
        const std::size_t tail = std::min<std::size_t>(size, kTailBytes);
        EXPECT_TRUE(log == whole.substr(0, logged));
        EXPECT_EQ(keeper.written(), logged);
        EXPECT_EQ(keeper.not_saved(), size - logged);
        EXPECT_TRUE(keeper.tail() == whole.substr(size - tail));
        EXPECT_TRUE(keeper.ending() == c.line + whole.substr(size - c.ending_tail));
    }
}

}  // namespace
}  // namespace vantor::game::output
