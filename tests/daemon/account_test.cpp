// The account session as a desktop client meets it: the real daemon over its
// socket, the platform stand-in, and the session file written and read
// through the real store.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/exchange.h"
#include "daemon/tests/library/release_fixtures.h"
#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "environment/environment.h"
#include "json/value.h"
#include "json/writer.h"
#include "library/journal.h"
#include "platform/local_socket.h"
#include "session_store/session_store.h"
#include "tests/support/eventually.h"
#include "tests/support/live_daemon.h"
#include "tests/support/loopback_port.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using namespace std::chrono_literals;
using testing::PlatformStandIn;
using testing::TempDir;

// One account snapshot as the daemon wrote it.
struct Snapshot {
    // Rises as the account changes, so a gap between two snapshots shows that a watcher was not
    // sent all of them.
    std::uint64_t revision = 0;
    std::string status;
    std::string problem;  // empty for null
    std::string player;   // the player's userId, empty for null
    // When the test had read the snapshot, which can be later than the daemon sent it.
    std::chrono::steady_clock::time_point at;
};

class AccountTest : public ::testing::Test {
protected:
    // The daemon object is made but not started, which leaves a test time to write the session
    // file, the journal or the environment that the process will find at its start.
    void SetUp() override {
        daemon_.emplace(standin_, home_.path() / "data");
        data_ = daemon_->data();
    }
    // The watch connection is dropped before the daemon it belongs to.
    void TearDown() override {
        follower_.reset();
        daemon_.reset();
    }

    session_store::SecureSessionStore store() const { return daemon_->store(); }
    // A refresh token of the stand-in's test account, in the session file.
    auth::Stored seed_session() { return daemon_->seed_session(); }
    // May be called while the daemon runs; several tests change token lifetimes or delays between
    // two requests.
    void settings(const std::string& json) { standin_.call("POST", "/auth/settings", json); }

    // The ASSERT leaves this helper but not the test that called it. A test that must not go on
    // has to look at HasFatalFailure.
    void start_daemon() { ASSERT_TRUE(daemon_->start()) << "the daemon never answered"; }
    // The watch ends with the daemon. After the next start a test calls watch again, and it clears
    // seen_ if it wants to judge the new run alone.
    void stop_daemon() {
        follower_.reset();
        daemon_->stop();
    }

    // Sends a single command and keeps the connection; from then on the daemon writes a frame for
    // each snapshot it tells this watcher, and next reads them one at a time.
    void watch() {
        auto fd = daemon_->connect();
        ASSERT_TRUE(fd.has_value());
        const std::string request = testing::desktop_frame(R"({"version":16,"command":"account_watch"})");
        ::send(fd->get(), request.data(), request.size(), MSG_NOSIGNAL);
        follower_.emplace(std::move(*fd));
    }

    // The next snapshot, or nothing when none came within the limit.
    std::optional<Snapshot> next(std::chrono::milliseconds limit = 15000ms) {
        // A timeval holds seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
        timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>((limit.count() % 1000) * 1000)};
        ::setsockopt(follower_->get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        unsigned char head[4];
        // MSG_WAITALL asks for all four bytes, so another count means that the limit passed or the
        // connection ended. The daemon's log is then printed to explain a failing test; tests that
        // expect silence print it too.
        if (auto got = ::recv(follower_->get(), head, 4, MSG_WAITALL); got != 4) {
            std::ifstream log(data_ / "diagnostics" / "helper.log");
            std::stringstream text;
            text << log.rdbuf();
            // Signal 0 sends nothing and only asks whether the process can be signalled, so "alive
            // 0" means it is there and "alive -1" that it is not.
            std::fprintf(stderr, "recv %zd errno %d alive %d\n%s\n", got, errno, ::kill(daemon_->pid(), 0),
                         text.str().c_str());
            return std::nullopt;
        }
        // The length is big-endian: the bytes 00 00 01 02 give 1 * 256 + 2 = 258 bytes of body.
        std::uint32_t n = (std::uint32_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        std::string body(n, '\0');
        if (::recv(follower_->get(), body.data(), n, MSG_WAITALL) != static_cast<ssize_t>(n)) return std::nullopt;
        // A body that does not parse, or that holds no account, ends as nothing, just as a timeout
        // does.
        auto value = json::parse_content(body);
        if (!value) return std::nullopt;
        const json::Value* account = value->find("account");
        if (!account) return std::nullopt;
        Snapshot s;
        s.at = std::chrono::steady_clock::now();
        // Revision and status must be in the snapshot; problem and player may be null or left out
        // and then stay empty.
        s.revision = account->find("revision")->as_number().u;
        s.status = account->find("status")->as_string();
        if (const auto* problem = account->find("problem"); problem && !problem->is_null())
            s.problem = problem->as_string();
        if (const auto* player = account->find("player"); player && !player->is_null())
            s.player = player->find("userId")->as_string();
        return s;
    }
    // Snapshots until one has this status (and problem); nothing when none did.
    std::optional<Snapshot> until(const std::string& status, const std::string& problem = "",
                                  std::chrono::milliseconds limit = 15000ms) {
        // One deadline covers the whole wait. Each read gets what is left of it, so a stream of
        // other snapshots cannot stretch the limit.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            auto s =
                next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!s) return std::nullopt;
            // Kept before the comparison, so seen_ ends with the matching snapshot and also holds
            // those passed on the way.
            seen_.push_back(*s);
            // The problem has to match as well: until("signed_out") passes over a signed_out
            // snapshot that carries a problem.
            if (s->status == status && s->problem == problem) return s;
        }
        return std::nullopt;
    }
    // Requests the stand-in got on this path.
    int requests_to(const std::string& path) {
        // The log is fetched anew on each call, so the count can be polled while the daemon works.
        // Refused and scripted requests count like the granted ones.
        auto log = json::parse_content(standin_.log()).value();
        int count = 0;
        for (const auto& entry : log.as_array())
            if (entry.find("path")->as_string() == path) ++count;
        return count;
    }
    std::vector<double> request_times(const std::string& path) {
        auto log = json::parse_content(standin_.log()).value();
        std::vector<double> times;
        for (const auto& entry : log.as_array())
            if (entry.find("path")->as_string() == path)
                times.push_back(std::stod(entry.find("time")->as_number().text));
        return times;
    }

    // One request on a connection of its own, and its answer.
    json::Value request(const std::string& command) { return daemon_->request(command); }
    // The client asks and leaves before the answer.
    void send_and_leave(const std::string& command) {
        auto fd = daemon_->connect();
        ASSERT_TRUE(fd.has_value());
        // Shut our reading first: the daemon's answer then fails to go out
        // however soon it comes, even before we close.
        ::shutdown(fd->get(), SHUT_RD);
        // The writing half is still open, so the command goes out whole and the daemon acts on it.
        const std::string bytes = testing::desktop_frame(R"({"version":16,"command":)" + command + "}");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Gives an empty string for anything but an object with a state, including the null value that
    // tests use for a connection closed without an answer.
    static std::string state_of(const json::Value& answer) {
        const auto* state = answer.kind() == json::Kind::object ? answer.find("state") : nullptr;
        return state ? state->as_string() : std::string();
    }
    // Empty when the problem is absent, null or not a string, so it can be appended to a failure
    // message whatever the answer was.
    static std::string problem_of(const json::Value& answer) {
        const auto* problem = answer.kind() == json::Kind::object ? answer.find("problem") : nullptr;
        return problem && problem->kind() == json::Kind::string ? problem->as_string() : std::string();
    }
    // A new password attempt's identifier.
    std::string begin_password() {
        // The first of two steps: the daemon hands out an identifier that the sign-in, sign-up or
        // reset command must carry. While an attempt is open another begin is answered `busy`, so
        // each call here must be followed by a command that uses the attempt up or cancels it.
        auto ready = request(R"("auth_password_begin")");
        EXPECT_EQ(state_of(ready), "auth_password_ready") << problem_of(ready);
        const auto* attempt = ready.kind() == json::Kind::object ? ready.find("attempt") : nullptr;
        return attempt ? attempt->as_string() : std::string();
    }
    // With a captcha token the stand-in issued, unless one is given.
    std::string password_command(const std::string& kind, const std::string& attempt,
                                 const std::string& email = "player@vantor.test",
                                 const std::string& password = "local-player-password",
                                 std::optional<std::string> captcha = std::nullopt) {
        return R"({")" + kind + R"(":{"email":")" + email + R"(","password":")" + password + R"(","captcha_token":")" +
               captcha.value_or(standin_.captcha_token()) + R"(","attempt":")" + attempt + R"("}})";
    }
    std::string reset_command(const std::string& attempt, const std::string& captcha) {
        return R"({"auth_reset_password":{"email":"player@vantor.test","captcha_token":")" + captcha +
               R"(","attempt":")" + attempt + R"("}})";
    }
    // Signed in with the test account's password, from a signed-out start.
    void sign_in_with_password() {
        // The answer to the command says only that the sign-in has begun; the watch tells when it
        // is done. The daemon must not be running yet, as it is started here.
        start_daemon();
        watch();
        ASSERT_TRUE(until("signed_out"));
        auto started = request(password_command("auth_password", begin_password()));
        ASSERT_EQ(state_of(started), "account") << problem_of(started);
        ASSERT_TRUE(until("signed_in"));
    }
    std::string auth_state() { return standin_.call("GET", "/auth/state", ""); }
    // Read from the disk each time, so it shows what the daemon has saved and not what it merely
    // holds. An absent journal reads as empty.
    std::string read_journal() const {
        std::ifstream in(data_ / "library" / "journal.json", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    PlatformStandIn standin_;
    TempDir home_;
    std::optional<testing::LiveDaemon> daemon_;
    std::filesystem::path data_;
    // The watch connection; empty until watch is called and again after a stop.
    std::optional<platform::UniqueFd> follower_;
    // What until has read, in order. Snapshots taken by calling next directly are not in it.
    std::vector<Snapshot> seen_;
};

// Even with nothing to restore the account begins as `restoring` and then turns `signed_out`. The
// empty log shows that the daemon settled this without asking the platform.
TEST_F(AccountTest, NoSessionFileRestoresToSignedOutWithoutARequest) {
    start_daemon();
    watch();
    auto first = next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, "restoring");
    EXPECT_TRUE(first->problem.empty());
    ASSERT_TRUE(until("signed_out"));
    EXPECT_EQ(standin_.log(), "[]");
    // No file was written for a player who never signed in.
    EXPECT_FALSE(std::filesystem::exists(session_store::session_file_path(store().key()).value()));
}

TEST_F(AccountTest, FreshUserWithoutADataFolderSignsInAndIsRestored) {
    // A new user account: $XDG_DATA_HOME is not there yet.
    const char* share = std::getenv("XDG_DATA_HOME");
    // The folder named here is about to be deleted with all it holds, so the test goes no further
    // without a name.
    ASSERT_NE(share, nullptr);
    std::filesystem::remove_all(share);
    start_daemon();
    watch();
    auto first = next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, "restoring");
    ASSERT_TRUE(until("signed_out")) << "restoring ended as " << seen_.back().status << " " << seen_.back().problem;
    auto started = request(password_command("auth_password", begin_password()));
    ASSERT_EQ(state_of(started), "account") << problem_of(started);
    ASSERT_TRUE(until("signed_in"));
    struct stat info {};
    ASSERT_EQ(::stat(share, &info), 0);
    // The mask leaves the nine permission bits: the folder that the daemon made is open to its
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    stop_daemon();
    // Emptied so that front() below is the first snapshot of the second daemon.
    seen_.clear();
    start_daemon();
    watch();
    auto restored = until("signed_in");
    ASSERT_TRUE(restored) << "the saved session was not restored";
    EXPECT_EQ(restored->player, "usr_local_player");
    EXPECT_EQ(seen_.front().status, "restoring");
}

// What a process image holds of the secrets: each password found, and each
// token of the stand-in's forms ("at_", "rt_" or "pt_" and 48 hex digits).
struct SecretScan {
    std::vector<std::string> passwords;
    // A set, so a secret that lies in many places is reported once.
    std::set<std::string> found;

    // Adds to `found` and never clears it, so several pieces of one image add up to one result.
    void scan(std::string_view bytes) {
        for (const auto& password : passwords)
            if (bytes.find(password) != std::string_view::npos) found.insert("password " + password);
        // Finds the underscore and looks two characters back, which covers the three token forms
        // in one pass. Starting at position 2 makes sure that those two characters exist.
        for (std::size_t at = bytes.find('_', 2); at != std::string_view::npos; at = bytes.find('_', at + 1)) {
            std::string_view prefix = bytes.substr(at - 2, 3);
            if (prefix != "at_" && prefix != "rt_" && prefix != "pt_") continue;
            // A token cut off by the end of the bytes is not counted here; scan_stream sees it
            // whole in the next piece because the pieces overlap.
            if (bytes.size() - at - 1 < 48) continue;
            std::string_view digits = bytes.substr(at + 1, 48);
            // The digits are lower-case hex. The report keeps the first six, enough to tell tokens
            // apart without printing a whole one.
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
                found.insert("token " + std::string(prefix) + std::string(digits.substr(0, 6)) + "…");
        }
    }
    // Read in pieces that overlap by more than the longest secret.
    void scan_stream(std::istream& in) {
        // A piece is 4 MiB. A token takes 3 + 48 = 51 bytes, so 128 kept bytes hold any token that
        // the end of a piece cuts.
        constexpr std::size_t kPiece = 1 << 22, kOverlap = 128;
        std::string piece(kPiece + kOverlap, '\0');
        std::size_t kept = 0;
        while (in) {
            // New bytes go in behind the kept tail; the buffer has room for both, kPiece +
            // kOverlap.
            in.read(piece.data() + kept, static_cast<std::streamsize>(kPiece));
            const std::size_t got = kept + static_cast<std::size_t>(in.gcount());
            scan(std::string_view(piece.data(), got));
            // After a short last read there may be fewer than 128 bytes to keep. memmove is used
            // because the tail and the front of the buffer may then overlap.
            kept = std::min(got, kOverlap);
            std::memmove(piece.data(), piece.data() + got - kept, kept);
        }
    }
    // Every readable mapping of a live process, through /proc/PID/mem.
    void scan_process(pid_t pid) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        // Reading another process's memory needs the right to trace it; without that the open
        // fails, and the scan must not pass as one that found nothing.
        platform::UniqueFd mem(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(mem);
        std::string buffer;
        for (std::string line; std::getline(maps, line);) {
            unsigned long start = 0, end = 0;
            char perms[5] = {};
            // A line begins like "7f10a000-7f10c000 rw-p": two hex addresses and four permission
            // letters, here 0x2000 = 8192 bytes. `perms` has a fifth byte for the terminator.
            // Mappings that the process itself cannot read are left out.
            if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3 || perms[0] != 'r') continue;
            buffer.resize(end - start);
            // In this file the offset is the address itself. The kernel refuses some mappings
            // although they are listed as readable; those give no bytes and are passed over.
            ssize_t got = ::pread(mem.get(), buffer.data(), buffer.size(), static_cast<off_t>(start));
            if (got > 0) scan(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
};

// Sends as many kinds of secret as one session can through the daemon, namely a refused password,
// an accepted one, the first tokens and the renewed ones, then signs out and searches the memory
// of the process for them.
TEST_F(AccountTest, NoPasswordOrTokenOutlivesASignOutInMemory) {
    const std::string refused = "refused-Pa55word-c41b9e";
    const std::string password = "local-player-password";
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto wrong = request(password_command("auth_password", begin_password(), "player@vantor.test", refused));
    ASSERT_EQ(state_of(wrong), "account");
    ASSERT_TRUE(until("error", "invalid_credentials"));
    // Short tokens: both are renewed about a second after the sign-in.
    settings(R"({"auth_expires_in":61,"account_expires_in":61})");
    auto started = request(password_command("auth_password", begin_password()));
    ASSERT_EQ(state_of(started), "account") << problem_of(started);
    ASSERT_TRUE(until("signed_in"));
    // Long lifetimes again, so the renewed tokens are not due a second later.
    settings(R"({"auth_expires_in":3600,"account_expires_in":3600})");
    (void)testing::eventually([&] { return requests_to("/v1/account/token") >= 3; });
    // Three grants: the refused password, the accepted one and the refresh. Without the wait the
    // sign-out could come before there was a second set of tokens to look for.
    ASSERT_TRUE(testing::eventually([&] { return requests_to("/auth/v1/token") >= 3; })) << "no refresh";
    ASSERT_EQ(state_of(request(R"("auth_logout")")), "account");
    ASSERT_TRUE(until("signed_out"));

    // A task that held a token may still be ending when the sign-out is told.
    SecretScan live{{refused, password}, {}};
    EXPECT_TRUE(testing::eventually([&] {
        // Cleared for each look, so that the last look decides and earlier finds do not linger.
        live.found.clear();
        live.scan_process(daemon_->pid());
        return live.found.empty();
    })) << ::testing::PrintToString(live.found);

    TempDir cores;
    const std::string prefix = (cores.path() / "daemon").string();
    // gcore copies the process to a file without ending it and adds a dot and the process id to
    // the prefix, which is the name opened below.
    testing::shell_output("gcore -o " + testing::shell_quote(prefix) + " " + std::to_string(daemon_->pid()) +
                          " >/dev/null 2>&1");
    std::ifstream core(prefix + "." + std::to_string(daemon_->pid()), std::ios::binary);
    ASSERT_TRUE(core) << "gcore wrote no core";
    // This search has one look and no retry: whatever was still ending has had the time of the
    // live scan to do so.
    SecretScan dumped{{refused, password}, {}};
    dumped.scan_stream(core);
    EXPECT_TRUE(dumped.found.empty()) << ::testing::PrintToString(dumped.found);
}

// A refresh token is good for one use. The restore spends the saved one and must put its successor
// in the file, or the next start would present a spent token.
TEST_F(AccountTest, StoredRefreshTokenSignsInAndSurvivesARestart) {
    auto seeded = seed_session();
    start_daemon();
    watch();
    auto signed_in = until("signed_in");
    ASSERT_TRUE(signed_in) << "never signed in";
    EXPECT_EQ(signed_in->player, "usr_local_player");
    EXPECT_EQ(seen_.front().status, "restoring");

    // The used refresh token is gone; the file holds the rotated one, unreadable on disk.
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_NE((*loaded)->refresh_token.view(), seeded.refresh_token.view());
    EXPECT_EQ((*loaded)->subject, seeded.subject);
    EXPECT_EQ((*loaded)->user_id, "usr_local_player");
    std::ifstream file(session_store::session_file_path(store().key()).value(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // Checks the raw file for the token's text, which load gives back in clear.
    EXPECT_EQ(bytes.find((*loaded)->refresh_token.view()), std::string::npos);
    auto state = standin_.call("GET", "/auth/state", "");
    EXPECT_EQ(state.find(seeded.refresh_token.view()), std::string::npos);
    EXPECT_NE(state.find((*loaded)->refresh_token.view()), std::string::npos);

    // The daemon stops without touching the file; the next one restores again.
    stop_daemon();
    seen_.clear();
    start_daemon();
    watch();
    auto again = until("signed_in");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->player, "usr_local_player");
    // One refresh for each start and none besides.
    EXPECT_EQ(requests_to("/auth/v1/token"), 2);
}

// The service says that the token is unknown, which no retry can mend, so the restore ends at once
// instead of backing off.
TEST_F(AccountTest, RefusedGrantEndsInSessionExpiredAndClearsTheFile) {
    seed_session();
    standin_.script(R"({"path":"/auth/v1/token","status":400,"body":"{\"error_code\":\"refresh_token_not_found\"}"})");
    start_daemon();
    watch();
    ASSERT_TRUE(until("error", "session_expired"));
    auto path = session_store::session_file_path(store().key()).value();
    EXPECT_TRUE(std::filesystem::exists(path));
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded.has_value());
    // Two levels: the load worked, and what it found is that there is no session. A load that
    // failed would be caught one line earlier.
    EXPECT_FALSE(loaded->has_value());
}

TEST_F(AccountTest, ServiceDownBacksOffAndKeepsTheToken) {
    auto seeded = seed_session();
    standin_.script(R"({"path":"/auth/v1/token","status":503,"body":"{}","times":3})");
    start_daemon();
    watch();
    ASSERT_TRUE(until("restoring", "unavailable"));
    // The token is back in the file after each failed grant.
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->refresh_token.view(), seeded.refresh_token.view());
    // The three waits add up to 2 + 4 + 8 = 14 s, which the usual limit of 15 s would barely
    // cover.
    ASSERT_TRUE(until("signed_in", "", 30000ms));
    auto times = request_times("/auth/v1/token");
    ASSERT_EQ(times.size(), 4u);
    // Never early; late only as a loaded machine makes it, never by a whole
    // step of the back-off.
    const double expected[] = {2, 4, 8};
    // The allowed gaps are 1.25 to 3.5 s, 3.25 to 7 s and 7.25 to 14 s. The floor allows for the
    // delay between a failed request and the start of the wait.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(times[i + 1] - times[i], expected[i] - 0.75) << "gap " << i;
        EXPECT_LT(times[i + 1] - times[i], expected[i] * 1.75) << "gap " << i;
    }
}

// The CPU time the process has used so far, all its threads.
double cpu_seconds_of(pid_t pid) {
    clockid_t clock{};
    timespec now{};
    // The first call returns an error number and the second -1; either failure gives -1, which no
    // real reading can be.
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &now) != 0) return -1;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Started as the window starts it (the store's front page read ahead once
// the restore is over) while the service is down: all the while it
// restores, the daemon answers and sleeps until its back-off has passed,
// where a wait for the restore that woke at once on each look spun.
TEST_F(AccountTest, AStartWhileTheServiceIsDownSleepsAndAnswersWhileItRestores) {
    seed_session();
    // Twenty refusals outlast the test, so the account is restoring from beginning to end.
    standin_.script(R"({"path":"/auth/v1/token","status":503,"body":"{}","times":20})");
    ::setenv("VANTOR_STORE_READ_AHEAD", "1", 1);
    start_daemon();
    ::unsetenv("VANTOR_STORE_READ_AHEAD");
    // A daemon that did not start has no process to measure, so the test ends itself here; the
    // ASSERT inside start_daemon could not do that.
    if (HasFatalFailure()) return;
    // The first grant fails; the second comes after the 2 s back-off. Until
    // then every `status` is answered within 5 s.
    ASSERT_TRUE(testing::eventually([&] { return requests_to("/auth/v1/token") >= 1; }));
    // Measured from after the first grant, so the cost of starting the process is not counted.
    const double before = cpu_seconds_of(daemon_->pid());
    ASSERT_GE(before, 0) << "the daemon's CPU clock cannot be read";
    const auto end = std::chrono::steady_clock::now() + 8s;
    int asked = 0;
    // Runs until the second grant is seen, or for 8 s at most when it never comes. The two cases
    // are told apart after the loop.
    while (requests_to("/auth/v1/token") < 2 && std::chrono::steady_clock::now() < end) {
        // The deadline belongs to this one exchange. A daemon whose restore held up its other work
        // would miss it.
        auto answered =
            client::client_exchange(data_, protocol::Command{protocol::command::Status{}}, client::Clock::now() + 5s);
        ASSERT_TRUE(answered) << "no answer within 5 s while the account restores, ask " << asked;
        ++asked;
        std::this_thread::sleep_for(100ms);
    }
    const double used = cpu_seconds_of(daemon_->pid()) - before;
    EXPECT_GE(requests_to("/auth/v1/token"), 2) << "the grant was not tried again after its back-off";
    // Guards against a loop that never ran, for which the CPU time would say nothing.
    EXPECT_GT(asked, 0);
    // About 2 s went by: a spinning wait takes most of it, a sleeping daemon
    // a few milliseconds for the asks.
    EXPECT_LT(used, 0.25) << used << " s of CPU";
}

// The sign-in itself is granted here; it is the request for the player's identity that is refused,
// and the daemon waits as long as the answer tells it to.
TEST_F(AccountTest, IdentityRateLimitIsWaitedOut) {
    seed_session();
    standin_.script(
        R"({"path":"/v1/identity/me","status":429,"body":"{\"error\":{\"code\":\"rate_limited\",\"retryAfterSeconds\":2}}"})");
    start_daemon();
    watch();
    auto limited = until("rate_limited");
    ASSERT_TRUE(limited);
    auto signed_in = until("signed_in");
    ASSERT_TRUE(signed_in);
    // The service asks for 2 s. Both times are taken where the test reads the snapshots, so a late
    // read of the first one can shorten the gap, and 1.5 s leaves room for that.
    EXPECT_GE(signed_in->at - limited->at, 1500ms);
}

TEST_F(AccountTest, ShortAccountTokenIsRenewedQuietlyAndAnotherPlayerEndsTheSession) {
    seed_session();
    // With 61 s to live the token is renewed after about one second, that is some 60 s before it
    // would run out. This brings a renewal within the length of a test.
    settings(R"({"account_expires_in":61})");
    start_daemon();
    watch();
    auto signed_in = until("signed_in");
    ASSERT_TRUE(signed_in);
    // The renewal comes about 1 s later and publishes nothing new.
    ASSERT_TRUE(testing::eventually([&] { return requests_to("/v1/account/token") >= 2; })) << "no renewal";
    // Nothing arriving is the success here, so next runs to its limit.
    EXPECT_FALSE(next(200ms)) << "a renewal changed the snapshot";

    // The lifetimes are still 61 s, so another renewal follows within about a second. It names
    // another player than the one signed in, and the daemon ends the session instead of changing
    // players.
    settings(R"({"account_user_id":"usr_someone_else"})");
    ASSERT_TRUE(until("error", "identity_changed", 5000ms));
}

// Follows one attempt through its life: begun, a second begin refused, used, and refused when used
// again. The identifier is spent by its first use, whatever becomes of the sign-in.
TEST_F(AccountTest, PasswordSignInInTwoSteps) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto attempt = begin_password();
    ASSERT_FALSE(attempt.empty());
    EXPECT_EQ(problem_of(request(R"("auth_password_begin")")), "busy");
    auto started = request(password_command("auth_password", attempt));
    ASSERT_EQ(state_of(started), "account");
    // The answer does not wait for the service. It carries the account as it stands at once, and
    // the watch brings the result.
    EXPECT_EQ(started.find("account")->find("status")->as_string(), "signing_in");
    auto signed_in = until("signed_in");
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->player, "usr_local_player");
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->user_id, "usr_local_player");
    // Used once; signed in, no attempt may begin.
    EXPECT_EQ(problem_of(request(password_command("auth_password", attempt))), "cancelled");
    EXPECT_EQ(problem_of(request(R"("auth_password_begin")")), "busy");
    // Headers, body and key were as the service wants them: it granted.
    EXPECT_EQ(requests_to("/auth/v1/token"), 1);
}

TEST_F(AccountTest, WrongPasswordEndsInAnError) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto started = request(password_command("auth_password", begin_password(), "  player@vantor.test ", "wrong"));
    ASSERT_EQ(state_of(started), "account");
    ASSERT_TRUE(until("error", "invalid_credentials"));
    // The address went out trimmed.
    auto log = json::parse_content(standin_.log()).value();
    // Overwritten by each match, so the body of the latest grant remains. At this point there has
    // been one.
    std::string body;
    for (const auto& entry : log.as_array())
        if (entry.find("path")->as_string() == "/auth/v1/token") body = entry.find("body_hex")->as_string();
    // The hex starts with 22, the opening quote, directly before the address. A space left in
    // front of it would break the match.
    EXPECT_NE(body.find("22706c6179657240"), std::string::npos) << "\"player@ not found";
    // The refusal comes in the answer itself here, while the wrong password above was first
    // answered with the account and failed later on the watch.
    EXPECT_EQ(problem_of(request(
                  password_command("auth_password", begin_password(), "player@vantor.test", std::string(73, 'p')))),
              "invalid_credentials");
}

TEST_F(AccountTest, SignUpAndResetMail) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    // Unlike a password sign-in, a sign-up is answered with its outcome, once the service has
    // replied.
    auto confirm = request(password_command("auth_sign_up", begin_password(), "new@vantor.test", "a long password"));
    EXPECT_EQ(state_of(confirm), "auth_sign_up");
    EXPECT_EQ(confirm.find("outcome")->as_string(), "confirm_email");
    // An address that must be confirmed leaves nobody signed in, and the account goes back to
    // signed_out.
    ASSERT_TRUE(until("signed_out"));
    EXPECT_EQ(problem_of(
                  request(password_command("auth_sign_up", begin_password(), "player@vantor.test", "a long password"))),
              "email_taken");

    auto sent = request(reset_command(begin_password(), standin_.captcha_token()));
    EXPECT_EQ(state_of(sent), "auth_reset_sent") << problem_of(sent);
    EXPECT_EQ(requests_to("/auth/v1/recover"), 1);

    settings(R"({"signup_signs_in":true})");
    auto signed_up =
        request(password_command("auth_sign_up", begin_password(), "other@vantor.test", "a long password"));
    EXPECT_EQ(state_of(signed_up), "auth_sign_up");
    EXPECT_EQ(signed_up.find("outcome")->as_string(), "signed_in");
    ASSERT_TRUE(until("signed_in"));
}

// A captcha token is good for one request. One that was never issued and one that is already spent
// fail alike, and each use needs a fresh attempt, even after a failure.
TEST_F(AccountTest, CaptchaTokensTheServiceDidNotIssueOrHasSpentFail) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    EXPECT_EQ(problem_of(request(password_command("auth_sign_up", begin_password(), "new@vantor.test",
                                                  "a long password", "captcha-answer"))),
              "captcha_failed");
    // Kept in a variable so that the same token can be presented three times: granted once, then
    // refused for a second mail and for a sign-in.
    const std::string token = standin_.captcha_token();
    EXPECT_EQ(state_of(request(reset_command(begin_password(), token))), "auth_reset_sent");
    EXPECT_EQ(problem_of(request(reset_command(begin_password(), token))), "captcha_failed");
    // The sign-in goes on in the background and ends in the error.
    auto started = request(
        password_command("auth_password", begin_password(), "player@vantor.test", "local-player-password", token));
    ASSERT_EQ(state_of(started), "account");
    ASSERT_TRUE(until("error", "captcha_failed"));
}

TEST_F(AccountTest, ResetMailWithAForgotPasswordPageSendsNothing) {
    // The same stand-in, with the page a production build names.
    std::ifstream in(standin_.endpoints_file());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Put in before the last closing brace, so the member joins the outermost object behind those
    // already there.
    text.insert(text.rfind('}'), R"(, "forgot_password_page": "https://auth.vantor.games/auth/forgot-password")");
    auto endpoints = home_.path() / "endpoints.json";
    { std::ofstream(endpoints) << text; }
    ::setenv("VANTOR_PLATFORM_ENDPOINTS", endpoints.c_str(), 1);
    // The daemon takes over the environment when it starts, so the address file must be written
    // and named before this.
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto refused = request(R"({"auth_reset_password":{"email":"player@vantor.test","captcha_token":"c",)"
                           R"("attempt":")" +
                           begin_password() + R"("}})");
    // The client is told in the answer and the watch shows the same problem; the empty log below
    // shows that no mail was asked for.
    EXPECT_EQ(problem_of(refused), "unavailable");
    ASSERT_TRUE(until("error", "unavailable"));
    EXPECT_EQ(standin_.log(), "[]");
}

// A sign-in command whose platform call is in flight when the daemon is
// told to stop ends with its own answer, or with its connection closed,
// never with a `stopping` that cut it short; a catalogue read held the same
// way is cut short. Either way the daemon has ended within 5 s.
TEST_F(AccountTest, ShutdownCutsShortOnlyCatalogueReads) {
    struct Case {
        const char* name;
        const char* held;  // the stand-in's path that answers 3 s late
        // A function and not a ready text, because two of the commands begin an attempt when they
        // are built, which needs the daemon that the loop starts later.
        std::function<std::string()> command;
        // More than one may be right, because the daemon can end while the held call is still
        // open.
        std::vector<std::string> answers;  // "" for a closed connection
    };
    const std::vector<Case> cases{
        {"password grant",
         "/auth/v1/token",
         [&] { return password_command("auth_password", begin_password()); },
         {"account", "auth_rejected", ""}},
        {"reset mail",
         "/auth/v1/recover",
         [&] { return reset_command(begin_password(), standin_.captcha_token()); },
         {"auth_reset_sent", "auth_rejected", ""}},
        {"catalogue read",
         "/v1/store/games",
         [] { return std::string(R"({"catalog":{"cursor":null}})"); },
         {"stopping"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all the cases, so the log and the scripts of the case before are
        // wiped and the counts start from zero.
        standin_.reset();
        start_daemon();
        watch();
        ASSERT_TRUE(until("signed_out"));
        // Set after the restore has ended, so that the delay meets the command under test.
        standin_.script(std::string(R"({"path":")") + c.held + R"(","status":503,"body":"{}","delay_ms":3000})");
        auto fd = daemon_->connect();
        ASSERT_TRUE(fd.has_value());
        // c.command() runs here, before the frame is sent; an attempt or captcha token that it
        // needs is fetched on other connections first.
        const std::string bytes = testing::desktop_frame(R"({"version":16,"command":)" + c.command() + "}");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 500 && requests_to(c.held) == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(requests_to(c.held), 1);

        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(state_of(request(R"("shutdown")")), "stopping");
        // A connection closed without an answer gives no JSON. value_or turns that into a null
        // value, whose state is "", one of the accepted answers.
        auto answer = json::parse_content(testing::read_desktop_frame(fd->get())).value_or(json::Value());
        EXPECT_THAT(c.answers, ::testing::Contains(state_of(answer))) << problem_of(answer);
        EXPECT_EQ(daemon_->wait_exit(5000ms), 0);
        // Measured from before the shutdown was asked for, so the time its answer took counts too.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5000ms);
        // The daemon has ended, so its watch goes as well before the next case starts another.
        follower_.reset();
        seen_.clear();
    }
}

// ---- The daemon's end during a refresh of the saved sign-in ----

// The ways a daemon is asked to end, and the refreshes it may be in.
enum class End : std::uint8_t { shutdown_command, sigterm, closed_input };
// The grant that restores the saved session at the start, or a later one that replaces tokens
// about to run out.
enum class Refresh : std::uint8_t { start_restore, renewal };
struct RefreshAtEnd {
    const char* name;
    End end;
    Refresh refresh;
};

// Neither helper calls GetParam, so the plain TEST_F further down, which has no parameter, can use
// them too.
class RefreshAtEndTest : public AccountTest, public ::testing::WithParamInterface<RefreshAtEnd> {
protected:
    // The stand-in's refresh-token grants: asked, and not answered yet.
    std::pair<int, int> grants() {
        auto log = json::parse_content(standin_.log()).value();
        int asked = 0, open = 0;
        for (const auto& entry : log.as_array()) {
            // Password grants go to the same path and are told apart by the query.
            if (entry.find("path")->as_string() != "/auth/v1/token" ||
                entry.find("query")->as_string() != "grant_type=refresh_token")
                continue;
            ++asked;
            if (!entry.find("completed")->as_bool() && !entry.find("disconnected")->as_bool()) ++open;
        }
        return {asked, open};
    }
    // Returns once the request to end is made, not once the daemon has gone; callers follow it
    // with wait_exit.
    void ask_to_end(End end) {
        switch (end) {
        case End::shutdown_command: {
            const std::string command =
                std::string(VANTOR_CONTROL_BINARY) + " shutdown --data-dir '" + data_.string() + "'";
            // The control tool prints the daemon's answer, so this also shows that the command was
            // accepted while a grant was open.
            EXPECT_THAT(testing::shell_output(command), ::testing::HasSubstr("stopping"));
            break;
        }
        case End::sigterm: ASSERT_EQ(::kill(daemon_->pid(), SIGTERM), 0); break;
        case End::closed_input: daemon_->close_input(); break;
        }
    }
};

// The stand-in applies each grant at once (the presented token is spent)
// and answers it this much later.
constexpr auto kGrantHeld = 2500ms;

// The service spends the presented token before it answers. A daemon that left without that answer
// would keep a token that no longer works, and the player would be signed out at the next start.
// So the daemon is ended with the grant open, then the file is read and a second daemon is started
// from it.
TEST_P(RefreshAtEndTest, TheAnswerIsSavedAndTheNextStartRestoresThePlayer) {
    const RefreshAtEnd& c = GetParam();
    auto seeded = seed_session();
    settings(R"({"refresh_hold_ms":)" + std::to_string(kGrantHeld.count()) + "}");
    // Tokens of 61 s: a second after the restore the session renews by a
    // refresh of the saved sign-in.
    if (c.refresh == Refresh::renewal) settings(R"({"auth_expires_in":61,"account_expires_in":61})");
    start_daemon();
    watch();
    // How many grants have been asked for when the wanted one is in flight: the restore is the
    // first, the renewal the second.
    int asked = 1;
    if (c.refresh == Refresh::renewal) {
        ASSERT_TRUE(until("signed_in")) << "never restored";
        asked = 2;
    }
    // The exact pair matters: an open count of 0 would mean that the answer has already come and
    // the end meets no refresh.
    ASSERT_TRUE(testing::eventually([&] { return grants() == std::pair(asked, 1); }))
        << "no grant in flight: " << grants().first << " asked, " << grants().second << " open";

    const auto asked_at = std::chrono::steady_clock::now();
    ask_to_end(c.end);
    // The wait allows 2500 + 5000 ms. The stricter limit below is 2500 + 1500 = 4000 ms, so an end
    // that is merely slow is told from one that never comes.
    EXPECT_EQ(daemon_->wait_exit(kGrantHeld + 5000ms), 0);
    const auto took = std::chrono::steady_clock::now() - asked_at;
    EXPECT_LT(took, kGrantHeld + 1500ms) << "the end waited on more than the answer";
    EXPECT_EQ(grants().second, 0) << "the answer was never taken";
    auto saved = session_store::load(store());
    ASSERT_TRUE(saved && *saved) << "the saved sign-in is gone";
    // The token that came with the answer is in the file, not the one presented.
    EXPECT_NE((*saved)->refresh_token.view(), seeded.refresh_token.view());

    // No delay and long lifetimes, so the second start is an ordinary restore.
    settings(R"({"refresh_hold_ms":0,"auth_expires_in":3600,"account_expires_in":3600})");
    follower_.reset();
    seen_.clear();
    start_daemon();
    watch();
    auto restored = until("signed_in");
    ASSERT_TRUE(restored) << "not restored: ended as "
                          << (seen_.empty() ? "" : seen_.back().status + " " + seen_.back().problem);
    EXPECT_EQ(restored->player, "usr_local_player");
    // A brief signed_out or error on the way would be visible to the player, so each snapshot up
    // to the sign-in is checked.
    for (const auto& snapshot : seen_)
        EXPECT_TRUE(snapshot.status == "restoring" || snapshot.status == "signed_in") << snapshot.status;
}

// The six pairs of three ends and two refreshes. The last argument takes each run's name from the
// table; gtest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    EveryEndAndRefresh, RefreshAtEndTest,
    ::testing::Values(RefreshAtEnd{"shutdown_during_restore", End::shutdown_command, Refresh::start_restore},
                      RefreshAtEnd{"sigterm_during_restore", End::sigterm, Refresh::start_restore},
                      RefreshAtEnd{"closed_input_during_restore", End::closed_input, Refresh::start_restore},
                      RefreshAtEnd{"shutdown_during_renewal", End::shutdown_command, Refresh::renewal},
                      RefreshAtEnd{"sigterm_during_renewal", End::sigterm, Refresh::renewal},
                      RefreshAtEnd{"closed_input_during_renewal", End::closed_input, Refresh::renewal}),
    [](const ::testing::TestParamInfo<RefreshAtEnd>& param) { return std::string(param.param.name); });

// An answer later than the end allows: the daemon ends at the bound, and
// the presented token is saved again, as after a refresh that timed out.
TEST_F(RefreshAtEndTest, ARefreshPastTheEndsBoundIsDroppedAndItsTokenSavedAgain) {
    auto seeded = seed_session();
    // Longer than the daemon lets a refresh hold up its end, so the answer cannot arrive in time.
    settings(R"({"refresh_hold_ms":8000})");
    start_daemon();
    watch();
    ASSERT_TRUE(testing::eventually([&] { return grants() == std::pair(1, 1); })) << "no grant in flight";
    const auto asked_at = std::chrono::steady_clock::now();
    ask_to_end(End::sigterm);
    EXPECT_EQ(daemon_->wait_exit(8000ms), 0);
    const auto took = std::chrono::steady_clock::now() - asked_at;
    // Both limits matter: more than 3 s shows that the refresh was given time, less than 5.5 s
    // that the wait is cut off well before the 8 s the answer takes.
    EXPECT_GT(took, 3000ms) << "the refresh was not let finish";
    EXPECT_LT(took, 5500ms) << "the end waited past its bound";
    auto saved = session_store::load(store());
    ASSERT_TRUE(saved && *saved) << "the saved sign-in is gone";
    // No new token was received, so the one presented is what the daemon still has to save.
    EXPECT_EQ((*saved)->refresh_token.view(), seeded.refresh_token.view());
    settings(R"({"refresh_hold_ms":0})");
}

// Cancelling answers with the account, back at signed_out, and the identifier is then refused like
// a used one.
TEST_F(AccountTest, CancelledAttemptAndAttemptUsedTwice) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto attempt = begin_password();
    auto cancelled = request(R"({"auth_password_cancel":{"attempt":")" + attempt + R"("}})");
    EXPECT_EQ(state_of(cancelled), "account");
    EXPECT_EQ(cancelled.find("account")->find("status")->as_string(), "signed_out");
    EXPECT_EQ(problem_of(request(password_command("auth_password", attempt))), "cancelled");
    // Issuing captcha tokens does not appear in the log, so an empty log means that the daemon
    // asked the platform for nothing.
    EXPECT_EQ(standin_.log(), "[]");
}

TEST_F(AccountTest, SignOutClearsLocallyThenTellsTheService) {
    sign_in_with_password();
    // Drops the snapshots of the sign-in, so that front() is the first one of the sign-out.
    seen_.clear();
    auto answer = request(R"("auth_logout")");
    ASSERT_EQ(state_of(answer), "account");
    // The command is answered when the sign-out is over, while the watch also shows the step
    // `signing_out` before it.
    EXPECT_EQ(answer.find("account")->find("status")->as_string(), "signed_out");
    ASSERT_TRUE(until("signed_out"));
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.front().status, "signing_out");
    EXPECT_TRUE(seen_.back().problem.empty());
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->has_value());
    // The service was told to end this one session, not the player's others.
    EXPECT_NE(auth_state().find(R"("logouts": ["local"])"), std::string::npos) << auth_state();
    // Signed out already: no call at all.
    auto calls = json::parse_content(standin_.log())->as_array().size();
    EXPECT_EQ(state_of(request(R"("auth_logout")")), "account");
    // The number of logged requests is unchanged: a sign-out without a session is answered from
    // the daemon's own state.
    EXPECT_EQ(json::parse_content(standin_.log())->as_array().size(), calls);
}

TEST_F(AccountTest, SignOutOfflineIsStillLocal) {
    sign_in_with_password();
    // libcurl sends again whenever a reused connection drops, once per idle
    // connection it holds: none of them is answered.
    standin_.script(R"({"path":"/auth/v1/logout","drop":true,"times":10})");
    auto answer = request(R"("auth_logout")");
    ASSERT_EQ(state_of(answer), "account");
    // Signed out all the same; the problem tells that the service could not be informed, so the
    // session may live on there.
    ASSERT_TRUE(until("signed_out", "remote_sign_out"));
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->has_value());
}

TEST_F(AccountTest, SignOutThatCannotClearBlocksSignIn) {
    sign_in_with_password();
    auto path = session_store::session_file_path(store().key()).value();
    // A directory in the place of the session file makes clearing it fail, without touching
    // permissions that a privileged test run would ignore.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(problem_of(request(R"("auth_logout")")), "secure_storage");
    ASSERT_TRUE(until("sign_out_failed", "secure_storage"));
    // As long as the old session may still be on the disk, no new sign-in is allowed to begin.
    EXPECT_EQ(problem_of(request(R"("auth_password_begin")")), "busy");
    // The directory is empty, so remove takes it away. The sign-out asked for again then succeeds
    // and sign-in is open once more.
    std::filesystem::remove(path);
    EXPECT_EQ(state_of(request(R"("auth_logout")")), "account");
    ASSERT_TRUE(until("signed_out"));
    EXPECT_FALSE(begin_password().empty());
}

TEST_F(AccountTest, TwoSignOutsAtOnce) {
    sign_in_with_password();
    // Holds the first sign-out in its call to the service for 1.5 s, long enough for the second to
    // meet it.
    standin_.script(R"({"path":"/auth/v1/logout","status":204,"delay_ms":1500})");
    // request waits for its answer, so the first sign-out needs a thread of its own.
    std::thread first([&] { EXPECT_EQ(state_of(request(R"("auth_logout")")), "account"); });
    // The second must not be sent before the first is under way, or either of them might be the
    // one refused.
    ASSERT_TRUE(until("signing_out"));
    EXPECT_EQ(problem_of(request(R"("auth_logout")")), "busy");
    first.join();
}

TEST_F(AccountTest, SignOutEverywhere) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    // Without a session there is nothing to prove to the platform who is asking.
    EXPECT_EQ(problem_of(request(R"("auth_logout_everywhere")")), "session_expired");
    // sign_in_with_password starts the daemon itself, so this one has to end first.
    stop_daemon();
    seen_.clear();

    sign_in_with_password();
    standin_.script(R"({"path":"/v1/account/sign-out-everywhere","status":429,"body":"{}"})");
    // A refusal by the platform leaves all as it was: no new snapshot, and the session still in
    // the file.
    EXPECT_EQ(problem_of(request(R"("auth_logout_everywhere")")), "rate_limited");
    EXPECT_FALSE(next(300ms)) << "a refused sign-out changed the snapshot";
    auto loaded = session_store::load(store());
    ASSERT_TRUE(loaded && *loaded);

    // Accepted by the platform, but the authentication service is down.
    // libcurl sends again whenever a reused connection drops, once per idle
    // connection it holds: none of them is answered.
    standin_.script(R"({"path":"/auth/v1/logout","drop":true,"times":10})");
    auto answer = request(R"("auth_logout_everywhere")");
    EXPECT_EQ(state_of(answer), "account") << problem_of(answer);
    // The platform has agreed, so the sign-out is carried through locally although the last call
    // fails. The problem differs from the one after an ordinary sign-out.
    ASSERT_TRUE(until("signed_out", "remote_sign_out_everywhere"));
    // The refused request and the accepted one; the dropped logout calls did not make it ask
    // again.
    EXPECT_EQ(requests_to("/v1/account/sign-out-everywhere"), 2);
    loaded = session_store::load(store());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->has_value());
}

TEST_F(AccountTest, LockedKeyringShowsRestoringUntilUnlocked) {
    seed_session();
    // The test build's stand-in for a locked keyring collection.
    auto lock = home_.path() / "keyring-locked";
    { std::ofstream(lock) << ""; }
    ::setenv("VANTOR_TEST_KEYRING_LOCK", lock.c_str(), 1);
    // The variable is set just for this start: the child has its copy, and removing it here keeps
    // it from later tests.
    start_daemon();
    ::unsetenv("VANTOR_TEST_KEYRING_LOCK");
    watch();
    auto locked = until("restoring", "keychain_locked");
    ASSERT_TRUE(locked);
    // Retried every 2 s without a new snapshot, and without a request.
    EXPECT_FALSE(next(4500ms));
    // The token cannot be read while the keyring is locked, so there is nothing to ask the
    // platform with.
    EXPECT_EQ(standin_.log(), "[]");
    std::filesystem::remove(lock);
    // The next retry comes within 2 s of the file's removal; the rest of the 5 s is for the
    // sign-in itself.
    auto signed_in = until("signed_in", "", 5000ms);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->player, "usr_local_player");
}

TEST_F(AccountTest, AnAttemptWhoseAnswerWasNotDeliveredIsCancelled) {
    start_daemon();
    watch();
    auto before = until("signed_out");
    ASSERT_TRUE(before);
    send_and_leave(R"("auth_password_begin")");
    // The attempt began and ended; a watcher on a busy machine may be sent
    // only the newer of the two snapshots, so the revision tells.
    auto after = until("signed_out");
    ASSERT_TRUE(after);
    // One revision for the beginning and one for the cancelling, so at least two more than before.
    EXPECT_GE(after->revision, before->revision + 2);
    // An attempt left open would make this begin `busy`.
    EXPECT_FALSE(begin_password().empty());
}

// ---- The public catalogue through the daemon ----

// What the control tool printed for `catalog`, and its exit status.
std::pair<int, std::string> control_catalog(const std::filesystem::path& data) {
    // Standard output alone is captured; messages on standard error go to the test's own.
    const std::string command = std::string(VANTOR_CONTROL_BINARY) + " catalog --data-dir '" + data.string() + "'";
    FILE* out = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    const int status = ::pclose(out);
    // A tool ended by a signal has no exit status and counts as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST_F(AccountTest, CatalogPrintsTheStandInPage) {
    start_daemon();
    // Nobody is signed in and no watch is open: the catalogue needs neither.
    auto [status, printed] = control_catalog(data_);
    EXPECT_EQ(status, 0);
    std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/tests/platform/catalogue/expected_page.json");
    std::stringstream expected;
    expected << in.rdbuf();
    auto got = json::parse_tree(printed);
    ASSERT_TRUE(got) << printed;
    // Compares parsed values, so a difference in spacing does not count. The printed text is shown
    // when they differ.
    EXPECT_EQ(*got, *json::parse_tree(expected.str())) << printed;

    std::vector<json::Value> reads;
    auto log = json::parse_tree(standin_.log());
    for (auto& entry : log->as_array()) {
        // Keeps the reads of the list itself; requests of other paths are not judged here.
        if (entry.find("path")->as_string() == "/v1/store/games") reads.push_back(std::move(entry));
    }
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].find("query")->as_string(), "limit=50&includeImageVariants=true");
    std::map<std::string, std::string> headers;
    for (const auto& pair : reads[0].find("headers")->as_array()) {
        std::string name = pair.as_array()[0].as_string();
        // Header names are compared without regard to case, so they are stored in lower case. The
        // cast is needed because tolower is undefined for negative values of char.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        headers[name] = pair.as_array()[1].as_string();
    }
    EXPECT_EQ(headers["user-agent"], "VantorDesktop/1.0.14");
    EXPECT_EQ(headers["accept"], "*/*");
    // The read carries no credentials. The map's count is used here because operator[] would add
    // the name it looks for.
    EXPECT_EQ(headers.count("authorization"), 0u);
    EXPECT_EQ(headers.count("accept-encoding"), 0u);
}

// ---- Library titles and artwork from the catalogue's reads ----

TEST_F(AccountTest, CatalogReadRefreshesTheLibrarysTitles) {
    // The records' keys: the SHA-256 of "game_sample" and "game_orbit".
    const std::string sample = "e37c9f2ff2fcb1f944b3b2dd40dbf6423f5a090d0e293d7823d3a574b972ece4";
    const std::string orbit = "58529e4ddb6655c270bbfc49424240f9cb5666db1523e66156ec797ac3d89e3a";
    const std::string orbit_art = "/v1/store/games/game_orbit/publications/pub1/images/shot1/variants/512";
    // Builds one journal record as text, keyed by the hash, so that the test does not rely on the
    // journal's own writer.
    auto entry = [](const std::string& key, const std::string& id, const std::string& title, const std::string& art) {
        return "\"" + key + R"(":{"gameId":")" + id + R"(","title":")" + title + R"(","artwork":")" + art +
               R"(","status":"not_installed","priority":0,"players":{}})";
    };
    // The journal is written before the daemon starts, since it is read at the start.
    std::filesystem::create_directory(data_ / "library");
    std::ofstream(data_ / "library" / "journal.json")
        << R"({"version":7,"records":{)" +
               entry(sample, "game_sample", "Old title", "/v1/store/games/game_sample/old") + "," +
               entry(orbit, "game_orbit", "Old orbit", orbit_art) +
               R"(},"preferences":{"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,)"
               R"("scheduleStart":0,"scheduleEnd":0,"pauseUpdates":false},"location":null})";
    auto journal = [this] {
        // Opens the file again on each call and so sees the daemon's latest write. Text that does
        // not parse gives a null value, for which `field` returns an empty string.
        std::ifstream in(data_ / "library" / "journal.json");
        std::stringstream text;
        text << in.rdbuf();
        return json::parse_tree(text.str()).value_or(json::Value());
    };
    auto field = [](const json::Value& j, const std::string& key, const char* name) {
        const json::Value* records = j.kind() == json::Kind::object ? j.find("records") : nullptr;
        const json::Value* record = records ? records->find(key) : nullptr;
        const json::Value* value = record ? record->find(name) : nullptr;
        return value && value->kind() == json::Kind::string ? value->as_string() : std::string();
    };
    start_daemon();
    // The start alone changes no title.
    ASSERT_EQ(field(journal(), sample, "title"), "Old title");
    // One game's detail refreshes that game alone.
    auto detail = request(R"({"game_detail":{"game":"game_sample"}})");
    ASSERT_EQ(state_of(detail), "game_detail");
    EXPECT_EQ(field(journal(), sample, "title"), "Sample Game");
    // The second record is the control: it still has its old title after the first game's detail
    // was read.
    EXPECT_EQ(field(journal(), orbit, "title"), "Old orbit");
    // The shelf refreshes every game on it.
    ASSERT_EQ(control_catalog(data_).first, 0);
    EXPECT_EQ(field(journal(), sample, "title"), "Sample Game");
    EXPECT_EQ(field(journal(), sample, "artwork"),
              "/v1/store/games/game_sample/publications/pub1/images/shot1/variants/512");
    EXPECT_EQ(field(journal(), orbit, "title"), "Orbit Garden");
    // This record held the current address from the beginning, and the refresh leaves it so while
    // the title changes.
    EXPECT_EQ(field(journal(), orbit, "artwork"), orbit_art);

    // The journal it wrote opens again.
    stop_daemon();
    start_daemon();
    EXPECT_EQ(field(journal(), sample, "title"), "Sample Game");
}

// The largest number of the stand-in's logged requests in flight at once.
std::size_t most_in_flight(const json::Value& log) {
    // Each request gives +1 at its start and -1 at its end, and the running sum over sorted times
    // is the number in flight. Pairs sort by time and then by step, so at equal times -1 comes
    // first and requests that merely touch do not overlap: 0-2, 1-3 and 3-4 give 2.
    std::vector<std::pair<double, int>> events;
    for (const auto& entry : log.as_array()) {
        const json::Value* end = entry.find("end");
        // A request without an end has not been finished and is left out.
        if (!end) continue;
        events.emplace_back(std::stod(entry.find("time")->as_number().text), +1);
        events.emplace_back(std::stod(end->as_number().text), -1);
    }
    std::sort(events.begin(), events.end());
    int now = 0, most = 0;
    for (const auto& [at, step] : events) most = std::max(most, now += step);
    return static_cast<std::size_t>(most);
}

TEST_F(AccountTest, EveryCatalogueCommandAnswersFromTheStandIn) {
    start_daemon();
    const std::string cdn = [&] {
        std::ifstream in(standin_.endpoints_file());
        std::stringstream text;
        text << in.rdbuf();
        return json::parse_content(text.str())->find("cdn_origin")->as_string();
    }();
    const std::string badge = cdn + "/passport/badge.png";
    // The digest comes from curl and sha256sum, independently of the daemon, which has to reach
    // the same one.
    const std::string digest =
        testing::shell_output("curl -s --cacert " + testing::shell_quote(standin_.ca_bundle()) + " " +
                              testing::shell_quote(badge) + " | sha256sum | cut -d' ' -f1");
    using namespace protocol::command;
    // Each command with the state its answer must have; two kinds of picture share the state
    // `artwork`, as the list and the single idea share `ideas`.
    const std::pair<protocol::Command, std::string_view> commands[] = {
        {Catalog{}, "catalog"},
        {Artwork{"/v1/store/games/game_sample/publications/pub_1/images/img_1/variants/512"}, "artwork"},
        {GameDetail{"game_sample", std::nullopt}, "game_detail"},
        {Ideas{ideas::List{}}, "ideas"},
        {Ideas{ideas::One{"idea_gardens"}}, "ideas"},
        {GameComments{"game_sample", {}, std::nullopt}, "game_comments"},
        {GameUpdates{"game_sample", std::nullopt, std::nullopt}, "game_updates"},
        {StoreItems{std::nullopt, std::nullopt, "usr_nobody"}, "store_items"},
        {StoreItems{std::nullopt, "game_sample", std::nullopt}, "store_items"},
        {PassportArtwork{badge, digest}, "artwork"},
    };
    for (const auto& [command, state] : commands) {
        SCOPED_TRACE(std::string(protocol::command_name(protocol::command_kind(command))));
        auto answer = client::request_with_deadline(command, data_);
        ASSERT_TRUE(answer.has_value()) << answer.error().report();
        EXPECT_EQ(protocol::response_state(*answer), state);
        // Pictures come back as data addresses, so a client can show them without a request of its
        // own. The message prints the first 40 characters instead of a whole picture.
        if (const auto* data = std::get_if<protocol::response::Artwork>(&*answer)) {
            EXPECT_TRUE(data->data.starts_with("data:image/")) << data->data.substr(0, 40);
        }
    }
    // A picture whose digest is not the one given is refused.
    std::string other = digest;
    // Changes the first digit to another valid one, so the digest is well formed and merely wrong.
    other[0] = other[0] == '0' ? '1' : '0';
    auto refused = client::request_with_deadline(PassportArtwork{badge, other}, data_);
    // The refusal is an answer and not a failed exchange, hence a value whose state is `rejected`.
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(protocol::response_state(*refused), "rejected");

    // The game's page with every answer 200 ms late: its updates and newest
    // comments, and never more than nine requests at once.
    standin_.reset();
    // The delay makes requests overlap in the log; answered at once, they could look as if they
    // came one after another.
    standin_.call("POST", "/delay", R"({"ms":200})");
    auto detail = client::request_with_deadline(GameDetail{"game_sample", std::nullopt}, data_);
    ASSERT_TRUE(detail.has_value());
    const auto& page = std::get<protocol::response::GameDetail>(*detail).detail;
    ASSERT_EQ(page.updates.size(), 4u);
    EXPECT_EQ(page.updates[0].title, "Update 1");
    ASSERT_TRUE(page.comments);
    EXPECT_EQ(page.comments->items.size(), 3u);
    const auto log = json::parse_content(standin_.log()).value();
    EXPECT_EQ(log.as_array().size(), 11u);
    // The upper limit is the rule that must hold. The lower one shows that the page's reads do run
    // side by side: eleven in a row would never reach six.
    EXPECT_LE(most_in_flight(log), 9u);
    EXPECT_GE(most_in_flight(log), 6u);
}

// ---- The browser sign-in, with curl as the browser ----

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the percent sign: "%41" gives 0x41 = 65, 'A'. A percent sign
        // too near the end is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            // In a query a plus sign stands for a space.
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// The query pairs of an address, in order and decoded.
std::vector<std::pair<std::string, std::string>> query_of(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> pairs;
    auto at = url.find('?');
    if (at == std::string::npos) return pairs;
    std::string_view rest = std::string_view(url).substr(at + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        // Pairs are cut before they are decoded, so a "%26" inside a value does not end it. The
        // redirect address depends on this, as it is itself a value with a query of its own.
        auto pair = rest.substr(0, amp);
        auto eq = pair.find('=');
        // A name without "=" is kept with an empty value. Names may repeat and keep their order.
        pairs.emplace_back(percent_decoded(pair.substr(0, eq)),
                           eq == std::string_view::npos ? "" : percent_decoded(pair.substr(eq + 1)));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return pairs;
}

// What curl printed (-i: heads and bodies), and whether it succeeded.
std::pair<int, std::string> curl(const std::vector<std::string>& args) {
    // The arguments are put in single quotes, so they must not contain one. -i prints the head of
    // each answer, redirects included.
    std::string line = "curl -sS -i --max-time 20";
    for (const auto& arg : args) line += " '" + arg + "'";
    line += " 2>/dev/null";
    std::string out;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return {-1, out};
    std::array<char, 4096> buffer;
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    // This is the raw wait status, not the exit code; callers ask only whether it is 0.
    return {::pclose(pipe), out};
}

// The whole answer of the daemon's listener, compared byte for byte. The 62 is the length of the
// last line and has to change with it.
const std::string kAccepted =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 62\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
    "Connection: close\r\n"
    "\r\n"
    "Return to Vantor to finish signing in. You can close this tab.";

class BrowserSignInTest : public AccountTest {
protected:
    struct Started {
        // A number here, where the password attempts have a text.
        std::uint64_t attempt = 0;
        std::string url;
        std::string redirect;  // where the browser returns, with the state
        std::string state;
    };
    Started begin(const std::string& provider) {
        auto answer = request(R"({"auth_begin":{"provider":")" + provider + R"("}})");
        EXPECT_EQ(state_of(answer), "auth_url") << problem_of(answer);
        Started started;
        // The failure is already recorded; returning early keeps the reads below from using
        // members that are not there.
        if (state_of(answer) != "auth_url") return started;
        started.attempt = answer.find("attempt")->as_number().u;
        started.url = answer.find("url")->as_string();
        // Two rounds of decoding: the first yields the redirect address from the outer query, the
        // second the state from that address.
        for (const auto& [name, value] : query_of(started.url))
            if (name == "redirect_to") started.redirect = value;
        for (const auto& [name, value] : query_of(started.redirect))
            if (name == "state") started.state = value;
        return started;
    }
    // Gives -1 for an address that is not plain HTTP on the loopback interface. stoi stops at the
    // first character that is no digit, so "50123/?state=x" gives 50123.
    static int port_of(const std::string& redirect) {
        const std::string prefix = "http://127.0.0.1:";
        if (redirect.rfind(prefix, 0) != 0) return -1;
        return std::stoi(redirect.substr(prefix.size()));
    }
    // The browser through the authorise page and back to the listener.
    std::string through_the_authorise_page(const Started& started) {
        auto [status, out] = curl({"-L", "--cacert", standin_.ca_bundle(), started.url});
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

TEST_F(BrowserSignInTest, GoogleThroughTheAuthorisePage) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto started = begin("google");
    ASSERT_TRUE(until("signing_in"));

    std::vector<std::string> names;
    for (const auto& [name, value] : query_of(started.url)) names.push_back(name);
    // A vector compares the order of the names as well as their presence.
    EXPECT_EQ(names, (std::vector<std::string>{"provider", "redirect_to", "code_challenge", "code_challenge_method",
                                               "prompt"}));
    EXPECT_NE(started.url.find("/auth/v1/authorize?provider=google&"), std::string::npos) << started.url;
    EXPECT_NE(started.url.find("&code_challenge_method=s256&prompt=select_account"), std::string::npos);
    const int port = port_of(started.redirect);
    // The listener's port lies in the range that is set aside for dynamic use, 49152 to 65535.
    EXPECT_GE(port, 49152);
    EXPECT_LE(port, 65535);
    // The address is rebuilt from its parts, which shows that it holds nothing else.
    EXPECT_EQ(started.redirect, "http://127.0.0.1:" + std::to_string(port) + "/?state=" + started.state);
    EXPECT_EQ(started.state.size(), 43u);

    // One attempt at a time.
    auto second = request(R"({"auth_begin":{"provider":"apple"}})");
    EXPECT_EQ(state_of(second), "auth_rejected");
    EXPECT_EQ(problem_of(second), "busy");

    auto out = through_the_authorise_page(started);
    // The output holds the heads of all the answers. Those before the listener's are redirects, so
    // the first "200 OK" starts the page to compare.
    const auto at = out.find("HTTP/1.1 200 OK");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at), kAccepted);
    EXPECT_NE(out.find("302"), std::string::npos) << out;
    auto signed_in = until("signed_in");
    ASSERT_TRUE(signed_in);
    EXPECT_FALSE(signed_in->player.empty());
    // The listener served its one return and is gone by the time the player is signed in.
    EXPECT_FALSE(testing::loopback_port_open(port));
    EXPECT_EQ(requests_to("/auth/v1/token"), 1);
}

TEST_F(BrowserSignInTest, DeclinedConsentAndAnOverlongCode) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));

    // Declined at the provider: signed out, with no problem.
    standin_.call("POST", "/auth/authorize", R"({"decline":1})");
    auto declined = begin("apple");
    // The prompt to choose an account is sent for the one provider and not for this one.
    for (const auto& [name, value] : query_of(declined.url)) EXPECT_NE(name, "prompt");
    auto out = through_the_authorise_page(declined);
    // The browser is shown the same page after a refusal; what became of the attempt is told by
    // the daemon alone.
    EXPECT_NE(out.find(kAccepted), std::string::npos) << out;
    ASSERT_TRUE(until("signed_out"));

    // A code one byte over the limit: accepted by the listener, unusable.
    auto started = begin("google");
    // Skips the authorise page and goes to the listener directly, with the right state and a code
    // of 4096 + 1 characters.
    auto [status, answer] = curl({started.redirect + "&code=" + std::string(4097, 'a')});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(answer, kAccepted);
    ASSERT_TRUE(until("error", "invalid_response"));
    // The code was dropped before the exchange, and the declined attempt had none to exchange.
    EXPECT_EQ(requests_to("/auth/v1/token"), 0);
}

TEST_F(BrowserSignInTest, CancelClosesTheListener) {
    start_daemon();
    watch();
    ASSERT_TRUE(until("signed_out"));
    auto started = begin("google");
    const int port = port_of(started.redirect);
    // The listener is open by the time the address is handed out, so a fast browser finds it.
    ASSERT_TRUE(testing::loopback_port_open(port));

    // A stale number changes nothing.
    auto stale = request(R"({"auth_cancel":{"attempt":)" + std::to_string(started.attempt + 7) + "}}");
    // The answer is the account as it stands, not an error, and the open port shows that the
    // attempt goes on.
    EXPECT_EQ(state_of(stale), "account");
    EXPECT_TRUE(testing::loopback_port_open(port));

    auto cancelled = request(R"({"auth_cancel":{"attempt":)" + std::to_string(started.attempt) + "}}");
    EXPECT_EQ(state_of(cancelled), "account");
    ASSERT_TRUE(until("signed_out"));
    // Looks for up to 100 * 10 ms = 1 s, since the port may close slightly after the cancel is
    // answered.
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        closed = !testing::loopback_port_open(port);
        if (!closed) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(closed);
    auto [status, out] = curl({started.redirect + "&code=abc"});
    // Nobody listens any more, so curl cannot connect and a late return from the browser brings no
    // code.
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(requests_to("/auth/v1/token"), 0);
}

TEST_F(BrowserSignInTest, AnAddressThatWasNotDeliveredIsCancelled) {
    start_daemon();
    watch();
    auto before = until("signed_out");
    ASSERT_TRUE(before);
    send_and_leave(R"({"auth_begin":{"provider":"google"}})");
    // The attempt began and ended; a watcher on a busy machine may be sent
    // only the newer of the two snapshots, so the revision tells.
    auto after = until("signed_out");
    ASSERT_TRUE(after);
    EXPECT_GE(after->revision, before->revision + 2);
    // A new attempt can begin at once, so the abandoned one did not stay open and block it.
    EXPECT_FALSE(begin("google").url.empty());
}

// ---- The library's commands, signed in on the stand-in ----

class LibraryCommandsTest : public AccountTest {
protected:
    static constexpr std::string_view kPlayer = "usr_local_player";

    // Signed in at start from the stored session.
    void sign_in_at_start() {
        // The session is seeded before the start, because the daemon looks for it while it starts.
        seed_session();
        start_daemon();
        watch();
        ASSERT_TRUE(until("signed_in"));
    }
    // A journal holding `sample`, installed (its build on the disk) with a
    // newer release offered (unless told otherwise), and another player's game.
    void write_journal(bool newer_offered = true) {
        // Must be called before the daemon starts. The second record belongs to another player and
        // must not show up in the tests' answers.
        library::Journal journal;
        library::Record sample;
        sample.game_id = "game_sample";
        sample.title = "Sample";
        sample.status = library::Status::complete;
        sample.installed = json::read_text<library::Installation>(library::fixtures::download("game_sample")).value();
        // Receipt and installation are the same build, as after a finished install.
        sample.receipt = sample.installed;
        std::string newer = library::fixtures::download("game_sample");
        // Swaps the first version id for another of the same length, which makes the offered
        // release differ from the installed one.
        newer.replace(newer.find("sv_1"), 4, "sv_2");
        if (newer_offered) sample.available = json::read_text<library::Installation>(newer).value();
        // A record is listed for the players named in it; an entry with default values is enough.
        sample.players[std::string(kPlayer)] = library::Personal{};
        journal.records[library::record_key("game_sample")] = sample;
        library::Record other;
        other.game_id = "game_other";
        other.title = "Other";
        other.players["usr_someone_else"] = library::Personal{};
        journal.records[library::record_key("game_other")] = other;
        std::filesystem::create_directories(data_ / "library");
        std::ofstream(data_ / "library" / "journal.json") << library::journal_bytes(journal).value();
        // The build's folder is made but left empty. That is enough for the game to count as
        // installed, and a launch finds no program in it.
        std::filesystem::create_directories(data_ / "games" / library::record_key("game_sample") / "content" /
                                            (library::fixtures::hex('b', 64) + ".game"));
    }
    json::Value install(const std::string& game) {
        return request(R"({"install":{"game_id":")" + game + R"(","title":"Sample","artwork":null}})");
    }
    json::Value download(const std::string& game, const std::string& action) {
        return request(R"({"download":{"game_id":")" + game + R"(","action":")" + action + R"("}})");
    }
    // The player is named in the command itself, so a test can ask on behalf of somebody who is
    // not signed in.
    json::Value private_download(const std::string& player, const std::string& action) {
        return request(R"({"private_download":{"player_id":")" + player +
                       R"(","game_id":"game_private","release_id":"rel_1","action":")" + action + R"("}})");
    }
    json::Value private_install(const std::string& targets) {
        return request(R"({"private_install":{"player_id":")" + std::string(kPlayer) +
                       R"(","version":{"environmentId":")" +
                       std::string(environment::private_version_environment_id(environment::kBuildEnvironment)) +
                       R"(","gameId":"game_private","releaseId":"rel_1","gameName":"Private One",)"
                       R"("creatorId":"creator_1","targets":)" +
                       targets + R"(,"expiresAt":"2100-01-01T00:00:00Z"}}})");
    }
    // The answer's item of the game (of the private release, when given).
    static const json::Value* item(const json::Value& answer, std::string_view game, bool private_release = false) {
        const json::Value* library = answer.kind() == json::Kind::object ? answer.find("library") : nullptr;
        if (!library) return nullptr;
        for (const auto& entry : library->find("items")->as_array()) {
            // A game can be listed twice, from the store and as a private release; the presence of
            // the release id tells the two apart. The pointer lasts as long as `answer` does.
            if (entry.find("gameId")->as_string() == game &&
                (entry.find("privateReleaseId") != nullptr) == private_release)
                return &entry;
        }
        return nullptr;
    }
    // The game's release answers wait 30 s: an install task stays in its
    // release check until it is stopped.
    void hold_release_answers(const std::string& game) {
        standin_.script(R"({"path":"/v1/store/games/)" + game +
                        R"(/release","status":404,"delay_ms":30000,"times":5})");
    }
    // Takes the result of `item` as it is: a null entry, an absent member and a value that is no
    // string all give "".
    static std::string field(const json::Value* entry, std::string_view name) {
        const json::Value* value = entry ? entry->find(name) : nullptr;
        return value && value->kind() == json::Kind::string ? value->as_string() : std::string();
    }
};

TEST_F(LibraryCommandsTest, InstallAndTheDownloadActions) {
    sign_in_at_start();
    // The install task's release check waits: the task runs meanwhile.
    hold_release_answers("game_sample");
    auto installed = install("game_sample");
    ASSERT_EQ(state_of(installed), "library") << problem_of(installed);
    EXPECT_EQ(installed.find("library")->find("playerId")->as_string(), kPlayer);
    EXPECT_EQ(field(item(installed, "game_sample"), "status"), "queued");
    // A game whose task is running cannot be installed a second time.
    EXPECT_EQ(problem_of(install("game_sample")), "busy");
    // The dot makes the id invalid, and the command is refused for that alone.
    EXPECT_EQ(problem_of(install("bad.id")), "invalid_release");

    // Not installed: nothing to play; its download runs: no update.
    EXPECT_EQ(problem_of(download("game_sample", "play")), "invalid_release");
    EXPECT_EQ(problem_of(download("game_sample", "update")), "busy");
    EXPECT_EQ(state_of(download("game_sample", "prioritize")), "library");
    auto paused = download("game_sample", "pause");
    ASSERT_EQ(state_of(paused), "library") << problem_of(paused);
    EXPECT_EQ(field(item(paused, "game_sample"), "status"), "paused");
    // The same command was `busy` while the task ran; paused, the answer is about the game, which
    // has no installed build to update.
    EXPECT_EQ(problem_of(download("game_sample", "update")), "invalid_release");
    // The pause is saved, not just shown, so it would hold after a restart.
    EXPECT_NE(read_journal().find(R"("status":"paused")"), std::string::npos);

    auto cancelled = download("game_sample", "cancel");
    ASSERT_EQ(state_of(cancelled), "library") << problem_of(cancelled);
    // The game was never installed, so cancelling its download removes it from the list and its
    // record from the journal.
    EXPECT_EQ(item(cancelled, "game_sample"), nullptr);
    EXPECT_EQ(read_journal().find("game_sample"), std::string::npos);
    EXPECT_EQ(problem_of(download("game_sample", "pause")), "invalid_release");

    EXPECT_EQ(problem_of(private_download(std::string(kPlayer), "update")), "invalid_release");
    // Another player's id is refused as if nobody were signed in, before the release is looked at;
    // with the right player the same command fails because no such release is recorded.
    EXPECT_EQ(problem_of(private_download("usr_someone_else", "pause")), "sign_in_required");
    EXPECT_EQ(problem_of(private_download(std::string(kPlayer), "pause")), "invalid_release");
}

// No game launcher is built in yet: play goes through the release check and
// the game's preparation, and the launcher's answer ends the launch.
TEST_F(LibraryCommandsTest, PlayOfAnInstalledDownloadWithoutAProgramEndsProgramMissing) {
    // No update waits: it would start once the launch ended.
    write_journal(false);
    // The offer travels as text inside the JSON body, so write_string quotes and escapes it; the
    // closing brace is added when the body is sent.
    std::string body = R"({"game":"game_sample","offer":)";
    json::write_string(body, R"({"storeDownload":)" + library::fixtures::download("game_sample") + R"(,"delivery":)" +
                                 library::fixtures::kDelivery + R"(,"runtimeSandbox":"reviewed"})");
    standin_.call("POST", "/store/release", body + "}");
    sign_in_at_start();

    auto started = download("game_sample", "play");
    ASSERT_EQ(state_of(started), "library") << problem_of(started);
    std::string launch = field(item(started, "game_sample"), "launch");
    // Both are right: the launch runs on its own and may have ended before the answer was written.
    EXPECT_TRUE(launch == "starting" || launch == "idle") << launch;
    json::Value ended;
    // Asks for up to 500 * 20 ms = 10 s until the launch is over.
    for (int i = 0; i < 500; ++i) {
        ended = request(R"("library_watch")");
        if (field(item(ended, "game_sample"), "launch") == "idle") break;
        std::this_thread::sleep_for(20ms);
    }
    const json::Value* entry = item(ended, "game_sample");
    EXPECT_EQ(field(entry, "launch"), "idle");
    // Its folder holds nothing to start.
    EXPECT_EQ(field(entry, "problem"), "program_missing");
    // The failed launch is told in `problem` and does not change the installed game's status.
    EXPECT_EQ(field(entry, "status"), "complete");
    // The release was checked once for this launch, as the journal offered no update that would
    // have asked again.
    EXPECT_EQ(requests_to("/v1/store/games/game_sample/release"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(data_ / "logs"));
    // The daemon goes on, and the game can be asked to play again.
    auto again = download("game_sample", "play");
    EXPECT_EQ(state_of(again), "library") << problem_of(again);
}

TEST_F(LibraryCommandsTest, PrivateInstallTakesTheAuthorizedRelease) {
    sign_in_at_start();
    // The one target offered is for another system, so there is nothing this install could use.
    EXPECT_EQ(problem_of(private_install(R"([{"platform":"macos","version":"1.0"}])")), "architecture_unavailable");
    // The store offers nothing for it yet.
    EXPECT_EQ(problem_of(private_install(R"([{"platform":"windows","version":"2.0"}])")), "release_unavailable");

    // Its parts would come from the stand-in, which has none of them.
    const std::string delivery =
        R"({"url":")" + standin_.origin() + R"(/files/none","expiresAt":"2099-01-01T00:00:00Z"})";
    // An offer with valid receipts whose delivery address leads nowhere: it is accepted and
    // queued, and its parts cannot arrive.
    const std::string offer = "{" + library::fixtures::receipt_members("game_private", "private") +
                              R"(,"artifactDelivery":)" + delivery + R"(,"runtimeDelivery":)" + delivery + "}";
    std::string body = R"({"game":"game_private","offer":)";
    json::write_string(body, offer);
    standin_.call("POST", "/store/release", body + "}");
    // Of the two targets the second one fits, and its version is the label expected below.
    auto added = private_install(R"([{"platform":"macos","version":"1.0"},{"platform":"windows","version":"2.0"}])");
    ASSERT_EQ(state_of(added), "library") << problem_of(added);
    // The `true` asks for the private entry of this game.
    const json::Value* entry = item(added, "game_private", true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(field(entry, "privateReleaseId"), "rel_1");
    EXPECT_EQ(field(entry, "privateVersionLabel"), "2.0");
    EXPECT_EQ(field(entry, "title"), "Private One");
    EXPECT_EQ(field(entry, "status"), "queued");
    EXPECT_NE(read_journal().find(R"("releaseId":"rel_1")"), std::string::npos);
    // The install's own check, refused then granted; then its task asks
    // again for the release it recorded.
    for (int i = 0; i < 500 && requests_to("/v1/store/games/game_private/release") < 3; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(requests_to("/v1/store/games/game_private/release"), 3);

    // Finds the task still there to pause, although its parts cannot be fetched.
    auto paused = private_download(std::string(kPlayer), "pause");
    ASSERT_EQ(state_of(paused), "library") << problem_of(paused);
    EXPECT_EQ(field(item(paused, "game_private", true), "status"), "paused");
}

TEST_F(LibraryCommandsTest, OnlyThePlayersGamesAndSignOutWithinFiveSeconds) {
    write_journal();
    sign_in_at_start();
    // The update's own release check waits 30 s, so it is still running in all the steps that
    // follow.
    hold_release_answers("game_sample");
    auto updating = download("game_sample", "update");
    ASSERT_EQ(state_of(updating), "library") << problem_of(updating);
    EXPECT_EQ(field(item(updating, "game_sample"), "status"), "queued");
    EXPECT_EQ(item(updating, "game_other"), nullptr);
    // The journal holds two games and one is listed: the other names a different player.
    EXPECT_EQ(updating.find("library")->find("items")->as_array().size(), 1u);
    // The other player's game is answered like one that does not exist.
    EXPECT_EQ(problem_of(download("game_other", "pause")), "invalid_release");
    EXPECT_EQ(problem_of(download("game_sample", "uninstall")), "busy");

    auto waiting = download("game_sample", "play");
    ASSERT_EQ(state_of(waiting), "library") << problem_of(waiting);
    // A play during an update is accepted and waits for it, and a second one is refused while the
    // first is waiting.
    EXPECT_EQ(field(item(waiting, "game_sample"), "launch"), "updating");
    EXPECT_EQ(problem_of(download("game_sample", "play")), "busy");

    // The update the launch waits for is stopped; the sign-out goes on.
    const auto start = std::chrono::steady_clock::now();
    auto out = request(R"("auth_logout")");
    EXPECT_EQ(state_of(out), "account");
    // The held answer would take 30 s, so an end within 5 s shows that the task was stopped and
    // not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // After the sign-out both an install and a download action are refused, although the journal
    // still has the game.
    EXPECT_EQ(problem_of(install("game_sample")), "sign_in_required");
    EXPECT_EQ(problem_of(download("game_sample", "resume")), "sign_in_required");
}

// The library's player: the snapshot's playerId, empty when it names nobody.
std::string library_player(const json::Value& answer) {
    const json::Value* library = answer.kind() == json::Kind::object ? answer.find("library") : nullptr;
    const json::Value* player = library ? library->find("playerId") : nullptr;
    return player && player->kind() == json::Kind::string ? player->as_string() : std::string();
}

// A start offline: the saved sign-in is restored while the platform cannot
// be reached. The player's installed game is listed meanwhile, but nothing
// runs for them before the session exists; once they are back, it plays.
TEST_F(LibraryCommandsTest, AStartOfflineListsThePlayersGamesAndPlaysOnceTheyAreBack) {
    // No newer release is recorded, so no update comes between the launch and its end.
    write_journal(false);
    std::string body = R"({"game":"game_sample","offer":)";
    json::write_string(body, R"({"storeDownload":)" + library::fixtures::download("game_sample") + R"(,"delivery":)" +
                                 library::fixtures::kDelivery + R"(,"runtimeSandbox":"reviewed"})");
    standin_.call("POST", "/store/release", body + "}");
    seed_session();
    // Two tries refused as an unreachable platform answers; the third, 6 s on, lets the player in.
    standin_.script(R"({"path":"/auth/v1/token","status":503,"body":"{}","times":2})");
    start_daemon();
    watch();
    auto offline = until("restoring", "unavailable");
    ASSERT_TRUE(offline);
    // Account and library differ on purpose during the restore: the account names no player yet,
    // while the library already lists the games of the saved one.
    EXPECT_TRUE(offline->player.empty()) << "the account names nobody until the restore is done";

    auto during = request(R"("library_watch")");
    EXPECT_EQ(library_player(during), kPlayer);
    const json::Value* sample = item(during, "game_sample");
    ASSERT_NE(sample, nullptr);
    // What is installed is known from the journal, with no help from the platform.
    EXPECT_TRUE(sample->find("installed")->as_bool());
    EXPECT_EQ(item(during, "game_other"), nullptr);
    // Refused as before while no session is held, and nothing asked of the platform.
    EXPECT_EQ(problem_of(download("game_sample", "play")), "sign_in_required");
    EXPECT_EQ(problem_of(download("game_sample", "update")), "sign_in_required");
    EXPECT_EQ(problem_of(install("game_sample")), "sign_in_required");
    // The three refused commands were settled by the daemon alone.
    EXPECT_EQ(requests_to("/v1/store/games/game_sample/release"), 0);
    EXPECT_EQ(field(item(request(R"("library_watch")"), "game_sample"), "launch"), "idle");

    // The third try comes 2 + 4 = 6 s after the first; 30 s leaves room for a slow machine.
    auto back = until("signed_in", "", 30000ms);
    ASSERT_TRUE(back) << "never restored";
    EXPECT_EQ(back->player, kPlayer);
    EXPECT_EQ(library_player(request(R"("library_watch")")), kPlayer);
    auto started = download("game_sample", "play");
    ASSERT_EQ(state_of(started), "library") << problem_of(started);
    json::Value ended;
    for (int i = 0; i < 500; ++i) {
        ended = request(R"("library_watch")");
        if (field(item(ended, "game_sample"), "launch") == "idle") break;
        std::this_thread::sleep_for(20ms);
    }
    // The launch ran its course: the release check, then the game's folder, which holds nothing to start.
    EXPECT_EQ(field(item(ended, "game_sample"), "launch"), "idle");
    EXPECT_EQ(field(item(ended, "game_sample"), "problem"), "program_missing");
    // Still a single check, that of the accepted launch; the play refused earlier was not kept to
    // be run later.
    EXPECT_EQ(requests_to("/v1/store/games/game_sample/release"), 1);
}

// A restore that ends without a session (the platform refuses the saved
// token) leaves the library nobody's.
TEST_F(LibraryCommandsTest, ARestoreThatEndsSignedOutLeavesTheLibraryNobodys) {
    write_journal(false);
    seed_session();
    // The first answer keeps the account restoring long enough to look at the library; the second
    // then refuses the token for good.
    standin_.script(R"({"path":"/auth/v1/token","status":503,"body":"{}","times":1})");
    standin_.script(R"({"path":"/auth/v1/token","status":400,"body":"{\"error_code\":\"refresh_token_not_found\"}"})");
    start_daemon();
    watch();
    ASSERT_TRUE(until("restoring", "unavailable"));
    EXPECT_EQ(library_player(request(R"("library_watch")")), kPlayer);
    ASSERT_TRUE(until("error", "session_expired"));
    json::Value after;
    // The library may follow the account's end by a moment, so it is asked again until it names
    // nobody.
    EXPECT_TRUE(testing::eventually([&] {
        after = request(R"("library_watch")");
        return library_player(after).empty();
    })) << library_player(after);
    // Without a player nothing is listed, though the journal still holds the records.
    EXPECT_TRUE(after.find("library")->find("items")->as_array().empty());
    EXPECT_EQ(problem_of(download("game_sample", "play")), "sign_in_required");
}

// The store offers a newer release of an installed game: the update check
// asked for through the socket records it, and the snapshot shows it.
TEST_F(LibraryCommandsTest, CheckUpdatesFindsTheNewerRelease) {
    // The journal knows of no newer release, so one that turns up must come from the check.
    write_journal(false);
    sign_in_at_start();
    std::string newer = library::fixtures::download("game_sample");
    // The build's digest stays the same and only the version id changes.
    newer.replace(newer.find("sv_1"), 4, "sv_2");
    std::string offer;
    json::write_string(offer, R"({"storeDownload":)" + newer + R"(,"delivery":)" + library::fixtures::kDelivery +
                                  R"(,"runtimeSandbox":"reviewed"})");
    standin_.call("POST", "/store/release", R"({"game":"game_sample","offer":)" + offer + "}");

    auto started = request(R"({"library_manage":{"action":{"kind":"check_updates"}}})");
    ASSERT_EQ(state_of(started), "library") << problem_of(started);
    // The answer comes when the check has started; a null problem means that it was accepted.
    EXPECT_EQ(started.find("library")->find("managementProblem")->kind(), json::Kind::null);
    json::Value library;
    // Asks for up to 10 s, until the library says that the check is over.
    for (int i = 0; i < 500; ++i) {
        library = request(R"("library_watch")");
        if (!library.find("library")->find("checkingUpdates")->as_bool()) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(library.find("library")->find("checkingUpdates")->as_bool());
    EXPECT_EQ(library.find("library")->find("managementProblem")->kind(), json::Kind::null);
    const json::Value* sample = item(library, "game_sample");
    ASSERT_NE(sample, nullptr);
    // Found; the automatic update it starts may already have installed it
    // (the build with its digest is on the disk), and sv_1 is then gone.
    EXPECT_TRUE(sample->find("updateAvailable")->as_bool() ||
                read_journal().find(R"("versionId":"sv_1")") == std::string::npos);
    // Whether the new version is still offered or already installed, the journal names it.
    EXPECT_NE(read_journal().find(R"("versionId":"sv_2")"), std::string::npos);
    // A lower bound, because the automatic update asks for the release as well.
    EXPECT_GE(requests_to("/v1/store/games/game_sample/release"), 1);
    // The other player's game was not asked for.
    EXPECT_EQ(requests_to("/v1/store/games/game_other/release"), 0);
}

}  // namespace
}  // namespace vantor
