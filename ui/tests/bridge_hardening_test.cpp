// The bridge and the page server probed as an attacker would, through the
// real framework under a virtual display (with-display.sh): crafted pages
// from a loopback server, documents replaced under the bridge, files a page
// would save, the program's own files asked for by outside pages, and text
// that is not UTF-8 on its way to a page.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "framework/application.h"
#include "json/value.h"
#include "json/writer.h"
#include "window_support.h"

namespace vantor::ui {
namespace {

namespace fs = std::filesystem;
using framework::Application;
using framework::Invocation;
using namespace test;

// Posts in a loop, by every way a page could find.
constexpr const char* kPostingPage = R"(<!doctype html><html><body><script>
setInterval(() => {
  for (let i = 0; i < 20; i++) {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantor;
    if (h) h.postMessage(JSON.stringify({ cmd: 'desktop_connect', args: {} })).catch(() => {});
    if (window.vantorNative) window.vantorNative.invoke('desktop_connect', {}).catch(() => {});
  }
}, 1);
</script></body></html>)";

// A view of our pages whose rule would let anything in, sent to a remote
// page that posts without pause and back, round after round: no remote call
// is dispatched, and the remote page is never shown.
TEST(WindowHardening, NoRemoteCallInTheNavigationRace) {
    OutsideServer server(kPostingPage);
    int dispatched = 0;
    app().set_dispatcher([&](Invocation& invocation) {
        if (invocation.command != "desktop_connect") return false;
        ++dispatched;
        invocation.responder.resolve(json::Value(nullptr));
        return true;
    });
    framework::WindowOptions options;
    options.view.label = "main";
    options.view.url = Application::asset_url("index.html");
    options.view.navigation = [](std::string_view) { return true; };
    close_leftover("main");
    auto created = app().create_window(std::move(options));
    ASSERT_TRUE(created);
    auto& view = (*created)->web_view();
    ASSERT_TRUE(wait_for(view, "window.fixtureReady === true"));
    for (int round = 0; round < 20; ++round) {
        view.navigate(server.url("/posting/" + std::to_string(round)));
        pump_until([] { return false; }, 0.05);
        view.navigate(Application::asset_url("index.html"));
        pump_until([] { return false; }, 0.05);
    }
    ASSERT_TRUE(wait_for(view, "window.fixtureReady === true"));
    pump_until([] { return false; }, 0.5);
    EXPECT_EQ(dispatched, 0);
    EXPECT_EQ(view.url(), "vantor-ui://localhost/index.html");
    for (int round = 0; round < 20; ++round) EXPECT_EQ(server.requests("/posting/" + std::to_string(round)), 0);
    // The own page still calls as before.
    EXPECT_EQ(eval(view, "return await fixture.invoke('desktop_connect', {});"), "null");
    EXPECT_EQ(dispatched, 1);
    close(**created);
}

// A new document in the view: what the last one listened to and opened
// reaches nothing, though the new one's callbacks have the same numbers.
TEST(WindowHardening, ListenersAndChannelsEndWithTheirDocument) {
    std::optional<framework::Channel> channel;
    app().set_dispatcher([&](Invocation& invocation) {
        if (invocation.command != "desktop_connect") return false;
        channel = invocation.channel("onStatus");
        invocation.responder.resolve(json::Value(nullptr));
        return true;
    });
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    EXPECT_EQ(eval(view, R"(
        window.earlier = true;
        window.got = [];
        await fixture.listen('tick', (e) => got.push(e.payload));
        const channel = new fixture.Channel((m) => got.push(m));
        await fixture.invoke('desktop_connect', { onStatus: channel });
        return true;)"),
              "true");
    ASSERT_TRUE(channel);
    channel->send(json::Value("before"));
    app().emit("tick", json::Value("before"));
    ASSERT_TRUE(wait_for(view, "got.length === 2"));

    view.navigate(Application::asset_url("index.html"));
    ASSERT_TRUE(wait_for(view, "window.fixtureReady === true && !window.earlier"));
    EXPECT_EQ(eval(view, R"(
        window.got = [];
        vantorNative.registerCallback((d) => got.push(['first', d]));
        vantorNative.registerCallback((d) => got.push(['second', d]));
        await fixture.listen('done', () => got.push('done'));
        return true;)"),
              "true");
    app().emit("tick", json::Value("after"));
    channel->send(json::Value("after"));
    channel->close();
    app().emit("done", json::Value(nullptr));
    ASSERT_TRUE(wait_for(view, "got.includes('done')"));
    pump_until([] { return false; }, 0.3);
    EXPECT_EQ(eval(view, "return got;"), R"(["done"])");
    close(window);
}

// A purchase window cannot hear what is sent to the main window.
TEST(WindowHardening, NoEventsOfAnotherWindow) {
    auto& main = open("main", "index.html");
    auto& purchase = open("purchase-3", "checkout.html");
    EXPECT_EQ(eval(purchase.web_view(), R"(
        window.got = [];
        try {
          await fixture.listen('desktop-checkout', (e) => got.push(e.payload), { kind: 'window', label: 'main' });
          return 'listening';
        } catch (e) { return e; })"),
              "\"event:listen: a page listens to its own window only\"");
    EXPECT_EQ(eval(purchase.web_view(), R"(
        await fixture.listen('desktop-checkout', (e) => got.push(e.payload), { kind: 'window', label: 'purchase-3' });
        return true;)"),
              "true");
    app().emit_to("main", "desktop-checkout", json::Value("for main"));
    app().emit_to("purchase-3", "desktop-checkout", json::Value("for purchase-3"));
    ASSERT_TRUE(wait_for(purchase.web_view(), "got.length >= 1"));
    pump_until([] { return false; }, 0.3);
    EXPECT_EQ(eval(purchase.web_view(), "return got;"), R"(["for purchase-3"])");
    close(purchase);
    close(main);
}

fs::path download_dir() {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return dir ? fs::path(dir) : fs::path(g_get_home_dir());
}

// Every file under the folders a download could land in, by name.
std::vector<std::string> files_named(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const fs::path& root : {download_dir(), fs::path(g_get_home_dir()), fs::temp_directory_path()}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            for (const auto& name : names) {
                if (it->path().filename().string().starts_with(name)) found.push_back(it->path().string());
            }
        }
    }
    return found;
}

framework::WebView& remote_child(framework::Window& window, const OutsideServer& server, const std::string& path) {
    framework::WebViewOptions child;
    child.label = "remote-child";
    child.url = server.url(path);
    child.navigation = [](std::string_view url) { return url.starts_with("http://127.0.0.1:"); };
    child.width = 600;
    child.height = 400;
    auto added = window.add_child(std::move(child));
    EXPECT_TRUE(added);
    EXPECT_TRUE(wait_for(**added, "document.body && document.body.dataset.ready === '1'")) << (*added)->url();
    return **added;
}

// Neither an attachment nor a link with "download" saves anything.
TEST(WindowHardening, RemotePagesDownloadNothing) {
    OutsideServer server(
        "<!doctype html><html><body data-ready=1><a id=dl download href='/vantor-anchor-file.bin'>file</a></body>"
        "</html>",
        {{"/vantor-anchor-file.bin", {"Content-Type: application/octet-stream\r\n", "saved by an anchor"}},
         {"/attachment",
          {"Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"vantor-attached.txt\"\r\n",
           "saved as an attachment"}},
         {"/odd-attachment",
          {"Content-Type: text/plain\r\nContent-Disposition:  Attachment;;filename=vantor-odd.txt\r\n", "odd"}},
         {"/attachment.html",
          {"Content-Type: text/html\r\nContent-Disposition: ATTACHMENT; filename=vantor-attached-page.html\r\n",
           "<p>saved as an attachment</p>"}}});
    auto& window = open("main", "index.html");
    auto& remote = remote_child(window, server, "/page");
    eval(remote, "document.getElementById('dl').click(); return true;");
    pump_until([] { return false; }, 1);
    eval(remote, "location.href = '/attachment'; return true;");
    pump_until([&] { return server.requests("/attachment") > 0; }, 5);
    pump_until([] { return false; }, 1);
    eval(remote, "location.href = '/odd-attachment'; return true;");
    pump_until([&] { return server.requests("/odd-attachment") > 0; }, 5);
    pump_until([] { return false; }, 1);
    eval(remote, "location.href = '/attachment.html'; return true;");
    pump_until([&] { return server.requests("/attachment.html") > 0; }, 5);
    pump_until([] { return false; }, 2);
    EXPECT_GE(server.requests("/attachment"), 1);
    EXPECT_GE(server.requests("/attachment.html"), 1);
    EXPECT_GE(server.requests("/odd-attachment"), 1);
    EXPECT_EQ(files_named({"vantor-anchor-file", "vantor-attached", "vantor-odd"}), std::vector<std::string>{});
    // The page that was shown stays.
    EXPECT_EQ(eval(remote, "return location.pathname;"), "\"/page\"");
    close(window);
}

// An outside page gets none of the program's files: not as a script, a
// module, a style sheet or a fetch.
TEST(WindowHardening, RemotePagesGetNoneOfOurFiles) {
    OutsideServer server("<!doctype html><html><body data-ready=1></body></html>");
    auto& window = open("main", "index.html");
    auto& remote = remote_child(window, server, "/page");
    EXPECT_EQ(eval(remote, R"(
        const loaded = (element) => new Promise((resolve) => {
          element.onload = () => resolve('loaded');
          element.onerror = () => resolve('blocked');
          document.head.appendChild(element);
        });
        const script = document.createElement('script');
        script.type = 'module';
        script.src = 'vantor-ui://localhost/assets/api.js';
        const sheet = document.createElement('link');
        sheet.rel = 'stylesheet';
        sheet.href = 'vantor-ui://localhost/assets/index.css';
        const module = await import('vantor-ui://localhost/assets/api.js').then(
          (m) => 'loaded ' + Object.keys(m).join(','), () => 'blocked');
        const read = await fetch('vantor-ui://localhost/assets/index.js').then(
          async (r) => (r.ok ? 'read ' + (await r.text()).length : 'blocked'), () => 'blocked');
        return [await loaded(script), await loaded(sheet), module, read];)"),
              R"(["blocked","blocked","blocked","blocked"])");
    // Our own page still loads them, each only as the type it is: a style
    // sheet does not run as a script.
    EXPECT_EQ(eval(window.web_view(), R"(
        const script = document.createElement('script');
        script.src = '/assets/index.css';
        return await new Promise((resolve) => {
          script.onload = () => resolve('ran');
          script.onerror = () => resolve('refused');
          document.head.appendChild(script);
        });)"),
              "\"refused\"");
    close(window);
}

// An SVG opened as the page itself is under the policy: its script does not run.
TEST(WindowHardening, SvgDocumentUnderThePolicy) {
    framework::WindowOptions options;
    options.view.label = "svg-probe";
    options.view.url = Application::asset_url("assets/probe.svg");
    auto created = app().create_window(std::move(options));
    ASSERT_TRUE(created);
    auto& view = (*created)->web_view();
    ASSERT_TRUE(wait_for(view, "document.readyState === 'complete' && document.documentElement.localName === 'svg'"));
    pump_until([] { return false; }, 0.3);
    EXPECT_EQ(eval(view, "return document.documentElement.getAttribute('data-ran');"), "null");
    close(**created);
}

// Text that is not UTF-8 in an event, a channel message and a reply arrives
// with U+FFFD in its place, and the channel goes on; a label with such bytes
// is refused.
TEST(WindowHardening, TextThatIsNotUtf8ReachesThePageAsReplacementCharacters) {
    app().set_dispatcher([](Invocation& invocation) {
        if (invocation.command == "desktop_connect") {
            auto channel = invocation.channel("onStatus");
            invocation.responder.resolve(json::Value(nullptr));
            std::thread([channel = *channel] {
                channel.send(json::Value(std::string("x\xc3")));
                channel.send(json::Value("after"));
                channel.close();
            }).detach();
            return true;
        }
        if (invocation.command == "desktop_take_link") {
            invocation.responder.resolve(json::Value(std::string("r\xff")));
            return true;
        }
        return false;
    });
    auto& window = open("main", "index.html");
    auto& view = window.web_view();
    eval(view, R"(
        window.events = [];
        await fixture.listen('bad', (e) => events.push(e.payload));
        window.frames = []; window.ended = false;
        const channel = new fixture.Channel((m) => { frames.push(m); if (m === 'after') ended = true; });
        await fixture.invoke('desktop_connect', { onStatus: channel });
        return true;)");
    json::Object payload;
    payload.push_back({"text", json::Value(std::string("a\xff"
                                                       "b"))});
    payload.push_back({std::string("k\xc3"), json::Value(json::Array{json::Value(std::string("\xed\xa0\x80"))})});
    app().emit("bad", json::Value(std::move(payload)));
    ASSERT_TRUE(wait_for(view, "events.length === 1 && ended"));
    EXPECT_EQ(eval(view, "return JSON.stringify([events, frames]);"),
              "\"[[{\\\"text\\\":\\\"a\xef\xbf\xbd"
              "b\\\",\\\"k\xef\xbf\xbd\\\":[\\\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\\\"]}],"
              "[\\\"x\xef\xbf\xbd\\\",\\\"after\\\"]]\"");
    EXPECT_EQ(eval(view, "return await fixture.invoke('desktop_take_link', {});"), "\"r\xef\xbf\xbd\"");

    framework::WindowOptions options;
    options.view.label = std::string("main\xff");
    options.view.url = Application::asset_url("index.html");
    auto refused = app().create_window(std::move(options));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "invalid label");
    framework::WebViewOptions child;
    child.label = std::string("child\xc3");
    child.url = Application::asset_url("index.html");
    auto child_refused = window.add_child(std::move(child));
    ASSERT_FALSE(child_refused);
    EXPECT_EQ(child_refused.error(), "invalid label");
    close(window);
}

}  // namespace
}  // namespace vantor::ui
