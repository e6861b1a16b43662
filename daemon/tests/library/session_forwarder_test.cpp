// The companion that stops an install, a launch or a storage move once the
// player's session ends: raised once on the end signal or on its sender
// going away, never when aborted first.

#include "library/session_forwarder.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>

namespace vantor::library {
namespace {

namespace asio = boost::asio;

class SessionForwarder : public ::testing::Test {
protected:
    // Starts the forwarder, optionally with an abort signal, and runs what is ready.
    void start(runtime::Watch<bool>::Receiver ended, asio::cancellation_signal* abort = nullptr) {
        std::function<void()> raise = [this] { ++raised_; };
        if (abort) {
            asio::co_spawn(io_, forward_session_end(std::move(ended), std::move(raise)),
                           asio::bind_cancellation_slot(abort->slot(), asio::detached));
        } else {
            asio::co_spawn(io_, forward_session_end(std::move(ended), std::move(raise)), asio::detached);
        }
        settle();
    }
    void settle() {
        io_.restart();
        io_.poll();
    }

    asio::io_context io_;
    int raised_ = 0;
};

TEST_F(SessionForwarder, RaisesOnceWhenTheSessionEnds) {
    runtime::Watch<bool> ended(false);
    start(ended.subscribe());
    EXPECT_EQ(raised_, 0);
    ended.publish(true);
    settle();
    EXPECT_EQ(raised_, 1);
    ended.publish(false);
    ended.publish(true);
    settle();
    EXPECT_EQ(raised_, 1);
}

TEST_F(SessionForwarder, AnEndAlreadySignalledRaisesAtOnce) {
    runtime::Watch<bool> ended(true);
    start(ended.subscribe());
    EXPECT_EQ(raised_, 1);
}

TEST_F(SessionForwarder, TheSenderGoingAwayCountsAsTheEnd) {
    auto ended = std::make_unique<runtime::Watch<bool>>(false);
    start(ended->subscribe());
    EXPECT_EQ(raised_, 0);
    ended.reset();
    settle();
    EXPECT_EQ(raised_, 1);
}

TEST_F(SessionForwarder, AnAbortedForwarderRaisesNothing) {
    runtime::Watch<bool> ended(false);
    asio::cancellation_signal abort;
    start(ended.subscribe(), &abort);
    abort.emit(asio::cancellation_type::terminal);
    settle();
    ended.publish(true);
    settle();
    EXPECT_EQ(raised_, 0);
}

}  // namespace
}  // namespace vantor::library
