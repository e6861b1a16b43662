// From `account_watch` to "signed_in" on the real daemon with a stored
// session (refresh grant, account token, identity, two session-file
// writes), beside the same three calls made by three sequential curl runs
// to the same stand-in. Only the restore is timed, not the daemon's start.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "json/value.h"
#include "platform/local_socket.h"
#include "session_store/session_store.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace bench {

// Borrowed from main, which owns the object; it is valid only between the assignment there and the
// reset to null.
vantor::testing::PlatformStandIn* standin = nullptr;
using namespace vantor;

// Gives an empty string when the text is not JSON, is not an object or lacks the name. A failed
// curl step therefore turns into an empty token for the next one instead of a crash.
std::string field(const std::string& json, const std::string& name) {
    auto value = json::parse_content(json);
    if (!value || value->kind() != json::Kind::object || !value->find(name)) return {};
    return value->find(name)->as_string();
}

// The arguments go to the shell as they are, so callers must quote JSON bodies and any address
// with a question mark. Only standard output comes back; a failed call shows as text without the
// expected field.
std::string run_curl(const std::string& args) {
    // The headers every call of the daemon carries, which the stand-in checks.
    std::string command =
        "curl -s --cacert " + standin->ca_bundle() +
        " -A VantorDesktop/1.0.14 -H 'x-vantor-desktop-policy: reviewed-build-v1'"
        " -H 'x-vantor-host-interface: 6' -H 'Accept: application/json' -H 'Cache-Control: no-store' " +
        args;
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

void anchor_curl(benchmark::State& state) {
    const std::string key = "sb_publishable_standin_key_for_local_use_00000";
    for (auto _ : state) {
        state.PauseTiming();
        // The session is made while the clock is stopped, which leaves just the three curl runs in
        // the measured time.
        auto refresh = field(standin->call("POST", "/auth/session", "{}"), "refresh_token");
        state.ResumeTiming();
        auto grant =
            run_curl("-X POST -H 'apikey: " + key + "' -H 'Content-Type: application/json' -d '{\"refresh_token\":\"" +
                     refresh + "\"}' '" + standin->origin() + "/auth/v1/token?grant_type=refresh_token'");
        // Each call needs the token from the one before, so the three cannot overlap. The grant
        // spells its field access_token, while the account token's answer spells it accessToken.
        auto issued = run_curl("-X POST -H 'Authorization: Bearer " + field(grant, "access_token") +
                               "' -H 'Content-Type: application/json' -d "
                               "'{\"appVersion\":\"1.0.14\",\"client\":\"vantor-games-desktop\"}' " +
                               standin->origin() + "/v1/account/token");
        auto identity = run_curl("-H 'Authorization: Bearer " + field(issued, "accessToken") + "' " +
                                 standin->origin() + "/v1/identity/me");
        // One check covers the whole chain: an empty token from an earlier step leads here to an
        // answer without the expected user.
        if (field(identity, "userId") != "usr_local_player") state.SkipWithError("curl chain failed");
    }
}

void ours(benchmark::State& state) {
    testing::TempDir home;
    auto data = home.path() / "data";
    std::filesystem::create_directory(data);
    ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("VANTOR_PLATFORM_ENDPOINTS", standin->endpoints_file().c_str(), 1);
    ::chmod(home.path().c_str(), 0700);
    ::chmod(data.c_str(), 0700);
    // The storage key comes from the build's environment name and the same directory that the
    // daemon gets as --data-dir, so the session saved here must be found under that pair.
    session_store::SecureSessionStore store(
        session_store::storage_key(environment::environment_name(environment::kBuildEnvironment), data));
    for (auto _ : state) {
        state.PauseTiming();
        auto seeded = json::parse_content(standin->call("POST", "/auth/session", "{}")).value();
        auth::Stored stored{json::SecretText(seeded.find("refresh_token")->as_string()),
                            seeded.find("subject")->as_string(), seeded.find("user_id")->as_string()};
        // Saved before the spawn, so the session is already on disk when the daemon starts.
        if (!session_store::save(store, &stored)) state.SkipWithError("cannot write the session file");
        // Named, writable strings, because argv takes char pointers into them and they must
        // outlive the spawn call.
        std::string binary = VANTOR_DAEMON_BINARY, flag = "--data-dir", dir = data.string();
        char* argv[] = {binary.data(), flag.data(), dir.data(), nullptr};
        int in[2];
        // Close-on-exec keeps the daemon from inheriting the write end, so closing it here really
        // ends its standard input. The copy made by dup2 onto descriptor 0 does not carry the flag
        // and survives the exec.
        if (::pipe2(in, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        // Waits for the first answered Status, at most 500 tries with 10 ms between them, about 5
        // seconds of sleep. This keeps start-up out of the timing.
        for (int i = 0; i < 500 && !client::client_exchange(data, protocol::Command{protocol::command::Status{}}); ++i)
            ::usleep(10000);
        auto path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data).value()).value();
        // The socket is then switched to blocking mode, since the reads below depend on
        // MSG_WAITALL waiting for whole frames.
        auto fd = platform::connect_owner_only(path).value();
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        std::string body = R"({"version":16,"command":"account_watch"})";
        // A frame is a four-byte big-endian length and then the body. The body here has 40 bytes,
        // giving 00 00 00 28; writing just the last byte works for bodies below 256 bytes.
        std::string frame{0, 0, 0, static_cast<char>(body.size())};
        frame += body;
        state.ResumeTiming();
        ::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
        bool signed_in = false;
        // A watch may send other states first, so up to ten frames are read before giving up.
        for (int frames = 0; frames < 10 && !signed_in; ++frames) {
            unsigned char head[4];
            if (::recv(fd.get(), head, 4, MSG_WAITALL) != 4) break;
            // Bytes 00 00 01 2C give 256 + 44 = 300. The first byte is widened before its shift so
            // that it cannot overflow an int.
            std::size_t n = (std::size_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
            std::string answer(n, '\0');
            if (::recv(fd.get(), answer.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) break;
            // A plain text match, which relies on the daemon writing no space after the colon.
            signed_in = answer.find(R"("status":"signed_in")") != std::string::npos;
        }
        state.PauseTiming();
        if (!signed_in) state.SkipWithError("never signed in");
        // The daemon is stopped and reaped with the clock paused, so the next iteration can start
        // another one on the same directory.
        client::client_exchange(data, protocol::Command{protocol::command::Shutdown{}});
        ::close(in[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The library expects a running timer when an iteration ends, so the pause is undone even
        // though nothing more is measured.
        state.ResumeTiming();
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    bench::standin = &standin;
    benchmark::RegisterBenchmark("account_watch_to_signed_in", bench::ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("anchor_curl_three_calls", bench::anchor_curl)->Unit(benchmark::kMillisecond);
    // The pair must repeat the two registered names exactly, measured side first and anchor
    // second.
    bench::RatioReporter reporter(
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular,
        {{"account_watch_to_signed_in", "anchor_curl_three_calls"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::standin = nullptr;
    return 0;
}
