#pragma once

// What the window tests share: one application on the fixture pages, waiting
// while the main loop turns, evaluation in a page, windows opened and closed,
// and outside pages from a loopback server.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "framework/application.h"
#include "test_application.h"

namespace vantor::ui::test {

// This program's web processes (WebKit starts them as its children).
inline std::set<pid_t> web_processes() {
    std::set<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent != ::getpid() || state == "Z") continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string program;
        std::getline(cmdline, program, '\0');
        if (std::filesystem::path(program).filename() == "WebKitWebProcess") found.insert(std::stoi(name));
    }
    return found;
}

inline framework::Application& app() { return test::test_application(); }

inline bool pump_until(const std::function<bool()>& done, double seconds = 45) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    guint tick = g_timeout_add(
        20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = false;
    while (!(ok = done()) && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return ok;
}

// Runs a function body in the page and waits for its JSON result.
inline std::string eval(framework::WebView& view, const std::string& body) {
    std::optional<std::expected<std::string, std::string>> result;
    view.evaluate(body, [&](std::expected<std::string, std::string> r) { result = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); })) << body;
    if (!result) return "<timeout>";
    if (!*result) return "<error: " + result->error() + ">";
    return **result;
}

// Generous: a web process started while the machine is busy with other
// tests can take many seconds to show its first page.
inline testing::AssertionResult wait_for(framework::WebView& view, const std::string& condition, double seconds = 45) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = eval(view, "return !!(" + condition + ");");
        if (last == "true") return testing::AssertionSuccess();
        pump_until([] { return false; }, 0.05);
    }
    return testing::AssertionFailure() << condition << " still " << last << " after " << seconds << " s at "
                                       << eval(view, "return [location.href, document.readyState];");
}

// A window an earlier, failed test left open would refuse the label.
inline void close_leftover(const std::string& label);

inline framework::Window& open(const std::string& label, const std::string& page, int width = 1180, int height = 800) {
    close_leftover(label);
    framework::WindowOptions options;
    options.view.label = label;
    options.view.url = framework::Application::asset_url(page);
    options.title = "Vantor Games";
    options.width = width;
    options.height = height;
    options.min_width = 760;
    options.min_height = 560;
    auto window = app().create_window(std::move(options));
    EXPECT_TRUE(window) << (window ? "" : window.error());
    EXPECT_TRUE(wait_for((*window)->web_view(), "window.fixtureReady === true"))
        << label << " " << eval((*window)->web_view(), "return [location.href, document.title];");
    return **window;
}

inline void close(framework::Window& window) {
    std::string label = window.label();
    window.destroy();
    pump_until([&] { return app().window(label) == nullptr; }, 5);
}

inline void close_leftover(const std::string& label) {
    if (auto* window = app().window(label)) close(*window);
}

// Pages on a loopback HTTP server: an outside origin for the tests. Each
// path answers with its own headers and body (the default one for any other
// path), and the server counts the requests for each path. Each connection
// is served on a thread of its own, since the browser may open one before it
// sends anything.
class OutsideServer {
public:
    struct Answer {
        std::string headers;  // lines after the status, each ended by CRLF
        std::string body;
    };

    explicit OutsideServer(std::string body, std::map<std::string, Answer> paths = {})
        : state_(new State{{"Content-Type: text/html\r\n", std::move(body)}, std::move(paths), {}, {}}) {
        service_ = g_threaded_socket_service_new(8);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                      nullptr, &bound, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(address);
        g_object_unref(loopback);
        // A connection the browser opened may still be served after the test
        // is done with the server: its state lives as long as the service.
        g_signal_connect_data(
            service_, "run",
            G_CALLBACK(
                +[](GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer state) -> gboolean {
                    static_cast<State*>(state)->serve(connection);
                    return TRUE;
                }),
            state_, [](gpointer state, GClosure*) { delete static_cast<State*>(state); }, GConnectFlags(0));
        g_socket_service_start(service_);
    }
    ~OutsideServer() {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
    }
    OutsideServer(const OutsideServer&) = delete;
    OutsideServer& operator=(const OutsideServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        return state_->counts[path];
    }

private:
    struct State {
        Answer fallback;
        std::map<std::string, Answer> paths;
        std::mutex mutex;
        std::map<std::string, int> counts;

        void serve(GSocketConnection* connection) {
            char buffer[4096];
            GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
            gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            std::string request(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            // "GET /path HTTP/1.1"
            auto first = request.find(' ');
            auto second = first == std::string::npos ? first : request.find(' ', first + 1);
            std::string path = second == std::string::npos ? "" : request.substr(first + 1, second - first - 1);
            const Answer* answer = &fallback;
            {
                std::lock_guard lock(mutex);
                ++counts[path];
                if (auto it = paths.find(path); it != paths.end()) answer = &it->second;
            }
            std::string response = "HTTP/1.0 200 OK\r\n" + answer->headers +
                                   "Content-Length: " + std::to_string(answer->body.size()) + "\r\n\r\n" + answer->body;
            GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
            g_output_stream_write_all(out, response.data(), response.size(), nullptr, nullptr, nullptr);
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        }
    };

    State* state_;  // owned by the service's handler
    GSocketService* service_ = nullptr;
    guint16 port_ = 0;
};

}  // namespace vantor::ui::test
