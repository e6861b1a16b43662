// A game's process as the launcher starts it: the allowed environment, the
// working folder, null input, piped output, nothing of the daemon's open,
// default signals, and a group that ends whole.

#include "game/process.h"
#include "game/proc_stat.h"
#include "game/running_games.h"
#include "game/session_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vantor::game {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return out;
        }
    }
}

// Runs a shell script as the game, in `dir`, with `environment`, to its end.
struct Ran {
    std::string output;
    std::string error;
    WaitStatus status = -1;
};
Ran run(const std::string& script, const fs::path& dir, std::vector<std::string> environment = {}) {
    ProcessCommand command{
        .program = "/bin/sh", .arguments = {"-c", script}, .environment = std::move(environment), .working_dir = dir};
    auto process = start_process(command);
    EXPECT_TRUE(process.has_value());
    if (!process) return {};
    auto out = process->take_output();
    auto err = process->take_error();
    std::string error;
    std::thread drain([&] { error = read_all(err.get()); });
    Ran ran;
    ran.output = read_all(out.get());
    drain.join();
    ran.error = std::move(error);
    for (;;) {
        auto polled = process->poll(1000ms);
        EXPECT_TRUE(polled.has_value());
        if (!polled || *polled) {
            if (polled) ran.status = **polled;
            break;
        }
    }
    return ran;
}

// A member of the group that has not ended: the killed ones may linger as
// zombies until whoever adopted them reaps them.
bool group_alive(int group) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        // pid (comm) state ppid pgrp ...
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        int parent = 0;
        int pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

TEST(GameEnvironment, OnlyTheListedNamesPassWithTheirValuesAndCaseCounts) {
    const char* environment[] = {"HOME=/home/p",
                                 "PATH=/usr/bin",
                                 "ProgramData=C:\\Data",
                                 "programdata=lower",
                                 "LD_PRELOAD=/evil.so",
                                 "DISPLAY=:99",
                                 "SECRET_TOKEN=x",
                                 "TMP=",
                                 "HOMEX=no",
                                 "HOME=/second",
                                 nullptr};
    struct Case {
        std::string name;
        std::vector<std::string> got;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"hosted", allowed_environment(hosted_variables(), environment), {"HOME=/home/p", "TMP="}},
        {"plain",
         allowed_environment(plain_variables(), environment),
         {"HOME=/home/p", "PATH=/usr/bin", "ProgramData=C:\\Data", "TMP="}},
        {"plain command",
         plain_command("/g/Game.exe", "/g", environment).environment,
         {"HOME=/home/p", "PATH=/usr/bin", "ProgramData=C:\\Data", "TMP=", "DISPLAY=:99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(hosted_variables().size(), 11u);
    EXPECT_EQ(plain_variables().size(), 37u);
    const char* bare[] = {"SHELL=/bin/sh", nullptr};
    EXPECT_EQ(allowed_environment(plain_variables(), bare), std::vector<std::string>{"SHELL=/bin/sh"});
}

TEST(GameProcess, StartsInItsFolderWithItsEnvironmentNullInputAndNothingElseOpen) {
    testing::TempDir dir;
    const Ran ran =
        run("pwd; env | LC_ALL=C sort; cat; ls /proc/self/fd | LC_ALL=C sort -n | tr '\\n' ' '; "
            "echo to-error >&2",
            dir.path(), {"HOME=/home/p", "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(WIFEXITED(ran.status));
    EXPECT_EQ(WEXITSTATUS(ran.status), 0);
    // The shell adds PWD, SHLVL and _ of its own; nothing of the test's.
    const std::string expected_start = fs::canonical(dir.path()).string() + "\nHOME=/home/p\nPATH=/usr/bin:/bin\nPWD=";
    EXPECT_EQ(ran.output.substr(0, expected_start.size()), expected_start) << ran.output;
    EXPECT_EQ(ran.output.find("GTEST"), std::string::npos);
    // Input at its end at once; only 0, 1, 2 and the one ls reads with.
    EXPECT_NE(ran.output.find("\n0 1 2 3 "), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find(" 4 "), std::string::npos) << ran.output;
    EXPECT_EQ(ran.error, "to-error\n");
}

TEST(GameProcess, ExitCodesAndSignalsReadAsWaitpidGivesThem) {
    testing::TempDir dir;
    struct Case {
        std::string script;
        bool exited;
        int value;
    };
    const Case cases[] = {
        {"exit 0", true, 0},
        {"exit 3", true, 3},
        {"exit 255", true, 255},
        {"kill -SEGV $$", false, SIGSEGV},
        {"kill -KILL $$", false, SIGKILL},
        // Ignored by the daemon or not, a game gets the default disposition.
        {"kill -PIPE $$", false, SIGPIPE},
    };
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Ran ran = run(c.script, dir.path());
        if (c.exited) {
            ASSERT_TRUE(WIFEXITED(ran.status));
            EXPECT_EQ(WEXITSTATUS(ran.status), c.value);
        } else {
            ASSERT_TRUE(WIFSIGNALED(ran.status));
            EXPECT_EQ(WTERMSIG(ran.status), c.value);
        }
    }
    ::signal(SIGPIPE, old);
}

TEST(GameProcess, TerminatingEndsTheWholeGroupAndDroppingTerminates) {
    testing::TempDir dir;
    ProcessCommand command{.program = "/bin/sh",
                           .arguments = {"-c", "sleep 300 & sleep 300 & echo started; wait"},
                           .environment = {"PATH=/usr/bin:/bin"},
                           .working_dir = dir.path()};
    int group = -1;
    {
        auto process = start_process(command);
        ASSERT_TRUE(process.has_value());
        group = process->pid();
        // Its own session and group.
        EXPECT_EQ(::getpgid(group), group);
        EXPECT_EQ(::getsid(group), group);
        auto out = process->take_output();
        char buffer[8];
        ASSERT_GT(::read(out.get(), buffer, sizeof buffer), 0);
        auto polled = process->poll(10ms);
        ASSERT_TRUE(polled.has_value());
        EXPECT_FALSE(polled->has_value());
        EXPECT_TRUE(group_alive(group));
    }
    // The sleepers are gone with the game (killed, then reaped by init).
    for (int i = 0; i < 1000 && group_alive(group); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(group_alive(group));
}

TEST(GameProcess, AGameThatEndedLeavesNoChildOfItsGroupBehind) {
    testing::TempDir dir;
    ProcessCommand command{.program = "/bin/sh",
                           .arguments = {"-c", "sleep 300 >/dev/null 2>&1 & exit 0"},
                           .environment = {"PATH=/usr/bin:/bin"},
                           .working_dir = dir.path()};
    auto process = start_process(command);
    ASSERT_TRUE(process.has_value());
    const int group = process->pid();
    std::optional<WaitStatus> status;
    for (int i = 0; i < 100 && !status; ++i) status = process->poll(100ms).value();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    // The job's end is seen only once all of it is gone.
    EXPECT_FALSE(group_alive(group));
    process->terminate();
    EXPECT_FALSE(group_alive(group));
}

TEST(GameProcess, AStartThatCannotHappenIsAnError) {
    testing::TempDir dir;
    const struct {
        std::string name;
        ProcessCommand command;
    } cases[] = {
        {"missing program",
         {.program = dir.path() / "none", .arguments = {}, .environment = {}, .working_dir = dir.path()}},
        {"missing folder",
         {.program = "/bin/true", .arguments = {}, .environment = {}, .working_dir = dir.path() / "none"}},
        {"not runnable", {.program = "/etc/hostname", .arguments = {}, .environment = {}, .working_dir = dir.path()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto process = start_process(c.command);
        EXPECT_FALSE(process.has_value());
    }
}

TEST(GameProcess, TheOwnerExecuteBitIsSetOnARegularFileNeverThroughALink) {
    testing::TempDir dir;
    const fs::path game = dir.path() / "Game.exe";
    std::ofstream(game) << "#!/bin/sh\nexit 7\n";
    ::chmod(game.c_str(), 0644);
    ASSERT_TRUE(make_owner_executable(game).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(game.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0744u);

    const fs::path target = dir.path() / "target";
    std::ofstream(target) << "x";
    ::chmod(target.c_str(), 0644);
    fs::create_symlink(target, dir.path() / "link.exe");
    EXPECT_EQ(make_owner_executable(dir.path() / "link.exe").error(), ELOOP);
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_FALSE(make_owner_executable(dir.path()).has_value());
    EXPECT_FALSE(make_owner_executable(dir.path() / "missing").has_value());
}

// At start only the game sockets of processes that are gone are removed: a
// live process keeps its files whatever program it is, so a daemon starting
// beside another program that serves games never takes their sockets.
TEST(GameSessions, AStartRemovesOnlyTheSocketsOfProcessesThatAreGone) {
    testing::TempDir dir;
    const auto make_socket = [&](pid_t pid) {
        const fs::path path = dir.path() / ("vantor-game-" + std::to_string(pid) + "-00ff");
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        return path;
    };
    // A live process that is no daemon, and one that has ended and been reaped.
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const auto kept = make_socket(live);
    const auto removed = make_socket(gone);
    take_over_session_record(dir.path() / "game-sessions", dir.path());
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed)));
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

// A record's lines: a session's first process by its pid and start time, a
// namespace's with the namespace after them, another process of a game with
// the first process of its game; anything else is passed over.
TEST(GameSessionRecord, EntriesReadAsSessionsNamespacesOrSeenProcessesAndNothingElse) {
    const platform::PidNamespace ns{4, 4026531836};
    struct Case {
        std::string text;
        std::vector<RecordEntry> entries;
    } cases[] = {
        {"boot b\n77 99\n", {{77, 99, std::nullopt, std::nullopt}}},
        {"boot b\n4242 1234 4 4026531836\n", {{4242, 1234, ns, std::nullopt}}},
        {"boot b\n77 99\n4242 1234 4 4026531836\n",
         {{77, 99, std::nullopt, std::nullopt}, {4242, 1234, ns, std::nullopt}}},
        {"boot b\n77 99\n78 100 of 77\n", {{77, 99, std::nullopt, std::nullopt}, {78, 100, std::nullopt, 77}}},
        // Three fields, five, a namespace that is no number, a pid below 2,
        // a game below 2 or no number, another boot.
        {"boot b\n77 99 4\n77 99 4 5 6\n77 99 x 5\n1 99 4 5\n78 100 of 1\n78 100 of x\n", {}},
        {"boot c\n77 99\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = session_record_entries(c.text, "b");
        EXPECT_EQ(read.entries, c.entries);
        EXPECT_FALSE(read.cut);
    }
    // A writer that left out the rest says so, wherever the line stands.
    const auto cut = session_record_entries("boot b\n77 99\ncut\n78 100 of 77\n", "b");
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.entries.size(), 2u);
}

// A peer of the session `session` born at `start`, as the desktop socket
// reads it.
ProcStat peer_in(pid_t session, std::uint64_t start) {
    return ProcStat{.pid = 0,
                    .parent = 0,
                    .session = session,
                    .zombie = false,
                    .stopped = false,
                    .start_time = start,
                    .threads = 1};
}

// The next daemon refuses what is left of a game by its session: with its
// leader gone, what was born after the leader's recorded start. A session
// number that a later leader took once the game's had gone is the player's
// own, and so is one led by a process that is no init of ours, whatever the
// record says of it: both are served.
TEST(GameSessionRecord, ASessionNumberTakenAgainByALaterLeaderIsNoneOfTheGames) {
    std::ofstream last_pid("/proc/sys/kernel/ns_last_pid");
    if (!last_pid) GTEST_SKIP() << "choosing the next process's number needs root";
    testing::TempDir dir;
    const auto start_of = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        for (int i = 0; i < 20; ++i) fields >> field;
        return field;
    };
    // Ended however the test ends: a leader left pausing would hold the
    // test's output open, and the run would wait for it.
    struct Leaders {
        std::vector<pid_t> pids;
        void end(pid_t pid) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            std::erase(pids, pid);
        }
        ~Leaders() {
            while (!pids.empty()) end(pids.back());
        }
    } leaders;
    const auto leader = [&leaders] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::pause();
            ::_exit(0);
        }
        if (pid > 0) leaders.pids.push_back(pid);
        return pid;
    };
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const pid_t still = leader();
    for (int i = 0; i < 500 && session_of(still) != still; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(session_of(still), still);
    std::string boot;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
    std::ofstream(dir.path() / "game-sessions") << "boot " << boot << "\n"
                                                << gone << " 100\n"
                                                << still << " " << start_of(still) << "\n";
    take_over_session_record(dir.path() / "game-sessions", dir.path());
    EXPECT_TRUE(of_recorded_game_session(peer_in(gone, 150))) << "born after the gone leader";
    EXPECT_FALSE(of_recorded_game_session(peer_in(gone, 50))) << "born before the gone leader";
    EXPECT_FALSE(of_recorded_game_session(*proc_stat_of(still))) << "a leader that is no init of ours";
    // The number again, for a leader of later. Other programs' processes may
    // take it first on a busy machine: then again, for up to 10 s.
    pid_t again = 0;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (again != gone && std::chrono::steady_clock::now() < until) {
        if (again > 0) leaders.end(again);
        last_pid.seekp(0);
        last_pid << gone - 1 << std::flush;
        again = leader();
    }
    ASSERT_EQ(again, gone) << "the number was not given again";
    for (int i = 0; i < 500 && session_of(again) != again; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(session_of(again), again);
    EXPECT_FALSE(of_recorded_game_session(*proc_stat_of(again))) << "a later leader's session";
    EXPECT_FALSE(of_recorded_game_session(peer_in(gone, 150))) << "a later leader's session";
    // Nothing kept for the tests after this one.
    take_over_session_record(dir.path() / "none", dir.path());
}

// A record its writer cut: what the game left may be past the cut, in any
// session it led away, so every peer born after the game's first process
// whose session no process older than the game leads is refused; the
// player's sessions of before are served.
TEST(GameSessionRecord, PastACutWhatWasBornAfterTheGameInALaterSessionIsRefused) {
    testing::TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string boot;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
    const auto self = proc_stat_of(::getpid());
    ASSERT_TRUE(self && self->start_time);
    const std::uint64_t game_start = *self->start_time;
    std::ofstream(dir.path() / "game-sessions") << "boot " << boot << "\n" << gone << " " << game_start << "\ncut\n";
    take_over_session_record(dir.path() / "game-sessions", dir.path());
    // A session whose leader has gone (this one's number) and one led by a
    // process older than the game (the test's own, this process's parent's).
    EXPECT_TRUE(of_recorded_game_session(peer_in(gone + 100000, game_start + 1))) << "a session without a leader";
    EXPECT_FALSE(of_recorded_game_session(peer_in(gone + 100000, game_start - 1))) << "born before the game";
    if (self->session > 0 && proc_stat_of(self->session) && proc_stat_of(self->session)->start_time < game_start) {
        EXPECT_FALSE(of_recorded_game_session(peer_in(self->session, game_start + 1))) << "a session of before";
    }
    take_over_session_record(dir.path() / "none", dir.path());
}

}  // namespace
// What the polls of a game without a namespace read of its first process
// and of the machine: a stop or a tracer in the status text, and the
// process made last in /proc/loadavg.
TEST(ProcTexts, AStopOrATracerAndTheLastProcessMadeReadAsTheKernelWritesThem) {
    struct Case {
        std::string status;
        bool stopped_or_traced;
    } cases[] = {
        {"Name:\tgame\nState:\tS (sleeping)\nTracerPid:\t0\n", false},
        {"Name:\tgame\nState:\tT (stopped)\nTracerPid:\t0\n", true},
        {"Name:\tgame\nState:\tt (tracing stop)\nTracerPid:\t77\n", true},
        {"Name:\tgame\nState:\tR (running)\nTracerPid:\t77\n", true},
        {"Name:\tgame\nState:\tR (running)\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(stopped_or_traced(c.status), c.stopped_or_traced);
    }
    EXPECT_EQ(last_pid_made("0.00 0.01 0.05 1/123 4567\n"), 4567);
    EXPECT_EQ(last_pid_made("0.00 0.01 0.05 1/123 x\n"), std::nullopt);
    // The held file is written anew at each read: this process's own.
    const ProcFile own("/proc/self/status");
    const auto first = own.read();
    ASSERT_TRUE(first);
    EXPECT_FALSE(stopped_or_traced(*first));
    const std::string pid_line = "\nPid:\t" + std::to_string(::getpid()) + "\n";
    EXPECT_NE(first->find(pid_line), std::string::npos);
    const auto again = own.read();
    ASSERT_TRUE(again);
    EXPECT_NE(again->find(pid_line), std::string::npos) << "not read from its start again";
}

// A file is read to its end however many reads it takes: a regular file
// past one read and past the small files' bound, and this process's own
// children list, which the kernel gives a page at a time.
TEST(ProcTexts, AFileIsReadToItsEndHoweverManyReadsItTakes) {
    testing::TempDir dir;
    struct Case {
        std::size_t size;
        bool small;  // within read_proc_file's bound
    } cases[] = {{0, true}, {100, true}, {4096, true}, {4097, true}, {65536, true}, {65537, false}, {1 << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string text(c.size, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
        const fs::path file = dir.path() / std::to_string(c.size);
        std::ofstream(file, std::ios::binary) << text;
        // Sizes said, not the texts.
        const auto small = read_proc_file(file);
        EXPECT_EQ(small.has_value(), c.small);
        EXPECT_TRUE(!small || *small == text) << small->size() << " bytes";
        const auto list = read_proc_list(file);
        ASSERT_TRUE(list);
        EXPECT_TRUE(*list == text) << list->size() << " bytes";
    }

    // Ended and reaped however the test ends.
    struct Children {
        std::vector<pid_t> pids;
        ~Children() {
            for (const pid_t pid : pids) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } children;
    for (int i = 0; i < 2000; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::pause();
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.pids.push_back(pid);
    }
    const std::string self = std::to_string(::getpid());
    const auto listed = read_proc_list("/proc/" + self + "/task/" + self + "/children");
    ASSERT_TRUE(listed);
    EXPECT_GT(listed->size(), 2 * 4096u) << "the list would fit a read or two";
    std::vector<pid_t> forked = children.pids;
    std::ranges::sort(forked);
    for (auto found : {children_of_first_thread(::getpid()), children_of(::getpid())}) {
        std::ranges::sort(found);
        EXPECT_TRUE(std::ranges::includes(found, forked)) << found.size() << " of " << forked.size() << " listed";
    }
}

}  // namespace vantor::game
