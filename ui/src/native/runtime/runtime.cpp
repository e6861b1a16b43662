#include "native/runtime/runtime.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <thread>

#include "native/runtime/io.h"
#include "runtime/blocking.h"

namespace vantor::ui::runtime {

namespace {

struct Loop {
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread{[this] { context.run(); }};
    ~Loop() {
        work.reset();
        context.stop();
        if (thread.joinable()) thread.join();
    }
};

Loop& loop() {
    static Loop instance;
    return instance;
}

}  // namespace

boost::asio::io_context& io_context() { return loop().context; }

void start() { loop(); }

bool on_runtime_thread() { return std::this_thread::get_id() == loop().thread.get_id(); }

void spawn_blocking(std::function<void()> work) {
    boost::asio::post(vantor::runtime::blocking_pool(), std::move(work));
}

void after(std::chrono::milliseconds delay, std::function<void()> work) {
    auto timer = std::make_shared<boost::asio::steady_timer>(io_context(), delay);
    timer->async_wait([timer, work = std::move(work)](const boost::system::error_code& error) {
        if (!error) work();
    });
}

}  // namespace vantor::ui::runtime
