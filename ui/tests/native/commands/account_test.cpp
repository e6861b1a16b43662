// The sign-in and sign-out commands through the real bridge, against a
// scripted daemon peer: what each answers the page and which daemon
// commands it sends; the security check's window over "main", answered by a
// navigation to its completion address or closed by the player; and the
// check's state with stale ids.

#include "command_support.h"
#include "native/startup/states.h"

namespace vantor::ui::commands {
namespace {

namespace rs = protocol::response;
using auth::account::Problem;

// The literal must stay well formed, since the result of parse is dereferenced with no check. The
// next constant repeats the same text because the tests look for it inside JSON bodies; change the
// two together.
const auth::Uuid kAttempt = *auth::Uuid::parse("6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b");
constexpr std::string_view kAttemptText = "6f1c2a9e-3b4d-4e5f-8a7b-0c1d2e3f4a5b";
constexpr std::string_view kAuthorize = "https://auth.vantor.games/auth/v1/authorize";

// A plain substring search over raw JSON, so the quotes in `text` matter. `"auth_password"` with
// its quotes does not match a body named `"auth_password_begin"`, while a bare auth_logout also
// matches auth_logout_everywhere.
bool has(const std::string& body, std::string_view text) { return body.find(text) != std::string::npos; }

// The bodies of the commands named `name` that the peer received.
std::vector<std::string> sent(ScriptedPeer& peer, std::string_view name) {
    // Rebuilt from the peer's bodies at each call, so counts are totals since that peer was made,
    // not since the last call. A test expecting a second cancel therefore waits for a count of 2.
    std::vector<std::string> found;
    for (auto& body : peer.bodies())
        if (has(body, "\"" + std::string(name) + "\"")) found.push_back(body);
    return found;
}

// The window events as the program hands them out.
void route_window_events() {
    // The handler is set on the app object the tests share, so one installation per process is
    // enough. Tests that need window events handled call this first, and repeated calls do
    // nothing.
    static bool routed = false;
    if (routed) return;
    routed = true;
    app().set_window_event_handler([](framework::Window& window, framework::WindowEvent event) {
        return window_event(app(), *program().desktop, window, event);
    });
}

// An invocation left running while the test acts; its answer lands here.
std::shared_ptr<std::optional<std::string>> start(std::string_view name, std::string_view args = "{}") {
    // Shared between the test and the callback, so an answer that lands after the test has
    // returned still has somewhere to go. An empty optional means the command has not answered
    // yet.
    auto answer = std::make_shared<std::optional<std::string>>();
    // The promise's two outcomes become one object, with a member `ok` or `err`. An undefined
    // result is turned into null, so a command that returns nothing compares equal to ok("null").
    page().evaluate("return window.vantorNative.invoke(" + quoted(name) + ", " + std::string(args) +
                        ").then(v => ({ok: v === undefined ? null : v}), e => ({err: e}));",
                    [answer](std::expected<std::string, std::string> r) { *answer = r ? *r : "<error>"; });
    return answer;
}

// Pumps the event loop rather than blocking, because the page's answer arrives through that loop.
// With no answer in time it returns the text "<timeout>", so the caller's comparison fails
// readably instead of reading an empty optional.
std::string finish(const std::shared_ptr<std::optional<std::string>>& answer, double seconds = 40) {
    EXPECT_TRUE(test::pump_until([&] { return answer->has_value(); }, seconds));
    return answer->value_or("<timeout>");
}

// Copies the id while holding the lock, so the caller can use it after a flow running elsewhere
// has replaced or dropped the pending check.
std::optional<std::string> pending_id() {
    auto& state = *program().challenge;
    std::lock_guard lock(state.mutex);
    if (!state.pending) return std::nullopt;
    return state.pending->id;
}

// Null both when no check is pending and when one is registered but its window is not there yet.
// Callers therefore poll it while pumping instead of asking once.
framework::Window* check_window() {
    auto id = pending_id();
    return id ? app().window(std::string(challenge::kLabelPrefix) + *id) : nullptr;
}

// The peer of the e-mail flows: the attempt at once, `last` for the final
// command, an account for a cancel.
ScriptedPeer::Answer flow_peer(std::function<protocol::Response()> last) {
    // The order of the tests matters: begin and cancels are picked out first and whatever remains
    // gets `last`. That function is called anew for each final command, so a test can change the
    // answer between flows through a variable it captured by reference.
    return [last](const std::string& body) -> std::optional<std::string> {
        if (has(body, "\"auth_password_begin\""))
            return ScriptedPeer::frame(rs::AuthPasswordReady{.attempt = kAttempt});
        if (has(body, "\"auth_password_cancel\"") || has(body, "\"auth_cancel\""))
            return ScriptedPeer::frame(rs::Account{});
        return ScriptedPeer::frame(last());
    };
}

// Builds the address that ends a check. With id "one" and fragment "token=t" it ends in
// #nonce=one&token=t: the check's id first, then exactly one result pair.
std::string completion(std::string_view id, std::string_view fragment) {
    return "https://vantor.games/auth/native-challenge/complete#nonce=" + std::string(id) + "&" + std::string(fragment);
}

// Waits until the peer has seen `count` commands named `name`.
bool wait_sent(ScriptedPeer& peer, std::string_view name, std::size_t count = 1) {
    // Needed because some cancels are sent in the background, after the command has already
    // answered the page. More than `count` also passes, so tests that need an exact number compare
    // the size of sent() themselves.
    return test::pump_until([&] { return sent(peer, name).size() >= count; }, 10);
}

// First, before any test opens the main window.
TEST(AccountCommands, NoCheckWindowOpensWithoutTheMainWindow) {
    program();
    ASSERT_FALSE(app().window("main"));
    std::optional<std::expected<void, Problem>> opened;
    // Set after `opened` is written and read by the pumping thread. Being atomic, it lets that
    // thread poll without touching `opened` while it may still be changing.
    std::atomic<bool> done{false};
    // The call gets a thread of its own while the test thread keeps pumping events, so anything it
    // hands to the main loop can still run.
    std::thread flow([&] {
        opened = challenge::challenge_url(app(), "no-main");
        done = true;
    });
    EXPECT_TRUE(test::pump_until([&] { return done.load(); }, 10));
    flow.join();
    // Two layers are checked: the outer optional shows that the thread stored a result, the inner
    // expected shows that this result is a refusal.
    ASSERT_TRUE(opened);
    ASSERT_FALSE(*opened);
    EXPECT_EQ(opened->error(), Problem::unavailable);
    EXPECT_FALSE(app().window(std::string(challenge::kLabelPrefix) + "no-main"));
}

TEST(AccountCommands, BrowserSignInOpensOnlyTheAuthorisePage) {
    auto dir = fresh_dir("sign-in");
    std::string url;
    std::optional<Problem> refusal;
    // `url` and `refusal` are captured by reference, so the test sets the next answer by assigning
    // to them. The cancel is matched first, so it gets its account answer even while a refusal is
    // set.
    ScriptedPeer peer(dir, [&](const std::string& body) -> std::optional<std::string> {
        if (has(body, "\"auth_cancel\"")) return ScriptedPeer::frame(rs::Account{});
        if (refusal) return ScriptedPeer::frame(rs::AuthRejected{.problem = *refusal});
        return ScriptedPeer::frame(rs::AuthUrl{.attempt = 7, .url = url});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    // Drops the addresses recorded by earlier tests, so that the comparison after the first
    // sign-in sees that sign-in's address alone.
    program().take_opened();

    url = std::string(kAuthorize) + "?provider=google&code_challenge=x";
    EXPECT_EQ(invoke("desktop_sign_in", R"({"provider": "google"})"), ok("null"));
    EXPECT_EQ(program().take_opened(), std::vector<std::string>{url});
    EXPECT_TRUE(sent(peer, "auth_cancel").empty());
    EXPECT_TRUE(has(sent(peer, "auth_begin").at(0), R"({"auth_begin":{"provider":"google"}})"));

    // Each address departs from the accepted one in a single way: a fragment, a user name before
    // the host, an explicit port, and a slash after the path. The page gets the same general
    // message for each.
    for (std::string bad :
         {std::string(kAuthorize) + "?p=1#fragment", std::string("https://player@auth.vantor.games/auth/v1/authorize"),
          std::string("https://auth.vantor.games:8443/auth/v1/authorize"), std::string(kAuthorize) + "/"}) {
        url = bad;
        EXPECT_EQ(invoke("desktop_sign_in", R"({"provider": "apple"})"),
                  err("Could not start sign-in. Please try again."))
            << bad;
    }
    // None of the four reached the browser, and each gave its attempt back: four cancels, all
    // naming attempt 7, the number the peer handed out.
    EXPECT_TRUE(program().take_opened().empty());
    const auto cancels = sent(peer, "auth_cancel");
    ASSERT_EQ(cancels.size(), 4u);
    for (const auto& body : cancels) EXPECT_TRUE(has(body, R"({"auth_cancel":{"attempt":7}})")) << body;

    // A refusal of `cancelled` counts as a quiet end and answers null. `busy` has a sentence of
    // its own, and rate_limited falls back to the general one.
    const struct {
        Problem problem;
        std::string answer;
    } refusals[] = {
        {Problem::cancelled, ok("null")},
        {Problem::busy, err("An account operation is already in progress.")},
        {Problem::rate_limited, err("Could not start sign-in. Please try again.")},
    };
    for (const auto& c : refusals) {
        refusal = c.problem;
        EXPECT_EQ(invoke("desktop_sign_in", R"({"provider": "google"})"), c.answer);
    }

    // After a browser sign-in, a cancel asks the daemon to drop whatever it has.
    EXPECT_EQ(invoke("desktop_cancel_sign_in"), ok("null"));
    EXPECT_TRUE(has(sent(peer, "auth_cancel").back(), R"({"auth_cancel":{"attempt":null}})"));

    // An unknown provider is turned down while the arguments are read, so the number of bodies the
    // peer has seen must not move.
    const auto asked = peer.bodies().size();
    EXPECT_TRUE(
        invoke("desktop_sign_in", R"({"provider": "yahoo"})").starts_with("{\"err\":\"invalid args `provider`"));
    EXPECT_EQ(peer.bodies().size(), asked);
    // Takes over from `redirect` while it lives. With no directory there is no daemon to look for,
    // and the command says so in different words from a failed sign-in.
    DataDirFor none(no_directory());
    EXPECT_EQ(invoke("desktop_sign_in", R"({"provider": "google"})"), err("Application directory unavailable"));
}

TEST(AccountCommands, PasswordSignInSendsTheTokenAndTheAttemptFromTheCheckWindow) {
    route_window_events();
    auto dir = fresh_dir("password");
    ScriptedPeer peer(dir, flow_peer([] { return rs::Account{}; }));
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();

    // Started without waiting, because this command does not finish until its check is answered,
    // which the test does further down.
    auto answer = start("desktop_password_sign_in", R"({"email": "player@vantor.test", "password": "pw 1"})");
    framework::Window* window = nullptr;
    ASSERT_TRUE(test::pump_until([&] { return (window = check_window()) != nullptr; }));
    const std::string id = *pending_id();
    EXPECT_EQ(id.size(), 36u);
    // In the 8-4-4-4-12 form the third group starts at index 8 + 1 + 4 + 1 = 14, and its first
    // digit is the version.
    EXPECT_EQ(id[14], '4') << "a version 4 UUID";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window->native_handle())), "Security check");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window->native_handle())),
              GTK_WINDOW(app().window("main")->native_handle()));

    // Answers the page cannot give: another check's, three pairs.
    const std::string page_address = challenge::page_url("https://vantor.games", id);
    // False means the navigation is refused. The nonce here belongs to another check, so the
    // answer is dropped although its token pair is well formed; the next line has the right nonce
    // but one pair too many.
    EXPECT_FALSE(challenge::on_navigation(app(), id, page_address,
                                          completion("1f8fad5b-d9cb-469f-a165-70867728950e", "token=abc")));
    EXPECT_FALSE(challenge::on_navigation(app(), id, page_address, completion(id, "token=abc&state=x")));
    // The check page's own address may load, while a foreign address is refused without ending the
    // check.
    EXPECT_TRUE(challenge::on_navigation(app(), id, page_address, page_address));
    EXPECT_FALSE(challenge::on_navigation(app(), id, page_address, "https://elsewhere.test/"));
    // The condition is never true, so this just runs the event loop for 0.3 seconds. A refused
    // navigation that had wrongly answered the flow would show up in that time.
    test::pump_until([] { return false; }, 0.3);
    EXPECT_FALSE(answer->has_value()) << "the flow still waits";

    // The page's own navigation to its completion address.
    window->web_view().navigate(completion(id, "token=tok-123"));
    EXPECT_EQ(finish(answer), ok("null"));
    const auto finals = sent(peer, "auth_password");
    ASSERT_EQ(finals.size(), 1u);
    // The final command joins three sources: the e-mail and password from the page, the token from
    // the completion address, and the attempt from the daemon's answer to the begin.
    EXPECT_TRUE(has(
        finals[0],
        R"({"auth_password":{"email":"player@vantor.test","password":"pw 1","captcha_token":"tok-123","attempt":")" +
            std::string(kAttemptText) + "\"}}"))
        << finals[0];
    // The window may go a little after the page has its answer, hence the wait instead of a single
    // look.
    EXPECT_TRUE(test::pump_until([&] { return !app().window(std::string(challenge::kLabelPrefix) + id); }, 10));
    EXPECT_FALSE(pending_id());
    EXPECT_TRUE(sent(peer, "auth_password_cancel").empty());
}

// Runs one e-mail command against `peer` and answers its check with `fragment`.
std::string answered_flow(std::string_view name, std::string_view args, std::string_view fragment) {
    // Does not load the completion address in the web view but passes it straight to
    // on_navigation, so the result depends on `fragment` and not on a page load. "<no window>"
    // marks a flow that never reached its check.
    auto answer = start(name, args);
    framework::Window* window = nullptr;
    if (!test::pump_until([&] { return (window = check_window()) != nullptr; })) return "<no window>";
    const std::string id = *pending_id();
    challenge::on_navigation(app(), id, challenge::page_url("https://vantor.games", id), completion(id, fragment));
    return finish(answer);
}

TEST(AccountCommands, SignUpAndResetAnswerTheirOwnStatesOnly) {
    auto dir = fresh_dir("sign-up");
    // Captured by reference in the peer below, so each assignment to `last` changes what the next
    // final command is answered with.
    protocol::Response last = rs::AuthSignUp{.outcome = auth::SignUpOutcome::confirm_email};
    ScriptedPeer peer(dir, flow_peer([&] { return last; }));
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    const auto sign_up = R"({"email": "new@vantor.test", "password": "secret-pass"})";
    EXPECT_EQ(answered_flow("desktop_sign_up", sign_up, "token=t"), ok("\"confirm_email\""));
    last = rs::Account{};
    // A plain account is a valid answer to a password sign-in but not to a sign-up, so the command
    // reports invalid_response instead of treating it as success.
    EXPECT_EQ(answered_flow("desktop_sign_up", sign_up, "token=t"), err("invalid_response"));
    last = rs::AuthRejected{.problem = Problem::email_taken};
    EXPECT_EQ(answered_flow("desktop_sign_up", sign_up, "token=t"), err("email_taken"));
    // The page's own failures.
    EXPECT_EQ(answered_flow("desktop_sign_up", sign_up, "error=unavailable"), err("captcha_failed"));
    // An overlong token, here 2049 characters, ends the check like a failure of the page's own and
    // is not passed on to the daemon.
    EXPECT_EQ(answered_flow("desktop_sign_up", sign_up, "token=" + std::string(2049, 'x')), err("captcha_failed"));
    EXPECT_EQ(answered_flow("desktop_sign_up", sign_up, "error=cancelled"), err("cancelled"));
    // Six sign-ups ran, but just the three with the short token got as far as the final command.
    // The other three ended at the check, so their passwords were not sent.
    EXPECT_EQ(sent(peer, "auth_sign_up").size(), 3u);
    // Each failure after the daemon gave its attempt cancels it.
    EXPECT_TRUE(wait_sent(peer, "auth_password_cancel", 4));

    last = rs::AuthResetSent{};
    EXPECT_EQ(answered_flow("desktop_reset_password", R"({"email": "new@vantor.test"})", "token=t"), ok("null"));
    const auto resets = sent(peer, "auth_reset_password");
    ASSERT_EQ(resets.size(), 1u);
    // The quotes make this look for a member named password; the command name auth_reset_password
    // does not match it.
    EXPECT_FALSE(has(resets[0], "\"password\"")) << resets[0];
    EXPECT_TRUE(has(resets[0], R"({"auth_reset_password":{"email":"new@vantor.test","captcha_token":"t","attempt":")"))
        << resets[0];
    last = rs::Account{};
    EXPECT_EQ(answered_flow("desktop_reset_password", R"({"email": "new@vantor.test"})", "token=t"),
              err("invalid_response"));
}

// The page sends a password as two masked halves: joined here into what
// goes to the daemon; halves that are missing, not base64, of two lengths
// or beside another member refuse the command before anything is sent.
TEST(AccountCommands, AMaskedPasswordIsJoinedAndABadOneRefused) {
    auto dir = fresh_dir("masked");
    ScriptedPeer peer(dir, flow_peer([] { return rs::AuthSignUp{.outcome = auth::SignUpOutcome::confirm_email}; }));
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    // "secret-pass" XORed with the bytes 1 to 11.
    const auto masked = R"({"email": "new@vantor.test",
                            "password": {"mask": "AQIDBAUGBwgJCgs=", "masked": "cmdgdmByKnhoeXg="}})";
    // The first three masked bytes are 0x72, 0x67 and 0x60. XORed with 1, 2 and 3 they give 0x73,
    // 0x65 and 0x63, which is "sec", the start of the password expected below.
    EXPECT_EQ(answered_flow("desktop_sign_up", masked, "token=t"), ok("\"confirm_email\""));
    const auto sent_up = sent(peer, "auth_sign_up");
    ASSERT_EQ(sent_up.size(), 1u);
    EXPECT_TRUE(has(sent_up[0], R"("password":"secret-pass")")) << sent_up[0];
    // In the third case the mask decodes to 4 bytes and the masked half to 11. The last two are
    // not objects at all: an array of the two halves and a number.
    for (const char* password : {R"({"mask": "AQIDBAUGBwgJCgs="})", R"({"mask": "AQID", "masked": "cmdg!!!="})",
                                 R"({"mask": "AQIDBA==", "masked": "cmdgdmByKnhoeXg="})",
                                 R"({"mask": "AQID", "masked": "cmdg", "extra": 1})", R"(["AQID", "cmdg"])", "7"}) {
        // The case is pasted in as raw JSON, not quoted, so that the array and the number arrive
        // with their own types.
        const std::string args = std::string(R"({"email": "new@vantor.test", "password": )") + password + "}";
        const auto answer = invoke("desktop_sign_up", args);
        // Looks just for an error answer, because the wording differs with what was wrong in the
        // arguments.
        EXPECT_NE(answer.find("\"err\""), std::string::npos) << password << " " << answer;
        EXPECT_FALSE(check_window()) << password;
    }
    EXPECT_TRUE(sent(peer, "auth_password_begin").size() == 1u) << "only the good one began a flow";
}

TEST(AccountCommands, ASecondFlowIsBusyAndACancelEndsTheFirst) {
    auto dir = fresh_dir("busy");
    ScriptedPeer peer(dir, flow_peer([] { return rs::Account{}; }));
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    auto first = start("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})");
    ASSERT_TRUE(test::pump_until([] { return check_window() != nullptr; }));
    const auto id = *pending_id();
    // A second flow is refused whichever command starts it. As the count of begins below shows,
    // that happens before the daemon is asked, so the first flow's attempt is undisturbed.
    EXPECT_EQ(invoke("desktop_password_sign_in", R"({"email": "b@vantor.test", "password": "p"})"), err("busy"));
    EXPECT_EQ(invoke("desktop_reset_password", R"({"email": "b@vantor.test"})"), err("busy"));
    EXPECT_EQ(pending_id(), id) << "the first check is left alone";
    EXPECT_EQ(sent(peer, "auth_password_begin").size(), 1u);

    EXPECT_EQ(invoke("desktop_cancel_sign_in"), ok("null"));
    EXPECT_EQ(finish(first), err("cancelled"));
    // The command's own cancel and the background ones: the same attempt.
    EXPECT_TRUE(wait_sent(peer, "auth_password_cancel", 2));
    // Several cancels may be sent for one flow, but each must name that flow's attempt, so that a
    // repeat cannot hit a different one.
    for (const auto& body : sent(peer, "auth_password_cancel"))
        EXPECT_TRUE(has(body, std::string(R"({"auth_password_cancel":{"attempt":")") + std::string(kAttemptText)))
            << body;
    EXPECT_TRUE(test::pump_until([&] { return !app().window(std::string(challenge::kLabelPrefix) + id); }, 10));
    EXPECT_TRUE(sent(peer, "auth_password").empty());
    // auth_cancel belongs to the browser sign-in. After an e-mail flow the cancel command goes by
    // the attempt it remembers and sends auth_password_cancel instead.
    EXPECT_TRUE(sent(peer, "auth_cancel").empty());
}

TEST(AccountCommands, ACancelBeforeTheDaemonGaveAnAttemptSendsNothing) {
    auto dir = fresh_dir("unanswered");
    // Read on the peer's side while the test sets it, hence atomic. It is declared before the
    // peer, so it outlives the function that captures it by reference.
    std::atomic<bool> release{false};
    ScriptedPeer peer(dir, [&](const std::string& body) -> std::optional<std::string> {
        // Holds back the answer to the begin, which keeps the flow in the state where it is
        // registered but has no attempt yet.
        if (has(body, "\"auth_password_begin\"")) {
            while (!release) std::this_thread::sleep_for(10ms);
            return ScriptedPeer::frame(rs::AuthPasswordReady{.attempt = kAttempt});
        }
        return ScriptedPeer::frame(rs::Account{});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    auto flow = start("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})");
    ASSERT_TRUE(wait_sent(peer, "auth_password_begin"));
    EXPECT_EQ(invoke("desktop_cancel_sign_in"), ok("null"));
    // The one body is the begin itself. Without an attempt id there is nothing a cancel could
    // name, so the command just marks the flow as ended.
    EXPECT_EQ(peer.bodies().size(), 1u) << "nothing sent for the cancel";
    release = true;
    // The flow learns of the cancel once the daemon answers, and so ends without opening a check
    // window.
    EXPECT_EQ(finish(flow), err("cancelled"));
    EXPECT_FALSE(check_window());
    // The attempt the daemon gave late is dropped in the background.
    EXPECT_TRUE(wait_sent(peer, "auth_password_cancel"));
}

TEST(AccountCommands, TheFlowsLimitEndsItTimedOutAndClosesTheWindow) {
    auto dir = fresh_dir("limit");
    ScriptedPeer peer(dir, flow_peer([] { return rs::Account{}; }));
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    // Shortened before the flow starts so that the test need not wait out the real limit. The
    // program is shared by the tests, so the old value goes back once the flow has ended.
    const auto saved = std::exchange(program().context.sign_in_check_limit, std::chrono::seconds(2));
    auto flow = start("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})");
    ASSERT_TRUE(test::pump_until([] { return check_window() != nullptr; }));
    const auto id = *pending_id();
    EXPECT_EQ(finish(flow), err("timed_out"));
    program().context.sign_in_check_limit = saved;
    EXPECT_TRUE(test::pump_until([&] { return !app().window(std::string(challenge::kLabelPrefix) + id); }, 10));
    EXPECT_FALSE(pending_id());
    EXPECT_TRUE(wait_sent(peer, "auth_password_cancel"));
    EXPECT_TRUE(sent(peer, "auth_password").empty());
}

TEST(AccountCommands, ClosingTheCheckWindowOrTheMainWindowCancelsTheFlow) {
    route_window_events();
    auto dir = fresh_dir("closed");
    ScriptedPeer peer(dir, flow_peer([] { return rs::Account{}; }));
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();

    auto flow = start("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})");
    framework::Window* window = nullptr;
    ASSERT_TRUE(test::pump_until([&] { return (window = check_window()) != nullptr; }));
    // A close as the player would do it: it passes through the handler set by route_window_events,
    // which is why that has to be called at the top.
    window->close();
    EXPECT_EQ(finish(flow), err("cancelled"));
    EXPECT_TRUE(wait_sent(peer, "auth_password_cancel"));

    auto second = start("desktop_sign_up", R"({"email": "a@vantor.test", "password": "p"})");
    ASSERT_TRUE(test::pump_until([&] { return check_window() != nullptr; }));
    auto* main = app().window("main");
    // Behind a shown tray icon the close hides the window.
    auto* desktop = app().state<Desktop>();
    ASSERT_NE(desktop, nullptr);
    // Puts the desktop into the state where closing "main" hides it. The flow must end even though
    // the window object lives on, and the flag is put back at the end for later tests.
    desktop->tray_shown = true;
    main->close();
    EXPECT_EQ(finish(second), err("cancelled"));
    EXPECT_FALSE(main->is_visible()) << "hidden, not gone";
    EXPECT_EQ(app().window("main"), main);
    EXPECT_TRUE(wait_sent(peer, "auth_password_cancel", 2));
    desktop->tray_shown = false;
    main->show();
}

TEST(AccountCommands, SignOutHereAndEverywhere) {
    auto dir = fresh_dir("sign-out");
    std::optional<Problem> refusal;
    ScriptedPeer peer(dir, [&](const std::string& body) -> std::optional<std::string> {
        if (has(body, "\"auth_password_begin\""))
            return ScriptedPeer::frame(rs::AuthPasswordReady{.attempt = kAttempt});
        // The name is searched without quotes on purpose of matching both sign-outs, so one
        // `refusal` covers the local and the everywhere command.
        if (refusal && has(body, "auth_logout")) return ScriptedPeer::frame(rs::AuthRejected{.problem = *refusal});
        return ScriptedPeer::frame(rs::Account{});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();

    // A pending check goes with the sign-out.
    auto flow = start("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})");
    ASSERT_TRUE(test::pump_until([] { return check_window() != nullptr; }));
    EXPECT_EQ(invoke("desktop_sign_out"), ok("null"));
    EXPECT_EQ(finish(flow), err("cancelled"));
    EXPECT_EQ(sent(peer, "auth_logout").size(), 1u);

    EXPECT_EQ(invoke("desktop_sign_out_everywhere"), ok("null"));
    EXPECT_EQ(sent(peer, "auth_logout_everywhere").size(), 1u);
    refusal = Problem::service_error;
    EXPECT_EQ(invoke("desktop_sign_out_everywhere"), err("The account change could not finish. Please try again."));
    EXPECT_EQ(invoke("desktop_sign_out"), err("The account change could not finish. Please try again."));
    {
        // A new directory in which no peer listens. Sign-out then gives its general sentence,
        // whereas the e-mail flows answer with the bare code "unavailable".
        DataDirFor nobody([] { return platform::IoResult<fs::path>(fresh_dir("nobody-here")); });
        EXPECT_EQ(invoke("desktop_sign_out"), err("The account change could not finish. Please try again."));
        EXPECT_EQ(invoke("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})"),
                  err("unavailable"));
    }
    // The block above has ended its own override, and this one reports no directory at all.
    // Sign-out tells the two cases apart; the e-mail flows answer "unavailable" in both.
    DataDirFor none(no_directory());
    EXPECT_EQ(invoke("desktop_sign_out"), err("Application directory unavailable"));
    EXPECT_EQ(invoke("desktop_sign_out_everywhere"), err("Application directory unavailable"));
    EXPECT_EQ(invoke("desktop_reset_password", R"({"email": "a@vantor.test"})"), err("unavailable"));
}

TEST(AccountCommands, ARejectedBeginOpensNoWindow) {
    auto dir = fresh_dir("rejected-begin");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> {
        return ScriptedPeer::frame(rs::AuthRejected{.problem = Problem::rate_limited});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    page();
    EXPECT_EQ(invoke("desktop_password_sign_in", R"({"email": "a@vantor.test", "password": "p"})"),
              err("rate_limited"));
    EXPECT_FALSE(pending_id());
    // The single body is the refused begin. A cancel would need an attempt, and a rejection
    // carries none.
    EXPECT_EQ(peer.bodies().size(), 1u) << "no attempt, nothing to cancel";
}

// The state alone: only a check with the matching id ever changes.
TEST(ChallengeState, StaleIdsChangeNothing) {
    challenge::Challenge state;
    std::vector<auth::Uuid> cancelled;
    // Background work is swallowed, so this test needs neither a daemon nor a window.
    state.spawn = [](std::function<void()>) {};
    auto receiver = challenge::register_check(state, "one");
    ASSERT_TRUE(receiver);
    EXPECT_FALSE(challenge::register_check(state, "two")) << "busy";
    EXPECT_FALSE(challenge::record_attempt(state, "two", kAttempt));
    EXPECT_FALSE(challenge::take_attempt_once(state, "one")) << "no attempt yet";
    EXPECT_TRUE(challenge::record_attempt(state, "one", kAttempt));
    EXPECT_FALSE(challenge::record_attempt(state, "one", kAttempt)) << "recorded once";
    // The attempt is kept in a second place beside the pending check, which is how a later cancel
    // can still name it.
    EXPECT_EQ(state.last_flow->attempt, kAttempt);
    EXPECT_FALSE(challenge::take_attempt_once(state, "two"));
    EXPECT_FALSE(challenge::take_pending_if(state, "two"));
    EXPECT_FALSE(challenge::is_current(state, "two"));
    // Aimed at an id that is not pending, so nothing may reach the receiver; the 50 ms wait that
    // follows has to run out.
    challenge::resolve_pending(state, "two", Problem::cancelled);
    EXPECT_TRUE(
        std::holds_alternative<challenge::Receiver::TimedOut>(receiver->wait_until(challenge::Clock::now() + 50ms)));

    challenge::resolve_pending(state, "one", auth::CaptchaToken{json::SecretText("tok")});
    auto got = receiver->wait_until(challenge::Clock::now() + 1s);
    ASSERT_TRUE(std::holds_alternative<challenge::Answer>(got));
    EXPECT_EQ(std::get<auth::CaptchaToken>(std::get<challenge::Answer>(got)).text.view(), "tok");
    EXPECT_TRUE(challenge::is_current(state, "one")) << "answered, still pending";
    // Handing out the attempt a single time lets just one side act on it: either the final command
    // uses it or a cancel drops it.
    EXPECT_EQ(challenge::take_attempt_once(state, "one"), kAttempt);
    EXPECT_FALSE(challenge::take_attempt_once(state, "one")) << "taken once";

    challenge::forget_last_flow(state);
    EXPECT_TRUE(state.last_flow) << "kept while a check is pending";
    // Removing the check also ends its channel. The receiver reports Closed even with a deadline
    // of now, so a waiting flow does not sit out its limit.
    EXPECT_TRUE(challenge::take_pending_if(state, "one"));
    EXPECT_TRUE(std::holds_alternative<challenge::Receiver::Closed>(receiver->wait_until(challenge::Clock::now())));
    EXPECT_TRUE(state.last_flow) << "the end of a flow leaves it";
    challenge::forget_last_flow(state);
    EXPECT_FALSE(state.last_flow);
}

TEST(ChallengeState, ClosingTheWindowAfterTheAttemptWasTakenDoesNotCancel) {
    page();
    auto& state = *program().challenge;
    std::vector<std::string> spawned;
    // Counts the background cancels instead of running them. The replacement refers to a local
    // vector, so the saved function must be back in place before this test returns.
    auto saved_spawn = std::exchange(state.spawn, [&](std::function<void()>) { spawned.push_back("cancel"); });
    // Opened by hand under the check label with the id "taken", because the event handler is given
    // a window and not an id.
    auto& window = test::open(std::string(challenge::kLabelPrefix) + "taken", "index.html", 420, 340);

    auto receiver = challenge::register_check(state, "taken");
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(challenge::record_attempt(state, "taken", kAttempt));
    ASSERT_TRUE(challenge::take_attempt_once(state, "taken"));
    // The result says whether the window belongs to a check, not whether anything was cancelled.
    // Here it is true although the check stays; for "main" it is false, leaving the event to
    // others.
    EXPECT_TRUE(challenge::on_window_event(app(), window, framework::WindowEvent::close_requested));
    EXPECT_TRUE(challenge::is_current(state, "taken"));
    EXPECT_TRUE(spawned.empty());
    EXPECT_FALSE(challenge::on_window_event(app(), *app().window("main"), framework::WindowEvent::close_requested));

    // Before the attempt was taken the same close cancels, once.
    (void)challenge::take_pending_if(state, "taken");
    // Works only after the first check was removed, as one check can be pending at a time. The
    // fresh one has an attempt that nobody has taken yet.
    auto again = challenge::register_check(state, "taken");
    ASSERT_TRUE(challenge::record_attempt(state, "taken", kAttempt));
    // Other events on a check window are claimed as well but leave the check alone; the close
    // request is what ends it.
    EXPECT_TRUE(challenge::on_window_event(app(), window, framework::WindowEvent::resized));
    EXPECT_TRUE(challenge::is_current(state, "taken"));
    EXPECT_TRUE(challenge::on_window_event(app(), window, framework::WindowEvent::close_requested));
    EXPECT_FALSE(challenge::is_current(state, "taken"));
    auto got = again->wait_until(challenge::Clock::now() + 1s);
    ASSERT_TRUE(std::holds_alternative<challenge::Answer>(got));
    EXPECT_EQ(std::get<Problem>(std::get<challenge::Answer>(got)), Problem::cancelled);
    // The window's destruction follows its close request. By then the check is gone, so no second
    // cancel is spawned and the count stays at 1.
    EXPECT_TRUE(challenge::on_window_event(app(), window, framework::WindowEvent::destroyed));
    EXPECT_EQ(spawned.size(), 1u);
    state.spawn = std::move(saved_spawn);
    window.destroy();
    // This state is the program's own. Clearing the remembered flow keeps a later cancel from
    // naming this test's attempt.
    challenge::forget_last_flow(state);
}

}  // namespace
}  // namespace vantor::ui::commands
