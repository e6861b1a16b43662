#pragma once

// The delivery path of crash reports: a bounded queue of envelopes and one
// "crash-reports" thread with its own run time that posts them, one after
// the other, to the envelope endpoint. Capturing never waits for the network.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crash/event.h"

namespace vantor::crash {

inline constexpr std::size_t kQueueCapacity = 32;
inline constexpr std::chrono::seconds kUploadTimeout{10};

// Envelopes accepted whose upload has not finished, and the queue itself:
// one lock, so that the count never lags behind the queue.
struct PendingUploads {
    std::mutex lock;
    std::size_t count = 0;
    std::condition_variable changed;  // the count went down

    std::deque<std::string> queue;
    std::size_t senders = 0;
    bool receiver_gone = false;
    std::condition_variable arrived;  // for the upload thread
};

class CrashTransport {
public:
    explicit CrashTransport(std::shared_ptr<PendingUploads> pending);
    ~CrashTransport();
    CrashTransport(const CrashTransport&) = delete;
    CrashTransport& operator=(const CrashTransport&) = delete;

    // Never blocks: a full queue (32 waiting) or a gone thread discards it.
    void send_envelope(std::string envelope);
    // Waits until nothing is pending or the time is up; true when nothing is.
    bool flush(std::chrono::milliseconds timeout);
    bool shutdown(std::chrono::milliseconds timeout) { return flush(timeout); }
    const std::shared_ptr<PendingUploads>& pending() const { return pending_; }

private:
    std::shared_ptr<PendingUploads> pending_;
};

// Where uploads go and how the thread's client is set up.
struct UploadSettings {
    Dsn dsn;
    std::string ca_bundle;  // empty: the system's trust store (test builds only)
    std::chrono::milliseconds timeout = kUploadTimeout;
};

// Once every transport is gone: waits until the upload thread has ended, so
// that it is not torn down half-way by the program's exit; true when it has.
bool wait_for_upload_thread(const std::shared_ptr<PendingUploads>& pending, std::chrono::milliseconds timeout);

// Starts the detached "crash-reports" thread; nothing when it cannot start.
std::shared_ptr<CrashTransport> start_crash_transport(UploadSettings settings);

}  // namespace vantor::crash
