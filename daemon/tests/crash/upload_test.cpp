// Crash-report uploads against the platform stand-in over TLS, and a program
// that panics, its envelopes read by Python's sentry-sdk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crash/event.h"
#include "crash/transport.h"
#include "diagnostics/log.h"
#include "json/value.h"
#include "tests/support/platform_standin.h"

// POSIX leaves the declaration of this variable to the program. It is read below to pass the
// test's own environment on to the programs it starts.
extern char** environ;

namespace vantor::crash {
namespace {

using namespace std::chrono_literals;

// The warnings of the upload thread.
class Recorded final : public diagnostics::Receiver {
public:
    // Accepts all levels and sources, so a test that expects silence would also see an unexpected
    // line of lower level.
    bool enabled(diagnostics::Level, std::string_view) const override { return true; }
    // Turns an event into one line that tests can compare as text, such as "crash_report_rejected
    // status=429".
    void write(const diagnostics::Event& event) override {
        std::string line(event.message);
        for (const auto& f : event.fields) {
            line += " " + std::string(f.name) + "=";
            // Unsigned numbers are kept apart from text in a field. Other kinds are read as text
            // here.
            line += f.value.kind == diagnostics::FieldValue::Kind::u64 ? std::to_string(f.value.u)
                                                                       : std::string(f.value.text);
        }
        // The line is complete before the lock is taken. The lock is needed because the upload
        // thread writes while the test's thread takes.
        std::lock_guard guard(mutex);
        lines.push_back(line);
    }
    // Returns the lines so far and leaves an empty list, so the next call shows just what came
    // after this one.
    std::vector<std::string> take() {
        std::lock_guard guard(mutex);
        return std::exchange(lines, {});
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Installs the receiver on the first call and returns the same one from then on. The diagnostics
// own it, and the raw pointer kept here relies on it staying installed until the program ends.
Recorded& recorded() {
    static Recorded* receiver = [] {
        auto owned = std::make_unique<Recorded>();
        Recorded* raw = owned.get();
        diagnostics::install_receiver(std::move(owned));
        return raw;
    }();
    return *receiver;
}

struct Ran {
    // The raw status from waitpid, to be read with WIFEXITED, WIFSIGNALED and their kin. It equals
    // 0 just for a normal exit with code 0.
    int status = -1;
    std::string out;
    std::string err;
    // From just before the start of the program until it has ended and its output is read.
    std::chrono::milliseconds elapsed{};
};

// Returns at end of file, which a pipe reaches when its last write end is closed, or at an error.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Starts args[0] with the given input and waits for its end. The input is written and both outputs
// are read at the same time, since a full pipe in one direction would otherwise block the program
// and this function on each other. args[0] must be a path, as posix_spawn does not search PATH.
Ran run(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& input = "") {
    int out[2], err[2], in[2];
    // Close-on-exec keeps the test's own pipe ends out of the child. If the child inherited the
    // write end of its input, it would never see that input end. The copies made by dup2 on 0, 1
    // and 2 do not have the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The extra settings come before the inherited ones, so a lookup that stops at the first match
    // finds them even if the test's own environment has the same name.
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    // The pointers are collected after the list is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    // After the start the test gives up its copies of the child's ends. While it held a write end
    // of out or err, read_all would never reach the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    // Closing the pipe after the write is what tells the child that its input is complete, also
    // when the input is empty.
    std::thread writer([&] {
        [[maybe_unused]] auto n = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
    });
    Ran ran;
    // The error output is read on its own thread while this one reads the standard output.
    std::thread reader([&] { ran.err = read_all(err[0]); });
    ran.out = read_all(out[0]);
    reader.join();
    writer.join();
    ::close(out[0]);
    ::close(err[0]);
    ::waitpid(pid, &ran.status, 0);
    ran.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return ran;
}

class UploadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { standin_ = new testing::PlatformStandIn(); }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    void SetUp() override {
        // Forgets earlier uploads and scripted answers. The next line does the same for log lines,
        // so tests may compare whole counts and lists.
        standin_->reset();
        recorded().take();
    }

    // Taken from the endpoints file that the helper program is given too, so both ways of sending
    // reach the same address.
    static std::string dsn() {
        std::ifstream in(standin_->endpoints_file());
        std::stringstream text;
        text << in.rdbuf();
        return json::parse_tree(text.str())->find("crash_dsn")->as_string();
    }
    // The upload address without the origin, which is the form the scripted answers are matched
    // by. It relies on the address starting with the origin.
    static std::string path() { return upload_address(*parse_dsn(dsn())).substr(standin_->origin().size()); }
    static std::shared_ptr<CrashTransport> transport(std::string dsn_text = dsn()) {
        return start_crash_transport(UploadSettings{*parse_dsn(dsn_text), standin_->ca_bundle()});
    }
    // The log is a JSON array with one element for each request received, including those whose
    // answer is still held back.
    static std::size_t uploads() { return json::parse_tree(standin_->log())->as_array().size(); }
    // Prepares the answer for the next uploads to the crash path: the status, a delay before it is
    // sent, and how many requests it applies to.
    static void script(int status, int delay_ms = 0, int times = 1) {
        standin_->script(R"({"path":")" + path() + R"(","status":)" + std::to_string(status) + R"(,"delay_ms":)" +
                         std::to_string(delay_ms) + R"(,"times":)" + std::to_string(times) + "}");
    }
    // The uploads as sentry-sdk reads them.
    static json::Value read_uploads() {
        Ran ran = run({"/usr/bin/python3", std::string(VANTOR_TEST_DIR) + "/read_envelopes.py"}, {}, standin_->log());
        EXPECT_EQ(ran.status, 0) << ran.err;
        return *json::parse_tree(ran.out);
    }
    static Ran helper(std::vector<std::string> args) {
        args.insert(args.begin(), VANTOR_CRASH_HELPER);
        // The fixed home directory lets a test foresee which part of a path is replaced by ~.
        return run(args, {"VANTOR_PLATFORM_ENDPOINTS=" + standin_->endpoints_file().string(), "HOME=/opt/tester"});
    }

    static testing::PlatformStandIn* standin_;
};

testing::PlatformStandIn* UploadTest::standin_ = nullptr;

// A minimal envelope whose message carries n, so a test can tell which ones arrived and in what
// order.
std::string sample_envelope(int n) {
    json::Value event = *json::parse_content(R"({"message":"error )" + std::to_string(n) + R"("})");
    return envelope_bytes(event, "https://k@h/1", "2026-01-01T00:00:00.000Z");
}

TEST_F(UploadTest, PostsWithTheServiceHeadersAndLogsNothingOnSuccess) {
    auto t = transport();
    EXPECT_TRUE(t->flush(0ms));  // nothing pending
    script(202);
    t->send_envelope(sample_envelope(1));
    t->send_envelope(sample_envelope(2));
    // Waits until both uploads are finished, since the log and the recorded lines are not complete
    // before that.
    ASSERT_TRUE(t->flush(5s));
    json::Value read = read_uploads();
    ASSERT_EQ(read.as_array().size(), 2u);
    std::string auth;
    for (const auto& upload : read.as_array()) {
        EXPECT_EQ(upload.find("path")->as_string(), "/api/42/envelope/");
        std::string content_type;
        std::string this_auth;
        // Each header is a pair of name and value.
        for (const auto& h : upload.find("headers")->as_array()) {
            if (h.as_array()[0].as_string() == "Content-Type") content_type = h.as_array()[1].as_string();
            if (h.as_array()[0].as_string() == "X-Sentry-Auth") this_auth = h.as_array()[1].as_string();
        }
        EXPECT_EQ(content_type, "application/x-sentry-envelope");
        EXPECT_TRUE(
            this_auth.starts_with("Sentry sentry_key=0123456789abcdef0123456789abcdef, sentry_version=7, "
                                  "sentry_timestamp="))
            << this_auth;
        // One time stamp for the thread's life.
        if (!auth.empty()) {
            // The time is part of this header, so equal headers mean that it was made once and not
            // for each upload.
            EXPECT_EQ(this_auth, auth);
        }
        auth = this_auth;
    }
    EXPECT_TRUE(recorded().take().empty());
}

TEST_F(UploadTest, RefusalsAreLoggedWithTheirStatusAndNotRetried) {
    auto t = transport();
    // The last status is a success and must leave no line, so four uploads give three lines.
    // Exactly four requests for four envelopes show that none was sent twice.
    for (int status : {429, 413, 500, 200}) {
        script(status);
        t->send_envelope(sample_envelope(status));
    }
    ASSERT_TRUE(t->flush(10s));
    EXPECT_EQ(uploads(), 4u);
    EXPECT_EQ(recorded().take(),
              (std::vector<std::string>{"crash_report_rejected status=429", "crash_report_rejected status=413",
                                        "crash_report_rejected status=500"}));
}

TEST_F(UploadTest, RefusedConnectionIsARequestFailure) {
    // A port that nobody listens on: the stand-in's, once it is taken down
    // would race; a fresh socket bound and closed gives one.
    std::string closed = dsn();
    // Keeps the DSN up to its last colon and replaces what follows with port 1 and the project 42.
    closed = closed.substr(0, closed.rfind(':') + 1) + "1/42";
    auto t = transport(closed);
    t->send_envelope(sample_envelope(1));
    // flush returns true once nothing is pending, even though the upload failed. The failure shows
    // in the log line alone.
    ASSERT_TRUE(t->flush(10s));
    EXPECT_EQ(recorded().take(), (std::vector<std::string>{"crash_report_failed error_class=request"}));
}

TEST_F(UploadTest, StallOfTenSecondsIsATimeout) {
    auto t = transport();
    // The answer comes after 12 s, beyond the limit of ten seconds on an upload.
    script(200, 12'000);
    auto start = std::chrono::steady_clock::now();
    t->send_envelope(sample_envelope(1));
    ASSERT_TRUE(t->flush(20s));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 9500ms);
    // Below the 12 s of the answer, so the wait was ended by the limit and not by the reply.
    EXPECT_LT(took, 11500ms);
    EXPECT_EQ(recorded().take(), (std::vector<std::string>{"crash_report_failed error_class=timeout"}));
}

TEST_F(UploadTest, WhileAnUploadHangsThirtyTwoMoreWaitAndTheNextIsDiscarded) {
    auto t = transport();
    script(200, 2'000);
    t->send_envelope(sample_envelope(0));
    // Waits up to 500 times 20 ms, 10 s, for the first upload to arrive. Until then it might still
    // be in the queue and take one of the 32 places.
    for (int i = 0; i < 500 && uploads() == 0; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(uploads(), 1u);
    // Of these 33, the first 32 fill the queue and the last finds it full. With the hanging upload
    // that makes 33 requests in all.
    for (int i = 1; i <= 33; ++i) t->send_envelope(sample_envelope(i));
    // The first answer takes 2 s, so a wait of 200 ms must run out and say so.
    EXPECT_FALSE(t->flush(200ms));  // the hanging upload
    ASSERT_TRUE(t->flush(30s));
    json::Value read = read_uploads();
    ASSERT_EQ(read.as_array().size(), 33u);
    // The 33rd offered during the hang was the one discarded.
    EXPECT_EQ(read.as_array().back().find("events")->as_array()[0].find("message")->as_string(), "error 32");
}

// ---- a program that panics ---------------------------------------------------

// The one event of the one upload; when there is not just one, the failure
// shows what arrived and what the helper wrote.
std::optional<json::Value> only_event(const json::Value& uploads, const Ran& ran) {
    // Stays null unless the uploads are an array of one. Each step is checked before its value is
    // used, so odd data gives a readable failure and not a crash of the test.
    const json::Value* events = nullptr;
    if (uploads.kind() == json::Kind::array && uploads.as_array().size() == 1)
        events = uploads.as_array()[0].find("events");
    if (events == nullptr || events->kind() != json::Kind::array || events->as_array().size() != 1) {
        // Records the failure and goes on. The empty result then lets the caller stop with its own
        // ASSERT.
        ADD_FAILURE() << "not one upload of one event: " << json::to_text(uploads) << "\nthe helper, status "
                      << ran.status << ", wrote:\n"
                      << ran.out << ran.err;
        return std::nullopt;
    }
    return events->as_array()[0];
}

TEST_F(UploadTest, PanicSendsOneScrubbedFatalEvent) {
    Ran ran = helper({"panic",
                      "bad index 4 in /opt/tester/saves/slot.dat for ann@example.com from "
                      "https://vantor.games/games/x?token=s3cret#top"});
    // The program must still die by SIGABRT: sending the report delays the panic but does not
    // replace its ending.
    EXPECT_TRUE(WIFSIGNALED(ran.status) && WTERMSIG(ran.status) == SIGABRT) << ran.status;
    // An abort does not flush stdio, so this line arrives because the helper flushes it before it
    // panics.
    EXPECT_EQ(ran.out, "reports=on\n");
    // The diagnostics line first, then the default hook's output.
    auto line = ran.err.find("ERROR vantor_desktop_daemon::diagnostics panic reason=");
    auto panicked = ran.err.find("panicked at ");
    ASSERT_NE(line, std::string::npos) << ran.err;
    ASSERT_NE(panicked, std::string::npos) << ran.err;
    EXPECT_LT(line, panicked);
    // Searches from the diagnostics line onwards, so a match in earlier output does not count.
    EXPECT_NE(ran.err.find("crash_helper.cpp:", line), std::string::npos);

    auto only = only_event(read_uploads(), ran);
    ASSERT_TRUE(only);
    const json::Value& event = *only;
    EXPECT_EQ(event.find("level")->as_string(), "fatal");
    EXPECT_EQ(event.find("release")->as_string(), "vantor-games-desktop@1.0.14");
    EXPECT_EQ(event.find("environment")->as_string(), "production");
    const json::Value& exception = event.find("exception")->find("values")->as_array().at(0);
    EXPECT_EQ(exception.find("type")->as_string(), "panic");
    // Three rules act on one text: the home directory /opt/tester becomes ~, the address becomes
    // [email], and the link loses its query and fragment. The 4 remains, since digits are evened
    // out just for the key that finds repeats.
    EXPECT_EQ(exception.find("value")->as_string(),
              "bad index 4 in ~/saves/slot.dat for [email] from "
              "https://vantor.games/games/x");
    EXPECT_EQ(exception.find("mechanism")->find("type")->as_string(), "panic");
    const json::Value& tags = *event.find("tags");
    EXPECT_EQ(tags.find("process")->as_string(), "helper");
    // As long as a full SHA-1 commit id in hexadecimal.
    EXPECT_EQ(tags.find("commit")->as_string().size(), 40u);
    EXPECT_NE(tags.find("panic.location")->as_string().find("crash_helper.cpp:"), std::string::npos);
    for (auto gone : {"user", "request", "server_name", "extra", "modules"})
        EXPECT_EQ(event.find(gone), nullptr) << gone;
    const json::Value* crumbs = event.find("breadcrumbs");
    // Both forms are accepted: no member at all, or an empty list.
    EXPECT_TRUE(crumbs == nullptr || crumbs->as_array().empty());
}

TEST_F(UploadTest, EscapedExceptionIsAPanicWithoutLocation) {
    Ran ran = helper({"throw", "no save slot 7"});
    EXPECT_TRUE(WIFSIGNALED(ran.status));
    // The local log names std::terminate as the reason, while the event checked below carries the
    // text of the exception itself.
    EXPECT_NE(ran.err.find("panic reason=std::terminate"), std::string::npos) << ran.err;
    auto only = only_event(read_uploads(), ran);
    ASSERT_TRUE(only);
    const json::Value& event = *only;
    EXPECT_EQ(event.find("exception")->find("values")->as_array().at(0).find("value")->as_string(), "no save slot 7");
    // std::terminate does not tell where the exception was thrown, so the tag is left out.
    EXPECT_EQ(event.find("tags")->find("panic.location"), nullptr);
}

TEST_F(UploadTest, StalledIngestDelaysThePanicAtMostTwoSeconds) {
    // Holds the answer for 8 s, far longer than the program may wait for it.
    script(200, 8'000);
    Ran ran = helper({"panic", "stalled"});
    EXPECT_TRUE(WIFSIGNALED(ran.status));
    EXPECT_LT(ran.elapsed, 3000ms);
    // The lower bound shows that the program did wait for its report; the upper one leaves about a
    // second for starting and ending. The upload is still counted, as the request had arrived.
    EXPECT_GE(ran.elapsed, 1900ms);
    EXPECT_EQ(uploads(), 1u);
}

TEST_F(UploadTest, HeldPurchaseReportReachesTheService) {
    Ran ran = helper({"held"});
    // The helper exits with 0 when its reports were sent within its own wait, so this also rules
    // out a report still on its way.
    EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.err;
    auto only = only_event(read_uploads(), ran);
    ASSERT_TRUE(only);
    const json::Value& event = *only;
    EXPECT_EQ(event.find("level")->as_string(), "warning");
    // The message is composed of the three values that the helper passes: the place, the field and
    // the unknown value.
    EXPECT_EQ(event.find("message")->as_string(), "purchase outcome held: checkout has unknown status pending_review");
    EXPECT_EQ(event.find("tags")->find("purchase.unknown_value")->as_string(), "pending_review");
}

TEST_F(UploadTest, TwentyDistinctErrorsAnHourEachOnce) {
    Ran ran = helper({"limits"});
    EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.err;
    std::vector<std::string> messages;
    // The clock is moved inside the helper, so the hour in this test takes no real time.
    json::Value read = read_uploads();
    ASSERT_EQ(read.kind(), json::Kind::array) << json::to_text(read);
    for (const auto& upload : read.as_array()) {
        ASSERT_NE(upload.find("events"), nullptr) << json::to_text(upload);
        const auto& events = upload.find("events")->as_array();
        // Reports are not bundled: one upload carries one event.
        ASSERT_EQ(events.size(), 1u);
        messages.push_back(events[0].find("message")->as_string());
    }
    std::vector<std::string> expected;
    // The letters a to t are the twenty that the hour allows. The comparison below covers the
    // order too, so the uploads have to arrive in the order they were captured.
    for (char c = 'a'; c <= 't'; ++c) expected.push_back(std::string("error ") + c);
    expected.push_back("error v");  // an hour later; "u" was over the limit, "a" and "b" were sent before
    EXPECT_EQ(messages, expected);
}

TEST_F(UploadTest, WebViewFailureIsAnErrorEvent) {
    Ran ran = helper({"webview", "web_process_crashed"});
    EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.err;
    auto only = only_event(read_uploads(), ran);
    ASSERT_TRUE(only);
    const json::Value& event = *only;
    EXPECT_EQ(event.find("level")->as_string(), "error");
    EXPECT_EQ(event.find("message")->as_string(), "web view process failed: web_process_crashed");
    EXPECT_EQ(event.find("tags")->find("webview.failure")->as_string(), "web_process_crashed");
    // The program reports this failure about its web view itself, so the tag names the program and
    // not the window.
    EXPECT_EQ(event.find("tags")->find("process")->as_string(), "helper");
}

TEST_F(UploadTest, FrontendEnvelopeIsSentAsAWindowEvent) {
    testing::TempDir dir;
    std::string payload = R"({"release":"web","environment":"dev","timestamp":12,"message":"boom",)"
                          R"("tags":{"page":"https://vantor.games/x?token=1","who":"ann@example.com","process":"x"},)"
                          R"("contexts":{"page":{"owner":"ann@example.com"}}})";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the helper opens it.
    std::ofstream(dir.path() / "envelope") << "{}\n{\"type\":\"event\",\"length\":" << payload.size() << "}\n"
                                           << payload << "\n";
    Ran ran = helper({"web", (dir.path() / "envelope").string()});
    EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0) << ran.err;
    // The count is what the helper got back when it handed the envelope over, before the upload
    // was finished.
    EXPECT_EQ(ran.out, "reports=on\nevents=1\n") << ran.err;
    auto only = only_event(read_uploads(), ran);
    ASSERT_TRUE(only);
    const json::Value& event = *only;
    EXPECT_EQ(event.find("platform")->as_string(), "javascript");
    // The page's own release, environment and time are not trusted to describe the program: its
    // "web", "dev" and 12 are replaced by the values of the sending program.
    EXPECT_EQ(event.find("release")->as_string(), "vantor-games-desktop@1.0.14");
    EXPECT_EQ(event.find("environment")->as_string(), "production");
    EXPECT_NE(event.find("timestamp")->as_string(), "12");
    const json::Value& tags = *event.find("tags");
    // The page said "x". A page cannot choose this tag, so events of the window stay apart from
    // those of the program.
    EXPECT_EQ(tags.find("process")->as_string(), "window");
    EXPECT_EQ(tags.find("page")->as_string(), "https://vantor.games/x");
    EXPECT_EQ(tags.find("who")->as_string(), "[email]");
    EXPECT_EQ(event.find("contexts")->find("page")->find("owner")->as_string(), "[email]");
}

}  // namespace
}  // namespace vantor::crash
