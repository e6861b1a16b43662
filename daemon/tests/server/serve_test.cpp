// The serve loop in this process with the daemon's features, whose social
// service and checkout store are the test's own: how many watch streams each
// counts as open, through every way a stream ends.

#include "server/serve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.h"
#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "game_checkout/checkout.h"
#include "game_checkout/handlers.h"
#include "platform/local_socket.h"
#include "server/dispatcher.h"
#include "social/handlers.h"
#include "social/social.h"
#include "tests/support/desktop_frames.h"
#include "tests/support/temp_dir.h"

namespace vantor::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::frame;
using testing::read_frame;

struct Counts {
    std::size_t social = 0;
    std::size_t checkout = 0;
    bool operator==(const Counts&) const = default;
};

class ServeLoop : public ::testing::Test {
protected:
    // Runs `work` on the loop's thread and waits for it.
    template <typename F>
    auto on_loop(F work) {
        std::packaged_task<std::invoke_result_t<F>()> task(std::move(work));
        auto result = task.get_future();
        asio::post(io_, [&task] { task(); });
        return result.get();
    }
    void SetUp() override {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
        data_ = home_.path() / "data";
        auto start_features = [this](const std::filesystem::path& dir, Dispatcher& dispatcher) {
            auto features = app::start(dir, dispatcher, io_.get_executor());
            // The two streams follow services of the test's own.
            social_ = social::Social::create(nullptr, nullptr, dir);
            checkout_ = game_checkout::CheckoutStore::create(dir);
            social::register_handlers(dispatcher, social_);
            game_checkout::register_handlers(dispatcher, checkout_, nullptr);
            return features;
        };
        asio::co_spawn(io_, serve(data_, end_of_input_, start_features, held_),
                       [this](std::exception_ptr, platform::IoResult<void> outcome) { served_.set_value(outcome); });
        loop_ = std::thread([this] { io_.run(); });
        for (int i = 0; i < 500 && !client::client_exchange(data_, protocol::Command{protocol::command::Status{}}); ++i)
            std::this_thread::sleep_for(10ms);
    }
    void TearDown() override {
        if (!ended_) on_loop([this] { end_of_input_->publish(true); });
        work_.reset();
        io_.stop();
        loop_.join();
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    Counts counts() {
        return on_loop([this] { return Counts{social_->open_streams(), checkout_->open_streams()}; });
    }
    // The counts once they are `expected`, or as they stand after 10 s.
    Counts counts_become(Counts expected) {
        Counts now = counts();
        for (int i = 0; i < 1000 && now != expected; ++i) {
            std::this_thread::sleep_for(10ms);
            now = counts();
        }
        return now;
    }

    // A stream whose first answer has arrived.
    platform::UniqueFd open(std::string_view command) {
        auto path = platform::local_socket_path(desktop_dir::desktop_pipe_name(data_).value()).value();
        auto fd = platform::connect_owner_only(path);
        if (!fd) return {};
        ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
        timeval tv{10, 0};
        ::setsockopt(fd->get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const std::string bytes = frame(R"({"version":16,"command":")" + std::string(command) + "\"}");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_FALSE(read_frame(fd->get()).empty()) << command;
        return std::move(*fd);
    }

    testing::TempDir runtime_;
    testing::TempDir home_;
    std::filesystem::path data_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    std::shared_ptr<EndOfInput> end_of_input_ = std::make_shared<EndOfInput>(false);
    HeldLock held_;
    std::promise<platform::IoResult<void>> served_;
    std::thread loop_;
    bool ended_ = false;
    std::shared_ptr<social::Social> social_;
    std::shared_ptr<game_checkout::CheckoutStore> checkout_;
};

// Each open stream counts once, from its first answer to its end, whichever
// way it ends: the client hangs up, sends a byte, stops reading until a
// write runs out of time, or the daemon stops.
TEST_F(ServeLoop, OpenStreamsAreCountedUntilTheyEnd) {
    std::vector<platform::UniqueFd> social, checkout;
    for (int i = 0; i < 3; ++i) social.push_back(open("social_watch"));
    for (int i = 0; i < 2; ++i) checkout.push_back(open("game_checkout_watch"));
    EXPECT_EQ(counts(), (Counts{3, 2}));

    // Hang-up.
    social.pop_back();
    checkout.pop_back();
    EXPECT_EQ(counts_become({2, 1}), (Counts{2, 1}));

    // A byte: the stream ends and closes without an answer.
    ::send(social.back().get(), "x", 1, MSG_NOSIGNAL);
    EXPECT_EQ(read_frame(social.back().get()), "");
    EXPECT_EQ(counts_become({1, 1}), (Counts{1, 1}));

    // A reader that stalls: an answer larger than the socket holds is not
    // taken within the write's 2 seconds.
    const auto stalled = std::chrono::steady_clock::now();
    on_loop([this] {
        social_->snapshots().publish(protocol::response::ModRejected{.message = std::string(4 << 20, 'x')});
    });
    EXPECT_EQ(counts_become({0, 1}), (Counts{0, 1}));
    EXPECT_GE(std::chrono::steady_clock::now() - stalled, 1900ms);

    // Shutdown: the daemon stops with streams open, and none stays counted.
    social.clear();
    social.push_back(open("social_watch"));
    social.push_back(open("social_watch"));
    EXPECT_EQ(counts(), (Counts{2, 1}));
    EXPECT_EQ(protocol::response_state(
                  client::client_exchange(data_, protocol::Command{protocol::command::Shutdown{}}).value()),
              "stopping");
    auto served = served_.get_future();
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready);
    ended_ = true;
    EXPECT_TRUE(served.get().has_value());
    EXPECT_EQ(counts(), (Counts{0, 0}));
    for (auto& fd : social) EXPECT_EQ(read_frame(fd.get()), "");
    EXPECT_EQ(read_frame(checkout.front().get()), "");
}

}  // namespace
}  // namespace vantor::server
