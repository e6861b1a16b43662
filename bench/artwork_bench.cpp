// A 4 MiB picture, as a passport picture read checks and hands it on: its
// SHA-256 compared with the expected digest, then the data URL. Beside it
// the anchor: `sha256sum` and `base64 -w0` of the same file, each a process
// as a shell would run them. Both sides read the file from disk every time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/artwork.h"
#include "ratio_reporter.h"

namespace {

std::filesystem::path picture_path;
std::string expected_digest;

// The whole file in one read, as the fetch's body buffer holds it.
std::string read_file() {
    std::ifstream in(picture_path, std::ios::binary | std::ios::ate);
    std::string body(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(body.data(), static_cast<std::streamsize>(body.size()));
    return body;
}

std::size_t run(const std::string& command) {
    std::size_t total = 0;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) total += n;
    ::pclose(pipe);
    return total;
}

void ours_digest_and_data_url(benchmark::State& state) {
    for (auto _ : state) {
        const std::string body = read_file();
        auto url = vantor::catalog::passport_data_url(
            "image/png", std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), expected_digest);
        if (!url) state.SkipWithError("digest mismatch");
        benchmark::DoNotOptimize(url);
    }
}

void anchor_sha256sum_and_base64(benchmark::State& state) {
    const std::string file = "'" + picture_path.string() + "'";
    for (auto _ : state) {
        benchmark::DoNotOptimize(run("sha256sum " + file));
        benchmark::DoNotOptimize(run("base64 -w0 " + file));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    picture_path = std::filesystem::temp_directory_path() / ("artwork-bench-" + std::to_string(::getpid()) + ".png");
    {
        std::vector<char> bytes(4 * 1024 * 1024);
        std::mt19937_64 random(7);
        for (auto& b : bytes) b = static_cast<char>(random());
        std::ofstream(picture_path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const std::string body(bytes.begin(), bytes.end());
        expected_digest =
            vantor::catalog::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    }
    benchmark::RegisterBenchmark("digest_and_data_url_4mib", ours_digest_and_data_url)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_sha256sum_and_base64_4mib", anchor_sha256sum_and_base64)
        ->Unit(benchmark::kMillisecond);
    const int code =
        bench::run_registered_with_ratios({{"digest_and_data_url_4mib", "anchor_sha256sum_and_base64_4mib"}});
    std::filesystem::remove(picture_path);
    return code;
}
