// The companions that stop an install, a launch or a storage move: the
// session's end raises once on the end signal or on its sender going away;
// the task's stop signal raises once it reads true and never when its
// senders are gone; an aborted companion raises nothing.

#include "library/session_forwarder.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <memory>

namespace vantor::library {
namespace {

namespace asio = boost::asio;

class SessionForwarder : public ::testing::Test {
protected:
    // Starts the session-end forwarder as a companion and runs what is ready.
    void start(runtime::Watch<bool>::Receiver ended) {
        std::function<void()> raise = [this] { ++raised_; };
        companion_.start(io_.get_executor(), forward_session_end(std::move(ended), std::move(raise)));
        settle();
    }
    void start_stop_forwarder(runtime::Watch<bool>::Receiver signal) {
        std::function<void()> raise = [this] { ++raised_; };
        companion_.start(io_.get_executor(), forward_stop(std::move(signal), std::move(raise)));
        settle();
    }
    void settle() {
        io_.restart();
        io_.poll();
    }

    asio::io_context io_;
    Companion companion_;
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
    start(ended.subscribe());
    companion_.abort();
    settle();
    ended.publish(true);
    settle();
    EXPECT_EQ(raised_, 0);
}

TEST_F(SessionForwarder, TheTaskStopRaisesOnceItReadsTrueAndNotWhenItsSendersAreGone) {
    {
        runtime::Watch<bool> signal(false);
        start_stop_forwarder(signal.subscribe());
        signal.publish(false);
        settle();
        EXPECT_EQ(raised_, 0);
        signal.publish(true);
        settle();
        EXPECT_EQ(raised_, 1);
    }
    {
        runtime::Watch<bool> signal(true);
        start_stop_forwarder(signal.subscribe());
        EXPECT_EQ(raised_, 2);
    }
    auto signal = std::make_unique<runtime::Watch<bool>>(false);
    start_stop_forwarder(signal->subscribe());
    signal.reset();
    settle();
    EXPECT_EQ(raised_, 2);
}

}  // namespace
}  // namespace vantor::library
