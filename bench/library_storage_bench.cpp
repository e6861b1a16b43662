// The library's disk work beside real anchors in the same run:
// - journal saves of 64 records and of close to 2 MiB (text, temporary file,
//   fsync, rename, folder fsync) beside Python's write + fsync + os.replace
//   of the same bytes, each timed inside its own process;
// - the storage walk of 64 games holding 100,000 files beside `du -sb` of
//   the same tree;
// - the daemon's `status` round trips (p99) while it walks that tree for
//   `refresh_storage` over and over, beside the same with the daemon idle.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "client/exchange.h"
#include "library/game_contents.h"
#include "library/library.h"
#include "ratio_reporter.h"

namespace bench {

namespace fs = std::filesystem;
using namespace vantor::library;
using Clock = std::chrono::steady_clock;

fs::path make_temp(const char* name) {
    // mkdtemp replaces the trailing X characters in place, so the pattern has to be a writable
    // string, and what is returned is the folder really created.
    std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// The number of records stays at 64 and only the player count changes the size: each further
// player adds one entry to every record, so the text grows by 64 entries at a time.
Journal journal_of(std::size_t players) {
    Journal journal;
    for (int i = 0; i < 64; ++i) {
        std::string id = "game-" + std::to_string(i);
        Record record;
        record.game_id = id;
        record.title = "Title of " + id;
        record.artwork = "/v1/store/games/" + id + "/art.png";
        for (std::size_t p = 0; p < players; ++p) {
            record.players["player-" + std::to_string(p)] = {1'700'000'000'000, 3600, true, {std::string(64, 'c')}};
        }
        journal.records.emplace(record_key(id), std::move(record));
    }
    return journal;
}

// The largest journal under the cap: players added until one more would
// not fit.
Journal near_cap_journal() {
    // The condition tries one player more than the current count, so if 5 players encode and 6
    // give no value, the loop stops with 5. One player is taken to fit without a test.
    std::size_t players = 1;
    while (journal_bytes(journal_of(players + 1))) ++players;
    return journal_of(players);
}

// A Python process that saves the bytes it is given, once per line it
// reads, and answers the nanoseconds each save took.
class PythonSaver {
public:
    PythonSaver(const fs::path& target, const std::string& bytes) {
        bytes_path_ = target.parent_path() / "python-bytes";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the child is started to read it.
        std::ofstream(bytes_path_, std::ios::binary) << bytes;
        static constexpr const char* kScript = R"(
import os, sys, time
target, source = sys.argv[1], sys.argv[2]
data = open(source, 'rb').read()
folder = os.path.dirname(target)
for line in sys.stdin:
    start = time.perf_counter_ns()
    tmp = os.path.join(folder, '.tmp-python')
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(fd, data)
    os.fsync(fd)
    os.close(fd)
    os.replace(tmp, target)
    dfd = os.open(folder, os.O_RDONLY)
    os.fsync(dfd)
    os.close(dfd)
    print(time.perf_counter_ns() - start, flush=True)
)";
        // The script travels in the environment and is expanded inside double quotes, so it
        // reaches Python as one argument and its own quotes need no escaping in the shell command.
        std::string command = "/usr/bin/python3 -c \"$SAVER\" '" + target.string() + "' '" + bytes_path_.string() + "'";
        ::setenv("SAVER", kScript, 1);
        // `in` carries requests to the child and `out` brings timings back. O_CLOEXEC matters
        // because a later child would otherwise inherit the write end of this pipe, and this
        // Python would then never see its input end. The dup2 copies on 0 and 1 do not carry the
        // flag and survive the exec.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // Each stream takes over its descriptor, so the fclose in the destructor is also what
        // closes the pipe.
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~PythonSaver() {
        // Closing the request pipe comes before waitpid because end of input is what ends the
        // script's loop; waiting first would block forever.
        std::fclose(to_);
        std::fclose(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    // One line out, one number back. The child takes the time around its own save, so the pipe
    // traffic is not counted: an answer of 2500000 becomes 0.0025 seconds.
    double save_seconds() {
        std::fputs("go\n", to_);
        // A stream on a pipe is fully buffered; without the flush the line would stay here while
        // fscanf waits for an answer to it.
        std::fflush(to_);
        long long ns = 0;
        if (std::fscanf(from_, "%lld", &ns) != 1) std::abort();
        return static_cast<double>(ns) / 1e9;
    }

private:
    fs::path bytes_path_;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

// Both sides of one comparison, saving the same text below the same data_dir. `bytes` is the
// length of that text and gives both their throughput.
struct SaveCase {
    fs::path data_dir;
    std::shared_ptr<Library> library;
    std::unique_ptr<PythonSaver> python;
    std::size_t bytes = 0;
};

SaveCase save_case(const Journal& journal, boost::asio::io_context& io) {
    SaveCase c;
    c.data_dir = make_temp("library-save-bench");
    c.library = Library::open_library(c.data_dir, nullptr, io.get_executor()).value();
    // This changes only the state in memory; the timed save_journal calls are what write this
    // journal.
    c.library->with_state([&](LibraryState& state) { state.journal = journal; });
    const std::string text = journal_bytes(journal).value();
    c.bytes = text.size();
    // The folder must exist before PythonSaver is built, since its constructor writes the source
    // bytes there. A folder of its own also keeps Python's files apart from the library's.
    fs::create_directories(c.data_dir / "python");
    c.python = std::make_unique<PythonSaver>(c.data_dir / "python" / "journal.json", text);
    return c;
}

// Only the with_state call lies between the two clock readings, so the loop's bookkeeping stays
// out of the time, just as the Python side leaves out its pipe.
void ours(benchmark::State& state, SaveCase& c) {
    for (auto _ : state) {
        auto start = Clock::now();
        auto problem = c.library->with_state([&](LibraryState& s) { return c.library->save_journal(s); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (problem) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

void python(benchmark::State& state, SaveCase& c) {
    for (auto _ : state) state.SetIterationTime(c.python->save_seconds());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

// 64 games of 1,562 or 1,563 files each in nested folders, with a link
// and files nobody keeps: 100,000 files in all.
fs::path storage_fixture() {
    fs::path data = make_temp("library-walk-bench");
    Journal journal;
    std::size_t made = 0;
    for (int g = 0; g < 64; ++g) {
        std::string id = "game-" + std::to_string(g);
        Record record;
        record.game_id = id;
        record.title = "T";
        record.players["player-a"] = {};
        const std::string key = record_key(id);
        journal.records.emplace(key, record);
        const fs::path game = game_content_dir(data, key) / (std::string(64, 'b') + ".game");
        // 100,000 / 64 is 1,562 with 32 left over, so games 0 to 31 get 1,563 files and games 32
        // to 63 get 1,562.
        const std::size_t files = 100'000 / 64 + (static_cast<std::size_t>(g) < 100'000 % 64 ? 1 : 0);
        for (std::size_t f = 0; f < files; ++f) {
            // 16 and 7 share no factor, so the folder pairs repeat only after 112 files: the first
            // 112 each meet a new folder, and file 112 is back in d0/e0. That is why directories
            // are created only below 112.
            fs::path folder = game / ("d" + std::to_string(f % 16)) / ("e" + std::to_string(f % 7));
            if (f < 112) fs::create_directories(folder);
            // With at most 1,563 files in a game the modulo never wraps, so file f holds f bytes,
            // from an empty one up to 1,562.
            std::ofstream(folder / ("f" + std::to_string(f)), std::ios::binary) << std::string(f % 4096, 'x');
            ++made;
        }
        // The link leads back to the root of the tree, so a walk that followed it would enter the
        // same files again.
        fs::create_symlink(data, game / "link");
    }
    if (made != 100'000) std::abort();
    // An ofstream does not create folders, so this one comes first. The journal has to be on disk
    // because the library and the daemon are both opened on this folder later.
    fs::create_directories(data / "library");
    std::ofstream(data / "library" / "journal.json") << journal_bytes(journal).value();
    return data;
}

// `status` round trips while `refresh_storage` keeps the daemon walking;
// the p99 in microseconds.
double status_p99(const fs::path& data, bool walking) {
    using namespace vantor;
    std::atomic<bool> done{false};
    // With `walking` false the loop ends at once, so the idle and the busy measurement run the
    // same code.
    std::thread walker([&] {
        const protocol::Command refresh{protocol::command::LibraryManage{.action = management::RefreshStorage{}}};
        while (walking && !done) (void)client::client_exchange(data, refresh);
    });
    std::vector<double> us;
    const protocol::Command status{protocol::command::Status{}};
    for (int i = 0; i < 400; ++i) {
        auto start = Clock::now();
        (void)client::client_exchange(data, status);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // The pause is outside the timed span. It spreads the 400 samples over at least 0.8
        // seconds, so they fall at different moments of the walk.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The flag must be set before the join, or the walker would go on forever; the join then waits
    // for the refresh still under way.
    done = true;
    walker.join();
    std::sort(us.begin(), us.end());
    // For 400 samples the index is 396, which leaves three slower samples above the reported one.
    return us[us.size() * 99 / 100];
}

}  // namespace bench

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using vantor::library::Library;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Static, like the cases below, because the registered lambdas capture nothing. Being declared
    // first, it is destroyed after the libraries that hold its executor.
    static boost::asio::io_context io;
    static bench::SaveCase small = bench::save_case(bench::journal_of(2), io);
    static bench::SaveCase large = bench::save_case(bench::near_cap_journal(), io);
    std::cout << "library_storage_bench: journals of " << small.bytes << " and " << large.bytes << " bytes\n";
    benchmark::RegisterBenchmark("save_64_records", [](benchmark::State& s) { bench::ours(s, small); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_python_64_records", [](benchmark::State& s) { bench::python(s, small); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("save_2_mib", [](benchmark::State& s) { bench::ours(s, large); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_python_2_mib", [](benchmark::State& s) { bench::python(s, large); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    static const fs::path walk_data = bench::storage_fixture();
    static std::shared_ptr<Library> walked = Library::open_library(walk_data, nullptr, io.get_executor()).value();
    benchmark::RegisterBenchmark("walk_100000_files", [](benchmark::State& s) {
        for (auto _ : s) {
            if (walked->reconcile_storage_here()) s.SkipWithError("walk failed");
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_du_sb", [](benchmark::State& s) {
        const std::string command = "du -sb '" + walk_data.string() + "' > /dev/null";
        for (auto _ : s) {
            if (std::system(command.c_str()) != 0) s.SkipWithError("du failed");
        }
    })->Unit(benchmark::kMillisecond);
    // The benchmarks run here, before the daemon starts. The code is kept until the end so that
    // the latency part and the cleanup still happen.
    int result = bench::run_registered_with_ratios({{"save_64_records", "anchor_python_64_records"},
                                                    {"save_2_mib", "anchor_python_2_mib"},
                                                    {"walk_100000_files", "anchor_du_sb"}});

    // The daemon on the same tree: status stays quick while it walks.
    walked.reset();
    // The variable is set before the fork, so the daemon and the client calls in this process see
    // the same runtime folder.
    const fs::path runtime = bench::make_temp("library-walk-runtime");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The daemon's standard input. This process keeps the write end open while it measures, then
    // closes it and waits, relying on the daemon to leave when its input ends. O_CLOEXEC keeps the
    // daemon from holding that write end itself.
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return 1;
    pid_t daemon = ::fork();
    if (daemon == 0) {
        ::dup2(input[0], 0);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl(VANTOR_DAEMON_BINARY, VANTOR_DAEMON_BINARY, "--data-dir", walk_data.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    // The daemon needs time to start answering, so status is tried up to 1,000 times with 10 ms
    // between tries, stopping at the first answer.
    for (int i = 0; i < 1000; ++i) {
        if (vantor::client::client_exchange(walk_data, vantor::protocol::Command{vantor::protocol::command::Status{}}))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Idle is measured first, so no walk left over from the busy run can slow the baseline.
    const double idle = bench::status_p99(walk_data, false);
    const double busy = bench::status_p99(walk_data, true);
    std::printf("status p99 idle %.0f us, while walking %.0f us, ratio %.2f\n", idle, busy, busy / idle);
    ::close(input[1]);
    ::waitpid(daemon, nullptr, 0);
    // The daemon has been waited for by now. The Python savers still run until the static cases
    // are destroyed, but need only their pipes to finish.
    for (const auto& dir : {small.data_dir, large.data_dir, walk_data, runtime}) fs::remove_all(dir);
    return result;
}
