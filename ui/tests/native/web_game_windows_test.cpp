// Web-game windows on the stand-in's game host, as the test build reaches
// it: "https://<game>.games.vantor.test/g/<game>/" through the stand-in's
// proxy with the run's certificate, the host the web-game windows' command
// permission admits. The page's keys act on its window through the controls
// script and the bridge; no other command reaches the program from there.
// One process: the proxy is set when the application starts.

#include <gtest/gtest.h>

#include <memory>

#include "../window_support.h"
#include "fixture_app.h"
#include "json/codec.h"
#include "native/commands/registry.h"
#include "native/shell/desktop.h"
#include "native/test_build/web_hosts.h"
#include "native/web_game/games.h"
#include "web_game_support.h"
// After the window helpers, whose "testing" is gtest's.
#include "tests/support/process_standin.h"

namespace vantor::ui::web_game {
namespace {

using namespace std::chrono_literals;
using namespace fixtures;
using ui::test::eval;
using ui::test::wait_for;

vantor::testing::PlatformStandIn& standin() { return vantor::testing::process_standin(); }

// The application of this process, through the stand-in's proxy.
framework::Application& app() {
    // The application is made on the first call and kept until the process ends, so the tests in
    // this file share one application, one set of windows and one game counter.
    static std::unique_ptr<framework::Application> instance = [] {
        standin();
        framework::AppConfig config = ui::test::fixture_app_config();
        config.test_web_hosts = web_hosts::test_web_hosts();
        // The lambda has to return an application. A recorded gtest failure would let it run on
        // into the dereference below, so it ends the process instead.
        if (!config.test_web_hosts) std::abort();
        auto created = framework::Application::create(std::move(config));
        if (!created) std::abort();
        (*created)->set_exit_handler([] { return true; });
        return std::move(*created);
    }();
    return *instance;
}

struct Program {
    std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
    std::shared_ptr<Games> games = std::make_shared<Games>();
    commands::Context context;
    framework::Window* main = nullptr;

    Program() {
        // Runs before a window exists, because the fullscreen, focus and visibility checks in the
        // tests depend on how windows are managed.
        window_manager(app());
        app().manage(desktop);
        app().manage(games);
        context = commands::Context::program(app(), *desktop);
        // The handler keeps `this`, which stays valid because the one Program is a static inside
        // program() and is never moved or copied.
        app().set_dispatcher(
            [this](framework::Invocation& invocation) { return commands::dispatch(context, invocation); });
        // on_window_event sees each event first, and what it claims yields false. Of the rest, a
        // close request on "main" alone yields true, so a game window's close request is not
        // treated like the main window's.
        app().set_window_event_handler([](framework::Window& window, framework::WindowEvent event) {
            if (on_window_event(app(), window, event)) return false;
            return window.label() == "main" && event == framework::WindowEvent::close_requested;
        });
        framework::WindowOptions options;
        options.view.label = "main";
        options.view.url = framework::Application::asset_url("index.html");
        options.title = "Vantor Games";
        options.width = 900;
        options.height = 600;
        main = *app().create_window(std::move(options));
        EXPECT_TRUE(wait_for(main->web_view(), "window.fixtureReady === true"));
        // play() sends playerId 'p', and a play for a player who is not signed in is refused
        // before the daemon is asked. This account therefore has to be in place before the first
        // play.
        on_account(app(), signed_in("p", 1));
    }
};

Program& program() {
    static Program instance;
    return instance;
}

std::string game_url(const std::string& game) { return "https://" + game + ".games.vantor.test/g/" + game + "/"; }

// The daemon's part: every game's launch on the stand-in's game host.
DaemonPeer::Answer launches() {
    // Each lookup passes a null on, so a body that does not parse, one without "command" and one
    // with another command all end in the same invalid_request answer.
    return [](const std::string& body) {
        auto value = json::parse_content(body);
        const auto* fields = value ? value->find("command") : nullptr;
        fields = fields ? fields->find("web_game") : nullptr;
        if (!fields) return DaemonPeer::frame(protocol::rejected_answer(protocol::RejectedCode::invalid_request));
        const auto game = fields->find("game_id")->as_string();
        return DaemonPeer::frame(protocol::response::WebGame{
            .launch = {fields->find("player_id")->as_string(), game, "Game " + game, game_url(game)}});
    };
}

// The promise settles to 'ok' or 'err ' plus the error, and eval gives its result as JSON text. A
// successful play therefore compares equal to "\"ok\"", quotes included.
std::string play(const std::string& game) {
    return eval(program().main->web_view(),
                "return window.vantorNative.invoke('desktop_play_web_game', {playerId: 'p', gameId: '" + game +
                    "'}).then(v => 'ok', e => 'err ' + e);");
}

// Null has two causes: the game has no entry, or its entry names a label for which the application
// has no window. The function takes the games' mutex itself, so it is called without holding it.
framework::Window* window_of(const std::string& game) {
    std::lock_guard lock(program().games->mutex);
    auto it = program().games->windows.find(game);
    return it == program().games->windows.end() ? nullptr : app().window(it->second);
}

TEST(WebGameHost, OneWindowPerGameOnItsHostAndASecondPlayRaisesIt) {
    program();
    DaemonPeer peer(program().context, launches());
    EXPECT_EQ(play("alpha"), "\"ok\"");
    auto* window = window_of("alpha");
    ASSERT_TRUE(window);
    // This holds while no earlier test in the process has opened a game window, since labels are
    // numbered by a counter that runs on. A test that plays a game must stay below this one.
    EXPECT_EQ(window->label(), "web-game-1") << "the first game window of the run";
    EXPECT_TRUE(wait_for(window->web_view(), "document.title === 'reported'", 60))
        << eval(window->web_view(), "return [location.href, document.title];");
    EXPECT_EQ(eval(window->web_view(), "return location.href;"), "\"" + game_url("alpha") + "\"");
    EXPECT_TRUE(ui::test::pump_until([&] { return window->is_fullscreen(); }, 10));
    // A second play asks nothing and brings the same window forward.
    program().main->focus();
    EXPECT_EQ(play("alpha"), "\"ok\"");
    // The single body is the first play's request. A second one here would mean that the open
    // window was not found before the daemon was asked.
    EXPECT_EQ(peer.bodies().size(), 1u);
    EXPECT_EQ(window_of("alpha"), window);
    // The main window was given the focus just before the second play, so finding it here shows
    // that the play moved it back.
    EXPECT_TRUE(ui::test::pump_until([&] { return window->has_focus(); }, 10));
    // The page found no bridge in its own world, and its devices were refused.
    const auto results = eval(window->web_view(), "return JSON.parse(document.body.dataset.results);");
    // These are searches in the JSON text, so they rely on its being written without spaces. The
    // streamed results show the whole report when one fails.
    EXPECT_NE(results.find(R"("bridge":"undefined/undefined")"), std::string::npos) << results;
    EXPECT_NE(results.find(R"("autoplay":"playing")"), std::string::npos) << results;
    EXPECT_NE(results.find(R"("location":"error:1")"), std::string::npos) << results;
    // Pointer lock, asked for on a click, is granted.
    click(*window);
    EXPECT_TRUE(wait_for(window->web_view(), "document.body.dataset.pointerLock === 'locked'", 10))
        << eval(window->web_view(), "return document.body.dataset.pointerLock || null;");
    window->destroy();
    // The check looks the game up by name again instead of going through `window`, which must not
    // be used once the window is destroyed.
    EXPECT_TRUE(ui::test::pump_until([] { return !window_of("alpha"); }, 10));
}

TEST(WebGameHost, EscapeLeavesFullscreenAndReachesThePageF11TogglesCtrlWClosesAndRaisesMain) {
    program();
    DaemonPeer peer(program().context, launches());
    EXPECT_EQ(play("keys"), "\"ok\"");
    auto* window = window_of("keys");
    ASSERT_TRUE(window);
    auto& view = window->web_view();
    EXPECT_TRUE(wait_for(view, "document.title === 'reported'", 60));
    // An ASSERT, because in a window that never became fullscreen the Escape check below would
    // pass without the key having done anything.
    ASSERT_TRUE(ui::test::pump_until([&] { return window->is_fullscreen(); }, 10));

    press(*window, "Escape");
    EXPECT_TRUE(ui::test::pump_until([&] { return !window->is_fullscreen(); }, 10));
    EXPECT_TRUE(wait_for(view, "JSON.parse(document.body.dataset.keys).includes('Escape')", 10));
    // The first F11 starts from the windowed state that Escape left and the second from
    // fullscreen, so both directions of the toggle are covered.
    press(*window, "F11");
    EXPECT_TRUE(ui::test::pump_until([&] { return window->is_fullscreen(); }, 10));
    press(*window, "F11");
    EXPECT_TRUE(ui::test::pump_until([&] { return !window->is_fullscreen(); }, 10));
    // dataset.keys already holds JSON text and eval encodes it once more, hence the escaped
    // quotes. Escape stands without ":prevented", so the page may still act on it, while both F11
    // presses had their default prevented.
    EXPECT_EQ(eval(view, "return document.body.dataset.keys;"),
              R"("[\"Escape\",\"F11:prevented\",\"F11:prevented\"]")");

    // The bridge of the page's window admits its own command only.
    EXPECT_EQ(
        eval(view,
             "return await window.vantorNative.invoke('desktop_sign_out', {}).then(() => 'ran', e => String(e));"),
        "\"" + framework::refusal_text("desktop_sign_out") + "\"");
    // The main page may send this same command, so the refusal depends on the window that asks and
    // not on the command's name.
    EXPECT_EQ(eval(view,
                   "return await window.vantorNative.invoke('desktop_play_web_game', {playerId: 'p', gameId: 'x'})"
                   ".then(() => 'ran', e => String(e));"),
              "\"" + framework::refusal_text("desktop_play_web_game") + "\"");
    // Still the one request from the play at the top: the refused play did not get as far as the
    // daemon.
    EXPECT_EQ(peer.bodies().size(), 1u);
    // The window's own command passes the permission and fails later, on its arguments. That is
    // why the error speaks of invalid args and is not the refusal text seen above.
    EXPECT_EQ(eval(view,
                   "return await window.vantorNative.invoke('desktop_web_game_window', {action: 'zoom'})"
                   ".then(() => 'ran', e => String(e).includes('invalid args'));"),
              "true");

    // Hidden first, so that its being visible at the end can be put down to the closing of the
    // game window.
    program().main->hide();
    // Copied while the window exists, because the wait after ctrl+w has to ask by label and not
    // through the pointer.
    const auto label = window->label();
    press(*window, "ctrl+w");
    EXPECT_TRUE(ui::test::pump_until([&] { return !app().window(label); }, 10));
    EXPECT_FALSE(window_of("keys"));
    EXPECT_TRUE(ui::test::pump_until([] { return program().main->is_visible(); }, 10));
}

TEST(WebGameHost, AWindowWhoseGameWasClosedIsAnsweredGameClosed) {
    program();
    DaemonPeer peer(program().context, launches());
    EXPECT_EQ(play("gone"), "\"ok\"");
    auto* window = window_of("gone");
    ASSERT_TRUE(window);
    EXPECT_TRUE(wait_for(window->web_view(), "document.title === 'reported'", 60));
    const auto label = window->label();
    // The entry goes (an account change would take it too), the window stays.
    {
        std::lock_guard lock(program().games->mutex);
        // Called with the games' mutex held. The block ends the lock before the page sends its
        // command, and the window itself is not touched.
        forget_label(*program().games, label);
    }
    // The handler returns the error unchanged, so the comparison also shows that it is a plain
    // string and not an Error object.
    EXPECT_EQ(eval(window->web_view(),
                   "return await window.vantorNative.invoke('desktop_web_game_window', "
                   "{action: 'close'}).then(() => 'ran', e => e);"),
              "\"Game closed\"");
    // The 'close' was refused and so closed nothing, which leaves it to the test to destroy the
    // window.
    EXPECT_TRUE(app().window(label));
    window->destroy();
}

}  // namespace
}  // namespace vantor::ui::web_game
