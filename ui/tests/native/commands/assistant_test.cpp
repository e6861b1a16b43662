// The assistant's and the private-test link's commands through the real
// bridge, against a daemon peer that answers a turn frame by frame: events
// reach the page's channel in order, a stop or a newer turn ends a turn, a
// stop that comes first refuses it; a link's invitation is redeemed, its
// version installed as its Windows build and the request closed.

#include <atomic>

#include "command_support.h"
#include "environment/environment.h"
#include "native/assistant/turns.h"

namespace vantor::ui::commands {
namespace {

namespace rs = protocol::response;

// Both start() and done() carry this one pair of ids, so a turn's first and last frames name the
// same thread and turn.
const std::string kThread = "sth_0123456789ABCDEFGHJKMNPQRS";
const std::string kTurnId = "sat_0123456789ABCDEFGHJKMNPQRS";
// Stored as the notice's token in the link tests, which then search request bodies for it: the
// join must carry it and the install must not.
const std::string kToken = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// The static makes and manages the state on the first call, and later calls hand back the same
// object. Tests that begin turns call this first. One of them also looks inside the object to see
// what a stop leaves behind.
assistant::Turns& turns_state() {
    static auto state = [] {
        auto made = std::make_shared<assistant::Turns>();
        app().manage(made);
        return made;
    }();
    return *state;
}

bool has(const std::string& body, std::string_view text) { return body.find(text) != std::string::npos; }

// Gives the serialized response without a length prefix; StreamPeer::exchange puts the prefix
// before each frame as it sends it.
std::string event(vantor::assistant::TurnEvent e) {
    return ScriptedPeer::frame(rs::AssistantEvent{.event = std::move(e)});
}
std::string start() {
    return event(vantor::assistant::event::Start{.thread_id = kThread, .turn_id = kTurnId, .replay = false});
}
std::string text(std::string t) { return event(vantor::assistant::event::Text{.text = std::move(t)}); }
std::string done() {
    // The page's callback keeps only each event's type, so the message, time and empty reply here
    // are filler that no check reads.
    vantor::assistant::Turn turn{
        .thread_id = kThread, .turn_id = kTurnId, .message = "m", .created_at = "2026-01-02T03:04:05Z", .reply = {}};
    return event(vantor::assistant::event::Done{.turn = turn});
}

// Answers each connection with its frames, then holds it open when told
// to, until the test ends or the client goes.
class StreamPeer {
public:
    // Without hold the connection closes soon after the last frame, which the client sees as the
    // end of the stream. With hold it stays open until the client leaves or the peer is destroyed,
    // which keeps a turn running for a test to stop.
    struct Script {
        std::vector<std::string> frames;
        bool hold = false;
    };
    using Answer = std::function<Script(const std::string& body)>;

    // The socket is already listening when the thread starts, so a command may connect as soon as
    // the constructor returns.
    StreamPeer(const fs::path& dir, Answer answer) : answer_(std::move(answer)) {
        auto path = platform::local_socket_path(*desktop_dir::desktop_pipe_name(dir));
        listener_ = std::move(*platform::listen_owner_only(*path, 16));
        thread_ = std::thread([this] { serve(); });
    }
    // The accept thread is joined first: it is the one that adds to connections_, so the list can
    // no longer grow while its threads are joined. Held connections watch stop_ too and end after
    // at most one more poll.
    ~StreamPeer() {
        stop_ = true;
        thread_.join();
        for (auto& t : connections_) t.join();
    }
    // Returns a copy made under the lock, since connection threads may be appending at the same
    // time.
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    // Counts only connections that were being held when the client left; a script without hold
    // never raises it.
    int closed_by_client() const { return closed_; }

private:
    void serve() {
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            // The 20 ms timeout lets the loop look at stop_ again when nobody connects; a blocking
            // accept would leave the destructor waiting.
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            // Each connection has its own thread, so a held turn does not keep the next one from
            // being answered. The newer-turn test needs both open at once.
            if (fd >= 0) connections_.emplace_back([this, fd] { exchange(fd); });
        }
    }
    void exchange(int fd) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::uint8_t length[4];
        // MSG_WAITALL waits for the whole prefix. A client that leaves before sending four bytes
        // is neither recorded nor answered, and its connection is just closed.
        if (::recv(fd, length, 4, MSG_WAITALL) == 4) {
            std::string body(protocol::decode_frame_length({length[0], length[1], length[2], length[3]}), '\0');
            ::recv(fd, body.data(), body.size(), MSG_WAITALL);
            {
                std::lock_guard lock(mutex_);
                // Recorded before any frame is sent, so once the page has an event, the request
                // behind it is already in bodies().
                bodies_.push_back(body);
            }
            auto script = answer_(body);
            for (const auto& frame : script.frames) {
                const auto prefix = protocol::encode_frame_length(static_cast<std::uint32_t>(frame.size()));
                // MSG_NOSIGNAL turns a write to a connection the client has closed into an error
                // return; otherwise SIGPIPE would by default end the test program. The results are
                // ignored because a client may leave before the script is through.
                [[maybe_unused]] auto a = ::send(fd, prefix.data(), prefix.size(), MSG_NOSIGNAL);
                [[maybe_unused]] auto b = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
                // The pause follows the last frame as well, so without hold the connection closes
                // at least 20 ms after it.
                std::this_thread::sleep_for(20ms);
            }
            while (script.hold && !stop_) {
                pollfd entry{fd, POLLIN, 0};
                if (::poll(&entry, 1, 20) > 0) {
                    char byte;
                    // Zero means the client closed and a negative value that the connection
                    // failed; both count as the client going. A byte that does arrive is dropped
                    // and the hold goes on.
                    if (::recv(fd, &byte, 1, 0) <= 0) {
                        ++closed_;
                        break;
                    }
                }
            }
        }
        ::close(fd);
    }

    Answer answer_;
    platform::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// Starts a turn in the page; its events and end land in window.turns[name].
std::string begin(std::string_view name, std::string_view key) {
    // Returns as soon as the command is under way, so a test can act while the turn runs; finish()
    // collects the outcome. Name and key are pasted into the script unescaped and must hold no
    // quotes. An undefined result is stored as null because JSON would drop it, so success reads
    // as {"ok":null}.
    return run(R"(
        window.turns = window.turns || {};
        const t = window.turns[")" +
               std::string(name) + R"("] = { events: [], end: null };
        const id = window.vantorNative.registerCallback((frame) => { if (frame.message) t.events.push(frame.message.type); });
        window.vantorNative.invoke('desktop_assistant_turn', { playerId: 'player-1',
            turn: { message: 'hi', consentVersion: '1', key: ')" +
               std::string(key) + R"(' }, onEvent: { $channel: id } })
          .then(v => { t.end = { ok: v === undefined ? null : v }; }, e => { t.end = { err: e }; });
        return null;
    )");
}
// The turn's events and end once it has ended.
std::string finish(std::string_view name) {
    // Polls 400 times at 25 ms, about 10 seconds, for the end. The extra 50 ms let an event that
    // wrongly follows the end show up in the list. A turn that never ends comes back with a null
    // end and fails the caller's comparison.
    return run(R"(
        const t = window.turns[")" +
               std::string(name) + R"("];
        for (let i = 0; i < 400 && t.end === null; ++i) await new Promise((r) => setTimeout(r, 25));
        await new Promise((r) => setTimeout(r, 50));
        return t;
    )");
}
// An array of strings keeps its order in JSON, so callers can compare the text directly instead of
// through same_json.
std::string events_so_far(std::string_view name) {
    return run("return window.turns[\"" + std::string(name) + "\"].events;");
}

TEST(AssistantCommands, ATurnsEventsReachTheChannelInOrder) {
    turns_state();
    auto dir = fresh_dir("turns");
    DataDirFor use([dir] { return platform::IoResult<fs::path>(dir); });
    StreamPeer peer(dir, [](const std::string&) {
        // The text after done is sent on purpose: the expected list stops at "done", so an event
        // passed on after the turn's end would fail the test.
        return StreamPeer::Script{{start(), text("one"), text("two"), done(), text("late")}};
    });
    begin("a", "key-a");
    EXPECT_TRUE(same_json(finish("a"), R"({"events":["start","text","text","done"],"end":{"ok":null}})"));
    ASSERT_EQ(peer.bodies().size(), 1u);
    EXPECT_TRUE(has(peer.bodies()[0], R"("assistant_turn":{"player_id":"player-1")"));
    // The page gave no thread, and its own spelling of that key must not turn up in the daemon's
    // request.
    EXPECT_FALSE(has(peer.bodies()[0], "threadId"));
}

TEST(AssistantCommands, RejectionsAndBrokenStreams) {
    turns_state();
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        std::string expected;
    };
    // A rejection reaches the page as its own code. A stream that closes without a done, and an
    // answer that is no assistant event, both end as "unavailable", and events that came before
    // are kept.
    const Case cases[] = {
        {"daily cap",
         {ScriptedPeer::frame(rs::AssistantRejected{.problem = vantor::assistant::Problem::daily_cap})},
         R"({"events":[],"end":{"err":"daily_cap"}})"},
        {"closed after an event", {start()}, R"({"events":["start"],"end":{"err":"unavailable"}})"},
        {"another answer",
         {ScriptedPeer::frame(protocol::rejected_answer(protocol::RejectedCode::invalid_request))},
         R"({"events":[],"end":{"err":"unavailable"}})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The number gives each case its own directory and so its own socket, apart from the
        // previous case's peer.
        auto dir = fresh_dir("turn-ends-" + std::to_string(++n));
        DataDirFor use([dir] { return platform::IoResult<fs::path>(dir); });
        StreamPeer peer(dir, [&](const std::string&) { return StreamPeer::Script{c.frames}; });
        // The entry "b" is replaced in every round; that is sound because finish() has waited for
        // the previous turn's end.
        begin("b", "key-b");
        EXPECT_TRUE(same_json(finish("b"), c.expected)) << c.what;
    }
}

TEST(AssistantCommands, AStopOrANewerTurnEndsATurn) {
    auto& turns = turns_state();
    auto dir = fresh_dir("turn-stops");
    DataDirFor use([dir] { return platform::IoResult<fs::path>(dir); });
    StreamPeer peer(dir, [](const std::string& body) {
        // The key in the request picks the script: "key-new" runs to its done, while any other key
        // gets a start and is then held open until something ends it.
        if (has(body, "key-new")) return StreamPeer::Script{{start(), done()}};
        return StreamPeer::Script{{start()}, true};
    });

    // A stop by its key: aborted, and the daemon sees the connection go.
    begin("s", "key-stop");
    // The stop must meet a running turn. Sent before the start event arrived, it could be taken
    // for a stop that precedes its turn, the case tested further down.
    EXPECT_TRUE(test::pump_until([&] { return events_so_far("s") == R"(["start"])"; }, 10));
    EXPECT_EQ(invoke("desktop_assistant_stop", "{key: 'key-stop'}"), ok("null"));
    EXPECT_TRUE(same_json(finish("s"), R"({"events":["start"],"end":{"err":"unavailable"}})"));
    // The close reaches the peer's thread a little after the page has its error, so the count is
    // waited for.
    EXPECT_TRUE(test::pump_until([&] { return peer.closed_by_client() == 1; }, 10));
    {
        // The state is read under its own mutex. After the stop has been served, neither a current
        // turn nor a remembered key may remain, or a later turn could be refused.
        std::lock_guard lock(turns.mutex);
        EXPECT_FALSE(turns.current);
        EXPECT_FALSE(turns.stopped);
    }

    // A newer turn aborts the older, whatever its key.
    begin("old", "key-old");
    EXPECT_TRUE(test::pump_until([&] { return events_so_far("old") == R"(["start"])"; }, 10));
    // Begun while "old" is still held by the peer, so only the newer turn's arrival can end the
    // older one.
    begin("new", "key-new");
    EXPECT_TRUE(same_json(finish("new"), R"({"events":["start","done"],"end":{"ok":null}})"));
    EXPECT_TRUE(same_json(finish("old"), R"({"events":["start"],"end":{"err":"unavailable"}})"));

    // A stop before its turn: refused at once, nothing reaches the daemon.
    const auto asked = peer.bodies().size();
    // With no turn running the stop still answers null, and its key is kept for the turn that may
    // follow.
    EXPECT_EQ(invoke("desktop_assistant_stop", "{key: 'key-early'}"), ok("null"));
    begin("early", "key-early");
    EXPECT_TRUE(same_json(finish("early"), R"({"events":[],"end":{"err":"unavailable"}})"));
    EXPECT_EQ(peer.bodies().size(), asked);
    // The remembered key went with it: the same key runs next time.
    begin("again", "key-new");
    EXPECT_TRUE(same_json(finish("again"), R"({"events":["start","done"],"end":{"ok":null}})"));
}

TEST(AssistantCommands, TheAssistantsRepliesAndProblems) {
    auto dir = fresh_dir("assistant");
    DataDirFor use([dir] { return platform::IoResult<fs::path>(dir); });
    ScriptedPeer peer(dir, [](const std::string& body) -> std::optional<std::string> {
        if (has(body, "clear_history"))
            return ScriptedPeer::frame(rs::AssistantRejected{.problem = vantor::assistant::Problem::consent_required});
        // The reply's kind need not fit the action: a status request gets "cleared" here, and the
        // page receives it as it is, with player_id turned into playerId.
        return ScriptedPeer::frame(rs::Assistant{.reply = vantor::assistant::reply::Cleared{.player_id = "player-1"}});
    });
    EXPECT_TRUE(same_json(invoke("desktop_assistant", "{playerId: 'player-1', action: {kind: 'status'}}"),
                          R"({"ok":{"kind":"cleared","playerId":"player-1"}})"));
    EXPECT_EQ(invoke("desktop_assistant",
                     "{playerId: 'player-1', action: {kind: 'clear_history', key: 'clear-key-0123456789'}}"),
              err("consent_required"));
}

// ---- private-test links ----

// The environment whose versions this build takes, and the other one.
const std::string_view kOwnEnvironment = environment::private_version_environment_id(environment::kBuildEnvironment);
// A production build gets staging and any other build gets production, so the environment picked
// is never the build's own.
const std::string_view kOtherEnvironment = environment::private_version_environment_id(
    environment::kBuildEnvironment == environment::Environment::production ? environment::Environment::staging
                                                                           : environment::Environment::production);

// The player and the environment are the two things the join test varies; the rest makes a
// complete snapshot.
std::string version_frame(std::string_view player, std::string_view environment = kOwnEnvironment) {
    private_version::Snapshot snapshot;
    snapshot.player_id = std::string(player);
    snapshot.version.environment_id = std::string(environment);
    snapshot.version.game_id = "game_sample";
    snapshot.version.release_id = "rel_1";
    snapshot.version.game_name = "Sample";
    snapshot.version.creator_id = "c1";
    // The versions differ by platform, so "2" in the install request shows that the windows entry
    // was picked and not linux or web.
    snapshot.version.targets = {{"linux", "1"}, {"windows", "2"}, {"web", "3"}};
    snapshot.version.expires_at = *json::DateTime::parse_rfc3339("2099-01-01T00:00:00Z");
    return ScriptedPeer::frame(rs::PrivateVersion{.snapshot = snapshot});
}

TEST(PrivateCommands, JoinedInstalledAsWindowsAndClosed) {
    auto dir = fresh_dir("private");
    DataDirFor use([dir] { return platform::IoResult<fs::path>(dir); });
    // Atomic because the test's thread sets it while the peer's connection threads read it.
    std::atomic<int> answer{0};
    ScriptedPeer peer(dir, [&](const std::string& body) -> std::optional<std::string> {
        // Tested first, so an install is accepted whichever snapshot the joins are getting at that
        // point.
        if (has(body, "private_install")) return ScriptedPeer::frame(rs::Library{});
        if (answer == 1) return version_frame("player-1", kOtherEnvironment);
        if (answer == 2) return version_frame("someone-else");
        return version_frame("player-1");
    });
    auto& notices = program().desktop->notices;
    // The notice's id is the requestId the page uses in each of the commands below; the token
    // itself stays on this side.
    const auto id = std::to_string(*notices.store_notice(json::SecretText(kToken)));
    const std::string args = "{requestId: " + id + ", playerId: 'player-1'}";

    EXPECT_EQ(invoke("desktop_private_install", args), err("sign_in_required")) << "not joined yet";
    auto joined = invoke("desktop_private_join", args);
    EXPECT_TRUE(has(joined, R"("playerId":"player-1")")) << joined;
    EXPECT_TRUE(has(peer.bodies().back(), kToken));
    // The joined version belongs to the player who joined: another player is refused just as if no
    // join had happened.
    EXPECT_EQ(invoke("desktop_private_install", "{requestId: " + id + ", playerId: 'player-2'}"),
              err("sign_in_required"));
    EXPECT_EQ(invoke("desktop_private_install", args), ok("null"));
    const std::string install = peer.bodies().back();
    // Of the snapshot's three targets, only windows with its version "2" may be in the request.
    EXPECT_TRUE(has(install, R"("targets":[{"platform":"windows","version":"2"}])")) << install;
    EXPECT_FALSE(has(install, kToken));

    answer = 1;
    // A snapshot from the other environment is refused as an invalid response even though its
    // player is right.
    EXPECT_EQ(invoke("desktop_private_join", args), err("invalid_response"));
    EXPECT_EQ(invoke("desktop_private_install", args), err("sign_in_required")) << "a failed join drops the version";
    answer = 2;
    // Here the environment is right but the snapshot names another player, which gives a different
    // code from the wrong environment.
    EXPECT_EQ(invoke("desktop_private_join", args), err("unavailable"));

    EXPECT_EQ(invoke("desktop_private_close", "{requestId: " + id + "}"), ok("null"));
    const auto asked = peer.bodies().size();
    // After the close the id is unknown: the join and the install each answer with their own code,
    // and the unchanged count shows that neither asked the daemon.
    EXPECT_EQ(invoke("desktop_private_join", args), err("invalid_request"));
    EXPECT_EQ(invoke("desktop_private_install", args), err("invalid_release"));
    EXPECT_EQ(peer.bodies().size(), asked);
}

TEST(PrivateCommands, AJoinAfter1800SecondsIsRefused) {
    auto& notices = program().desktop->notices;
    std::atomic<std::int64_t> offset{0};
    // The notices read their time through this function, so the test can move 1800 seconds ahead
    // without waiting. It refers to the local offset and therefore has to be replaced before the
    // test returns.
    notices.set_clock([&] { return std::chrono::steady_clock::now() + std::chrono::seconds(offset.load()); });
    const auto id = std::to_string(*notices.store_notice(json::SecretText(kToken)));
    // The real clock has moved on a little as well, so the notice is now at least 1800 seconds
    // old, and that age is already too late to join.
    offset = 1800;
    EXPECT_EQ(invoke("desktop_private_join", "{requestId: " + id + ", playerId: 'player-1'}"), err("invalid_request"));
    // An expired request can still be closed without an error.
    EXPECT_EQ(invoke("desktop_private_close", "{requestId: " + id + "}"), ok("null"));
    // The notices are shared with the other tests; this puts back a clock that no longer refers to
    // the local offset.
    notices.set_clock([] { return std::chrono::steady_clock::now(); });
}

}  // namespace
}  // namespace vantor::ui::commands
