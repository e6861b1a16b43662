// Jobs of real processes, in a PID namespace and as a session: whatever the
// program starts, however it detaches, ends with the job's end, and the
// processes of a job are told from others by their namespace.

#include "platform/process_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/id_maps.h"

namespace vantor::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The processes whose command line holds `marker`; ended ones (zombies)
// have none.
std::vector<pid_t> processes_with(const std::string& marker) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while it is read fails the read.
        UniqueFd fd(::open((entry->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) continue;
        std::string line(65536, '\0');
        const ssize_t got = ::read(fd.get(), line.data(), line.size());
        if (got <= 0) continue;
        line.resize(static_cast<std::size_t>(got));
        if (line.find(marker) != std::string::npos) out.push_back(std::stoi(name));
    }
    return out;
}

bool gone_within(const std::string& marker, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!processes_with(marker).empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Reads lines from `fd` until `count` of them have come, for at most 20 s.
std::string read_lines(int fd, int count) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::ranges::count(text, '\n') < count && std::chrono::steady_clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

struct Running {
    StartedJob job;
    UniqueFd output;
    std::string marker;  // with "-" after it, in each process's command line
    fs::path trigger;    // the program's first process exits with 5 once it exists
    std::string said;    // the lines it was started until
};

// Names each process of a tree by the marker and its kind, which it says
// once it is where it should be.
constexpr std::string_view kSleeper =
    "import os, sys, time\n"
    "kind = sys.argv[1].rsplit(\"-\", 1)[1]\n"
    "if kind == \"setsid\": os.setsid()\n"
    "if kind == \"setpgid\": os.setpgid(0, 0)\n"
    "print(\"up\", kind, flush=True)\n"
    "time.sleep(300)\n";

// Runs `body` under /bin/sh as the program, with $M the marker and $S the
// sleeper, until `lines` lines have come from it; its first process then
// waits for the trigger and exits with 5.
Running start_program(Containment containment, const std::string& body, int lines, bool ends_with_thread = false) {
    static int count = 0;
    Running running;
    running.marker = "job-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count) + "-";
    running.trigger =
        fs::temp_directory_path() / ("job-end-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    const std::string script = "M='" + running.marker.substr(0, running.marker.size() - 1) + "'\nS='" +
                               std::string(kSleeper) + "'\n" + body + "\nwhile [ ! -e '" + running.trigger.string() +
                               "' ]; do sleep 0.01; done\nexit 5\n";
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    running.output = UniqueFd(out[0]);
    UniqueFd write_end(out[1]);
    std::string program = "/bin/sh";
    std::string dash_c = "-c";
    char* argv[] = {program.data(), dash_c.data(), const_cast<char*>(script.c_str()), nullptr};
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {path.data(), nullptr};
    const JobSpec spec{.init = VANTOR_GAME_INIT,
                       .argv = argv,
                       .envp = envp,
                       .working_dir = "/",
                       .output = write_end.get(),
                       .error = write_end.get(),
                       .containment = containment,
                       .ends_with_thread = ends_with_thread};
    bool known = false;
    auto started = start_job(spec, [&](const StartedJob& job) {
        // Known before anything of the program runs.
        known = job.pid > 0;
    });
    EXPECT_TRUE(started.has_value()) << (started ? 0 : started.error().code);
    EXPECT_TRUE(known);
    if (!started) return running;
    running.job = std::move(*started);
    write_end.reset();
    running.said = read_lines(running.output.get(), lines);
    EXPECT_EQ(std::ranges::count(running.said, '\n'), lines) << running.said;
    return running;
}

// The first process starts a child that starts two more, one in a session
// of its own and one in a group of its own.
Running start_tree(Containment containment, bool ends_with_thread = false) {
    auto running = start_program(containment,
                                 "( python3 -c \"$S\" $M-setsid & python3 -c \"$S\" $M-setpgid & "
                                 "exec python3 -c \"$S\" $M-child ) &",
                                 3, ends_with_thread);
    EXPECT_EQ(processes_with(running.marker).size(), 3u);
    return running;
}

// The job's first process ended and reaped; the program's status, if it
// came.
std::optional<int> reap(Running& running) {
    pollfd ready{running.job.pidfd.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&ready, 1, 5000), 1);
    siginfo_t info{};
    EXPECT_EQ(
        ::waitid(static_cast<idtype_t>(3) /* P_PIDFD */, static_cast<id_t>(running.job.pidfd.get()), &info, WEXITED),
        0);
    int status = 0;
    if (::read(running.job.report.get(), &status, sizeof status) != static_cast<ssize_t>(sizeof status))
        return std::nullopt;
    return status;
}

class Jobs : public ::testing::TestWithParam<Containment> {};

TEST_P(Jobs, EverythingTheProgramStartedEndsWithItsFirstProcess) {
    auto running = start_tree(GetParam());
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(running.job.pid_namespace.has_value(), GetParam() == Containment::pid_namespace);
    std::ofstream(running.trigger).put('x');
    EXPECT_EQ(reap(running), std::optional<int>(5 << 8));
    // Gone by the time the job's end shows.
    EXPECT_TRUE(processes_with(running.marker).empty());
    fs::remove(running.trigger);
}

TEST_P(Jobs, EverythingEndsWhenTheStarterLetsGo) {
    auto running = start_tree(GetParam());
    ASSERT_FALSE(HasFailure());
    running.job.daemon.reset();
    EXPECT_EQ(reap(running), std::nullopt);
    EXPECT_TRUE(gone_within(running.marker, 2s));
}

INSTANTIATE_TEST_SUITE_P(Containment, Jobs, ::testing::Values(Containment::pid_namespace, Containment::session),
                         [](const auto& test) {
                             return test.param == Containment::pid_namespace ? std::string("PidNamespace")
                                                                             : std::string("Session");
                         });

TEST(NamespaceJobs, KillingTheFirstProcessOrEndingTheStartingThreadEndsEverything) {
    {
        auto running = start_tree(Containment::pid_namespace);
        ASSERT_FALSE(HasFailure());
        ::kill(running.job.pid, SIGKILL);
        EXPECT_EQ(reap(running), std::nullopt);
        EXPECT_TRUE(processes_with(running.marker).empty());
    }
    {
        Running running;
        std::thread starter([&] { running = start_tree(Containment::pid_namespace, true); });
        starter.join();
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(reap(running), std::nullopt);
        EXPECT_TRUE(processes_with(running.marker).empty());
    }
}

// A process of the job is in its namespace however it detached, even in a
// namespace it made below; this process is in none.
TEST(NamespaceJobs, AProcessOfTheJobIsInItsNamespaceWhateverItCalls) {
    auto running = start_tree(Containment::pid_namespace);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(running.job.pid_namespace);
    const auto detached = processes_with(running.marker + "setsid");
    ASSERT_EQ(detached.size(), 1u);
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, detached[0], 0)));
    ASSERT_TRUE(pidfd);
    const auto chain = pid_namespaces_of(pidfd.get(), detached[0]);
    ASSERT_TRUE(chain);
    EXPECT_EQ(*chain, std::vector<PidNamespace>{*running.job.pid_namespace});

    UniqueFd own(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
    const auto ours = pid_namespaces_of(own.get(), ::getpid());
    ASSERT_TRUE(ours);
    EXPECT_TRUE(ours->empty());

    ::kill(running.job.pid, SIGKILL);
    reap(running);
}

// The job's /proc is its own: the number a process has of itself names it
// there, and nothing of the system's processes shows.
TEST(NamespaceJobs, TheJobSeesItselfUnderItsOwnNumbers) {
    auto running =
        start_program(Containment::pid_namespace, "echo \"$$ $(cat /proc/$$/comm) $(ls /proc | grep -c '^[0-9]')\"", 1);
    ASSERT_FALSE(HasFailure());
    ::kill(running.job.pid, SIGKILL);
    reap(running);
    // The shell is the init's first child; the init, the shell, the command
    // substitution's shell, ls and grep are all there is.
    ASSERT_TRUE(running.said.starts_with("2 sh ")) << running.said;
    EXPECT_LE(std::stoi(running.said.substr(5)), 5) << running.said;
}

// A namespace the program makes below the job's has the job's as its parent,
// and ends with the job.
TEST(NamespaceJobs, ANamespaceBelowTheJobsIsTheJobsToo) {
    auto running = start_program(Containment::pid_namespace, "unshare -Urpf python3 -c \"$S\" $M-nested &", 1);
    ASSERT_FALSE(HasFailure());
    std::vector<pid_t> inside;
    for (pid_t pid : processes_with(running.marker + "nested")) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with("python")) inside.push_back(pid);
    }
    ASSERT_EQ(inside.size(), 1u);
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, inside[0], 0)));
    const auto chain = pid_namespaces_of(pidfd.get(), inside[0]);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 2u);
    EXPECT_EQ(chain->back(), *running.job.pid_namespace);
    ::kill(running.job.pid, SIGKILL);
    reap(running);
    EXPECT_TRUE(processes_with(running.marker).empty());
}

// The job's user namespace maps the starter's user and group to themselves:
// every id where it may (as root), else only its own, after setgroups is
// refused as the kernel asks of an unprivileged map; the program runs as
// that user and group.
TEST(NamespaceJobs, TheJobRunsAsTheUserAndGroupThatStartedIt) {
    // The unprivileged run says which user it is meant to be.
    if (const char* uid = std::getenv("VANTOR_TEST_UID")) {
        ASSERT_EQ(std::to_string(::geteuid()), uid);
    }
    auto running = start_program(Containment::pid_namespace, "echo \"$(id -u) $(id -g)\"", 1);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(running.said, std::to_string(::geteuid()) + " " + std::to_string(::getegid()) + "\n");
    EXPECT_EQ(testing::id_map(running.job.pid, "uid_map"), testing::own_id_map(::geteuid()));
    EXPECT_EQ(testing::id_map(running.job.pid, "gid_map"), testing::own_id_map(::getegid()));
    EXPECT_EQ(testing::id_map(running.job.pid, "setgroups"), ::geteuid() == 0 ? "allow" : "deny");
    ::kill(running.job.pid, SIGKILL);
    reap(running);
}

TEST(Jobs, AProgramThatCannotStartIsItsErrnoAndLeavesNothing) {
    for (const Containment containment : {Containment::pid_namespace, Containment::session}) {
        std::string program = "/nonexistent/game";
        char* argv[] = {program.data(), nullptr};
        char* envp[] = {nullptr};
        const JobSpec spec{.init = VANTOR_GAME_INIT,
                           .argv = argv,
                           .envp = envp,
                           .working_dir = "/",
                           .output = 1,
                           .error = 2,
                           .containment = containment};
        auto started = start_job(spec, [](const StartedJob&) {});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().code, ENOENT);
        EXPECT_FALSE(started.error().containment_refused);
    }
}

}  // namespace
}  // namespace vantor::platform
