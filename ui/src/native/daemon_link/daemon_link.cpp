#include "native/daemon_link/daemon_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>

#include "auth/records.h"
#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "environment/environment.h"
#include "game_checkout/records.h"
#include "json/codec.h"
#include "library/records.h"
#include "native/daemon_link/daemon_process.h"
#include "native/shell/desktop.h"
#include "platform/local_socket.h"
#include "protocol/response.h"
#include "social/records.h"

namespace vantor::ui {

namespace {

using platform::ErrorKind;
using platform::IoError;

// The account service's page for a forgotten password.
std::string password_reset_page() {
    return std::string(environment::auth_origin(environment::kBuildEnvironment)) + "/auth/forgot-password";
}

bool send(const LinkHooks& hooks, const json::Value& status) { return !hooks.send_status || hooks.send_status(status); }

bool no_daemon(const IoError& error) {
    return error.kind() == ErrorKind::NotFound || error.kind() == ErrorKind::ConnectionRefused;
}

// A `watch` answered `ready` by the daemon we started: the answer's pid and
// the socket peer's pid are both the child's.
platform::IoResult<client::KeptExchange> watch_daemon(const std::filesystem::path& dir, pid_t expected) {
    auto kept = client::quick_request(protocol::Command(protocol::command::Watch{}), dir);
    if (!kept) return std::unexpected(kept.error());
    const auto* ready = std::get_if<protocol::response::Ready>(&kept->response);
    if (!ready) return std::unexpected(IoError::custom(ErrorKind::Other, "Helper returned an unexpected response"));
    auto peer = platform::peer_credentials(kept->connection.fd());
    if (expected <= 0 || static_cast<pid_t>(ready->pid) != expected || !peer || peer->pid != expected)
        return std::unexpected(IoError::custom(ErrorKind::AlreadyExists, "Another desktop app owns the helper"));
    return kept;
}

std::filesystem::path own_daemon_executable() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return environment::daemon_executable_path(self, environment::kBuildEnvironment);
}

platform::IoResult<client::KeptExchange> start_and_reach(Desktop& desktop, const LinkHooks& hooks,
                                                         const std::filesystem::path& dir) {
    desktop.daemon.reset();  // closes the old daemon's input
    const auto executable = hooks.daemon_executable ? hooks.daemon_executable() : own_daemon_executable();
    if (executable.empty()) return std::unexpected(IoError::custom(ErrorKind::NotFound, "own executable not found"));
    auto started = DaemonProcess::start(executable, dir);
    if (!started) return std::unexpected(started.error());
    auto daemon = std::move(*started);
    const auto deadline = std::chrono::steady_clock::now() + kDaemonStartLimit;
    for (;;) {
        auto kept = watch_daemon(dir, daemon->pid());
        if (kept) {
            desktop.daemon = std::move(daemon);
            return kept;
        }
        if (!no_daemon(kept.error()) || std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(kept.error());  // drops the child's input: it stops
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

template <class Answer>
std::optional<std::pair<client::Connection, Answer>> open_watch(const protocol::Command& command,
                                                                const std::filesystem::path& dir) {
    auto kept = client::quick_request(command, dir);
    if (!kept) return std::nullopt;
    auto* answer = std::get_if<Answer>(&kept->response);
    if (!answer) return std::nullopt;
    return std::pair{std::move(kept->connection), std::move(*answer)};
}

json::Value parse_status(const std::string& text) {
    auto value = json::parse_content(text);
    return value ? std::move(*value) : json::Value(nullptr);
}

}  // namespace

json::Value status_value(std::string_view state,
                         std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    std::string text = "{\"state\":";
    json::write_value(text, json::Value(std::string(state)));
    for (const auto& [key, value] : fields) {
        text += ',';
        json::write_value(text, json::Value(std::string(key)));
        text += ':';
        text += value;
    }
    text += '}';
    return parse_status(text);
}

std::optional<std::string> attention_key(const social::Snapshot& snapshot) {
    if (snapshot.consent) return snapshot.consent->request_id;
    if (snapshot.presentation) return snapshot.presentation->request_id;
    return std::nullopt;
}

std::optional<std::string> connect_helper(Desktop& desktop, LinkHooks hooks) {
    std::lock_guard connection_lock(desktop.connection_mutex);
    desktop.connection.reset();
    send(hooks, status_value("connecting", {}));

    auto dir = hooks.data_dir ? hooks.data_dir() : desktop_dir::default_desktop_dir();
    if (!dir) return "Application directory unavailable";

    std::optional<client::KeptExchange> watch;
    {
        std::lock_guard daemon_lock(desktop.daemon_mutex);
        const pid_t recorded = desktop.daemon ? desktop.daemon->pid() : 0;
        auto reached = watch_daemon(*dir, recorded);
        if (!reached && no_daemon(reached.error())) reached = start_and_reach(desktop, hooks, *dir);
        if (reached) watch = std::move(*reached);
    }
    if (!watch) {
        send(hooks, status_value("disconnected", {}));
        return std::string(kConnectFailed);
    }

    auto account = open_watch<protocol::response::Account>(protocol::Command(protocol::command::AccountWatch{}), *dir);
    if (!account) return "Could not connect to your account";
    auto library = open_watch<protocol::response::Library>(protocol::Command(protocol::command::LibraryWatch{}), *dir);
    if (!library) return "Could not connect to your library";
    auto social = open_watch<protocol::response::Social>(protocol::Command(protocol::command::SocialWatch{}), *dir);
    if (!social) return "Could not connect to Vantor";
    auto checkout =
        open_watch<protocol::response::GameCheckout>(protocol::Command(protocol::command::GameCheckoutWatch{}), *dir);
    if (!checkout) return "Could not connect to Vantor";

    const auto& account_snapshot = account->second.account;
    const auto& social_snapshot = social->second.social;
    if (hooks.on_library) hooks.on_library(library->second.library);
    if (hooks.on_social) hooks.on_social(social_snapshot);
    auto attention = attention_key(social_snapshot);
    if (attention && hooks.raise_main) hooks.raise_main();
    if (hooks.on_account) hooks.on_account(account_snapshot);
    if (hooks.on_checkout) hooks.on_checkout(checkout->second.checkout);
    std::optional<std::string> navigation;
    if (social_snapshot.navigation) navigation = social_snapshot.navigation->request_id;

    std::string reset_page;
    json::write_value(reset_page, json::Value(password_reset_page()));
    if (!send(hooks, status_value("connected", {{"account", json::to_json(account_snapshot)},
                                                {"library", json::to_json(library->second.library)},
                                                {"password_reset", reset_page}})) ||
        !send(hooks, status_value("social", {{"social", json::to_json(social_snapshot)}})) ||
        !send(hooks, status_value("game_checkout", {{"checkout", json::to_json(checkout->second.checkout)}})))
        return "Window closed";

    ConnectionLoop::Start start{std::move(hooks), std::move(watch->connection), {}, {}, 0, attention, navigation};
    start.features.push_back(std::move(account->first));
    start.features.push_back(std::move(library->first));
    start.features.push_back(std::move(social->first));
    start.features.push_back(std::move(checkout->first));
    if (account_snapshot.player) start.account_player = account_snapshot.player->user_id;
    start.account_status = static_cast<int>(account_snapshot.status);
    desktop.connection = std::make_unique<ConnectionLoop>(std::move(start));
    return std::nullopt;
}

ConnectionLoop::ConnectionLoop(Start start) : wake_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this, start = std::move(start)]() mutable { run(std::move(start)); });
}

ConnectionLoop::~ConnectionLoop() {
    aborted_ = true;
    const std::uint64_t one = 1;
    if (wake_) [[maybe_unused]]
        auto written = ::write(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

void ConnectionLoop::run(Start start) {
    auto& hooks = start.hooks;
    auto last_status = static_cast<auth::AccountStatus>(start.account_status);
    // The frames of the four feature watches, each read whole as it arrives;
    // anything at all on `watch` (a frame, its end) ends the loop.
    for (;;) {
        std::vector<pollfd> entries{{wake_.get(), POLLIN, 0}, {start.watch.fd(), POLLIN, 0}};
        for (auto& connection : start.features) entries.push_back({connection.fd(), POLLIN, 0});
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (aborted_ || entries[0].revents) return;
        if (entries[1].revents) break;
        bool stop = false;
        for (std::size_t i = 0; i < start.features.size() && !stop; ++i) {
            if (!entries[i + 2].revents) continue;
            auto frame = client::read_frame(start.features[i]);
            if (!frame) {
                stop = true;
                break;
            }
            if (aborted_) return;
            bool sent = true;
            if (auto* library = std::get_if<protocol::response::Library>(&*frame)) {
                if (hooks.on_library) hooks.on_library(library->library);
                sent = send(hooks, status_value("library", {{"library", json::to_json(library->library)}}));
            } else if (auto* account = std::get_if<protocol::response::Account>(&*frame)) {
                const bool finished_sign_in = last_status == auth::AccountStatus::signing_in &&
                                              account->account.status == auth::AccountStatus::signed_in;
                if (hooks.on_account) hooks.on_account(account->account);
                last_status = account->account.status;
                sent = send(hooks, status_value("account", {{"account", json::to_json(account->account)}}));
                if (sent && finished_sign_in && hooks.show_main) hooks.show_main();
            } else if (auto* social = std::get_if<protocol::response::Social>(&*frame)) {
                const auto& snapshot = social->social;
                if (hooks.on_social) hooks.on_social(snapshot);
                if (auto key = attention_key(snapshot); key && key != start.attention) {
                    start.attention = key;
                    if (hooks.raise_main) hooks.raise_main();
                }
                if (snapshot.navigation && snapshot.navigation->request_id != start.navigation) {
                    start.navigation = snapshot.navigation->request_id;
                    if (hooks.emit_link) hooks.emit_link(snapshot.navigation->link);
                }
                sent = send(hooks, status_value("social", {{"social", json::to_json(snapshot)}}));
            } else if (auto* checkout = std::get_if<protocol::response::GameCheckout>(&*frame)) {
                if (hooks.on_checkout) hooks.on_checkout(checkout->checkout);
                sent = send(hooks, status_value("game_checkout", {{"checkout", json::to_json(checkout->checkout)}}));
            } else {
                stop = true;
            }
            if (!sent) stop = true;
        }
        if (stop) break;
    }
    if (aborted_) return;
    if (hooks.on_disconnected) hooks.on_disconnected();
    send(hooks, status_value("disconnected", {}));
}

}  // namespace vantor::ui
