// A game's output captured from real child processes through real pipes:
// the log file's first mebibyte, its not-saved line and its ending beside the
// bytes the child printed (kept by tee); the crash record of an exit code, a
// signal and a clean exit; the tail as text; both streams in one tail; the
// log file's mode and a link planted at its path; a grandchild that keeps the
// pipes open past the finish; the log finalised when the capture is dropped.

#include "game/output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vantor::game::output {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::UniqueFd;
using testing::read_file;
using testing::TempDir;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A game: `sh -c script sh args...`, its standard output and error captured.
struct Game {
    pid_t pid = -1;
    Capture capture;

    // The status as waitpid gives it.
    int wait() const {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
};

Game launch(const std::string& script, std::optional<fs::path> log, std::vector<std::string> args = {}) {
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    std::vector<std::string> words{"/bin/sh", "-c", script, "sh"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const Clock::time_point started = Clock::now();
    if (::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    out.write.reset();
    err.write.reset();
    return Game{pid, start(std::move(out.read), std::move(err.read), std::move(log), started)};
}

// Relay threads of this process that are still running.
int relays_running() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (read_file(task.path() / "comm") == "game-output\n") ++count;
    }
    return count;
}

void wait_for_no_relays() {
    const auto limit = Clock::now() + 10s;
    while (relays_running() > 0) {
        ASSERT_LT(Clock::now(), limit) << "a relay never ended";
        std::this_thread::sleep_for(5ms);
    }
}

TEST(GameOutput, TheLogFileHoldsTheFirstMebibyteThenTheUnsavedCountThenTheEnd) {
    struct Case {
        std::size_t size;
        const char* line;         // the not-saved line
        std::size_t ending_tail;  // the last bytes after it
    };
    constexpr std::size_t MiB = 1'048'576;
    const Case cases[] = {
        {0, "", 0},
        {100, "", 0},
        {MiB + 100, "", 100},                           // an exact copy
        {MiB + 4096, "", 4096},                         // an exact copy
        {MiB + 4097, "\n[1 bytes not saved]\n", 4096},  // one byte lost
        {3 * MiB, "\n[2093056 bytes not saved]\n", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const fs::path log = dir.path() / "game.log";
        const fs::path kept = dir.path() / "printed";
        Game game = launch("head -c \"$1\" /dev/urandom | tee \"$2\"", log, {std::to_string(c.size), kept.string()});
        const int status = game.wait();
        EXPECT_EQ(finish(game.capture, status, Clock::now()), std::nullopt);

        const std::string printed = read_file(kept);
        ASSERT_EQ(printed.size(), c.size);
        const std::string expected =
            printed.substr(0, std::min(c.size, MiB)) + c.line + printed.substr(c.size - c.ending_tail);
        const std::string written = read_file(log);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "the log file differs from what the game printed";
    }
}

TEST(GameOutput, AnExitCodeOrASignalGivesACrashRecordAndExitZeroNone) {
    struct Case {
        const char* script;
        const char* status;  // none: no crash record
        std::optional<std::int32_t> code;
        std::optional<std::int32_t> signal;
    };
    const Case cases[] = {
        {"printf hello; exit 1", "exit code 1", 1, std::nullopt},
        {"printf hello; exit 255", "exit code 255", 255, std::nullopt},
        {"printf hello; exit 0", nullptr, std::nullopt, std::nullopt},
        {"printf hello; ulimit -c 0; kill -SEGV $$", "signal 11", std::nullopt, 11},
        {"printf hello; kill -KILL $$", "signal 9", std::nullopt, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        const fs::path log = dir.path() / "game.log";
        Game game = launch(c.script, log);
        const int status = game.wait();
        std::optional<library::Crash> expected;
        if (c.status) expected = library::Crash{c.status, c.code, c.signal, true, log, "hello"};
        EXPECT_EQ(finish(game.capture, status, Clock::now()), expected);
        EXPECT_EQ(read_file(log), "hello");
    }
}

TEST(GameOutput, AGameIsStartingForItsFirstThirtySeconds) {
    Game exited = launch("exit 3", std::nullopt);
    const int status = exited.wait();
    struct Case {
        Clock::duration ran;
        bool starting;
    };
    const Case cases[] = {{0s, true}, {10s, true}, {29'999ms, true}, {30s, false}, {45s, false}, {3h, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.ran).count());
        const Clock::time_point started = Clock::now();
        Capture capture = start(UniqueFd(), UniqueFd(), std::nullopt, started);
        const auto crash = finish(capture, status, started + c.ran);
        ASSERT_TRUE(crash.has_value());
        EXPECT_EQ(crash->status, "exit code 3");
        EXPECT_EQ(crash->starting, c.starting);
    }
}

TEST(GameOutput, OutputEndingInsideACharacterEndsWithAReplacementCharacter) {
    Game game = launch("printf 'caf\\303\\251 \\342\\202'; exit 2", std::nullopt);
    const int status = game.wait();
    const auto crash = finish(game.capture, status, Clock::now());
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(crash->output, "caf\xC3\xA9 \xEF\xBF\xBD");
}

TEST(GameOutput, WithoutALogPathTheReportIsTheSameWithoutAPath) {
    TempDir dir;
    const fs::path log = dir.path() / "game.log";
    Game logged = launch("printf 'line one\\nline two'; exit 4", log);
    Game unlogged = launch("printf 'line one\\nline two'; exit 4", std::nullopt);
    auto with_log = finish(logged.capture, logged.wait(), Clock::now());
    auto without = finish(unlogged.capture, unlogged.wait(), Clock::now());
    ASSERT_TRUE(with_log.has_value() && without.has_value());
    EXPECT_EQ(with_log->log, log);
    EXPECT_EQ(without->log, std::nullopt);
    with_log->log.reset();
    EXPECT_EQ(with_log, without);
    EXPECT_EQ(without->output, "line one\nline two");
}

TEST(GameOutput, BothStreamsMeetInOneTailInTheOrderTheyArrived) {
    TempDir dir;
    const fs::path log = dir.path() / "game.log";
    Game game = launch("printf out1; sleep 0.2; printf err1 >&2; sleep 0.2; printf out2; exit 1", log);
    const auto crash = finish(game.capture, game.wait(), Clock::now());
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(crash->output, "out1err1out2");
    EXPECT_EQ(read_file(log), "out1err1out2");
}

TEST(GameOutput, TheLogFileIsTheOwnersAloneAndReplacesAnOlderOne) {
    TempDir dir;
    const fs::path log = dir.path() / "game.log";
    Game game = launch("printf new; exit 1", log);
    finish(game.capture, game.wait(), Clock::now());
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(log), "new");

    // An older, longer file is truncated, not appended to.
    testing::write_file(log, std::string(10'000, 'o'));
    Game again = launch("printf again; exit 1", log);
    finish(again.capture, again.wait(), Clock::now());
    EXPECT_EQ(read_file(log), "again");
}

TEST(GameOutput, ALinkAtTheLogPathIsNotFollowed) {
    TempDir dir;
    const fs::path target = dir.path() / "precious";
    const fs::path log = dir.path() / "game.log";
    testing::write_file(target, "precious");
    fs::create_symlink(target, log);
    Game game = launch("printf hello; exit 1", log);
    const auto crash = finish(game.capture, game.wait(), Clock::now());
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(crash->log, std::nullopt);
    EXPECT_EQ(crash->output, "hello");
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(log)));
}

TEST(GameOutput, AGrandchildHoldingThePipesDoesNotHoldTheFinish) {
    TempDir dir;
    const fs::path log = dir.path() / "game.log";
    // The background sleep inherits both pipes and outlives its parent.
    Game game = launch("sleep 60 & echo $!; exit 1", log);
    const int status = game.wait();
    const Clock::time_point called = Clock::now();
    auto crash = finish(game.capture, status, Clock::now());
    EXPECT_LT(Clock::now() - called, 5s) << "the finish waited for the grandchild";
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(crash->status, "exit code 1");
    EXPECT_EQ(relays_running(), 2);

    // The relays outlive the capture, go on draining and then end on their own.
    const pid_t grandchild = std::stoi(crash->output);
    { Capture dropped = std::move(game.capture); }
    ASSERT_EQ(::kill(grandchild, SIGKILL), 0);
    wait_for_no_relays();
    EXPECT_EQ(read_file(log), std::to_string(grandchild) + "\n");
}

TEST(GameOutput, DroppingTheCaptureFinalisesTheLogOnce) {
    TempDir dir;
    const fs::path log = dir.path() / "game.log";
    Pipe pipe = make_pipe();
    std::optional<Capture> capture = start(std::move(pipe.read), UniqueFd(), log, Clock::now());
    std::string printed(1'048'576 + 5000, '\0');
    for (std::size_t i = 0; i < printed.size(); ++i) printed[i] = static_cast<char>(i * 31 + i / 4099);
    std::string_view rest = printed;
    while (!rest.empty()) {
        const ssize_t n = ::write(pipe.write.get(), rest.data(), rest.size());
        ASSERT_GT(n, 0);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    pipe.write.reset();
    wait_for_no_relays();

    Capture moved = std::move(*capture);
    capture.reset();
    Capture assigned = start(UniqueFd(), UniqueFd(), std::nullopt, Clock::now());
    assigned = std::move(moved);
    EXPECT_EQ(read_file(log).size(), 1'048'576u) << "finalised before the capture was released";
    { Capture released = std::move(assigned); }
    const std::string expected =
        printed.substr(0, 1'048'576) + "\n[904 bytes not saved]\n" + printed.substr(printed.size() - 4096);
    EXPECT_TRUE(read_file(log) == expected);
}

}  // namespace
}  // namespace vantor::game::output
