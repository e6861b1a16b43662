// The session gate: entering, passes going stale on close, on a new
// generation and on a closed lease, a poisoned lock counting as closed, and
// answers written only under a current pass.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "host/session_gate.h"
#include "host/session_gate/delivery.h"

namespace vantor::host {
namespace {

// Copies share one state: the close goes through gate, and both the copy and the pass it gave out
// earlier see it.
TEST(SessionGate, ClosingAnyCopyEndsEntryForAllAndTwiceIsHarmless) {
    SessionGate gate("Player");
    const SessionGate copy = gate;
    auto pass = copy.enter();
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->label(), "Player");
    EXPECT_FALSE(pass->generation());
    EXPECT_TRUE(session_gate::pass_is_current(*pass));
    gate.close();
    gate.close();
    EXPECT_TRUE(copy.is_closed());
    EXPECT_FALSE(copy.enter());
    EXPECT_FALSE(copy.enter_with_generation());
    EXPECT_FALSE(session_gate::pass_is_current(*pass));
}

// A listener is told once, by the close of any copy, and at once when it
// comes after the close; one whose handle was dropped is not told.
TEST(SessionGate, AClosingTellsEachListenerStillHeldOnceAndALateOneAtOnce) {
    SessionGate gate("Player");
    const SessionGate copy = gate;
    int held = 0;
    int dropped = 0;
    // The handle keeps the listener registered, so it has to be held in a variable. The next call
    // drops its handle at the end of the statement, and its listener is gone before the close.
    auto holding = copy.when_closed([&] { ++held; });
    (void)gate.when_closed([&] { ++dropped; });
    EXPECT_EQ(held, 0);
    gate.close();
    gate.close();
    EXPECT_EQ(held, 1);
    EXPECT_EQ(dropped, 0);
    int late = 0;
    // The gate is already closed, so the callback has run by the time when_closed returns.
    auto after = copy.when_closed([&] { ++late; });
    EXPECT_EQ(late, 1);
    SessionGate(copy).close();
    EXPECT_EQ(held, 1);
    EXPECT_EQ(late, 1);
}

TEST(SessionGate, OnlyAPassWithItsGenerationGoesStaleOnANewOne) {
    SessionGate gate("Player");
    // A pass takes the generation the gate has at its entry, so 4 must be set first.
    gate.set_generation(4);
    const auto plain = gate.enter();
    const auto with_generation = gate.enter_with_generation();
    ASSERT_TRUE(plain && with_generation);
    EXPECT_EQ(with_generation->generation(), 4u);
    // The pass that carries 4 no longer fits the new 5; the plain one carries no generation and
    // stays current while the gate is open.
    gate.set_generation(5);
    EXPECT_TRUE(session_gate::pass_is_current(*plain));
    EXPECT_FALSE(session_gate::pass_is_current(*with_generation));
}

TEST(SessionGate, AClosedLeaseMakesItsPassStaleWithTheGateOpen) {
    SessionGate gate("Player");
    // Shared, so that closing it here reaches the lease inside the pass.
    auto lease = std::make_shared<ChannelLease>();
    const auto pass = gate.enter()->with_lease(lease);
    EXPECT_TRUE(session_gate::pass_is_current(pass));
    lease->close();
    EXPECT_FALSE(session_gate::pass_is_current(pass));
    EXPECT_TRUE(gate.enter());
}

TEST(SessionGate, AHolderThatUnwindsPoisonsTheLockWhichThenCountsAsClosed) {
    SessionGate gate("Player");
    const auto pass = gate.enter();
    ASSERT_TRUE(pass);
    // The callback runs under the gate's lock. An exception leaving it reaches the caller and
    // leaves the lock poisoned, after which entry is refused and the pass taken earlier is stale.
    EXPECT_THROW(SessionGate::deliver(*pass, [] { throw std::runtime_error("writer failed"); }), std::runtime_error);
    // Still false here, so is_closed() alone does not tell whether entry is possible.
    EXPECT_FALSE(gate.is_closed());  // the flag alone
    EXPECT_FALSE(gate.enter());
    EXPECT_FALSE(session_gate::pass_is_current(*pass));
    gate.close();  // still possible on a poisoned lock
    EXPECT_TRUE(gate.is_closed());
}

TEST(SessionGate, NothingIsWrittenAfterTheCloseAndACloseWaitsForAWrite) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    ASSERT_TRUE(connection);
    platform::UniqueFd theirs(fds[1]);
    SessionGate gate("Player");
    const auto pass = gate.enter();
    ASSERT_TRUE(pass);
    const std::uint8_t body[] = {1, 2, 3};

    // A writer inside the gate holds the close back until it is done.
    std::atomic<bool> writing{false};
    std::atomic<bool> closed_while_writing{false};
    // Declared outside the callback and joined after it. A join inside would never end, as the
    // close waits for the delivery to finish.
    std::thread closer;
    ASSERT_TRUE(SessionGate::deliver(*pass, [&] {
        closer = std::thread([&] { gate.close(); });
        // Gives the close time to get in if it could. A slow thread start cannot fail the test,
        // since the flag is then false as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closed_while_writing = gate.is_closed();
        writing = true;
    }));
    closer.join();
    EXPECT_FALSE(closed_while_writing);
    EXPECT_TRUE(gate.is_closed());
    // nullopt means the pass was stale and nothing was written; a write under a current pass gives
    // a bool instead.
    EXPECT_EQ(session_gate::write_protobuf_if_current(*pass, *connection, 200, body), std::nullopt);
    // Our end is closed before the read, which then returns 0 instead of blocking. Bytes sent
    // earlier would be read first, so 0 proves there were none.
    game::transport::close(*connection);
    char buffer[16];
    EXPECT_EQ(::read(theirs.get(), buffer, sizeof(buffer)), 0);
}

TEST(SessionGate, ACurrentPassWritesTheAnswer) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    ASSERT_TRUE(connection);
    platform::UniqueFd theirs(fds[1]);
    SessionGate gate("Player");
    const std::uint8_t body[] = {'a', 'b'};
    const auto written = session_gate::write_protobuf_if_current(*gate.enter(), *connection, 200, body);
    ASSERT_TRUE(written);
    EXPECT_TRUE(*written);
    game::transport::close(*connection);
    std::string got(256, '\0');
    got.resize(static_cast<std::size_t>(::read(theirs.get(), got.data(), got.size())));
    // Only the start and the end are compared, so the headers between them may change.
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/protobuf\r\n")) << got;
    EXPECT_TRUE(got.ends_with("\r\n\r\nab"));
}

TEST(SessionGate, EventBytesGoOutAsTheyAreOnlyUnderACurrentPass) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    auto connection = game::transport::Connection::from_socket(platform::UniqueFd(fds[0]));
    ASSERT_TRUE(connection);
    platform::UniqueFd theirs(fds[1]);
    SessionGate gate("Player");
    gate.set_generation(2);
    const auto pass = gate.enter_with_generation();
    ASSERT_TRUE(pass);
    const std::uint8_t event[] = {3, 'x', 'y', 'z'};
    // This overload does more than its name tells: if the pass is current it also writes the bytes
    // to the connection, with nothing added.
    const auto written = session_gate::pass_is_current(*pass, *connection, event);
    ASSERT_TRUE(written);
    EXPECT_TRUE(*written);
    gate.set_generation(3);
    EXPECT_EQ(session_gate::pass_is_current(*pass, *connection, event), std::nullopt);
    game::transport::close(*connection);
    // Room for more than one event of 4 bytes, so a second one written under the stale pass would
    // show.
    std::string got(16, '\0');
    got.resize(static_cast<std::size_t>(::read(theirs.get(), got.data(), got.size())));
    EXPECT_EQ(got, std::string("\x03xyz", 4));
}

}  // namespace
}  // namespace vantor::host
