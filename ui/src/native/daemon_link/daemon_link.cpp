#include "native/daemon_link/daemon_link.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <thread>

#include "auth/records.h"
#include "desktop_dir/desktop_dir.h"
#include "environment/build.h"
#include "environment/environment.h"
#include "game_checkout/records.h"
#include "json/codec.h"
#include "library/records.h"
#include "native/daemon_link/daemon_process.h"
#include "native/daemon_link/start_failure.h"
#include "native/destinations/destinations.h"
#include "native/runtime/io.h"
#include "native/runtime/runtime.h"
#include "native/shell/closed_windows.h"
#include "native/shell/desktop.h"
#include "platform/local_socket.h"
#include "protocol/frame.h"
#include "protocol/response.h"
#include "runtime/either.h"
#include "social/records.h"

namespace vantor::ui {

namespace {

using platform::ErrorKind;
using platform::IoError;

// How a password is reset: always on the website's page, the address that
// the "password_reset" destination opens.
std::string password_reset_delivery() {
    auto page = destination_url(json::Value("password_reset"));
    std::string text = R"({"kind":"website","url":)";
    json::write_value(text, json::Value(page ? std::move(*page) : std::string()));
    text += '}';
    return text;
}

bool send(const LinkHooks& hooks, const json::Value& status) { return !hooks.send_status || hooks.send_status(status); }

bool no_daemon(const IoError& error) {
    return error.kind() == ErrorKind::NotFound || error.kind() == ErrorKind::ConnectionRefused;
}

// A daemon on its way out (killed, ending) still accepts on its socket for a
// moment, then drops the connection unanswered.
bool dropped_unanswered(const IoError& error) {
    return error.kind() == ErrorKind::ConnectionReset || error.kind() == ErrorKind::BrokenPipe ||
           error.kind() == ErrorKind::UnexpectedEof;
}

// How long a connect waits for a daemon that drops it to be gone, its
// first ask included.
constexpr std::chrono::seconds kDyingDaemon{2};

// A `watch` answered `ready` by the daemon we started: the answer's pid and
// the socket peer's pid are both the child's. Within 2 s, and by `deadline`
// when that is sooner.
platform::IoResult<client::KeptExchange> watch_daemon(const std::filesystem::path& dir, pid_t expected,
                                                      client::Deadline deadline = std::nullopt) {
    const auto limit = client::Clock::now() + std::chrono::seconds(2);
    auto kept = client::exchange_keep_open(dir, protocol::Command(protocol::command::Watch{}),
                                           deadline ? std::min(*deadline, limit) : limit);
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

// How long a daemon that has ended gets to finish its last words.
constexpr std::chrono::milliseconds kLastWords{500};

// `failure` gets the sentence for a daemon that ended before it answered.
platform::IoResult<client::KeptExchange> start_and_reach(Desktop& desktop, const LinkHooks& hooks,
                                                         const std::filesystem::path& dir,
                                                         std::optional<std::string>* failure) {
    desktop.daemon.reset();  // closes the old daemon's input
    const auto executable = hooks.daemon_executable ? hooks.daemon_executable() : own_daemon_executable();
    if (executable.empty()) return std::unexpected(IoError::custom(ErrorKind::NotFound, "own executable not found"));
    auto started = DaemonProcess::start(executable, dir);
    if (!started) return std::unexpected(started.error());
    auto daemon = std::move(*started);
    const auto deadline = std::chrono::steady_clock::now() + kDaemonStartLimit;
    for (;;) {
        // A quit waits for this start to let its daemon go: it gives up at
        // once rather than at the deadline, and the daemon stops as it runs.
        if (desktop.quitting) return std::unexpected(IoError::custom(ErrorKind::Interrupted, "quitting"));
        auto kept = watch_daemon(dir, daemon->pid());
        if (kept) {
            daemon->served();
            desktop.daemon = std::move(daemon);
            return kept;
        }
        // A daemon that has ended never answers (it could not start, e.g. on
        // a read-only data directory): the connect fails now, not at the
        // deadline, and says what the daemon said. Its exit also cuts the
        // pause short.
        const bool ended =
            daemon->exited()->is_set() || (no_daemon(kept.error()) && std::chrono::steady_clock::now() < deadline &&
                                           daemon->exited()->wait_for(std::chrono::milliseconds(50)));
        if (ended) {
            if (failure)
                *failure =
                    start_failure_sentence(dir, daemon->start_output().text(kLastWords), daemon->exited()->exit_code());
            return std::unexpected(kept.error());
        }
        if (!no_daemon(kept.error()) || std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(kept.error());  // drops the child's input: it stops
    }
}

// Reaches our daemon, else starts one; the caller holds the daemon slot.
// Asked as a daemon dies (its socket still takes the connect, then drops
// it), it asks again until nobody is there and starts one, within
// kDyingDaemon in all: a peer that drops every ask is given up, not
// started behind. `same_daemon` says the recorded one answered.
platform::IoResult<client::KeptExchange> reach_or_start(Desktop& desktop, const LinkHooks& hooks,
                                                        const std::filesystem::path& dir,
                                                        std::optional<std::string>* failure, bool* same_daemon) {
    const pid_t recorded = desktop.daemon ? desktop.daemon->pid() : 0;
    const auto until = client::Clock::now() + kDyingDaemon;
    auto reached = watch_daemon(dir, recorded, until);
    while (!reached && dropped_unanswered(reached.error()) && !desktop.quitting && client::Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reached = watch_daemon(dir, recorded, until);
    }
    if (same_daemon) *same_daemon = reached.has_value();
    // A quit, or a restart into an update, has let the daemon go: none is
    // started behind it, to outlive the program or hold the update back.
    if (!reached && no_daemon(reached.error()) && !desktop.quitting)
        reached = start_and_reach(desktop, hooks, dir, failure);
    return reached;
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

namespace asio = boost::asio;
using FrameResult = platform::IoResult<protocol::Response>;
using FrameChannel = asio::experimental::channel<void(boost::system::error_code, FrameResult)>;

// Frames the loop has not taken yet; a reader waits when it is full.
constexpr std::size_t kFrameQueue = 8;

// A connection's socket lent to Asio; the connection still owns and closes it.
class Lent {
public:
    Lent(asio::io_context& io, client::Connection connection)
        : connection_(std::move(connection)), stream_(io, connection_.fd()) {}
    ~Lent() { stream_.release(); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    asio::posix::stream_descriptor& stream() { return stream_; }

private:
    client::Connection connection_;
    asio::posix::stream_descriptor stream_;
};

// One response frame, as the client's reader checks it, without blocking.
asio::awaitable<FrameResult> read_frame_async(asio::posix::stream_descriptor& stream) {
    std::array<std::uint8_t, 4> header{};
    boost::system::error_code error;
    co_await asio::async_read(stream, asio::buffer(header), asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::unexpected(IoError::custom(ErrorKind::UnexpectedEof, error.message()));
    const std::uint32_t length = protocol::decode_frame_length(header);
    if (auto ok = protocol::check_frame_length(length, protocol::kResponseCap); !ok)
        co_return std::unexpected(ok.error());
    std::string body(length, '\0');  // bounded by the check above
    co_await asio::async_read(stream, asio::buffer(body), asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return std::unexpected(IoError::custom(ErrorKind::UnexpectedEof, std::string(protocol::kEarlyEof)));
    co_return client::decode_response_body(body);
}

// Reads one feature connection into the queue until an error (which it
// queues too) or until the queue closes.
asio::awaitable<void> watch_reader_task(std::shared_ptr<Lent> connection, std::shared_ptr<FrameChannel> channel,
                                        std::shared_ptr<std::size_t> live) {
    for (;;) {
        auto result = co_await read_frame_async(connection->stream());
        const bool failed = !result;
        boost::system::error_code error;
        co_await channel->async_send(boost::system::error_code{}, std::move(result),
                                     asio::redirect_error(asio::use_awaitable, error));
        if (error || failed) break;
    }
    // The last reader's end closes the queue, which ends the loop.
    if (--*live == 0) channel->close();
}

// The record of closed windows as a status: {"state": "windows_closed", ...its fields}.
json::Value windows_closed_status(const json::Value& record) {
    json::Object status{{"state", json::Value("windows_closed")}};
    for (const auto& member : record.as_object()) status.push_back(member);
    return json::Value(std::move(status));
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

void start_daemon_early(Desktop& desktop, const LinkHooks& hooks) {
    auto dir = hooks.data_dir ? hooks.data_dir() : desktop_dir::default_desktop_dir();
    if (!dir) return;
    std::lock_guard daemon_lock(desktop.daemon_mutex);
    // Whatever goes wrong here, the page's connect meets it again and says so.
    (void)reach_or_start(desktop, hooks, *dir, nullptr, nullptr);
}

bool keeps_windows(bool own_load, bool same_daemon, const std::optional<std::string>& windows_player,
                   const auth::Account& account) {
    return own_load && same_daemon && windows_player && account.status == auth::AccountStatus::signed_in &&
           account.player && account.player->user_id == *windows_player;
}

namespace {

// The reset of the connection before, put off by a connect that may keep
// its windows until it knows; run on every way out that has not decided.
class PendingReset {
public:
    explicit PendingReset(const std::function<void()>* reset) : reset_(reset) {}
    ~PendingReset() { run(); }
    PendingReset(const PendingReset&) = delete;
    PendingReset& operator=(const PendingReset&) = delete;
    void run() {
        if (auto* reset = std::exchange(reset_, nullptr); reset && *reset) (*reset)();
    }
    void drop() { reset_ = nullptr; }

private:
    const std::function<void()>* reset_;
};

}  // namespace

std::optional<std::string> connect_helper(Desktop& desktop, LinkHooks hooks) {
    // Only a page that its view loaded again may find its windows kept;
    // every other connect resets first, as it always has.
    const bool may_keep = hooks.windows_player && desktop.main_page.phase() == PagePhase::loading_again;
    if (!may_keep && hooks.on_connect) hooks.on_connect();
    std::lock_guard connection_lock(desktop.connection_mutex);
    desktop.connection.reset();
    // Taken once the loop before has stopped, which reads it when its page goes.
    const bool own_load = may_keep && desktop.main_page.take_own_load();
    PendingReset pending(may_keep ? &hooks.on_connect : nullptr);
    if (may_keep && !own_load) pending.run();
    send(hooks, status_value("connecting", {}));

    auto dir = hooks.data_dir ? hooks.data_dir() : desktop_dir::default_desktop_dir();
    if (!dir) return "Application directory unavailable";

    std::optional<client::KeptExchange> watch;
    std::optional<std::string> start_failure;
    bool same_daemon = false;
    {
        std::lock_guard daemon_lock(desktop.daemon_mutex);
        auto reached = reach_or_start(desktop, hooks, *dir, &start_failure, &same_daemon);
        if (reached) watch = std::move(*reached);
    }
    if (!watch) {
        send(hooks, status_value("disconnected", {}));
        // A daemon that could not start: "Reconnect" cannot help, its cause can.
        return start_failure ? std::move(*start_failure) : std::string(kConnectFailed);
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
    if (own_load) {
        if (keeps_windows(true, same_daemon, hooks.windows_player(), account_snapshot)) {
            pending.drop();
            if (hooks.on_kept) hooks.on_kept();
        } else {
            if (hooks.on_not_kept) hooks.on_not_kept();
            pending.run();
        }
    }
    if (hooks.on_library) hooks.on_library(library->second.library);
    if (hooks.on_social) hooks.on_social(social_snapshot);
    if (hooks.note_connected) hooks.note_connected(account_snapshot, library->second.library);
    auto attention = attention_key(social_snapshot);
    if (attention && hooks.raise_main) hooks.raise_main();
    if (hooks.on_account) hooks.on_account(account_snapshot);
    if (hooks.on_checkout) hooks.on_checkout(checkout->second.checkout);
    std::optional<std::string> navigation;
    if (social_snapshot.navigation) navigation = social_snapshot.navigation->request_id;

    if (!send(hooks, status_value("connected", {{"account", json::to_json(account_snapshot)},
                                                {"library", json::to_json(library->second.library)},
                                                {"password_reset", password_reset_delivery()}})) ||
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

// The loop's own: the abort, and the two things it waits on, reachable to
// the owner so that an abort can wake it.
struct ConnectionLoop::State {
    std::atomic<bool> aborted{false};
    std::shared_ptr<Lent> watch;
    std::shared_ptr<FrameChannel> channel;
    std::promise<void> done;
    std::future<void> finished = done.get_future();

    // On the run-time thread.
    void wake() {
        if (watch) watch->stream().cancel();
        if (channel) channel->close();
    }
};

namespace {

enum class End { aborted, ended, page_gone };

// Follows the connections until one ends or a send fails, or until aborted.
asio::awaitable<End> follow(ConnectionLoop::Start& start, ConnectionLoop::State& state) {
    auto& hooks = start.hooks;
    auto last_status = static_cast<auth::AccountStatus>(start.account_status);
    for (;;) {
        // Anything at all on `watch` (a frame, its end) ends the loop. A
        // read, not a wait for readiness: a readiness report can be stale.
        boost::system::error_code watch_error, receive_error;
        char byte;
        auto next = co_await vantor::runtime::either(
            state.watch->stream().async_read_some(asio::buffer(&byte, 1),
                                                  asio::redirect_error(asio::use_awaitable, watch_error)),
            state.channel->async_receive(asio::redirect_error(asio::use_awaitable, receive_error)));
        if (state.aborted) co_return End::aborted;
        if (next.index() == 0 || receive_error) co_return End::ended;
        auto frame = std::get<1>(std::move(next));
        if (!frame) co_return End::ended;

        bool sent = true;
        if (auto* library = std::get_if<protocol::response::Library>(&*frame)) {
            if (hooks.on_library) hooks.on_library(library->library);
            if (hooks.note_library) hooks.note_library(library->library);
            sent = send(hooks, status_value("library", {{"library", json::to_json(library->library)}}));
        } else if (auto* account = std::get_if<protocol::response::Account>(&*frame)) {
            const bool finished_sign_in = last_status == auth::AccountStatus::signing_in &&
                                          account->account.status == auth::AccountStatus::signed_in;
            if (hooks.note_account) hooks.note_account(account->account);
            if (hooks.on_account) hooks.on_account(account->account);
            last_status = account->account.status;
            sent = send(hooks, status_value("account", {{"account", json::to_json(account->account)}}));
            // The page is here to hear what the account closed now, not at its next connect.
            if (sent && hooks.closed_windows)
                sent = hooks.closed_windows->tell(
                    [&hooks](const json::Value& record) { return send(hooks, windows_closed_status(record)); });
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
            co_return End::ended;  // a rejection or any other answer
        }
        if (!sent) co_return End::page_gone;
    }
}

asio::awaitable<void> connection_loop(ConnectionLoop::Start start, std::shared_ptr<ConnectionLoop::State> state) {
    auto& io = runtime::io_context();
    std::vector<std::shared_ptr<Lent>> features;
    if (!state->aborted) {
        state->channel = std::make_shared<FrameChannel>(io, kFrameQueue);
        state->watch = std::make_shared<Lent>(io, std::move(start.watch));
        auto live = std::make_shared<std::size_t>(start.features.size());
        for (auto& connection : start.features) {
            features.push_back(std::make_shared<Lent>(io, std::move(connection)));
            asio::co_spawn(io, watch_reader_task(features.back(), state->channel, live), asio::detached);
        }
    }
    // An abort skips the end steps.
    if (!state->aborted) {
        if (const auto ended = co_await follow(start, *state); ended != End::aborted) {
            if (ended == End::page_gone && start.hooks.on_page_gone)
                start.hooks.on_page_gone();
            else if (start.hooks.on_disconnected)
                start.hooks.on_disconnected();
            send(start.hooks, status_value("disconnected", {}));
        }
    }
    // The readers stop at their next wait and close their connections; the
    // watch connection closes here.
    for (auto& feature : features) feature->stream().cancel();
    features.clear();
    state->wake();
    state->watch.reset();
    state->channel.reset();
}

}  // namespace

ConnectionLoop::ConnectionLoop(Start start) : state_(std::make_shared<State>()) {
    asio::co_spawn(runtime::io_context(), connection_loop(std::move(start), state_),
                   [state = state_](std::exception_ptr) { state->done.set_value(); });
}

ConnectionLoop::~ConnectionLoop() {
    state_->aborted = true;
    if (runtime::on_runtime_thread()) {
        state_->wake();
        return;
    }
    asio::post(runtime::io_context(), [state = state_] { state->wake(); });
    state_->finished.wait();
}

}  // namespace vantor::ui
