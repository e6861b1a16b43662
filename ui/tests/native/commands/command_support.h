#pragma once

// What the command tests share: the program's parts as the start-up wires
// them (with a recording URL opener), the main page they invoke from, and a
// scripted daemon peer on a data directory of its own.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "../../window_support.h"
#include "desktop_dir/desktop_dir.h"
#include "json/codec.h"
#include "native/challenge/challenge.h"
#include "native/commands/call.h"
#include "native/commands/registry.h"
#include "native/daemon_link/daemon_link.h"
#include "native/shell/desktop.h"
#include "native/web_game/games.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"

namespace vantor::ui::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::app;

inline std::string quoted(std::string_view text) { return json::to_text(json::Value(std::string(text))); }

// The program's parts as the start-up wires them, with a recording opener.
struct Program {
    std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
    std::shared_ptr<challenge::Challenge> challenge = std::make_shared<challenge::Challenge>();
    Context context;
    std::mutex mutex;
    std::vector<std::string> opened;

    Program() {
        app().manage(desktop);
        app().manage(challenge);
        app().manage(std::make_shared<web_game::Games>());
        context = Context::program(app(), *desktop);
        context.open_url = [this](std::string_view url) -> std::expected<void, std::string> {
            std::lock_guard lock(mutex);
            opened.emplace_back(url);
            return {};
        };
        context.open_folder = [this](const fs::path& folder) -> std::expected<void, std::string> {
            std::lock_guard lock(mutex);
            opened.push_back(folder.string());
            return {};
        };
        context.autostart_program = VANTOR_TEST_PROGRAM;
        app().set_dispatcher([this](framework::Invocation& invocation) { return dispatch(context, invocation); });
    }
    std::vector<std::string> take_opened() {
        std::lock_guard lock(mutex);
        return std::exchange(opened, {});
    }
};

inline bool program_made = false;

inline Program& program() {
    static Program instance;
    program_made = true;
    return instance;
}

// The daemon connection ends with the tests: its loop needs the run time,
// which has stopped by the time the program's statics are destroyed.
class EndConnection : public ::testing::Environment {
public:
    void TearDown() override {
        if (!program_made) return;
        auto& desktop = *program().desktop;
        std::lock_guard lock(desktop.connection_mutex);
        desktop.connection.reset();
    }
};
inline ::testing::Environment* const end_connection = ::testing::AddGlobalTestEnvironment(new EndConnection);

inline framework::WebView& page() {
    program();
    if (auto* window = app().window("main")) return window->web_view();
    auto& window = test::open("main", "index.html");
    std::ifstream in(VANTOR_PAGE_PROBE);
    std::stringstream probe;
    probe << in.rdbuf();
    EXPECT_EQ(test::eval(window.web_view(), probe.str() + "\nreturn typeof window.probe;"), "\"object\"");
    return window.web_view();
}

// Runs a function body in the page and waits, longer than a command's
// deadline, for its JSON result.
inline std::string run(const std::string& body, double seconds = 40) {
    std::optional<std::expected<std::string, std::string>> result;
    page().evaluate(body, [&](std::expected<std::string, std::string> r) { result = std::move(r); });
    EXPECT_TRUE(test::pump_until([&] { return result.has_value(); }, seconds)) << body;
    if (!result) return "<timeout>";
    if (!*result) return "<error: " + result->error() + ">";
    return **result;
}

// {"ok": value} or {"err": value}, as the page received the answer.
inline std::string invoke(std::string_view name, std::string_view args = "{}", double seconds = 40) {
    return run("return window.vantorNative.invoke(" + quoted(name) + ", " + std::string(args) +
                   ").then(v => ({ok: v === undefined ? null : v}), e => ({err: e}));",
               seconds);
}

inline std::string ok(std::string_view value_json) { return "{\"ok\":" + std::string(value_json) + "}"; }

// The page's evaluation hands objects over with their keys in any order:
// compared as trees.
inline testing::AssertionResult same_json(const std::string& got, const std::string& want) {
    auto a = json::parse_tree(got);
    auto b = json::parse_tree(want);
    if (a && b && *a == *b) return testing::AssertionSuccess();
    return testing::AssertionFailure() << got << " is not " << want;
}
inline std::string err(std::string_view text) { return "{\"err\":" + quoted(text) + "}"; }

// A data directory of its own, for a peer on its socket.
inline fs::path fresh_dir(std::string_view name) {
    auto base = desktop_dir::default_desktop_dir();
    EXPECT_TRUE(base);
    auto dir = base->parent_path().parent_path() / "peers" / name;
    fs::create_directories(dir);
    for (auto p = dir; p != base->parent_path().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::owner_all);
    return dir;
}

// Serves the socket of a data directory: each request's body is recorded
// and `answer` gives the response text, or none to stay silent until the
// peer is dropped.
class ScriptedPeer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string& body)>;

    ScriptedPeer(const fs::path& dir, Answer answer) : answer_(std::move(answer)) {
        auto name = desktop_dir::desktop_pipe_name(dir);
        EXPECT_TRUE(name);
        auto path = platform::local_socket_path(*name);
        EXPECT_TRUE(path);
        auto listener = platform::listen_owner_only(*path, 16);
        EXPECT_TRUE(listener);
        listener_ = std::move(*listener);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
        for (auto& t : connections_) t.join();
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    int most_at_once() const { return most_; }

    static std::string frame(const protocol::Response& response) { return protocol::response_serialize(response); }

private:
    void serve() {
        while (!stop_) {
            pollfd entry{listener_.get(), POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            connections_.emplace_back([this, fd] { exchange(fd); });
        }
    }
    void exchange(int fd) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int now = ++open_;
        for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {
        }
        // Counted out before the answer goes: once the caller has read it,
        // its next request may come at once.
        bool counted = true;
        const auto answered = [&] {
            if (std::exchange(counted, false)) --open_;
        };
        std::uint8_t length[4];
        if (::recv(fd, length, 4, MSG_WAITALL) == 4) {
            std::string body(protocol::decode_frame_length({length[0], length[1], length[2], length[3]}), '\0');
            ::recv(fd, body.data(), body.size(), MSG_WAITALL);
            {
                std::lock_guard lock(mutex_);
                bodies_.push_back(body);
            }
            if (auto answer = answer_(body)) {
                const auto prefix = protocol::encode_frame_length(static_cast<std::uint32_t>(answer->size()));
                answered();
                [[maybe_unused]] auto a = ::write(fd, prefix.data(), prefix.size());
                [[maybe_unused]] auto b = ::write(fd, answer->data(), answer->size());
            } else {
                while (!stop_) std::this_thread::sleep_for(20ms);
            }
        }
        answered();
        ::close(fd);
    }

    Answer answer_;
    platform::UniqueFd listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0}, most_{0};
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// Points the commands at another data directory for one test.
// The security check's flow and background cancels follow it.
struct DataDirFor {
    explicit DataDirFor(DataDir dir)
        : saved(std::exchange(program().context.data_dir, dir)),
          saved_challenge(std::exchange(program().challenge->data_dir, dir)) {}
    ~DataDirFor() {
        program().context.data_dir = std::move(saved);
        program().challenge->data_dir = std::move(saved_challenge);
    }
    DataDir saved;
    DataDir saved_challenge;
};

inline DataDir no_directory() {
    return [] { return platform::IoResult<fs::path>(platform::fail(platform::ErrorKind::NotFound)); };
}

}  // namespace
}  // namespace vantor::ui::commands
