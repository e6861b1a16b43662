// The store assistant and private-version redemption as a desktop client
// meets them: the real daemon signed in on the platform stand-in, a turn's
// events read off the socket as they come.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/base64.h"
#include "tests/support/eventually.h"
#include "tests/support/live_daemon.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;

constexpr std::string_view kTurnPath = "/v1/store/assistant/turns:stream";
constexpr std::string_view kRedeemPath = "/v1/private-version-links:redeem";
// Twenty-six characters follow the prefix. CommandAnswers sends the same id with the last one
// dropped and expects invalid_request, so keep the length when changing it.
const std::string kThread = "sth_0123456789ABCDEFGHJKMNPQRS";
const std::string kTurnId = "sat_0123456789ABCDEFGHJKMNPQRS";
// Nineteen characters. The tests expect a key of fifteen ("fifteen-bytes-k") to be refused, so a
// shorter default here would turn the turns that should succeed into invalid_request.
const std::string kKey = "turn-key-0123456789";

// Makes a JSON string literal of the text, so a scripted body can be nested inside the script's
// own JSON. Newline, carriage return, quote and backslash are escaped; other control characters
// pass through raw, so the text must hold none of them. The two characters a" followed by a
// newline come out as "a\"\n".
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
    }
    return out + "\"";
}

// One server-sent event with CR LF line ends and the blank line that closes it. The data goes on a
// single data line, so it must contain no line break of its own.
std::string sse(std::string_view name, std::string_view data) {
    return "event: " + std::string(name) + "\r\ndata: " + std::string(data) + "\r\n\r\n";
}
std::string start_event() {
    return sse("start", R"({"threadId":")" + kThread + R"(","turnId":")" + kTurnId + R"(","replay":false})");
}
// The text is pasted between the quotes unescaped, so it must not need JSON escaping.
std::string text_event(std::string_view text = "hi") { return sse("text", R"({"text":")" + std::string(text) + "\"}"); }
// Carries the same thread and turn ids as start_event, so the two can open and close one scripted
// turn.
std::string done_event() {
    return sse(
        "done",
        R"({"threadId":")" + kThread + R"(","turnId":")" + kTurnId +
            R"(","message":"m","createdAt":"2026-01-02T03:04:05Z","outcome":"answered","reply":{"text":"t","blocks":[],"actions":[]}})");
}

class Assistant : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new PlatformStandIn();
        home_ = new TempDir();
        daemon_ = new LiveDaemon(*standin_, home_->path() / "data");
        player_ = daemon_->seed_session().user_id;
        ASSERT_TRUE(daemon_->start_signed_in());
    }
    // The daemon goes first, while the platform it talks to and the directory it writes in still
    // exist.
    static void TearDownTestSuite() {
        delete daemon_;
        delete home_;
        delete standin_;
    }
    // Drops the scripted answers and the request log of the test before, which is what lets a test
    // expect exactly one logged request.
    void SetUp() override { standin_->reset(); }

    // An event stream answer (more keys may follow in `extra`).
    static void script_stream(std::string_view body, std::string_view extra = "",
                              std::string_view type = "text/event-stream", int status = 200) {
        standin_->script(R"({"path": )" + quote(kTurnPath) + R"(, "status": )" + std::to_string(status) +
                         R"(, "headers": [["Content-Type", )" + quote(type) + R"(]], "body": )" + quote(body) +
                         std::string(extra) + "}");
    }
    static std::vector<json::Value> seen(std::string_view path) {
        std::vector<json::Value> out;
        const json::Value log = json::parse_content(standin_->log()).value();
        for (const auto& entry : log.as_array())
            if (entry.find("path")->as_string() == path) out.push_back(entry);
        return out;
    }
    // Whether the one turn request's connection was closed by the daemon,
    // which notices it on its own time.
    static bool turn_disconnected() {
        // Asked again until it holds or the helper gives up. A log without exactly one turn
        // request, or an entry whose flag is absent or not a boolean, counts as not disconnected
        // yet.
        return testing::eventually([] {
            auto requests = seen(kTurnPath);
            const json::Value* disconnected = requests.size() == 1 ? requests[0].find("disconnected") : nullptr;
            return disconnected && disconnected->kind() == json::Kind::boolean && disconnected->as_bool();
        });
    }
    // `extra` lands inside the turn object after the key, so it too begins with a comma, as in
    // `,"threadId":"sth_short"`. The three closing braces end the turn, assistant_turn and the
    // command.
    static std::string turn_command(std::string_view message = "hello", std::string_view key = kKey,
                                    std::string_view extra = "") {
        return R"({"assistant_turn":{"player_id":)" + quote(player_) + R"(,"turn":{"message":)" + quote(message) +
               R"(,"consentVersion":"2026-01","context":{"gameId":"game_sample"},"key":)" + quote(key) +
               std::string(extra) + "}}}";
    }
    // Writes one framed command and hands the open connection to the caller. The descriptor's
    // lifetime is the client's presence: while it is kept the turn goes on, and letting it go is a
    // hang-up, which HangUpDropsThePlatformRequest relies on.
    static platform::UniqueFd send_command(const std::string& command) {
        auto fd = daemon_->connect();
        EXPECT_TRUE(fd);
        // The command is pasted into the envelope as raw JSON. MSG_NOSIGNAL on the send below
        // makes a connection already closed by the daemon an error of the call instead of a
        // SIGPIPE that would end the test process.
        const std::string bytes = testing::desktop_frame(R"({"version":16,"command":)" + command + "}");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        return std::move(*fd);
    }
    // Every answer of the connection until the daemon closes it.
    static std::vector<json::Value> answers_of(const std::string& command) {
        auto fd = send_command(command);
        std::vector<json::Value> out;
        // An empty body stands for the end of the connection and ends the loop. The descriptor has
        // to stay in scope until then, or the client itself would hang up.
        for (std::string body; !(body = testing::read_desktop_frame(fd.get())).empty();)
            out.push_back(json::parse_content(body).value());
        return out;
    }
    // "event:<type>" per event, "rejected:<problem>", or the state.
    static std::vector<std::string> outline(const std::vector<json::Value>& answers) {
        // Flattens answers to short strings so that a whole exchange can be compared with one
        // EXPECT_EQ, order and length included. An extra, missing or swapped event shows up as a
        // plain difference.
        std::vector<std::string> out;
        for (const auto& answer : answers) {
            const std::string state = answer.find("state")->as_string();
            if (state == "assistant_event") {
                out.push_back("event:" + answer.find("event")->find("type")->as_string());
            } else if (state == "assistant_rejected") {
                out.push_back("rejected:" + answer.find("problem")->as_string());
            } else {
                out.push_back(state);
            }
        }
        return out;
    }
    static json::Value ask(const std::string& command) { return daemon_->request(command); }
    // The daemon's resident set as Linux reports it. For "VmRSS:    5120 kB", substr(6) drops the
    // label, and stol skips the blanks and stops at the unit, giving 5120. It returns -1 when the
    // line is not there.
    static long rss_kib() {
        std::ifstream status("/proc/" + std::to_string(daemon_->pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return -1;
    }

    static PlatformStandIn* standin_;
    static TempDir* home_;
    static LiveDaemon* daemon_;
    static std::string player_;
};

PlatformStandIn* Assistant::standin_ = nullptr;
TempDir* Assistant::home_ = nullptr;
LiveDaemon* Assistant::daemon_ = nullptr;
std::string Assistant::player_;

using Outline = std::vector<std::string>;

TEST_F(Assistant, TurnEventsInOrderThenTheirEnd) {
    struct Case {
        const char* what;
        std::string body;
        std::string extra;
        Outline expected;
    };
    // Whatever follows a terminal event, or an event that fails to parse, is not passed on, so the
    // done after "{]" must not appear. A stream that merely ends gives unavailable instead.
    // Comments, the unknown "ping" and the nameless data line vanish without a trace. In the large
    // case newlines pad the start event to exactly 16384 bytes, one chunk, so the 300,000-byte
    // event begins on a chunk boundary and has to be refused while it is still being gathered over
    // many chunks.
    const Case cases[] = {
        {"the stand-in's own turn", "", "", {"event:start", "event:text", "event:done"}},
        {"end without a terminal event",
         start_event() + text_event() + text_event(),
         "",
         {"event:start", "event:text", "event:text", "rejected:unavailable"}},
        {"more after done",
         start_event() + text_event() + done_event() + text_event(),
         "",
         {"event:start", "event:text", "event:done"}},
        {"CR LF split across one-byte chunks, comments and unknown events",
         ": hello\r\n\r\n" + start_event() + sse("ping", "{}") + "data: {}\r\n\r\n" + text_event() +
             sse("error", R"({"error":{"code":"Quota","reason":"daily_cap"}})"),
         R"(, "chunked": true, "chunk_size": 1)",
         {"event:start", "event:text", "event:error"}},
        {"a refused event after two",
         start_event() + text_event() + sse("text", "{]") + done_event(),
         "",
         {"event:start", "event:text", "rejected:invalid_response"}},
        {"an event of 300,000 bytes after a first chunk",
         start_event() + std::string(16384 - start_event().size(), '\n') +
             "event: text\r\ndata: " + std::string(300000, 'a') + "\r\n\r\n" + done_event(),
         R"(, "chunked": true, "chunk_size": 16384)",
         {"event:start", "rejected:invalid_response"}},
        {"a stall before the body",
         start_event() + done_event(),
         R"(, "stall_ms": 300)",
         {"event:start", "event:done"}},
    };
    for (const auto& c : cases) {
        standin_->reset();
        if (!c.body.empty()) script_stream(c.body, c.extra);
        EXPECT_EQ(outline(answers_of(turn_command())), c.expected) << c.what;
    }
}

TEST_F(Assistant, TurnAnswersOfOtherKinds) {
    struct Case {
        const char* what;
        int status;
        std::string type;
        std::string body;
        Outline expected;
    };
    // The first two cases send the same valid events and differ in the content type alone: it
    // decides, compared without regard to case and with parameters allowed. For errors the status
    // picks the problem, but a 503 whose reason is daily_cap is told apart by its body. A redirect
    // is refused even though it claims to be an event stream.
    const Case cases[] = {
        {"JSON instead of a stream",
         200,
         "application/json",
         start_event() + done_event(),
         {"rejected:invalid_response"}},
        {"the type in other letters with a charset",
         200,
         "Text/Event-Stream; charset=utf-8",
         start_event() + done_event(),
         {"event:start", "event:done"}},
        {"429", 429, "application/json", R"({"error":{"code":"rate_limited"}})", {"rejected:rate_limited"}},
        {"401", 401, "application/json", "{}", {"rejected:sign_in_required"}},
        {"503 daily cap",
         503,
         "application/json",
         R"({"error":{"code":"assistant_unavailable","reason":"daily_cap"}})",
         {"rejected:daily_cap"}},
        {"a redirect", 302, "text/event-stream", "", {"rejected:invalid_response"}},
    };
    for (const auto& c : cases) {
        standin_->reset();
        script_stream(c.body, "", c.type, c.status);
        EXPECT_EQ(outline(answers_of(turn_command())), c.expected) << c.what;
    }
}

TEST_F(Assistant, TurnRequestAndItsRefusals) {
    // The message is 504 bytes, 500 of them left after trimming. It is accepted, so the limit
    // applies to the trimmed text, and the check of the sent body below shows that the trimmed
    // text is what goes out.
    EXPECT_EQ(outline(answers_of(turn_command("  " + std::string(500, 'm') + "  "))),
              (Outline{"event:start", "event:text", "event:done"}));
    auto requests = seen(kTurnPath);
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = testing::from_hex(requests[0].find("body_hex")->as_string());
    const json::Value sent = json::parse_content(body).value();
    EXPECT_EQ(sent.find("message")->as_string(), std::string(500, 'm'));
    // With no thread in the command the key must be left out, not sent as null.
    EXPECT_EQ(sent.find("threadId"), nullptr) << body;
    // The command gave only the game id; the daemon adds the experience list itself. The
    // comparison is of text, so the order of keys counts.
    EXPECT_EQ(json::to_text(*sent.find("context")), R"({"gameId":"game_sample","experience":["theme"]})");

    // Clears the accepted turn from the log, so that the empty-log check after the loop speaks for
    // the refused commands alone.
    standin_->reset();
    // Each command breaks one rule: a message one byte over the limit, a key of fifteen bytes, a
    // message that is blank once trimmed, and a malformed thread id.
    const std::string refused[] = {
        turn_command(std::string(501, 'm')),
        turn_command("hello", "fifteen-bytes-k"),
        turn_command("   "),
        turn_command("hello", kKey, R"(,"threadId":"sth_short")"),
    };
    for (const auto& command : refused)
        EXPECT_EQ(outline(answers_of(command)), (Outline{"rejected:invalid_request"})) << command;
    // The daemon refuses these by itself: none of the four reached the platform.
    EXPECT_TRUE(seen(kTurnPath).empty());
    // Names a player other than the signed-in one, which is answered as a missing sign-in and not
    // as an invalid request.
    const std::string other = R"({"assistant_turn":{"player_id":"someone-else","turn":{"message":"hi",)"
                              R"("consentVersion":"1","key":")" +
                              kKey + "\"}}}";
    EXPECT_EQ(outline(answers_of(other)), (Outline{"rejected:sign_in_required"}));
}

TEST_F(Assistant, SlowReaderHoldsTheStreamBack) {
    // 16 MB of events, far more than the queue, the socket buffers and the
    // stream's own limit: only a reader that does not read keeps the
    // daemon from reading them.
    standin_->call("POST", "/store/assistant/flood", R"({"events": 16000, "size": 1000})");
    auto fd = send_command(turn_command());
    auto written = [] {
        auto requests = seen(kTurnPath);
        return requests.size() == 1 ? requests[0].find("written")->as_number().u : 0;
    };
    // Under the 2 s a write may take: a reader that stops for longer loses
    // the turn (below).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The first 700 ms give the buffers time to fill. Both samples are then taken within about 1.4
    // s of the command, still inside the 2 s allowance, so a standstill between them is
    // back-pressure and not an abandoned turn.
    const long rss_before = rss_kib();
    const auto written_before = written();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const long rss_after = rss_kib();
    const auto written_after = written();
    EXPECT_EQ(written_after, written_before) << "the stand-in's writes stall";
    // Equal samples would also be seen if the whole flood had gone out; staying below 16,000,000
    // bytes rules that out.
    EXPECT_LT(written_after, 16000u * 1000u);
    // Growth under 2048 KiB shows the daemon is not holding the stream in memory in place of the
    // client.
    EXPECT_LT(rss_after - rss_before, 2048) << "resident set in KiB: " << rss_before << " then " << rss_after;
    // Read now: events in order, then the stream's limit.
    std::vector<json::Value> answers;
    for (std::string frame; !(frame = testing::read_desktop_frame(fd.get())).empty();)
        answers.push_back(json::parse_content(frame).value());
    const auto got = outline(answers);
    // A long run of events must still arrive, so the pause cost the reader nothing before the
    // limit ended the stream.
    ASSERT_GT(got.size(), 1000u);
    EXPECT_EQ(got.front(), "event:start");
    EXPECT_EQ(got.back(), "rejected:invalid_response");

    // A reader that stops for more than 2 s: nothing more, the request dropped.
    standin_->reset();
    standin_->call("POST", "/store/assistant/flood", R"({"events": 16000, "size": 1000})");
    auto stopped = send_command(turn_command());
    // One second past the 2 s a write may take, so the daemon has given up before reading starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    answers.clear();
    for (std::string frame; !(frame = testing::read_desktop_frame(stopped.get())).empty();)
        answers.push_back(json::parse_content(frame).value());
    // What can still be read was sent before the daemon gave up. The last of it is an ordinary
    // text event: no rejection is added for a client that stopped reading.
    EXPECT_EQ(outline(answers).back(), "event:text");
    EXPECT_EQ(seen(kTurnPath).size(), 1u);
    EXPECT_TRUE(turn_disconnected());
}

TEST_F(Assistant, HangUpDropsThePlatformRequest) {
    // The start event is 126 bytes, sixteen chunks of 8, so the first frame comes after about 3 s.
    // The text and done events still need several seconds more, which leaves the platform request
    // open at the hang-up.
    script_stream(start_event() + text_event() + done_event(),
                  R"(, "chunked": true, "chunk_size": 8, "chunk_delay_ms": 200)");
    {
        // Reading one frame first proves that the platform request is under way; without it the
        // hang-up could come before there is any request to drop. The descriptor closes at the end
        // of this block.
        auto fd = send_command(turn_command());
        EXPECT_FALSE(testing::read_desktop_frame(fd.get()).empty());
    }
    EXPECT_TRUE(turn_disconnected());
}

// Its own daemon: it stops.
TEST(AssistantShutdown, AStopMidTurnWritesNothingMore) {
    PlatformStandIn standin;
    TempDir home;
    LiveDaemon daemon(standin, home.path() / "data");
    const std::string player = daemon.seed_session().user_id;
    ASSERT_TRUE(daemon.start_signed_in());
    // At 64 bytes per 400 ms the 126-byte start event is complete with the second chunk. The
    // twenty text events of 36 bytes then need more than 4 s, longer than the 3 s allowed below,
    // so an early end cannot be the stream simply running out.
    std::string body = start_event();
    for (int i = 0; i < 20; ++i) body += text_event();
    standin.script(R"({"path": )" + quote(kTurnPath) +
                   R"(, "status": 200, "headers": [["Content-Type", "text/event-stream"]], "chunked": true,)"
                   R"( "chunk_size": 64, "chunk_delay_ms": 400, "body": )" +
                   quote(body + done_event()) + "}");
    auto fd = daemon.connect();
    ASSERT_TRUE(fd);
    const std::string bytes =
        testing::desktop_frame(R"({"version":16,"command":{"assistant_turn":{"player_id":)" + quote(player) +
                               R"(,"turn":{"message":"hi","consentVersion":"1","key":")" + kKey + R"("}}}})");
    ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Waiting for the start event puts the stop in the middle of the turn.
    const std::string first = testing::read_desktop_frame(fd->get());
    EXPECT_NE(first.find("\"start\""), std::string::npos) << first;
    EXPECT_EQ(daemon.request(R"("shutdown")").find("state")->as_string(), "stopping");
    const auto asked = std::chrono::steady_clock::now();
    // Counts frames of any kind, so a closing rejection would fail the test as much as a late text
    // event.
    int more = 0;
    while (!testing::read_desktop_frame(fd->get()).empty()) ++more;
    EXPECT_EQ(more, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
}

// ---- assistant ----

TEST_F(Assistant, CommandAnswers) {
    struct Case {
        const char* what;
        std::string action;
        std::string path;
        int status;
        std::string body;
        std::string expected;  // the reply's kind, or the problem
    };
    const std::string thread_path = "/v1/store/assistant/threads/" + kThread;
    const std::string thread_action = R"({"kind":"thread","threadId":")" + kThread + "\"}";
    const std::string clear = R"({"kind":"clear_history","key":"clear-key-0123456789"})";
    // A 403 means missing consent only when its code says so; with another code it is unavailable.
    // A 204 has no status to read and is an invalid response. A thread answer must name the thread
    // asked for: the scripted id differs in its last letter, T for S, and is refused. The last two
    // cases are one short of an accepted length or under it, and fail as invalid requests.
    const Case cases[] = {
        {"status", R"({"kind":"status"})", "", 0, "", "status"},
        {"consent", R"({"kind":"status"})", "/v1/store/assistant/status", 403,
         R"({"error":{"code":"consent_required"}})", "consent_required"},
        {"other 403", R"({"kind":"status"})", "/v1/store/assistant/status", 403, R"({"error":{"code":"x"}})",
         "unavailable"},
        {"daily cap", R"({"kind":"status"})", "/v1/store/assistant/status", 503,
         R"({"error":{"code":"assistant_unavailable","reason":"daily_cap"}})", "daily_cap"},
        {"204 status", R"({"kind":"status"})", "/v1/store/assistant/status", 204, "", "invalid_response"},
        {"thread", thread_action, "", 0, "", "thread"},
        {"another thread", thread_action, thread_path, 200,
         R"({"threadId":"sth_0123456789ABCDEFGHJKMNPQRT","turns":[]})", "invalid_response"},
        {"cleared", clear, "", 0, "", "cleared"},
        {"short key", R"({"kind":"clear_history","key":"fifteen-bytes-k"})", "", 0, "", "invalid_request"},
        {"thread id of 25", R"({"kind":"thread","threadId":"sth_0123456789ABCDEFGHJKMNPQR"})", "", 0, "",
         "invalid_request"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        if (!c.path.empty())
            standin_->script(R"({"path": )" + quote(c.path) + R"(, "status": )" + std::to_string(c.status) +
                             R"(, "body": )" + quote(c.body) + "}");
        auto answer = ask(R"({"assistant":{"player_id":)" + quote(player_) + R"(,"action":)" + c.action + "}}");
        // Holds the reply's kind or the problem. It stays empty when the answer has neither, which
        // fails the comparison because no case expects an empty string.
        std::string got;
        if (const auto* reply = answer.find("reply")) got = reply->find("kind")->as_string();
        if (const auto* problem = answer.find("problem")) got = problem->as_string();
        EXPECT_EQ(got, c.expected) << c.what << ": " << json::to_text(answer);
    }
    auto cleared = seen("/v1/store/assistant/history");
    ASSERT_TRUE(cleared.empty());  // reset by the last cases
}

// ---- private versions ----

std::string version_body(std::string_view environment, std::string_view expires, int targets) {
    std::string list;
    // Seven entries, so `targets` may be at most 7. The seventh repeats "windows", enough to build
    // the list that is one too long.
    const char* platforms[] = {"windows", "macos", "linux", "android", "ios", "web", "windows"};
    for (int i = 0; i < targets; ++i)
        list += std::string(i ? "," : "") + R"({"platform":")" + platforms[i] + R"(","version":"1"})";
    return R"({"environmentId":")" + std::string(environment) +
           R"(","gameId":"game_sample","releaseId":"rel_1","gameName":"Sample Game","creatorId":"c1","targets":[)" +
           list + R"(],"expiresAt":")" + std::string(expires) + "\"}";
}

TEST_F(Assistant, PrivateVersionRedeemed) {
    // Thirty-two bytes make 44 base64 characters with one "=" at the end, so 43 remain after
    // stripping. The bytes 7f 7f 7f encode as "f39/", so the swap to the URL alphabet really
    // changes this token, to "f39_".
    std::string token = testing::base64(std::string(32, '\x7f'));
    for (char& c : token) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (token.ends_with('=')) token.pop_back();
    ASSERT_EQ(token.size(), 43u);
    auto redeem = [&] {
        return ask(R"({"private_version_redeem":{"player_id":)" + quote(player_) + R"(,"invitation":)" + quote(token) +
                   "}}");
    };
    auto answer = redeem();
    ASSERT_NE(answer.find("snapshot"), nullptr) << json::to_text(answer);
    EXPECT_EQ(answer.find("snapshot")->find("playerId")->as_string(), player_);
    auto requests = seen(kRedeemPath);
    ASSERT_EQ(requests.size(), 1u);
    // Compared as exact text: the invitation goes to the platform unchanged, under the name
    // "token" and with nothing beside it.
    EXPECT_EQ(testing::from_hex(requests[0].find("body_hex")->as_string()), R"({"token":")" + token + "\"}");

    struct Case {
        const char* what;
        int status;
        std::string body;
        const char* expected;
    };
    // An empty expectation means success. A 200 is still refused for another environment, a past
    // expiry or seven targets, while an empty target list is fine. A 201 with an otherwise good
    // body is not taken as a redemption.
    const Case cases[] = {
        {"staging", 200, version_body("env_staging", "2099-01-01T00:00:00Z", 1), "invalid_response"},
        {"expired", 200, version_body("env_production", "2020-01-01T00:00:00Z", 1), "invalid_response"},
        {"seven targets", 200, version_body("env_production", "2099-01-01T00:00:00Z", 7), "invalid_response"},
        {"no targets", 200, version_body("env_production", "2099-01-01T00:00:00Z", 0), ""},
        {"403", 403, "{}", "restricted"},
        {"404", 404, "{}", "unavailable"},
        {"201", 201, version_body("env_production", "2099-01-01T00:00:00Z", 1), "unavailable"},
        {"429", 429, "{}", "rate_limited"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        standin_->script(R"({"path": )" + quote(kRedeemPath) + R"(, "status": )" + std::to_string(c.status) +
                         R"(, "body": )" + quote(c.body) + "}");
        auto got = redeem();
        const json::Value* problem = got.find("problem");
        EXPECT_EQ(problem ? problem->as_string() : std::string(), c.expected) << c.what << ": " << json::to_text(got);
    }
    // The invitation is in no log line of the daemon.
    std::error_code ec;
    // By now the same token has been redeemed nine times, with success and with failure. All
    // regular files under the data directory are searched as raw bytes, not just the logs, so a
    // copy kept anywhere in there would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(daemon_->data(), ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find(token), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace vantor
