// The UDP probe against a Python echo beacon on loopback with scripted
// faults: drops, late, altered and short or long echoes, a late echo that
// must not count twice, sixteen regions on at most eight threads within the
// budget, and a session that closes mid-probe.

#include "host/qos/probe.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace vantor::qos {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the Python beacon as a child process that prints its pid and then one port for each mode,
// in the order of the modes.
class Beacon {
public:
    // Blocks until the numbers are in. The command goes through a shell unquoted, so modes must be
    // plain words. If popen fails there are no ports, and address() throws.
    explicit Beacon(const std::vector<std::string>& modes) {
        std::string command = std::string(VANTOR_PYTHON) + " " + VANTOR_SOURCE_DIR + "/tests/platform/qos_beacon.py";
        for (const auto& mode : modes) command += " " + mode;
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_ == nullptr) return;
        pid_ = read_number();
        for (std::size_t i = 0; i < modes.size(); ++i) ports_.push_back(static_cast<int>(read_number()));
    }
    // pclose waits for the child to end, so the signal goes first. The pid is -1 if it could not
    // be read, and kill with -1 would signal every process the user may signal.
    ~Beacon() {
        if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGTERM);
        if (pipe_ != nullptr) ::pclose(pipe_);
    }
    std::string address(std::size_t i) const { return "127.0.0.1:" + std::to_string(ports_.at(i)); }

private:
    long read_number() {
        long value = 0;
        return std::fscanf(pipe_, "%ld", &value) == 1 ? value : -1;
    }
    FILE* pipe_ = nullptr;
    long pid_ = -1;
    std::vector<int> ports_;
};

const Cancelled kNever = [] { return false; };

std::size_t ok_count(const std::vector<QosSample>& samples) {
    std::size_t n = 0;
    for (const auto& s : samples) n += s.ok;
    return n;
}

// Counts the entries of /proc/self/task, one for each thread including the caller. Gives 0 if the
// directory cannot be opened.
std::size_t thread_count() {
    std::size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

TEST(QosProbe, EchoFaultsCountAsTheyShould) {
    const std::vector<std::string> modes = {"echo", "drop2", "late300", "flip", "short31", "long33", "lateonce"};
    Beacon beacon(modes);
    std::vector<ProbeTarget> targets;
    for (std::size_t i = 0; i < modes.size(); ++i) targets.push_back({modes[i], beacon.address(i)});
    const auto start = Clock::now();
    // The beacons sit on loopback, which the default policy refuses, hence loopback_only.
    auto results = probe_regions(targets, 5, 5000, kNever, AddressPolicy::loopback_only);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(results);
    // A budget of 5000 ms is passed, yet the probe has to be over in 2250.
    EXPECT_LT(took, 2000ms + 250ms);
    ASSERT_EQ(results->size(), modes.size());
    struct Expected {
        std::size_t samples, ok;
    };
    // A region is finished after three good echoes or five samples: echo stops at 3 of 3, drop2
    // needs all 5. For lateonce a fourth sample makes up for the late one, whose echo must not be
    // taken for the answer to the next.
    const std::vector<Expected> expected = {{3, 3}, {5, 3}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {4, 3}};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ((*results)[i].region, modes[i]);
        EXPECT_EQ((*results)[i].samples.size(), expected[i].samples) << modes[i];
        EXPECT_EQ(ok_count((*results)[i].samples), expected[i].ok) << modes[i];
        for (const auto& s : (*results)[i].samples)
            if (s.ok) {
                EXPECT_GE(s.rtt_us, 1u);
                EXPECT_LT(s.rtt_us, 250000u);
            }
    }
}

// Each sample here waits about 250 ms in vain, so five take 1250 ms and two rounds of eight
// regions would take 2500, more than the budget. That is why the time must fall between 1900 and
// 2250 ms.
TEST(QosProbe, SixteenRegionsOnAtMostEightThreadsWithinTheBudget) {
    Beacon beacon(std::vector<std::string>(16, "late300"));
    std::vector<ProbeTarget> targets;
    for (std::size_t i = 0; i < 16; ++i) targets.push_back({"r" + std::to_string(i), beacon.address(i)});
    // Taken before the watcher starts, so the limit below adds one for it.
    const std::size_t before = thread_count();
    std::atomic<bool> done{false};
    std::atomic<std::size_t> most{0};
    std::thread watcher([&] {
        while (!done) {
            const std::size_t now = thread_count();
            if (now > most) most = now;
            std::this_thread::sleep_for(5ms);
        }
    });
    const auto start = Clock::now();
    auto results = probe_regions(targets, 5, 2000, kNever, AddressPolicy::loopback_only);
    const auto took = Clock::now() - start;
    // Ends the watcher's loop; the join after it would otherwise never return.
    done = true;
    watcher.join();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 16u);
    EXPECT_LE(most.load(), before + 1 + 8);  // the watcher and the workers
    EXPECT_LT(took, 2000ms + 250ms);
    EXPECT_GE(took, 1900ms);  // the second round runs into the budget
    EXPECT_EQ(thread_count(), before);
}

// Five lost samples would need about 1250 ms, so the 700 ms budget cuts the probe off. Running out
// of budget still gives a result, with no good samples, and not an error.
TEST(QosProbe, ASmallerBudgetEndsSooner) {
    Beacon beacon({"late300"});
    const auto start = Clock::now();
    auto results = probe_regions({{"eu", beacon.address(0)}}, 5, 700, kNever, AddressPolicy::loopback_only);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(results);
    EXPECT_LT(took, 700ms + 250ms);
    EXPECT_GE(took, 650ms);
    EXPECT_EQ(ok_count((*results)[0].samples), 0u);
}

TEST(QosProbe, TheSessionClosingMidProbeCancelsItWithinASampleWait) {
    Beacon beacon(std::vector<std::string>(4, "late300"));
    std::vector<ProbeTarget> targets;
    for (std::size_t i = 0; i < 4; ++i) targets.push_back({"r" + std::to_string(i), beacon.address(i)});
    std::atomic<bool> closed{false};
    Clock::time_point closed_at;
    std::thread closer([&] {
        std::this_thread::sleep_for(300ms);
        // Set before the flag, so the measured time cannot start later than the probe could see
        // the close. The main thread reads it after the join, so it needs no atomic.
        closed_at = Clock::now();
        closed = true;
    });
    auto results = probe_regions(
        targets, 5, 2000, [&] { return closed.load(); }, AddressPolicy::loopback_only);
    const auto ended = Clock::now();
    closer.join();
    // A cancel gives an error and no samples, unlike a spent budget.
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error(), ProbeError::cancelled);
    EXPECT_LT(ended - closed_at, 260ms);
}

TEST(QosProbe, RefusedArgumentsAndAddresses) {
    Beacon beacon({"echo"});
    const std::vector<ProbeTarget> one{{"eu", beacon.address(0)}};
    EXPECT_EQ(probe_regions(one, 4, 2000, kNever).error(), ProbeError::invalid);
    EXPECT_EQ(probe_regions(one, 5, 0, kNever).error(), ProbeError::invalid);
    EXPECT_EQ(probe_regions(std::vector<ProbeTarget>(17, one[0]), 5, 2000, kNever).error(), ProbeError::invalid);
    EXPECT_EQ(probe_regions({}, 5, 2000, kNever).error(), ProbeError::invalid);
    // In production a loopback beacon is refused: five lost samples, nothing sent.
    auto refused = probe_regions(one, 5, 2000, kNever);
    ASSERT_TRUE(refused);
    // A refused address is not an invalid argument: the call succeeds and the region's samples are
    // all lost.
    EXPECT_EQ((*refused)[0].samples, std::vector<QosSample>(5, QosSample{0, 0}));
    // Names, private, shared, loopback, link-local, documentation, multicast and mapped addresses
    // are refused, as are port 0 and an address of three parts.
    for (const char* text :
         {"beacon.example:9000", "10.0.0.1:9000", "192.168.1.5:9000", "100.64.0.1:9000", "[::1]:9000", "169.254.1.1:9",
          "192.0.2.1:9", "198.51.100.1:9", "203.0.113.9:9", "224.0.0.1:9", "8.8.8.8:0", "[fe80::1]:9", "[fc00::1]:9",
          "[2001:db8::1]:9", "[::ffff:8.8.8.8]:9", "8.8.8:53"})
        EXPECT_FALSE(classify_beacon_address(text, AddressPolicy::public_unicast)) << text;
    for (const char* text : {"8.8.8.8:53", "[2606:4700::1111]:53", "172.32.0.1:9"})
        EXPECT_TRUE(classify_beacon_address(text, AddressPolicy::public_unicast)) << text;
    EXPECT_TRUE(classify_beacon_address("127.0.0.1:9", AddressPolicy::loopback_only));
    // loopback_only replaces the public rule and does not widen it, so a public address is refused
    // under it.
    EXPECT_FALSE(classify_beacon_address("8.8.8.8:53", AddressPolicy::loopback_only));
}

}  // namespace
}  // namespace vantor::qos
