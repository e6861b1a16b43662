/*
 * Drives the live loop over the fake ports on the calling thread; io.run() returns when the
 * coroutine has ended, so the stage is ready without blocking.
 */
#include "fake_ports.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace vantor::game::events::testing {

std::string run(FakePorts& ports, const Deadlines& deadlines, std::chrono::nanoseconds renew_in) {
    boost::asio::io_context io;
    auto future =
        boost::asio::co_spawn(io, run_live(ports, deadlines, ports.now() + renew_in), boost::asio::use_future);
    io.run();
    return std::string(future.get());
}

}  // namespace vantor::game::events::testing
