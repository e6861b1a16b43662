// The item purchase record's save (folder check, compact JSON, synced
// temporary file, rename) beside Python's write + fsync + os.replace of the
// same bytes, in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "json/codec.h"
#include "ratio_reporter.h"
#include "store/purchase_files.h"

namespace bench {

namespace fs = std::filesystem;
using vantor::item_purchase::BundleSelection;
using vantor::item_purchase::Decision;
using vantor::item_purchase::Record;
using vantor::item_purchase::Saved;

// A Python process that saves the bytes it is given, once per line it
// reads, and answers the nanoseconds each save took.
class PythonSaver {
public:
    // Leaves the bytes in a side file for Python to load once at its start, then starts the child
    // with a pipe in each direction. The requests go down in[1] and the answers come back on
    // out[0].
    PythonSaver(const fs::path& target, const std::string& bytes) {
        bytes_path_ = target.parent_path() / "python-bytes";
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
    print(time.perf_counter_ns() - start, flush=True)
)";
        // The script travels in the environment because the shell does not parse the text of an
        // expanded "$SAVER" again, so its quotes and newlines need no escaping.
        std::string command = "/usr/bin/python3 -c \"$SAVER\" '" + target.string() + "' '" + bytes_path_.string() + "'";
        ::setenv("SAVER", kScript, 1);
        int in[2], out[2];
        // Close-on-exec drops the child's spare pipe ends at exec, while the dup2 copies on 0 and
        // 1 stay open. If the child kept a copy of in[1], it would never see its input end and the
        // destructor would wait for ever.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~PythonSaver() {
        // Closing the request pipe ends the script's loop over stdin, so Python exits. It has to
        // come before waitpid, which would otherwise wait for a child that still expects lines.
        std::fclose(to_);
        std::fclose(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    // One line down, one number back. Python times itself, so the pipe's round trip is not
    // counted: an answer of 1500000 becomes 0.0015 seconds.
    double save_seconds() {
        std::fputs("go\n", to_);
        // Without the flush the line could stay in the stdio buffer, with both processes waiting
        // for each other.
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

// A bundle review with a decision: the largest record the flow writes.
Record sample_record() {
    Record record;
    record.player = "usr_local_player";
    // The second slot, which holds "sword" in the daemon bench, is empty here because the record
    // names a bundle instead.
    record.saved = Saved{"game_1", std::nullopt, 40, BundleSelection{"starter-pack", "v3"},
                         "95824d07-7c08-4e27-bede-8eb303b1b6bd"};
    record.created = true;
    record.decision = Decision{"accept", 2, false};
    return record;
}

fs::path make_temp(const char* name) {
    // The process id keeps the folders of runs going on at the same time apart.
    fs::path dir = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Static, as are the record and the Python process, so that the lambdas below can use them
    // without captures.
    static const bench::fs::path data = bench::make_temp("item-purchase-bench");
    static const bench::Record record = bench::sample_record();
    const std::string bytes = vantor::json::to_json(record);
    bench::fs::create_directories(data / "python");
    static bench::PythonSaver python(data / "python" / "record.json", bytes);
    std::cout << "item_purchase_bench: a record of " << bytes.size() << " bytes\n";
    benchmark::RegisterBenchmark(
        "save_item_purchase_record",
        [](benchmark::State& state) {
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                if (!vantor::store::save_item_purchase(data, record)) state.SkipWithError("save failed");
                // Only the save is reported, without the loop's own cost, just as Python reports
                // only its own steps.
                state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
        })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("anchor_python_write_fsync_replace",
                                 [](benchmark::State& state) {
                                     for (auto _ : state) state.SetIterationTime(python.save_seconds());
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    int result =
        bench::run_registered_with_ratios({{"save_item_purchase_record", "anchor_python_write_fsync_replace"}});
    // Removed only after the run, since both savers write below this folder.
    bench::fs::remove_all(data);
    return result;
}
