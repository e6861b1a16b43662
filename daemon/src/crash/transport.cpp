/*
 * Carries envelopes from the capturing threads to a single detached upload thread through the
 * shared PendingUploads. Senders push under the lock and return; the thread takes one envelope at
 * a time, runs its post to completion and then lowers the pending count, which is what flush waits
 * for. The thread ends once the queue is empty and no transport is left, so envelopes queued
 * before the last transport went are still tried. A failed or rejected upload is logged and not
 * repeated.
 */
#include "crash/transport.h"

#include <pthread.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <thread>

#include "diagnostics/log.h"
#include "http/http_client.h"

namespace vantor::crash {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::crash";

struct PostResult {
    std::optional<std::uint16_t> status;
    bool timed_out = false;
};

// The strings are held by reference across the suspension, so the caller must keep them alive
// until the coroutine ends; upload_envelopes does so by running the context to completion before
// the next round.
asio::awaitable<PostResult> post_envelope(std::shared_ptr<http::Client> client, const std::string& url,
                                          const std::string& auth, const std::string& body) {
    auto request = http::RequestBuilder("POST", url)
                       .header("X-Sentry-Auth", auth)
                       .header("Content-Type", "application/x-sentry-envelope")
                       .body({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()})
                       .build();
    if (!request) co_return PostResult{};
    auto answer = co_await client->send(*request);
    if (!answer) co_return PostResult{std::nullopt, answer.error().timed_out};
    // The body is never read: dropping the answer ends the transfer.
    co_return PostResult{answer->status(), false};
}

void upload_envelopes(const UploadSettings& settings, PendingUploads* pending) {
    auto io = std::make_unique<asio::io_context>(1);
    http::ClientSettings client_settings;
    client_settings.connect_timeout = settings.timeout;
    client_settings.request_timeout = settings.timeout;
    client_settings.ca_bundle = settings.ca_bundle;
    auto client = http::Client::create(std::move(client_settings));
    const std::string url = upload_address(settings.dsn);
    const std::string auth = auth_header(settings.dsn, std::chrono::system_clock::now());
    while (true) {
        std::string envelope;
        {
            std::unique_lock guard(pending->lock);
            // Both conditions are needed: the first wakes the thread for work, the second lets it
            // end. The emptiness test after the wait means that a remaining queue is drained even
            // with no sender left.
            pending->arrived.wait(guard, [&] { return !pending->queue.empty() || pending->senders == 0; });
            if (pending->queue.empty()) break;
            envelope = std::move(pending->queue.front());
            pending->queue.pop_front();
        }
        if (client) {
            auto future = asio::co_spawn(*io, post_envelope(client, url, auth, envelope), asio::use_future);
            // A context that has run out of work stays stopped, and run() would return at once on
            // the next envelope without this restart.
            io->restart();
            io->run();
            PostResult result;
            try {
                result = future.get();
            } catch (...) {
            }
            if (!result.status) {
                diagnostics::warn(kTarget, "crash_report_failed",
                                  {diagnostics::field("error_class", result.timed_out ? "timeout" : "request")});
            } else if (*result.status < 200 || *result.status > 299) {
                diagnostics::warn(kTarget, "crash_report_rejected",
                                  {diagnostics::field("status", static_cast<std::uint64_t>(*result.status))});
            }
        }
        {
            std::lock_guard guard(pending->lock);
            // Lowered after the attempt, whatever its outcome, and also when no client could be
            // made; otherwise flush would wait for its full timeout.
            if (pending->count > 0) --pending->count;
        }
        pending->changed.notify_all();
    }
}

// The shared pointer is held by value for the thread's whole life, since the thread is detached
// and may outlive every transport.
void send_crash_report(UploadSettings settings, std::shared_ptr<PendingUploads> pending) {
    pthread_setname_np(pthread_self(), "crash-reports");
    upload_envelopes(settings, pending.get());
    {
        std::lock_guard guard(pending->lock);
        pending->receiver_gone = true;
    }
    pending->changed.notify_all();
}

}  // namespace

CrashTransport::CrashTransport(std::shared_ptr<PendingUploads> pending) : pending_(std::move(pending)) {
    std::lock_guard guard(pending_->lock);
    // Counted in the constructor, hence before the upload thread starts; a thread that found zero
    // senders and an empty queue would end immediately.
    ++pending_->senders;
}

CrashTransport::~CrashTransport() {
    {
        std::lock_guard guard(pending_->lock);
        --pending_->senders;
    }
    pending_->arrived.notify_all();
}

void CrashTransport::send_envelope(std::string envelope) {
    {
        std::lock_guard guard(pending_->lock);
        // The envelope being uploaded has already left the queue, so up to 33 can be pending: 32
        // waiting and one in flight.
        if (pending_->receiver_gone || pending_->queue.size() >= kQueueCapacity) return;
        pending_->queue.push_back(std::move(envelope));
        ++pending_->count;
    }
    pending_->arrived.notify_one();
}

bool wait_for_upload_thread(const std::shared_ptr<PendingUploads>& pending, std::chrono::milliseconds timeout) {
    std::unique_lock guard(pending->lock);
    // Shares its condition variable with flush, which is why the upload thread wakes all waiters
    // and each checks its own condition.
    return pending->changed.wait_for(guard, timeout, [&] { return pending->receiver_gone; });
}

bool CrashTransport::flush(std::chrono::milliseconds timeout) {
    std::unique_lock guard(pending_->lock);
    return pending_->changed.wait_for(guard, timeout, [&] { return pending_->count == 0; });
}

std::shared_ptr<CrashTransport> start_crash_transport(UploadSettings settings) {
    auto pending = std::make_shared<PendingUploads>();
    auto transport = std::make_shared<CrashTransport>(pending);
    try {
        std::thread(send_crash_report, std::move(settings), pending).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return transport;
}

}  // namespace vantor::crash
