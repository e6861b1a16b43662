// The daemon's serve loop in this process with its checkout store: a
// purchase prompt reaching eight `game_checkout_watch` clients, beside a
// `status` round trip on the same socket; and a confirm answered through
// the daemon (journal, gateway, the stand-in's accept over TLS), beside curl
// sending the same accept. The store's session check passes: the prompt's
// player is taken as signed in. Both sides include their connection costs:
// the daemon's socket connection per command, curl's process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "auth/sign_in_config.h"
#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "game_checkout/answer.h"
#include "game_checkout/checkout.h"
#include "game_checkout/gateway.h"
#include "item_purchase/quotes.h"
#include "platform/local_socket.h"
#include "provider/provider.h"
#include "ratio_reporter.h"
#include "server/dispatcher.h"
#include "server/serve.h"
#include "tests/support/desktop_frames.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace bench {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace vantor;
using namespace std::chrono_literals;
using testing::frame;
using testing::read_frame;

constexpr std::string_view kPlayer = "player-1";

// The serve loop on its own thread, with the store's watch and commands.
class Daemon {
public:
    // Runs work on the loop thread and blocks until its result, or its exception, comes back. The
    // posted handler refers to the local task, which relies on this wait. Calling it from the loop
    // thread would deadlock, since the task could not start.
    template <typename F>
    auto on_loop(F work) {
        std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
        auto result = task.get_future();
        asio::post(io_, [&task] { task(); });
        return result.get();
    }
    // The environment is set before the loop thread exists, because the daemon's directories come
    // from it and setenv must not run beside a reader of the environment.
    Daemon() {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        data_ = home_.path() / "data";
        auto start = [this](const fs::path& dir, server::Dispatcher& dispatcher) {
            // Every command has its handler; the checkout's are then replaced by the bench's own.
            auto features = app::start(dir, dispatcher, io_.get_executor());
            // Created on the loop thread while the daemon starts. Other threads may use it once a
            // status has been answered, which the constructor waits for.
            store = game_checkout::CheckoutStore::create(dir);
            // The entry holds a plain pointer to the store's snapshots; the shared pointer in the
            // lambda beside it keeps the store alive.
            dispatcher.add_stream(protocol::CommandKind::game_checkout_watch,
                                  {&store->snapshots(), false, nullptr, [s = store] { return s->subscribe(); }});
            dispatcher.on_request<protocol::command::GameCheckout>(
                [s = store](const protocol::command::GameCheckout& command) -> asio::awaitable<protocol::Response> {
                    // A copy in the coroutine's own frame, since the referenced command need not
                    // last across the co_await.
                    const protocol::command::GameCheckout held = command;
                    const game_checkout::SessionLive live = [](std::string_view) -> asio::awaitable<bool> {
                        co_return true;
                    };
                    auto snapshot = co_await game_checkout::handle_game_checkout(*s, live, held.player_id, held.action);
                    if (!snapshot) co_return protocol::response::GameCheckoutRejected{.problem = snapshot.error()};
                    co_return protocol::response::GameCheckout{.checkout = std::move(*snapshot)};
                });
            return features;
        };
        asio::co_spawn(io_, server::serve(data_, end_, start, held_),
                       [](std::exception_ptr e, platform::IoResult<void> outcome) {
                           if (e || !outcome)
                               std::cerr << "game_checkout_bench: the serve loop ended early: "
                                         << (outcome ? "" : outcome.error().message()) << "\n";
                       });
        // Started after serve has been queued, so run() finds work at once.
        loop_ = std::thread([this] { io_.run(); });
        // Tries up to 500 times with 10 ms between, so about 5 s of waiting. If the daemon is
        // still silent the bench goes on, and the benchmarks report the failures.
        for (int i = 0; i < 500 && !status(); ++i) std::this_thread::sleep_for(10ms);
    }
    // The order matters: the end of input tells serve to finish, dropping the work guard lets
    // run() return once nothing is left, and only then can the join succeed.
    ~Daemon() {
        on_loop([this] { end_->publish(true); });
        work_.reset();
        loop_.join();
    }

    // Runs a coroutine on the daemon's loop and blocks for its result, so it too must not be
    // called from the loop thread.
    template <typename T>
    T wait(asio::awaitable<T> work) {
        return asio::co_spawn(io_, std::move(work), asio::use_future).get();
    }

    bool status() { return client::client_exchange(data_, protocol::Command{protocol::command::Status{}}).has_value(); }
    // Sends the confirm over the socket as a client does. A failed exchange and any other kind of
    // response, a rejection included, both give nullopt.
    std::optional<game_checkout::Snapshot> confirm(const std::string& prompt_id, std::uint64_t version) {
        auto answer =
            client::client_exchange(data_, protocol::Command{protocol::command::GameCheckout{
                                               std::string(kPlayer), game_checkout::Confirm{prompt_id, version}}});
        if (!answer) return std::nullopt;
        const auto* checkout = std::get_if<protocol::response::GameCheckout>(&*answer);
        if (!checkout) return std::nullopt;
        return checkout->checkout;
    }
    // A watch stream whose first answer has arrived.
    platform::UniqueFd watch() {
        // Uses a bare socket because the stream has to stay open after its first answer. An empty
        // descriptor means failure, and callers must test for it.
        auto path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_).value()).value();
        auto fd = platform::connect_owner_only(path);
        if (!fd) return {};
        ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
        // The socket was just made blocking so that read_frame can wait; this limit ends a read
        // after 10 s of silence instead of hanging the bench.
        timeval tv{10, 0};
        ::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const std::string bytes = frame(R"({"version":16,"command":"game_checkout_watch"})");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Consumes the snapshot sent on subscribing, so that later reads see what was published
        // afterwards.
        if (read_frame(fd->get()).empty()) return {};
        return std::move(*fd);
    }

    // Until the streams closed so far have ended, so that the next benchmark
    // starts within the daemon's connection limit.
    void streams_end() {
        // The daemon notices a closed client in its own time, so this polls the count on the loop
        // thread, for about 5 s at most.
        for (int i = 0; i < 500 && on_loop([this] { return store->open_streams(); }) > 0; ++i)
            std::this_thread::sleep_for(10ms);
    }

    std::shared_ptr<game_checkout::CheckoutStore> store;

private:
    // The directories are declared first and so are removed last, after the loop's members are
    // gone.
    testing::TempDir runtime_;
    testing::TempDir home_;
    fs::path data_;
    asio::io_context io_;
    // Keeps run() from returning while the loop is idle; the destructor lets go of it.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::shared_ptr<server::EndOfInput> end_ = std::make_shared<server::EndOfInput>(false);
    server::HeldLock held_;
    std::thread loop_;
};

testing::PlatformStandIn* standin = nullptr;
Daemon* daemon = nullptr;
std::shared_ptr<game_checkout::PlatformCheckoutGateway> gateway;
std::shared_ptr<auth::SignInConfig> config;
// Not reset between benchmarks, nor when the library calls one again with more iterations, so no
// request id is used twice in a run.
int next_request = 0;

item_purchase::CheckoutQuote quote(std::string request_id) {
    return item_purchase::CheckoutQuote{.request_id = std::move(request_id),
                                        .game_id = "game_1",
                                        .game_name = "Game",
                                        .version = 1,
                                        .state = item_purchase::CheckoutState::awaiting_approval,
                                        .expires_at = "2099-01-01T00:00:00Z",
                                        .lines = {{"o1", "offer-1", "Sword", 1, 10, 10}},
                                        .total_sparks = 10,
                                        .receipt = std::nullopt,
                                        .error_code = std::nullopt};
}

// Replaces presenter 1's prompt in one task on the loop, so no other handler runs between the
// closing and the showing. Returns the new prompt's id, or an empty string if the store did not
// show it.
std::string present(const item_purchase::CheckoutQuote& shown) {
    return daemon->on_loop([&] {
        daemon->store->close_presenter_prompt(1);
        auto presented = daemon->store->present_quote(1, kPlayer, gateway, {shown.request_id, {{"offer-1", 1}}}, shown);
        const auto* id = std::get_if<game_checkout::PromptShown>(&presented);
        return id ? id->prompt_id : std::string();
    });
}

// The eight streams are opened once, outside the timing, and serve all iterations. An iteration
// lasts from presenting the quote until the last stream has delivered it.
void eight_watchers(benchmark::State& state) {
    std::vector<platform::UniqueFd> watchers;
    for (int i = 0; i < 8; ++i) watchers.push_back(daemon->watch());
    for (const auto& fd : watchers)
        if (!fd) return state.SkipWithError("no watch stream");
    for (auto _ : state) {
        state.PauseTiming();
        // Taking the last prompt away is published too: read past it.
        daemon->on_loop([] { daemon->store->close_presenter_prompt(1); });
        for (const auto& fd : watchers) (void)read_frame(fd.get());
        const std::string request = "watch-" + std::to_string(next_request++);
        const auto shown = quote(request);
        state.ResumeTiming();
        if (present(shown).empty()) state.SkipWithError("not shown");
        // The streams are read one after another, so the time is that of the slowest. Looking for
        // this iteration's id keeps an older snapshot from passing as the new one.
        for (const auto& fd : watchers)
            if (read_frame(fd.get()).find(request) == std::string::npos) state.SkipWithError("another snapshot");
    }
    // Closes the client ends first; streams_end would otherwise wait for streams that are still
    // open.
    watchers.clear();
    daemon->streams_end();
}

void status_round_trip(benchmark::State& state) {
    for (auto _ : state)
        if (!daemon->status()) state.SkipWithError("no status");
}

// A new purchase request of one offer at the stand-in.
bool create_request(const std::string& request_id) {
    const auto body =
        items::create_body(item_purchase::Saved{"game_1", "offer-1", std::nullopt, std::nullopt, request_id});
    http::RequestBuilder builder("POST", standin->origin() + "/v1/games/game_1/economy/purchase-requests");
    builder.header("Content-Type", "application/protobuf").header("Idempotency-Key", request_id).body(body);
    auto request = builder.build();
    if (!request) return false;
    const auto created = daemon->wait(provider::send_json(*request, *config->client));
    return created && created->status == 201;
}

// Creating the request, reading its quote and showing the prompt are untimed; the confirm command
// alone is measured.
void confirm_through_daemon(benchmark::State& state) {
    // One watcher, read by its own thread: a prompt is shown only while somebody watches.
    auto watcher = daemon->watch();
    if (!watcher) return state.SkipWithError("no watch stream");
    // Drains the snapshots each prompt and confirm publishes, so that they do not pile up in the
    // socket. The thread ends at the first empty frame.
    std::thread reader([fd = watcher.get()] {
        while (!read_frame(fd).empty()) {
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        const std::string request = "confirm-" + std::to_string(next_request++);
        if (!create_request(request)) state.SkipWithError("no purchase request");
        auto read = daemon->wait(gateway->request_status(request));
        // A failed step leaves the id empty, which is reported below.
        const std::string id = read ? present(*read) : std::string();
        if (id.empty()) state.SkipWithError("not shown");
        state.ResumeTiming();
        // Confirms the version that was shown; 0 stands in when the quote could not be read.
        const auto snapshot = daemon->confirm(id, read ? read->version : 0);
        if (!snapshot || !snapshot->prompt || snapshot->prompt->state != item_purchase::CheckoutState::purchased)
            state.SkipWithError("not purchased");
    }
    ::shutdown(watcher.get(), SHUT_RDWR);
    // The shutdown wakes the reader with an end of input. The descriptor is closed after the join,
    // or the thread might read a number that has been reused.
    reader.join();
    watcher = {};
    daemon->streams_end();
}

// The temporary stream closes at the end of the statement, so the file is complete before curl
// opens it.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The body for version 1 is written once and sent for each new request.
void accept_through_curl(benchmark::State& state, const fs::path& work) {
    write_bytes(work / "v1", items::version_body(1));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string request = "curl-" + std::to_string(next_request++);
        if (!create_request(request)) state.SkipWithError("no purchase request");
        // Built while the clock is paused, so the timing covers the shell, curl's start and the
        // request. With -f curl exits nonzero on an HTTP error status, which system() then
        // reports.
        const std::string command =
            "curl --cacert '" + standin->ca_bundle() +
            "' -s -f -o /dev/null -H 'Authorization: Bearer game-token' -H 'Accept: application/protobuf'"
            " -H 'Cache-Control: no-store' -H 'Content-Type: application/protobuf' -H 'Idempotency-Key: " +
            request + "' --data-binary @'" + (work / "v1").string() + "' '" + standin->origin() +
            "/v1/games/game_1/economy/purchase-requests/" + request + ":accept'";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
}

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vantor::testing::PlatformStandIn standin;
    vantor::testing::TempDir work;
    bench::standin = &standin;
    standin.call("POST", "/items/settings", R"({"accept_to":"purchased"})");
    bench::config = std::make_shared<vantor::auth::SignInConfig>(
        *vantor::auth::SignInConfig::for_endpoints(vantor::environment::Endpoints{
            standin.origin(), standin.origin(), standin.origin(), "key", {}, standin.ca_bundle()}));
    // Gives the same bearer token that the curl command sends, without any sign-in.
    bench::gateway = std::make_shared<vantor::game_checkout::PlatformCheckoutGateway>(
        bench::config->client, standin.origin(), "game_1",
        []() -> boost::asio::awaitable<std::optional<vantor::http::HeaderList>> {
            co_return vantor::http::HeaderList{{"Authorization", "Bearer game-token"}};
        });
    {
        bench::Daemon daemon;
        bench::daemon = &daemon;
        // Static so that the lambda registered below can use it without a capture.
        static const bench::fs::path dir = work.path();
        benchmark::RegisterBenchmark("prompt_to_eight_watchers", bench::eight_watchers)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("anchor_status_round_trip", bench::status_round_trip)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("confirm_through_daemon", bench::confirm_through_daemon)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("anchor_curl_same_accept", [](benchmark::State& s) {
            bench::accept_through_curl(s, dir);
        })->Unit(benchmark::kMillisecond);
        // Each pair puts ours first and its anchor second, under the names registered above.
        const int rc = bench::run_registered_with_ratios({{"prompt_to_eight_watchers", "anchor_status_round_trip"},
                                                          {"confirm_through_daemon", "anchor_curl_same_accept"}});
        bench::gateway.reset();
        return rc;
    }
}
