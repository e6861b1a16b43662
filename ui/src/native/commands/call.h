#pragma once

// One invocation of a page command as its body sees it: the program's parts
// it may reach, the arguments read in declared order (the first bad one
// refuses the call with the argument error), and the two ways a forwarded
// command fails: its sentence, or its feature's problem code.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/application.h"
#include "json/codec.h"
#include "json/secret_text.h"
#include "json/value.h"
#include "native/commands/args.h"
#include "native/destinations/destinations.h"
#include "platform/io_error.h"
#include "protocol/command.h"
#include "protocol/response.h"

namespace vantor::ui {
struct Desktop;
}

namespace vantor::ui::commands {

inline constexpr std::string_view kNoDirectory = "Application directory unavailable";
inline constexpr std::string_view kUnavailable = "unavailable";

// Permits taken in arrival order: the first caller to wait is the first
// served when one comes back.
class FairPermits {
public:
    explicit FairPermits(unsigned permits) : free_(permits) {}
    void acquire();
    void release();
    unsigned available() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    unsigned free_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

using DataDir = std::function<platform::IoResult<std::filesystem::path>()>;
using Task = std::function<void()>;

// What the command bodies reach besides the invocation. Lives as long as
// the program; every member may be replaced by a test.
struct Context {
    framework::Application* app = nullptr;
    Desktop* desktop = nullptr;
    // Asked afresh for every request; default_desktop_dir.
    DataDir data_dir;
    // Async commands' tasks, and the blocking work (dialogs, files) they hand off.
    std::function<void(Task)> spawn;
    std::function<void(Task)> spawn_blocking;
    // The system's URL opener, for destinations and the diagnostics folder.
    UrlOpener open_url;
    // The file manager, for a folder of the program's own.
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> open_folder;
    // Start at login: the entry's name, its file's name and the program.
    std::string autostart_name;
    std::string autostart_file;
    std::filesystem::path autostart_program;
    // The whole of an e-mail flow's security check, the player's time in
    // its window included.
    std::chrono::steady_clock::duration sign_in_check_limit = std::chrono::seconds(300);
    // The two artwork reads share four permits at the daemon.
    std::shared_ptr<FairPermits> artwork_permits = std::make_shared<FairPermits>(4);

    // Fills what was left empty with the program's own parts.
    static Context program(framework::Application& app, Desktop& desktop);
};

// A record written for the page, or why it could not be.
using Written = std::expected<json::Value, std::string>;

// One invocation, moved into its task for an async command.
struct Call {
    Context& context;
    framework::Invocation invocation;
    std::string_view name;  // the registry's, valid for the program's life

    void resolve(const json::Value& value) const { invocation.responder.resolve(value); }
    void fail(std::string_view text) const { invocation.responder.reject(json::Value(std::string(text))); }
    void fail_value(const json::Value& value) const { invocation.responder.reject(value); }
    // A written record, or the failure to write it: never a null success.
    void answer(const Written& written) const { written ? resolve(*written) : fail(written.error()); }
    framework::Window* window() const;
};

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// Reads one argument with the web-view dialect of the record codec. A
// missing key is none for an optional type and an error otherwise; on any
// error the call is refused and false comes back.
template <typename T>
bool read(const Call& call, std::string_view key, T& out) {
    const json::Value* value = call.invocation.args.find(key);
    if (value == nullptr) {
        if constexpr (detail::IsOptional<T>::value) {
            out.reset();
            return true;
        } else {
            call.fail(argument_error(
                call.name, key, "command " + std::string(call.name) + " missing required key " + std::string(key)));
            return false;
        }
    }
    if (auto error = detail::read_erased(*value, json::codec_of<T>(), &out)) {
        call.fail(argument_error(call.name, key, error->message));
        return false;
    }
    return true;
}

// A password: the page's two masked halves ({"mask", "masked"}: a one-time
// pad and the secret's bytes XORed with it, each in base64) joined straight
// into wiped storage; a plain string is taken too.
bool read_secret(const Call& call, std::string_view key, json::SecretText& out);
// An argument that must be present and may be any JSON value.
bool read_any(const Call& call, std::string_view key, json::Value& out);
// An argument that must be a JSON object.
bool read_object(const Call& call, std::string_view key, json::Value& out);
// A channel the page created.
bool read_channel(const Call& call, std::string_view key, std::optional<framework::Channel>& out);

// A record as the page receives it: the protocol's own writer, then a
// value; the reader's complaint when the written text does not read back
// (a record nested past the reader's depth), which fails the call.
template <typename T>
Written to_value(const T& record) {
    auto value = json::parse_content(json::to_json(record));
    if (!value) return std::unexpected(value.error().message);
    return std::move(*value);
}

// The one exchange of a forwarded command: the response, or none for any
// transport failure or expired deadline.
using Outcome = std::optional<protocol::Response>;
Outcome daemon_exchange(const protocol::Command& command, const std::filesystem::path& dir);

// The frame of a command that forwards one request: the data directory,
// the exchange, and the answer. `accept` turns an accepted response into
// the success value, or leaves the call to the fallback by returning none;
// `rejected` (problem commands) gives the problem code of the feature's
// rejected state. `problem` says which convention the command answers in.
struct Fallback {
    std::string_view text;  // the sentence, or "unavailable"
    bool problem = false;
};
using Accept = std::function<std::optional<Written>(protocol::Response&)>;
using Rejected = std::function<std::optional<std::string>(const protocol::Response&)>;
void forward(const Call& call, const protocol::Command& command, Fallback fallback, const Accept& accept,
             const Rejected& rejected = {});

// Accept of a response state whose one payload member goes to the page.
template <typename State, auto Member>
Accept accept_payload() {
    return [](protocol::Response& response) -> std::optional<Written> {
        auto* state = std::get_if<State>(&response);
        if (!state) return std::nullopt;
        return to_value((*state).*Member);
    };
}

// The problem of a feature's rejected state, as its code.
template <typename State>
Rejected rejected_problem() {
    return [](const protocol::Response& response) -> std::optional<std::string> {
        auto* state = std::get_if<State>(&response);
        if (!state) return std::nullopt;
        auto code = json::to_json(state->problem);  // a quoted snake_case name
        return code.substr(1, code.size() - 2);
    };
}

// Runs `work` on the blocking pool and waits for its result.
template <typename R>
R blocking(const Call& call, std::function<R()> work) {
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    call.context.spawn_blocking([done, work = std::move(work)] { done->set_value(work()); });
    return result.get();
}

// Runs `work` on the main thread and waits for its result.
template <typename R>
R on_main(const Call& call, std::function<R()> work) {
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    call.context.app->post([done, work = std::move(work)] { done->set_value(work()); });
    return result.get();
}

}  // namespace vantor::ui::commands
