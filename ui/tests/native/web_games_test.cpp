// Web-game windows for real, under a virtual display with a window manager:
// the three commands through the bridge from the main page, with a scripted
// daemon peer answering `web_game`; the status on the page's own channel;
// and the game window on the stand-in's game page (tests/platform/
// web_games.py, served here on loopback): its navigation rule, its refused
// permissions, pop-ups and downloads, media that plays without a gesture,
// and the keys of its controls script.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../peer_process.h"
#include "../window_support.h"
#include "auth/records.h"
#include "desktop_dir/desktop_dir.h"
#include "json/codec.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/shell/desktop.h"
#include "native/web_game/games.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"
#include "web_game/records.h"
#include "web_game_support.h"

// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

namespace vantor::ui::web_game {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace fixtures;
using framework::test::spin_until;
using test::app;
using test::eval;
using test::wait_for;

// The commands and the web-game state as the program wires them; a
// connect only resets and attaches, as the link's first step does.
struct Program {
    std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
    std::shared_ptr<Games> games = std::make_shared<Games>();
    commands::Context context;
    // Runs on for the whole process, so a test compares it with a value taken earlier instead of
    // with a fixed number. It is atomic because the window handler raises it while a daemon peer's
    // answer may read it.
    std::atomic<int> destroyed_games{0};

    Program() {
        window_manager(app());
        app().manage(desktop);
        app().manage(games);
        context = commands::Context::program(app(), *desktop);
        app().set_dispatcher([this](framework::Invocation& invocation) {
            // Handled here, before the registry sees it. The reset comes first, so the page's
            // channel is attached to a cleared state and the reset cannot take the new channel
            // away again. Resolving with null is what the page's first eval reports as "null".
            if (invocation.command == "desktop_connect") {
                reset(app());
                attach(app(), *invocation.channel("onStatus"));
                invocation.responder.resolve(json::Value(nullptr));
                return true;
            }
            // Whatever is not the connect goes to the same dispatch with the same context, so a
            // test that changes context.spawn changes how later commands run.
            return commands::dispatch(context, invocation);
        });
        app().set_window_event_handler([this](framework::Window& window, framework::WindowEvent event) {
            // Counted before on_window_event is asked, since a true answer from it leaves the
            // handler at once and the destruction would be missed.
            if (event == framework::WindowEvent::destroyed && window.label().starts_with(kLabelPrefix))
                ++destroyed_games;
            if (on_window_event(app(), window, event)) return false;
            return window.label() == "main" && event == framework::WindowEvent::close_requested;
        });
    }
};

Program& program() {
    static Program instance;
    return instance;
}

// JSON text of a string is also a JavaScript literal, with quotes and backslashes escaped: a"b
// becomes "a\"b". This lets a value be pasted into a script as it is.
std::string js_string(std::string_view text) { return json::to_text(json::Value(std::string(text))); }

// The main page, connected: its statuses gather in window.statuses.
framework::WebView& page() {
    // Program comes first, because the dispatcher has to be set before the page sends its
    // desktop_connect.
    program();
    // Later calls return the page already open and do not connect again. window.statuses therefore
    // still holds what earlier tests caused, which is why tests look at the last status and not at
    // how many there are.
    if (auto* window = app().window("main")) return window->web_view();
    auto& view = test::open("main", "index.html").web_view();
    // The page passes its callback's id as a channel. Frames without a message are dropped, so the
    // list holds statuses alone.
    EXPECT_EQ(eval(view, R"(
        window.statuses = [];
        const id = window.vantorNative.registerCallback((frame) => { if (frame.message) window.statuses.push(frame.message); });
        return await window.vantorNative.invoke('desktop_connect', { onStatus: { $channel: id } });)"),
              "null");
    return view;
}

// Gives {"ok":...} or {"err":...} as JSON text, so a refusal is compared just like a success. An
// undefined result is turned into null, because JSON leaves out undefined members and the text
// would be a bare {}. The name is quoted here, while the arguments are pasted as script and must
// already be a valid object literal.
std::string invoke(std::string_view name, std::string_view args) {
    return eval(page(), "return window.vantorNative.invoke(" + js_string(name) + ", " + std::string(args) +
                            ").then(v => ({ok: v === undefined ? null : v}), e => ({err: e}));");
}
std::string ok_null() { return R"({"ok":null})"; }
std::string err(std::string_view text) { return "{\"err\":" + js_string(text) + "}"; }

// Waits until the page's last status is this one (compared as text).
testing::AssertionResult last_status_is(const std::string& status) {
    // The comparison is by text, so the order of the keys and the lack of spaces matter in the
    // expected status. While the list is still empty the left side is undefined, which equals no
    // string, and the wait goes on.
    return wait_for(page(), "JSON.stringify(window.statuses[window.statuses.length - 1]) === " + js_string(status), 10);
}

// The first call gives 101, and no value comes twice. Signing in with a fresh revision counts as
// an account change even for the same player, which is how tests get rid of game windows left from
// before.
std::uint64_t next_revision() {
    static std::uint64_t revision = 100;
    return ++revision;
}

std::string next_label() {
    std::lock_guard lock(program().games->mutex);
    // This looks ahead without reserving: with the counter at 3 it names number 4. It holds until
    // the next game gets a label, so it has to be called right before the play it is meant for.
    return std::string(kLabelPrefix) + std::to_string(program().games->counter + 1);
}

std::vector<std::string> game_windows() {
    std::vector<std::string> out;
    // Goes through the numbers handed out so far and asks the application for each window. A
    // window whose game entry has gone is therefore still listed, and an entry without a window is
    // not. The result is in the order of opening.
    for (std::uint64_t n = 1; n <= program().games->counter; ++n)
        if (app().window(std::string(kLabelPrefix) + std::to_string(n)))
            out.push_back(std::string(kLabelPrefix) + std::to_string(n));
    return out;
}

void close_game_windows() {
    // The new revision closes the windows, and the account stays signed in as "p". A test that
    // starts with this call can play at once.
    on_account(app(), signed_in("p", next_revision()));
    EXPECT_TRUE(test::pump_until([] { return game_windows().empty(); }, 10));
}

// The launch of every game asked for, at an address where nothing answers.
DaemonPeer::Answer launches() {
    return [](const std::string& body) {
        // A failed lookup is passed on as null, so an unreadable body and a command other than
        // web_game get the same rejection.
        auto value = json::parse_content(body);
        const auto* fields = value ? value->find("command") : nullptr;
        fields = fields ? fields->find("web_game") : nullptr;
        if (!fields) return DaemonPeer::frame(protocol::rejected_answer(protocol::RejectedCode::invalid_request));
        const auto game = fields->find("game_id")->as_string();
        const auto player = fields->find("player_id")->as_string();
        // Some ids choose a faulty answer. "missing" is refused by the daemon itself, "plain" has
        // an http address, "secret" carries a user and password in its address, and "swapped"
        // comes back as the launch of "other". Other ids get a sound launch.
        if (game == "missing")
            return DaemonPeer::frame(protocol::response::GamePageRejected{.problem = game_page::Problem::not_found});
        std::string url = "https://127.0.0.1:9/g/" + game + "/";
        if (game == "plain") url = "http://127.0.0.1:9/g/plain/";
        if (game == "secret") url = "https://user:pw@127.0.0.1:9/g/secret/";
        return DaemonPeer::frame(
            protocol::response::WebGame{.launch = {player, game == "swapped" ? "other" : game, "Game " + game, url}});
    };
}

TEST(WebGameCommands, PlayingNeedsTheSignedInPlayerAndAsksTheDaemonNothingOtherwise) {
    page();
    DaemonPeer peer(program().context, launches());
    // Takes away the account that an earlier test may have left, so that the first play meets no
    // signed-in player at all.
    reset(app());
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "a"})"), err("sign_in_required"));
    on_account(app(), signed_in("p", next_revision()));
    // Someone is signed in now, but not the player who is named. The answer is the same as with
    // nobody signed in.
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "q", "gameId": "a"})"), err("sign_in_required"));
    EXPECT_TRUE(peer.bodies().empty());
    // The arguments are checked by name: the one left out is the one the message mentions. The
    // search leaves the rest of the wording open.
    EXPECT_NE(invoke("desktop_play_web_game", R"({"playerId": "p"})").find("invalid args `gameId`"), std::string::npos);
}

TEST(WebGameCommands, TwoQuickPlaysOpenOneWindowWhichStopCloses) {
    page();
    close_game_windows();
    // The delay holds the first answer back, so the second play arrives while the game has a label
    // but no window yet. With a quick answer it would merely find an open window, as the third
    // play does further down.
    DaemonPeer peer(program().context, launches(), 300ms);
    // Read before the plays, since the first of them uses this number up.
    const auto label = next_label();
    const auto answers = eval(page(), R"(
        const play = () => window.vantorNative.invoke('desktop_play_web_game', { playerId: 'p', gameId: 'a' });
        return await Promise.all([play(), play()]);)");
    // Promise.all rejects as soon as one play fails, so two nulls mean that the play which had to
    // wait succeeded as well.
    EXPECT_EQ(answers, "[null,null]");
    EXPECT_EQ(peer.bodies().size(), 1u);
    EXPECT_NE(peer.bodies().front().find(R"({"web_game":{"player_id":"p","game_id":"a"}})"), std::string::npos)
        << peer.bodies().front();
    EXPECT_EQ(game_windows(), std::vector<std::string>{label});
    auto* window = app().window(label);
    ASSERT_TRUE(window);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window->native_handle()))), "Game a");
    EXPECT_TRUE(test::pump_until([&] { return window->is_fullscreen(); }, 10));

    // A third play brings it forward, asking nothing.
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "a"})"), ok_null());
    EXPECT_EQ(peer.bodies().size(), 1u);

    // Not the game's label: nothing is stopped.
    EXPECT_EQ(invoke("desktop_stop_web_game", R"({"playerId": "p", "gameId": "a", "windowId": "web-game-0"})"),
              ok_null());
    // Label and game are right here, but the player is not. A stop that does not match in all
    // three is answered like a success and does nothing.
    EXPECT_EQ(invoke("desktop_stop_web_game", R"({"playerId": "q", "gameId": "a", "windowId": ")" + label + "\"}"),
              ok_null());
    // The condition is never true, so this simply runs the main loop for 0.3 seconds. A window
    // wrongly told to close would get its chance to vanish before the next check.
    test::pump_until([] { return false; }, 0.3);
    EXPECT_TRUE(app().window(label));
    EXPECT_TRUE(last_status_is(R"({"state":"web_games","web_games":{"playerId":"p","accountRevision":)" +
                               std::to_string(*program().games->account_revision) +
                               R"(,"games":[{"gameId":"a","windowId":")" + label + "\"}]}}"));

    EXPECT_EQ(invoke("desktop_stop_web_game", R"({"playerId": "p", "gameId": "a", "windowId": ")" + label + "\"}"),
              ok_null());
    // Checked without pumping: by the time the stop is answered, the window is already gone.
    EXPECT_FALSE(app().window(label));
    EXPECT_TRUE(last_status_is(R"({"state":"web_games","web_games":{"playerId":"p","accountRevision":)" +
                               std::to_string(*program().games->account_revision) + R"(,"games":[]}})"));

    // Played again: the next number.
    const auto again = next_label();
    // Numbers are not used again after a stop, so a late stop that carries the old label cannot
    // hit the new window.
    EXPECT_NE(again, label);
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "a"})"), ok_null());
    EXPECT_TRUE(app().window(again));
    close_game_windows();
}

TEST(WebGameCommands, RefusedAndUnsoundLaunchesFailAndLeaveNoEntry) {
    page();
    // A fresh revision, so windows and entries of earlier tests are gone and the checks for
    // emptiness below speak about these plays.
    on_account(app(), signed_in("p", next_revision()));
    DaemonPeer peer(program().context, launches());
    // Two kinds of bad launch are told apart. One for another game than was asked for is
    // "unavailable", while one with an address that may not be opened is "invalid_response". The
    // daemon's own not_found is passed on.
    const struct {
        std::string_view game, code;
    } cases[] = {
        {"missing", "not_found"},
        {"swapped", "unavailable"},
        {"plain", "invalid_response"},
        {"secret", "invalid_response"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": ")" + std::string(c.game) + "\"}"),
                  err(c.code))
            << c.game;
        // The lock lasts until the end of the round and is taken after the play, so the next play
        // does not start while it is held.
        std::lock_guard lock(program().games->mutex);
        EXPECT_TRUE(program().games->windows.empty()) << c.game;
    }
    // One request for each of the four plays. With the later checks this shows that the failures
    // came after the daemon's answer and before a window was left open.
    EXPECT_EQ(peer.bodies().size(), 4u);
    EXPECT_TRUE(game_windows().empty());
    EXPECT_TRUE(last_status_is(R"({"state":"web_games","web_games":{"playerId":"p","accountRevision":)" +
                               std::to_string(*program().games->account_revision) + R"(,"games":[]}})"));
}

TEST(WebGameCommands, ANewAccountRevisionClosesEveryGameWindow) {
    page();
    on_account(app(), signed_in("p", next_revision()));
    DaemonPeer peer(program().context, launches());
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "b"})"), ok_null());
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "a"})"), ok_null());
    EXPECT_EQ(game_windows().size(), 2u);
    // The same snapshot again keeps them.
    on_account(app(), signed_in("p", *program().games->account_revision));
    // Nothing is expected to happen, so there is no condition to wait for. The loop runs for a
    // while to let a wrong close show itself.
    test::pump_until([] { return false; }, 0.3);
    EXPECT_EQ(game_windows().size(), 2u);
    // Kept in a variable because the status expected below has to carry this very number.
    const auto revision = next_revision();
    on_account(app(), signed_in("p", revision));
    EXPECT_TRUE(test::pump_until([] { return game_windows().empty(); }, 10));
    EXPECT_TRUE(last_status_is(R"({"state":"web_games","web_games":{"playerId":"p","accountRevision":)" +
                               std::to_string(revision) + R"(,"games":[]}})"));
}

// Launches, and the account changes: sign-out answers the signed-out
// account, sign-out everywhere is refused. Each change notes how many game
// windows were destroyed when the daemon was asked.
DaemonPeer::Answer launches_and_sign_outs(std::atomic<int>& destroyed_when_asked) {
    // The launches are copied into the answer, but the counter is held by reference. The caller's
    // variable has to outlive the peer, which the test ensures by declaring it first.
    return [launch = launches(), &destroyed_when_asked](const std::string& body) {
        // The closing quote is part of the search. Without it, "auth_logout" would also be found
        // in "auth_logout_everywhere", and the command that should be refused would be answered as
        // a sign-out.
        if (body.find("\"auth_logout\"") != std::string::npos) {
            // Noted before the answer is made, so it tells how many windows were gone when the
            // request came in and not when the command ended.
            destroyed_when_asked = program().destroyed_games.load();
            // No player is set, and this is what makes it the signed-out account. The new revision
            // sets it apart from the account before it.
            auth::Account account;
            account.revision = next_revision();
            return DaemonPeer::frame(protocol::response::Account{.account = account});
        }
        if (body.find("\"auth_logout_everywhere\"") != std::string::npos)
            return DaemonPeer::frame(protocol::rejected_answer(protocol::RejectedCode::invalid_request));
        return launch(body);
    };
}

TEST(WebGameCommands, SignOutClosesTheGamesBeforeTheDaemonIsAskedAndARefusedSignOutEverywhereKeepsThem) {
    page();
    close_game_windows();
    on_account(app(), signed_in("p", next_revision()));
    // Minus one means the daemon was never asked, which differs from 0, asked with no window
    // destroyed yet.
    std::atomic<int> destroyed_when_asked{-1};
    DaemonPeer peer(program().context, launches_and_sign_outs(destroyed_when_asked));
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "a"})"), ok_null());
    EXPECT_EQ(invoke("desktop_play_web_game", R"({"playerId": "p", "gameId": "b"})"), ok_null());
    ASSERT_EQ(game_windows().size(), 2u);

    // The page gets a general sentence instead of the daemon's rejection code.
    EXPECT_EQ(invoke("desktop_sign_out_everywhere", "{}"),
              err("The account change could not finish. Please try again."));
    // Everywhere the order is the other way round: the games may be closed only after the daemon
    // agrees, so a refusal leaves both windows open.
    EXPECT_EQ(game_windows().size(), 2u);

    // The main thread busy as the command starts: the windows' destruction
    // waits behind it, and so must the daemon's request.
    const int before = program().destroyed_games.load();
    auto spawn = program().context.spawn;
    // The sleep is posted before the command's task is started, so work the task sends to the main
    // thread queues up behind it. A sign-out that asked the daemon without waiting for the windows
    // would do so within these 300 ms, and the count would come out too low.
    program().context.spawn = [spawn](commands::Task task) {
        app().post([] { std::this_thread::sleep_for(300ms); });
        spawn(std::move(task));
    };
    EXPECT_EQ(invoke("desktop_sign_out", "{}"), ok_null());
    // The context belongs to the Program that later tests share, so the delay must not stay in it.
    program().context.spawn = spawn;
    // Both windows were gone when the request arrived: with 5 destroyed before, the daemon must
    // have seen 7.
    EXPECT_EQ(destroyed_when_asked.load(), before + 2);
    EXPECT_TRUE(game_windows().empty());
    EXPECT_TRUE(
        last_status_is(R"({"state":"web_games","web_games":{"playerId":null,"accountRevision":null,"games":[]}})"));
}

TEST(WebGameCommands, AWindowWhoseGameIsNotOpenGetsGameClosed) {
    page();
    close_game_windows();
    // The label looks like a game window's, but its number was never handed out and no entry names
    // it. The page shown in it plays no part.
    auto& window = test::open("web-game-4000", "index.html");
    // Called directly and not through the bridge, so this tests the action's own check apart from
    // the permission for the command.
    EXPECT_EQ(window_action(app(), window, WindowAction::close), std::unexpected(std::string(kGameClosed)));
    EXPECT_EQ(window_action(app(), window, WindowAction::toggle_fullscreen), std::unexpected(std::string(kGameClosed)));
    // A refused close leaves the window alone, even though it was the window itself that asked.
    EXPECT_TRUE(app().window("web-game-4000"));
    test::close(window);
}

// The stand-in's game pages on a loopback port of their own.
class GamePages {
public:
    GamePages() {
        const std::string script = std::string(VANTOR_SOURCE_DIR) + "/tests/platform/web_games.py";
        // GLib wants a null-terminated array of non-const pointers, hence the casts. `script` owns
        // the text and has to live until the spawn returns.
        gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>(script.c_str()), nullptr};
        gint out = -1;
        // The flag leaves reaping to this class, so the destructor can wait for the process
        // itself. The child's input and output become pipes held here, and its error output is not
        // redirected.
        EXPECT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_,
                                             &input_, &out, nullptr, nullptr));
        // Web processes started later must not hold the pages' input open.
        ::fcntl(input_, F_SETFD, FD_CLOEXEC);
        // Read byte by byte up to the first newline, which blocks until the pages are being served
        // or the process ends. At the end of the output the loop stops too, and the check on
        // "ready " then reports what had arrived.
        std::string line;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out);
        EXPECT_TRUE(line.starts_with("ready ")) << line;
        // Drops the six characters of "ready ": from "ready 43127" the port is "43127". It stays
        // text, since it is only ever joined into addresses.
        port_ = line.substr(6);
    }
    ~GamePages() {
        ::close(input_);
        // Our child until reaped here, so the signal reaches the pages and
        // no process that took their number; none when they never started.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }
    // The host can be changed to reach the same server under another name, which the navigation
    // test uses for an address that differs in nothing but host and path.
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
        return "http://" + std::string(host) + ":" + port_ + std::string(path);
    }
    const std::string& port() const { return port_; }
    // How often each path below "/g/" was asked for.
    int hits(std::string_view path) const {
        // Asked with curl, outside the browser, so the question does not pass through the window
        // under test.
        auto text = framework::test::run_command({"curl", "-s", url("/web_games/hits")});
        // Minus one when curl fails, so a count that could not be fetched does not pass for "never
        // asked for" where 0 is expected.
        if (!text) return -1;
        auto value = json::parse_content(*text);
        const auto* count = value ? value->find(path) : nullptr;
        return count ? std::stoi(count->as_number().text) : 0;
    }

private:
    // Zero until the spawn succeeds, which is how the destructor knows that there is no process to
    // stop.
    GPid pid_ = 0;
    gint input_ = -1;
    std::string port_;
};

// Opens the window without the command and the daemon. These pages are served over http, and a
// play would refuse such an address as "invalid_response", as the case "plain" shows. The steps
// are the play's own: reserve a label, then open the launch under it.
framework::Window& open_game(const GamePages& pages, const std::string& game) {
    auto* games = program().games.get();
    std::string label;
    {
        // The lock covers the reservation alone and is released before open_window is called.
        std::lock_guard lock(games->mutex);
        auto reserved = window_label(*games, "p", game);
        // The label has to be new, so a test may not open a game that still has an entry from
        // before.
        EXPECT_TRUE(reserved && reserved->is_new);
        label = reserved->label;
    }
    ::vantor::web_game::Launch launch{"p", game, "Game " + game, pages.url("/g/" + game + "/")};
    EXPECT_EQ(open_window(app(), launch, label), OpenResult::opened);
    return *app().window(label);
}

WebKitWebView* web_view_of(framework::Window& window) {
    GtkWidget* widget = GTK_WIDGET(window.native_handle());
    // Goes down through the first child of each container until it meets the web view. It gives
    // null when a widget has no children or is no container.
    while (widget && !WEBKIT_IS_WEB_VIEW(widget)) {
        GList* children = GTK_IS_CONTAINER(widget) ? gtk_container_get_children(GTK_CONTAINER(widget)) : nullptr;
        widget = children ? GTK_WIDGET(children->data) : nullptr;
        // Frees the list but not the widgets in it, which still belong to their container. A null
        // list is allowed.
        g_list_free(children);
    }
    return widget ? WEBKIT_WEB_VIEW(widget) : nullptr;
}

// The page sets its title once its results are stored, so waiting for the title keeps the read
// from coming too early. The caller must make sure that the title is not still that of a previous
// document.
std::string results(framework::WebView& view) {
    EXPECT_TRUE(wait_for(view, "document.title === 'reported'", 60));
    return eval(view, "return JSON.parse(document.body.dataset.results);");
}

TEST(WebGameWindows, TheGamePageIsRefusedDevicesPopUpsDownloadsAndTheBridgeButPlaysItsMedia) {
    page();
    on_account(app(), signed_in("p", next_revision()));
    GamePages pages;
    auto& window = open_game(pages, "local");
    auto& view = window.web_view();
    // Devices the virtual display lacks, so that the page's asks reach the
    // permission hook; the page is loaded again with them.
    auto* settings = webkit_web_view_get_settings(web_view_of(window));
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    EXPECT_TRUE(wait_for(view, "document.title === 'reported'", 60));
    // The first document is marked, since the next one may report before
    // a poll could see its title change.
    EXPECT_EQ(eval(view, "window.firstLoad = true; return true;"), "true");
    // The same address as the launch, so the window's navigation rule lets it through.
    view.navigate(pages.url("/g/local/"));
    // The mark lives on the old document's window object and vanishes with it. Without this wait,
    // results() could find the first load's title and return what was measured before the devices
    // were there.
    EXPECT_TRUE(wait_for(view, "window.firstLoad === undefined", 10));
    const auto got = results(view);
    auto value = json::parse_content(got);
    ASSERT_TRUE(value) << got;
    // A key that is absent or not a string reads as "<missing>", so such a report fails the
    // comparison with the text in view and is not dereferenced.
    auto result = [&](std::string_view key) {
        const auto* v = value->find(key);
        return v && v->kind() == json::Kind::string ? v->as_string() : std::string("<missing>");
    };
    EXPECT_EQ(result("autoplay"), "playing") << got;
    EXPECT_EQ(result("microphone"), "error:NotAllowedError") << got;
    EXPECT_EQ(result("camera"), "error:NotAllowedError") << got;
    EXPECT_EQ(result("location"), "error:1") << got;
    EXPECT_EQ(result("notifications"), "denied") << got;
    EXPECT_EQ(result("popup"), "refused") << got;
    EXPECT_EQ(result("bridge"), "undefined/undefined") << got;
    // The refusal is checked on both sides: the page saw no pop-up, and the server was not asked
    // for its address.
    EXPECT_EQ(pages.hits("/g/local/popup"), 0);
    EXPECT_EQ(game_windows().size(), 1u);
    const auto downloads = fs::path(std::getenv("HOME")) / "Downloads";
    EXPECT_FALSE(fs::exists(downloads / "game-save.bin"));

    // The same page in a window of no game: no sound without a gesture.
    framework::WindowOptions plain;
    plain.view.label = "plain-page";
    plain.view.url = pages.url("/g/plain/");
    // Allows each navigation and sets nothing else of a game window, so the differences seen below
    // come from what a game window adds.
    plain.view.navigation = [](std::string_view) { return true; };
    auto other = app().create_window(std::move(plain));
    ASSERT_TRUE(other);
    const auto plain_results = results((*other)->web_view());
    // Just the success is ruled out, as the text of the failure is left open.
    EXPECT_EQ(plain_results.find(R"("autoplay":"playing")"), std::string::npos) << plain_results;
    // Nor pointer lock, even on a click.
    click(**other);
    EXPECT_TRUE(wait_for((*other)->web_view(), "document.body.dataset.pointerLock === 'error'", 10))
        << eval((*other)->web_view(), "return document.body.dataset.pointerLock || null;");
    test::close(**other);
    test::close(window);
}

TEST(WebGameWindows, TheGameWindowStaysUnderItsLaunchAddress) {
    page();
    on_account(app(), signed_in("p", next_revision()));
    GamePages pages;
    auto& window = open_game(pages, "nav");
    auto& view = window.web_view();
    EXPECT_TRUE(wait_for(view, "document.title === 'reported'", 60));
    // Each address breaks the rule in its own way: another host, another game's path, the launch
    // path without its final slash, a user and password, and another scheme. Where the path could
    // have been allowed it has a name of its own, because the hits are counted by path alone.
    const std::string refused[] = {
        pages.url("/g/nav/other-host", "localhost"),
        pages.url("/g/elsewhere/"),
        pages.url("/g/nav"),
        "http://user:pw@127.0.0.1:" + pages.port() + "/g/nav/credentials",
        "https://127.0.0.1:" + pages.port() + "/g/nav/other-scheme",
    };
    for (const auto& url : refused) {
        // Asked for by the program first and by the page right after, so the rule has to hold for
        // both origins of a navigation.
        view.navigate(url);
        // Through the page too, as a game's own link would go.
        eval(view, "location.href = " + js_string(url) + "; return true;");
    }
    // The allowed address goes last. Its page loading shows that the refusals left the window
    // usable, and it gives the earlier attempts time to reach the server before the hits are read.
    view.navigate(pages.url("/g/nav/next"));
    EXPECT_TRUE(wait_for(view, "location.pathname === '/g/nav/next' && document.title === 'reported'", 60));
    EXPECT_EQ(pages.hits("/g/nav/next"), 1);
    // Counted at the server, so an address that was fetched and merely not shown would be found
    // here.
    for (auto path : {"/g/nav/other-host", "/g/elsewhere/", "/g/nav", "/g/nav/credentials", "/g/nav/other-scheme"})
        EXPECT_EQ(pages.hits(path), 0) << path;
    test::close(window);
}

TEST(WebGameWindows, KeysReachThePageAndItsControlsKeepTheBrowsersOwnHandling) {
    page();
    on_account(app(), signed_in("p", next_revision()));
    GamePages pages;
    auto& window = open_game(pages, "keys");
    auto& view = window.web_view();
    EXPECT_TRUE(wait_for(view, "document.title === 'reported'", 60));
    press(window, "Escape");
    press(window, "F11");
    press(window, "a");
    // Escape and "a" reach the page with their default untouched, while F11 is marked as prevented
    // because the controls take it for the window.
    EXPECT_TRUE(wait_for(view, "document.body.dataset.keys === '[\"Escape\",\"F11:prevented\",\"a\"]'", 10))
        << eval(view, "return document.body.dataset.keys;");
    // A key the page makes up itself asks nothing of the window.
    eval(view, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'w', ctrlKey: true })); return true;");
    // Half a second in which a close set off by the made-up ctrl+w would take effect, since there
    // is no event to wait for when nothing happens.
    test::pump_until([] { return false; }, 0.5);
    EXPECT_TRUE(app().window(window.label()));
    test::close(window);
}

}  // namespace
}  // namespace vantor::ui::web_game
