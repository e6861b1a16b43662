// Real windows under a virtual display (with-display.sh): the embedded pages
// through the program's scheme with their policy, the bridge with the access
// check, events and channels, outside pages without the bridge, and a
// screenshot.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "framework/application.h"
#include "json/writer.h"
#include "window_support.h"

namespace vantor::ui {
namespace {

using framework::Application;
using framework::Invocation;
using namespace test;

// The inline script writes what the page's own code sees into a data attribute, where a test can
// read it from the document. The && chain yields undefined as soon as one link is missing, so
// without a bridge the attribute reads "undefined/undefined". The link with target=_blank is there
// to be clicked as a pop-up request.
constexpr const char* kOutsidePage =
    "<!doctype html><html><body><a id=pop target=_blank href='/other'>pop</a>"
    "<script>document.body.dataset.bridge = typeof (window.webkit && window.webkit.messageHandlers &&"
    " window.webkit.messageHandlers.vantor) + '/' + typeof window.vantorNative;</script></body></html>";

// Results of eval come back as JSON text, so an expected string carries its own quotes
// ("\"undefined\"") while a number stands bare ("16"). The script passed to eval is a function
// body: it needs its own return and may use await.
TEST(WindowPage, EmbeddedPageUnderItsPolicyAndAScreenshot) {
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    EXPECT_EQ(view.url(), "vantor-ui://localhost/index.html");
    // The policy came with the page: the inline script did not run, the inline style applies.
    EXPECT_EQ(eval(view, "return typeof window.inlineScriptRan;"), "\"undefined\"");
    EXPECT_EQ(eval(view, "return getComputedStyle(document.querySelector('h1')).color;"), "\"rgb(255, 255, 255)\"");
    // A connection to anywhere is a policy violation.
    EXPECT_EQ(eval(view, R"(
        return await new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
          fetch('https://example.com/').catch(() => {});
        });)"),
              "\"connect-src\"");
    // Pictures and style sheets come through the scheme.
    EXPECT_EQ(eval(view, R"(
        const img = new Image();
        img.src = '/assets/pixel.png';
        await img.decode();
        return img.naturalWidth;)"),
              "16");

    // Painting follows the load: take shots until the page shows, or give up.
    eval(view, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
    // The GdkWindow exists once the widget is realized; the check comes before the polling below,
    // which asks it for its size on every try.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.native_handle()));
    ASSERT_NE(gdk, nullptr);
    // Both variables live outside the polling lambda because the last try's picture and colour set
    // are examined after the loop ends.
    GdkPixbuf* shot = nullptr;
    std::set<std::uint32_t> colours;
    pump_until(
        [&] {
            // gdk_pixbuf_get_from_window hands over a new reference. The previous try's picture is
            // released before the pointer is overwritten, so at most one is held, and the last one
            // is released at the end of the test.
            if (shot) g_object_unref(shot);
            shot = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
            colours.clear();
            // No picture yet counts as an unfinished try, not as a failure: the loop goes on until
            // the time limit.
            if (!shot) return false;
            const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
            const guchar* pixels = gdk_pixbuf_get_pixels(shot);
            // Every fourth pixel in both directions is enough to tell a painted page from a flat
            // one: 1180 by 800 gives 295 * 200 = 59,000 samples. Rows are found through the
            // stride, as a row may be padded beyond width * channels.
            for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 4) {
                for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 4) {
                    const guchar* p = pixels + y * stride + x * channels;
                    // Packs red, green and blue into one number, so that white becomes 0xFFFFFF;
                    // an alpha channel, if there is one, is left out.
                    colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
                }
            }
            // The page's gradient, header and text: far from one flat colour.
            return colours.size() > 100;
        },
        15);
    // The result of the polling is not looked at, so a timeout shows up here: as a null picture if
    // no capture succeeded, or in the colour count below if the page stayed flat.
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shot), 1180);
    EXPECT_EQ(gdk_pixbuf_get_height(shot), 800);
    EXPECT_GT(colours.size(), 100u);
    const std::string path = (std::filesystem::current_path() / "ui-window-screenshot.png").string();
    // The picture is kept in the working directory for people to look at. The error argument is
    // null, so the outcome of writing it does not affect the test.
    gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    close(window);
}

// The document's title tells which page was served, since the address asked for does not name the
// file: "checkout" has no extension, and "no-such-page" ends at the page titled Vantor Games. The
// second title is waited for because navigate does not wait for the load.
TEST(WindowPage, PathFallbacksThroughTheScheme) {
    auto& window = open("purchase-7", "checkout");
    EXPECT_EQ(eval(window.web_view(), "return document.title;"), "\"Confirm purchase · Vantor\"");
    window.web_view().navigate(Application::asset_url("no-such-page"));
    EXPECT_TRUE(wait_for(window.web_view(), "document.title === 'Vantor Games'"));
    close(window);
}

// Depth-first search for the first WebKitWebView at or below the widget; null if there is none.
// The result is borrowed: no reference is added, so a caller that wants to keep it must take its
// own, as Loads does.
WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    // The loop condition includes found, so the search stops at the first hit and later siblings
    // are not visited.
    for (GList* child = children; child && !found; child = child->next) found = find_web_view(GTK_WIDGET(child->data));
    // Frees the list cells, which belong to the caller; the widgets in them still belong to the
    // container.
    g_list_free(children);
    return found;
}

// The loads a view starts and commits, counted from its load-changed signal.
struct Loads {
    // Takes a reference, so that the pointer stays valid until the destructor, which in these
    // tests runs after close(window). Loads made before construction are not counted: built after
    // open(), both counters start from zero for whatever happens next.
    explicit Loads(WebKitWebView* watched) : view(WEBKIT_WEB_VIEW(g_object_ref(watched))) {
        // The object's own address is the signal's user data, so it must stay where it is while
        // connected; that is why copying is deleted. The unary plus turns the captureless lambda
        // into the plain function pointer that G_CALLBACK casts.
        handler = g_signal_connect(watched, "load-changed",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                       auto* loads = static_cast<Loads*>(self);
                                       // A start is counted even if the load never gets further,
                                       // which makes this the counter for showing that no reload
                                       // was tried. A commit means that the new document has begun
                                       // to arrive, which makes the other one the counter for
                                       // showing that a page came back.
                                       if (event == WEBKIT_LOAD_STARTED) ++loads->started;
                                       if (event == WEBKIT_LOAD_COMMITTED) ++loads->committed;
                                   }),
                                   this);
    }
    ~Loads() {
        g_signal_handler_disconnect(view, handler);
        g_object_unref(view);
    }
    Loads(const Loads&) = delete;
    Loads& operator=(const Loads&) = delete;
    WebKitWebView* view;
    gulong handler = 0;
    int started = 0;
    int committed = 0;
};

// What web_processes() lists now minus an earlier snapshot: with {100, 101} before and {101, 205}
// now, the result is {205}. The snapshot has to be taken before the replacement process starts, or
// that process would be left out.
std::set<pid_t> new_web_processes(const std::set<pid_t>& before) {
    std::set<pid_t> fresh;
    for (pid_t pid : web_processes())
        if (!before.contains(pid)) fresh.insert(pid);
    return fresh;
}

// SIGKILL cannot be caught, so the processes end without any shutdown of their own, which the
// handler then sees as a crash and not as a requested end. An empty set does nothing.
void kill_all(const std::set<pid_t>& pids) {
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
}

// Covers the end of a web process that the program itself asked for. It is reported under another
// name than a kill from outside, and it must not lead to a reload.
TEST(WindowPage, WebProcessFailureReachesTheHandler) {
    std::vector<std::string> failures;
    // The handler writes into a local vector through a reference, so it has to be taken off again
    // before the test returns.
    app().set_process_failure_handler([&](framework::WebView& view, std::string_view kind) {
        failures.push_back(view.label() + " " + std::string(kind));
    });
    auto& window = open("main", "index.html");
    WebKitWebView* native = find_web_view(GTK_WIDGET(window.native_handle()));
    ASSERT_NE(native, nullptr);
    Loads loads(native);
    webkit_web_view_terminate_web_process(native);
    EXPECT_TRUE(pump_until([&] { return !failures.empty(); }, 10));
    EXPECT_EQ(failures, (std::vector<std::string>{"main web_process_terminated"}));
    // Ended at our own request: the page is not loaded again.
    pump_until([] { return false; }, 3);
    // The predicate above is never true, so the loop ran for its full three seconds first. That
    // something does not happen can only be checked after giving it time to happen; starts are
    // counted, so even a reload that never committed would show.
    EXPECT_EQ(loads.started, 0);
    // The application object outlives the test, while the handler refers to a vector that does
    // not.
    app().set_process_failure_handler(nullptr);
    close(window);
}

// Runs three kills in one window, and the counters add up over them: after the first, one failure
// and one commit; after the second, two of each; after the third, three failures and no further
// start. A step moved or added in between shifts the numbers expected later.
TEST(WindowPage, APageWhoseProcessWasKilledComesBackButNotOverAndOver) {
    std::vector<std::string> failures;
    app().set_process_failure_handler([&](framework::WebView& view, std::string_view kind) {
        failures.push_back(view.label() + " " + std::string(kind));
    });
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    WebKitWebView* native = find_web_view(GTK_WIDGET(window.native_handle()));
    ASSERT_NE(native, nullptr);
    Loads loads(native);
    // A mark on the window object of the first document. A new document starts without it, so
    // "before === undefined" further down proves a real reload and not the old page still
    // answering.
    EXPECT_EQ(eval(view, "window.before = true; return true;"), "true");

    // Killed by a signal: reported, and the page is loaded again by itself,
    // a new document whose bridge answers.
    auto running = web_processes();
    ASSERT_FALSE(running.empty());
    // Kills every process in the snapshot, as nothing here tells which one serves the view. The
    // assertion before it makes sure that there is something to kill.
    kill_all(running);
    ASSERT_TRUE(pump_until([&] { return failures.size() == 1; }, 10));
    EXPECT_EQ(failures.back(), "main web_process_crashed");
    ASSERT_TRUE(pump_until([&] { return loads.committed == 1; }));
    // Taken when the reloaded page commits. The second kill waits until more than 11 seconds after
    // this moment, so that it counts as a failure of its own and not as one that follows straight
    // on the reload.
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for(view, "window.fixtureReady === true && window.before === undefined"));
    // A reply to a call proves more than a loaded page: the new document's bridge is connected
    // again, with the access its window had before.
    EXPECT_EQ(eval(view, "return await fixture.app.getName();"), "\"Vantor Games\"");
    EXPECT_EQ(view.url(), "vantor-ui://localhost/index.html");

    // Long after that, a second failure is loaded again too; but when its
    // new process dies as soon as it shows the page, the view stays as it is.
    pump_until([&] { return std::chrono::steady_clock::now() - shown > std::chrono::seconds(11); }, 15);
    // Taken afresh, since the processes of the first snapshot are gone. The same set is then the
    // baseline for new_web_processes below and must not be refreshed after the kill.
    running = web_processes();
    ASSERT_FALSE(running.empty());
    kill_all(running);
    ASSERT_TRUE(pump_until([&] { return failures.size() == 2; }, 10));
    ASSERT_TRUE(pump_until([&] { return loads.committed == 2; })) << "loaded again";
    // Hits just the processes that came up since the second kill, right after the commit, so the
    // page dies as soon as it is shown. This is the case in which reloading must stop.
    kill_all(new_web_processes(running));
    ASSERT_TRUE(pump_until([&] { return failures.size() == 3; }, 10));
    // The later check compares with this count and not with a fixed number, because the earlier
    // steps pin down the commits but not the starts.
    const int started = loads.started;
    pump_until([] { return false; }, 3);
    EXPECT_EQ(loads.started, started) << "loaded again at once";

    // A navigation of the program's own still shows the page.
    view.navigate(Application::asset_url("index.html"));
    EXPECT_TRUE(wait_for(view, "window.fixtureReady === true"));
    app().set_process_failure_handler(nullptr);
    close(window);
}

// Covers the ways a call can end: resolved later from another thread, rejected at once, or not
// taken by the dispatcher. The dispatcher returns true once it has taken charge of a command, even
// if the answer is still to come, and false for commands it does not know.
TEST(WindowBridge, InvokeRepliesFromAnyThread) {
    app().set_dispatcher([](Invocation& invocation) {
        if (invocation.command == "desktop_take_link") {
            // Answered later, from another thread.
            std::thread([responder = invocation.responder, args = invocation.args] {
                // The thread may still run after the dispatcher has returned, so the responder and
                // the arguments were captured by value and not through the invocation reference.
                json::Object reply;
                reply.push_back({"echo", args});
                responder.resolve(json::Value(std::move(reply)));
            }).detach();
            return true;
        }
        if (invocation.command == "desktop_game_link") {
            // The page's promise rejects with this very value: the catch below returns e and gets
            // the plain string, not an Error object around it.
            invocation.responder.reject(json::Value("Game link unavailable"));
            return true;
        }
        return false;
    });
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    EXPECT_EQ(eval(view, "return await fixture.invoke('desktop_take_link', { a: [1, 'x'] });"),
              R"({"echo":{"a":[1,"x"]}})");
    // Returning 'resolved' from the try block keeps a call that wrongly succeeds apart from a
    // rejection, as both would otherwise just end the script.
    EXPECT_EQ(eval(view,
                   "try { await fixture.invoke('desktop_game_link', { game: 'g' }); return 'resolved'; }"
                   " catch (e) { return e; }"),
              "\"Game link unavailable\"");
    EXPECT_EQ(eval(view,
                   "return [await fixture.app.getName(), await fixture.app.getVersion(),"
                   " await fixture.app.getIdentifier()];"),
              R"(["Vantor Games","1.0.14","games.vantor.desktop"])");
    EXPECT_EQ(eval(view, "return await fixture.currentWindow().isFullscreen();"), "false");
    close(window);
}

// The page learns the desktop's double-click time, as GTK has it when the
// document starts.
TEST(WindowBridge, ThePageGetsTheDesktopsDoubleClickTime) {
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    // The settings object is shared by the whole process, so the old value is saved here and put
    // back at the end; otherwise windows opened by later tests would get 275 as well.
    gint was = 0;
    g_object_get(settings, "gtk-double-click-time", &was, nullptr);
    // Has to come before open(), because the value is handed to the page when its document starts.
    g_object_set(settings, "gtk-double-click-time", 275, nullptr);
    auto& window = open("main", "index.html");
    EXPECT_EQ(eval(window.web_view(), "return window.vantorNative.doubleClickTime;"), "275");
    close(window);
    g_object_set(settings, "gtk-double-click-time", was, nullptr);
}

// The dispatcher answers whatever reaches it with "handled ...", so a refusal in this test can
// only come from the check in front of it.
TEST(WindowBridge, RefusalsFollowTheWindowLabel) {
    app().set_dispatcher([](Invocation& invocation) {
        invocation.responder.resolve(json::Value("handled " + invocation.command));
        return true;
    });
    // The label decides, not the page: index.html may call desktop_connect as "main" but not as
    // "native-auth-challenge-1". The misspelt desktop_conect gets the same answer as a known but
    // forbidden command, so a page cannot tell the two apart.
    struct Case {
        const char* label;
        const char* page;
        const char* command;
        const char* answer;
    } cases[] = {
        {"main", "index.html", "desktop_connect", "\"handled desktop_connect\""},
        {"main", "index.html", "desktop_purchase_message", "\"Command desktop_purchase_message not allowed by ACL\""},
        {"main", "index.html", "desktop_web_game_window", "\"Command desktop_web_game_window not allowed by ACL\""},
        {"main", "index.html", "window:set_title", "\"Command window:set_title not allowed by ACL\""},
        {"main", "index.html", "desktop_conect", "\"Command desktop_conect not allowed by ACL\""},
        {"purchase-12", "checkout.html", "desktop_purchase_message", "\"handled desktop_purchase_message\""},
        {"purchase-12", "checkout.html", "desktop_connect", "\"Command desktop_connect not allowed by ACL\""},
        {"purchase-12", "checkout.html", "app:name", "\"Command app:name not allowed by ACL\""},
        {"native-auth-challenge-1", "index.html", "desktop_connect", "\"Command desktop_connect not allowed by ACL\""},
    };
    for (const auto& c : cases) {
        auto& window = open(c.label, c.page);
        // The command is pasted into a single-quoted script string, so the table may hold only
        // names without quotes or backslashes. Catching and returning the error lets refusals and
        // answers be compared in the same way.
        EXPECT_EQ(eval(window.web_view(), std::string("try { return await fixture.invoke('") + c.command +
                                              "', {}); } catch (e) { return e; }"),
                  c.answer)
            << c.label << " " << c.command;
        close(window);
    }
    // Listening is granted to purchase windows.
    auto& purchase = open("purchase-13", "checkout.html");
    // The listener names its own window as the target. What listen resolves with is a function,
    // the one that stops the listening again; EventsToListeners calls it.
    EXPECT_EQ(eval(purchase.web_view(),
                   "return typeof (await fixture.listen('purchase-state', () => {}, { kind: 'window', label: "
                   "'purchase-13' }));"),
              "\"function\"");
    close(purchase);
}

TEST(WindowBridge, EventsToListeners) {
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    // What later scripts need is put on window, because each eval is a function of its own whose
    // local names are gone when it ends.
    eval(view, R"(
        window.seen = [];
        window.stopLink = await fixture.listen('desktop-link', (e) => seen.push([e.event, e.payload]));
        await fixture.listen('desktop-checkout', (e) => seen.push([e.event, e.payload]));
        return true;)");
    json::Object checkout;
    checkout.push_back({"id", json::Value::from_u64(1)});
    app().emit("desktop-link", json::Value(nullptr));
    app().emit_to("main", "desktop-checkout", json::Value(std::move(checkout)));
    // Sent to a window label other than this page's, so it must not show up in seen.
    app().emit_to("purchase-1", "desktop-checkout", json::Value("not for main"));
    // Waits for two or more and then lets the loop run a little longer, so that an event delivered
    // by mistake has time to arrive and spoils the exact comparison below.
    ASSERT_TRUE(wait_for(view, "seen.length >= 2"));
    pump_until([] { return false; }, 0.3);
    EXPECT_EQ(eval(view, "return seen;"), R"([["desktop-link",null],["desktop-checkout",{"id":1}]])");
    // After stopping, nothing more arrives for that event.
    eval(view, "await stopLink(); return true;");
    app().emit("desktop-link", json::Value(nullptr));
    app().emit_to("main", "desktop-checkout", json::Value(nullptr));
    // Two events were there before. The checkout event makes three; had the stopped listener still
    // been active, the link event would have made four.
    ASSERT_TRUE(wait_for(view, "seen.length >= 3"));
    pump_until([] { return false; }, 0.3);
    EXPECT_EQ(eval(view, "return seen.length;"), "3");
    close(window);
}

// Each event reaches the listeners its target names, in the order of
// emitting, with its payload whole (quotes, line breaks, non-ASCII text).
TEST(WindowBridge, EventsReachListenersByTargetWithTheirPayloadsWhole) {
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    // Two listeners for the same event, one without a target and one bound to this window, each
    // tagging what it gets. As the table below shows, a plain emit reaches the first one only,
    // while emit_to "main" reaches both, in the order they were registered.
    eval(view, R"(
        window.got = [];
        await fixture.listen('desktop-state', (e) => got.push(['any', e.payload]));
        await fixture.listen('desktop-state', (e) => got.push(['main', e.payload]), { kind: 'window', label: 'main' });
        await fixture.listen('desktop-done', () => got.push('done'));
        return true;)");
    // Another window's events are not this page's to hear.
    EXPECT_EQ(eval(view, R"(
        try {
          await fixture.listen('desktop-state', (e) => got.push(['purchase-2', e.payload]),
                               { kind: 'window', label: 'purchase-2' });
          return 'listening';
        } catch (e) { return e; })"),
              "\"event:listen: a page listens to its own window only\"");
    // The payload is used twice: parsed for sending, and pasted as text into the expected result.
    // It must therefore be spelled just as JSON.stringify writes it, without spaces and with the
    // keys in order.
    struct Case {
        const char* target;  // emit_to this label; null: emit to every listener
        const char* payload;
        std::vector<const char*> reached;
    } cases[] = {
        {nullptr, R"("line one\nline two")", {"any"}},
        {"main", R"({"text":"quote \" and \\ backslash","n":[1,2.5,-3],"none":null})", {"any", "main"}},
        {"purchase-2", R"("ünïcødé ✓ \u0001")", {}},
        {"purchase-3", R"({"not":"for these listeners"})", {}},
    };
    std::string expected = "[";
    for (const auto& c : cases) {
        auto payload = json::parse_content(c.payload);
        ASSERT_TRUE(payload) << c.payload;
        if (c.target)
            app().emit_to(c.target, "desktop-state", *payload);
        else
            app().emit("desktop-state", *payload);
        // Adds one ["listener",payload] pair per listener reached, each with a trailing comma. The
        // second row adds two, for "any" and "main"; rows for other windows add nothing, so a
        // stray delivery breaks the comparison.
        for (const char* listener : c.reached) {
            expected += "[\"" + std::string(listener) + "\"," + c.payload + "],";
        }
    }
    expected += "\"done\"]";
    // Events arrive in the order emitted: once this one is there, all are.
    app().emit("desktop-done", json::Value(nullptr));
    ASSERT_TRUE(wait_for(view, "got.includes('done')"));
    // As the page's own JSON text: the evaluation's result need not keep the key order.
    auto got = json::parse_content(eval(view, "return JSON.stringify(got);"));
    // The page returned a string that itself holds JSON. Parsing once takes off the outer quoting,
    // and the text inside is compared character by character with the expected one.
    ASSERT_TRUE(got && got->kind() == json::Kind::string);
    EXPECT_EQ(got->as_string(), expected);
    close(window);
}

// The framework operations' arguments: what each accepts and refuses, and
// with which answer. Sent as raw messages, so that any JSON can stand there.
TEST(WindowBridge, FrameworkOperationArguments) {
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    // The refusals are whole answers in the form the script below gives them: an object with the
    // rejected value under "err". Malformed arguments and a well-formed request for another window
    // have different texts, so the table also fixes which check applies.
    constexpr const char* kListenRefused = R"({"err":"invalid arguments for event:listen"})";
    constexpr const char* kUnlistenRefused = R"({"err":"invalid arguments for event:unlisten"})";
    constexpr const char* kNotFound = R"({"err":"window not found"})";
    constexpr const char* kOtherWindow = R"({"err":"event:listen: a page listens to its own window only"})";
    struct Case {
        const char* command;
        // JSON text and not a value, because the spelling of a number matters: as a handler,
        // 18446744073709551615 (the largest unsigned 64-bit number) is accepted and one more is
        // refused, and so are -0, 1.0 and 1e0, although they equal whole numbers.
        const char* args;
        const char* answer;  // "id": a listener's id
    } cases[] = {
        {"app:name", R"({"x":[1]})", R"("Vantor Games")"},
        // A target may be left out or null; other members are ignored.
        {"event:listen", R"({"event":"e","handler":1})", R"("id")"},
        {"event:listen", R"({"event":"e","handler":1,"target":null})", R"("id")"},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"any"}})", R"("id")"},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"any","label":7}})", R"("id")"},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"window","label":"main"}})", R"("id")"},
        {"event:listen", R"({"event":"e","handler":1,"target":{"label":"main","kind":"window","x":1}})", R"("id")"},
        // Another window's events are not for this page.
        {"event:listen", R"({"event":"e","handler":1,"target":{"label":"other","kind":"window","x":1}})", kOtherWindow},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"window","label":"purchase-1"}})", kOtherWindow},
        {"event:listen", R"({"event":"","handler":18446744073709551615,"extra":[1]})", R"("id")"},
        {"event:listen", R"({"handler":1})", kListenRefused},
        {"event:listen", R"({"event":null,"handler":1})", kListenRefused},
        {"event:listen", R"({"event":7,"handler":1})", kListenRefused},
        {"event:listen", R"({"event":"e"})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":null})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":-1})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":-0})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1.0})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1e0})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":"1"})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":18446744073709551616})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"window"}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"window","label":null}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"window","label":1}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":"Any"}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":null}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":0}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":{"kind":1,"label":"main"}})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":["any"]})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":["window","main"]})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":"any"})", kListenRefused},
        {"event:listen", R"({"event":"e","handler":1,"target":true})", kListenRefused},
        // Unlistening an unknown id is no error.
        {"event:unlisten", R"({"id":12345})", "null"},
        {"event:unlisten", R"({"event":"e","id":1})", "null"},
        {"event:unlisten", R"({})", kUnlistenRefused},
        {"event:unlisten", R"({"id":null})", kUnlistenRefused},
        {"event:unlisten", R"({"id":-1})", kUnlistenRefused},
        {"event:unlisten", R"({"id":1.5})", kUnlistenRefused},
        {"event:unlisten", R"({"id":"1"})", kUnlistenRefused},
        // A page acts on its own window: a label naming another is refused,
        // one that is not text counts for nothing.
        {"window:is_fullscreen", R"({})", "false"},
        {"window:is_fullscreen", R"({"label":"main"})", "false"},
        {"window:is_fullscreen", R"({"label":"purchase-1"})", kNotFound},
        {"window:is_fullscreen", R"({"label":""})", kNotFound},
        {"window:is_maximized", R"({"label":"purchase-1"})", kNotFound},
        {"window:is_fullscreen", R"({"label":null})", "false"},
        {"window:is_fullscreen", R"({"label":7})", "false"},
        {"window:is_fullscreen", R"({"label":["purchase-1"]})", "false"},
        {"window:is_fullscreen", R"({"label":{"label":"purchase-1"}})", "false"},
    };
    for (const auto& c : cases) {
        // The script reduces every outcome to one value. A rejection becomes {"err": ...}; a
        // positive whole number becomes "id", since the actual listener id does not matter; the
        // rest is returned as it is, so unlisten's null stays null and is_fullscreen's false stays
        // false.
        std::string command, args;
        json::write_string(command, c.command);
        // Writes the arguments as a quoted string, which the page then parses. Pasted in as a
        // script literal, 1.0 would already have become 1.
        json::write_string(args, c.args);
        // Numbers as written (JSON.rawJSON), so that "-0" or "1.0" reach the reader.
        EXPECT_EQ(eval(view, "const args = JSON.parse(" + args +
                                 ", (k, v, c) => typeof v === 'number' ? JSON.rawJSON(c.source) : v);"
                                 " let a; try { a = { ok: await vantorNative.invoke(" +
                                 command +
                                 ", args) }; } catch (e) { a = { err: e }; }"
                                 " return 'err' in a ? a : Number.isInteger(a.ok) && a.ok > 0 ? 'id' : a.ok;"),
                  c.answer)
            << c.command << " " << c.args;
    }
    // A message without this load's secret is refused, whatever it asks.
    for (const char* message : {R"({"cmd":"app:name","args":{}})", R"({"cmd":"app:name","args":{},"key":""})",
                                R"({"cmd":"app:name","args":{},"key":"00000000000000000000000000000000"})",
                                R"({"cmd":"app:name","args":{},"key":7})"}) {
        // Posted directly to the message handler and not through vantorNative.invoke, so the
        // message arrives exactly as the row has it. The window itself may call app:name, as the
        // first row of the table above shows, so the refusal is due to the message.
        std::string literal;
        json::write_string(literal, message);
        // The answer comes as the text of the reply's error.
        EXPECT_EQ(eval(view, "try { await window.webkit.messageHandlers.vantor.postMessage(" + literal +
                                 "); return 'a value'; } catch (e) { return JSON.parse(e.message); }"),
                  R"({"err":"Command app:name not allowed by ACL"})")
            << message;
    }
    close(window);
}

TEST(WindowBridge, ChannelMessagesInOrderEvenInABurst) {
    constexpr int kBurst = 2000;
    // Filled in by the dispatcher during the page's call and used afterwards to build frames by
    // hand; zero means that no call has come in.
    std::uint64_t document = 0;
    app().set_dispatcher([&document](Invocation& invocation) {
        if (invocation.command != "desktop_connect") return false;
        document = invocation.document;
        // Looks up the channel the page passed under this argument name. The result is empty if
        // there is none, and the rejection then ends the page's script with a readable reason.
        auto channel = invocation.channel("onStatus");
        if (!channel) {
            invocation.responder.reject(json::Value("no channel"));
            return true;
        }
        // The reply goes out before the first message: the channel is independent of the call and
        // stays open after the call has been answered.
        invocation.responder.resolve(json::Value(nullptr));
        // A burst from two threads in turn; the numbering is the order of sending.
        std::thread([channel = *channel] {
            // Each message is its own position, 0 to 1999, so the page can check the order with a
            // plain m === i. The thread has its own copy of the channel, as the dispatcher's local
            // one is gone once it returns.
            for (int i = 0; i < kBurst; ++i) channel.send(json::Value::from_i64(i));
            channel.close();
        }).detach();
        return true;
    });
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    eval(view, R"(
        window.got = []; window.ended = false;
        const channel = new fixture.Channel((m) => got.push(m));
        await fixture.invoke('desktop_connect', { onStatus: channel });
        return true;)");
    ASSERT_TRUE(wait_for(view, "got.length === " + std::to_string(kBurst)));
    EXPECT_EQ(eval(view, "return got.every((m, i) => m === i);"), "true");

    // Arrival out of order: the second message and the end before the first.
    // A frame for another document is dropped.
    ASSERT_NE(document, 0u);
    // Message 1 is held back because 0 is missing, the frame with doc + 1 is dropped, and the end
    // at index 2 waits as well. So order.length is still 0 when it is pushed. Index 0 then
    // releases "first", "second" and the end, after which index 3 is ignored:
    // [0,"first","second"].
    EXPECT_EQ(eval(view, "const doc = " + std::to_string(document) + R"(;
        const order = [];
        const channel = new fixture.Channel((m) => order.push(m));
        const run = window.__vantorDeliver;
        run(doc, channel.id, { index: 1, message: 'second' });
        run(doc + 1, channel.id, { index: 0, message: 'for another document' });
        run(doc, channel.id, { index: 2, end: true });
        order.push(order.length);
        run(doc, channel.id, { index: 0, message: 'first' });
        run(doc, channel.id, { index: 3, message: 'after the end' });
        return order;)"),
              R"([0,"first","second"])");
    close(window);
}

// A channel ends with the document that opened it: sending to it then fails,
// which is how a sender learns that its page has gone.
TEST(WindowBridge, AChannelEndsWithItsPage) {
    // Keeps the channel beyond the call, the page and finally the window, to see what send returns
    // at each stage.
    std::optional<framework::Channel> kept;
    app().set_dispatcher([&kept](Invocation& invocation) {
        if (invocation.command != "desktop_connect") return false;
        kept = invocation.channel("onStatus");
        invocation.responder.resolve(json::Value(nullptr));
        return true;
    });
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    eval(view, R"(
        window.got = [];
        await fixture.invoke('desktop_connect', { onStatus: new fixture.Channel((m) => got.push(m)) });
        return true;)");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->send(json::Value("first")));
    ASSERT_TRUE(wait_for(view, "got.length === 1"));

    view.navigate(view.url());  // the page reloads
    // The old document also had fixtureReady set, so that alone could be true before the reload.
    // The missing window.got shows that the new document is the one answering.
    ASSERT_TRUE(wait_for(view, "window.fixtureReady === true && window.got === undefined")) << view.url();
    EXPECT_FALSE(kept->send(json::Value("to the old page")));
    close(window);
    // Sending stays possible for the holder even with the window closed; it just returns false.
    EXPECT_FALSE(kept->send(json::Value("after the window")));
}

// An outside page is placed as a child view inside the main window. Its own script must find no
// bridge, its pop-ups must not open, and the main view must not be led to the outside address
// either.
TEST(WindowBridge, OutsidePagesGetNoBridgeAndNoNewWindows) {
    OutsideServer server(kOutsidePage);
    auto& window = open("main", "index.html");
    int new_windows = 0;
    framework::WebViewOptions child;
    child.label = "sparks-checkout";
    child.url = server.url("/c/pay/cs_test_1");
    // Decides which addresses the child may load. The prefix ends with the colon before the port,
    // so scheme and host are fixed while port and path are free.
    child.navigation = [](std::string_view url) { return url.starts_with("http://127.0.0.1:"); };
    child.new_window = [&] { ++new_windows; };
    // The rectangle lies inside the main window, which the screenshot test measures as 1180 by
    // 800: 231 + 718 = 949 across and 88 + 679 = 767 down.
    child.x = 231;
    child.y = 88;
    child.width = 718;
    child.height = 679;
    auto added = window.add_child(std::move(child));
    ASSERT_TRUE(added);
    auto& remote = **added;
    ASSERT_TRUE(wait_for(remote, "document.body && document.body.dataset.bridge")) << remote.url();
    EXPECT_EQ(eval(remote, "return document.body.dataset.bridge;"), "\"undefined/undefined\"");
    // A pop-up is refused and reported.
    eval(remote, "document.getElementById('pop').click(); return true;");
    // Waits for the first report and then asks for exactly one, as a single click must not be
    // reported twice.
    pump_until([&] { return new_windows > 0; }, 5);
    EXPECT_EQ(new_windows, 1);
    // The page's script sees the refusal too: window.open returns null.
    EXPECT_EQ(eval(remote, "return window.open('/x') === null;"), "true");
    EXPECT_EQ(app().window("main"), &window);

    // The main view may not leave the program's origin.
    window.web_view().navigate(server.url("/"));
    // A refused navigation gives nothing to wait for, so the loop runs for one second before the
    // address is checked to be unchanged.
    pump_until([] { return false; }, 1);
    EXPECT_EQ(window.web_view().url(), "vantor-ui://localhost/index.html");
    remote.close();
    // Closing the child also takes its label out of the application's lookup, while the main
    // window stays open.
    EXPECT_EQ(app().web_view("sparks-checkout"), nullptr);
    close(window);
}

// Here the page itself must not see the bridge, but a script the program injects next to it must.
// Both work on the same document but have separate global objects.
TEST(WindowBridge, IsolatedBridgeForAnOutsidePageScript) {
    OutsideServer server(kOutsidePage);
    framework::WindowOptions options;
    options.view.label = "web-game-1";
    options.view.url = server.url("/g/game/");
    options.view.isolated_bridge = true;
    // Lets any address load, so that the outside page can be the window's main view.
    options.view.navigation = [](std::string_view) { return true; };
    options.view.init_scripts.push_back(
        {"window.controlsLoaded = typeof window.vantorNative;", /*isolated_world=*/true});
    options.title = "Game";
    auto window = app().create_window(std::move(options));
    ASSERT_TRUE(window);
    auto& view = (*window)->web_view();
    ASSERT_TRUE(wait_for(view, "document.body && document.body.dataset.bridge"));
    // The game's own scripts see no bridge; the injected script does, and
    // the call is judged by the page's address (not the web-game host here).
    EXPECT_EQ(eval(view, "return document.body.dataset.bridge;"), "\"undefined/undefined\"");
    // Evaluations in this view run where the injected script ran, or they would not find
    // controlsLoaded. What the game's scripts see therefore has to be read from the attribute that
    // the page wrote itself, as in the check before.
    EXPECT_EQ(eval(view, "return window.controlsLoaded;"), "\"object\"");
    // Having the bridge and being allowed to use it are separate things: the call goes out and
    // comes back as a rejection.
    EXPECT_EQ(eval(view,
                   "try { return await window.vantorNative.invoke('desktop_web_game_window',"
                   " { action: 'close' }); } catch (e) { return e; }"),
              "\"Command desktop_web_game_window not allowed by ACL\"");
    close(**window);
}

}  // namespace
}  // namespace vantor::ui
