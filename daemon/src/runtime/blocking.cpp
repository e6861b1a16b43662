#include "runtime/blocking.h"

#include <algorithm>
#include <thread>

namespace vantor::runtime {

boost::asio::thread_pool& blocking_pool() {
    // Asio's pool cannot grow on demand, so it starts with room for a few
    // file operations at once even on a small machine.
    static boost::asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
    return pool;
}

}  // namespace vantor::runtime
