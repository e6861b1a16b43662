#include "game/output.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "game/output_tail.h"
#include "text/utf8.h"

namespace vantor::game::output {

namespace {

constexpr std::size_t kReadBytes = 8192;
constexpr std::chrono::milliseconds kEndWait{500};

}  // namespace

struct Capture::Shared {
    std::mutex mutex;
    platform::UniqueFd log;  // invalid once closed: after a failed write, or finalised
    Keeper kept;
    int ended = 0;  // relays that have ended
    std::condition_variable relay_ended;
};

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

platform::UniqueFd open_log(const std::filesystem::path& path) {
    // Never through a link; and a FIFO planted at the path must not hold the
    // start (O_NONBLOCK does nothing to a regular file).
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
    return fd;
}

// Runs on its own thread, which holds the shared state alive: the capture may
// be gone long before the pipe ends.
void relay(std::shared_ptr<Capture::Shared> shared, platform::UniqueFd pipe) {
    ::pthread_setname_np(::pthread_self(), "game-output");
    std::array<char, kReadBytes> buffer;
    while (true) {
        const ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(shared->mutex);
        const std::string_view to_log = shared->kept.keep({buffer.data(), static_cast<std::size_t>(n)});
        if (shared->log && !to_log.empty() && !write_all(shared->log.get(), to_log)) shared->log.reset();
    }
    pipe.reset();
    {
        std::lock_guard lock(shared->mutex);
        ++shared->ended;
    }
    shared->relay_ended.notify_all();
}

// With the capture locked; once only, as the log closes.
void finalise_log(Capture::Shared& shared) noexcept {
    if (!shared.log) return;
    // Nothing is left to report a failure to: the file keeps what it has.
    try {
        write_all(shared.log.get(), shared.kept.ending());
    } catch (const std::bad_alloc&) {
    }
    shared.log.reset();
}

bool start_relay(const std::shared_ptr<Capture::Shared>& shared, platform::UniqueFd pipe) {
    try {
        std::thread(relay, shared, std::move(pipe)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;  // the pipe closes with the thread's arguments
    }
}

}  // namespace

Capture::Capture(std::shared_ptr<Shared> shared, std::optional<std::filesystem::path> log_path,
                 std::chrono::steady_clock::time_point started, int relays)
    : shared_(std::move(shared)), log_path_(std::move(log_path)), started_(started), relays_(relays) {}

Capture::Capture(Capture&& other) noexcept
    : shared_(std::move(other.shared_)),
      log_path_(std::exchange(other.log_path_, std::nullopt)),
      started_(other.started_),
      relays_(std::exchange(other.relays_, 0)) {}

Capture& Capture::operator=(Capture&& other) noexcept {
    if (this != &other) {
        finalise();
        shared_ = std::move(other.shared_);
        log_path_ = std::exchange(other.log_path_, std::nullopt);
        started_ = other.started_;
        relays_ = std::exchange(other.relays_, 0);
    }
    return *this;
}

Capture::~Capture() { finalise(); }

void Capture::finalise() noexcept {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    finalise_log(*shared_);
}

Capture start(platform::UniqueFd out, platform::UniqueFd err, std::optional<std::filesystem::path> log_path,
              std::chrono::steady_clock::time_point started) {
    auto shared = std::make_shared<Capture::Shared>();
    if (log_path) {
        shared->log = open_log(*log_path);
        if (!shared->log) log_path.reset();
    }
    int relays = 0;
    for (platform::UniqueFd* pipe : {&out, &err}) {
        if (*pipe && start_relay(shared, std::move(*pipe))) ++relays;
    }
    return Capture(std::move(shared), std::move(log_path), started, relays);
}

std::optional<library::Crash> finish(Capture& capture, int wait_status, std::chrono::steady_clock::time_point now) {
    std::string tail;
    if (capture.shared_) {
        Capture::Shared& shared = *capture.shared_;
        std::unique_lock lock(shared.mutex);
        // A relay not ended by then is left to run: the report lacks what it
        // has not read yet.
        shared.relay_ended.wait_until(lock, std::chrono::steady_clock::now() + kEndWait,
                                      [&] { return shared.ended >= capture.relays_; });
        finalise_log(shared);
        tail = shared.kept.tail();
    }
    return library::crash_record(wait_status,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(now - capture.started_),
                                 capture.log_path_, text::to_utf8_lossy(tail));
}

}  // namespace vantor::game::output
