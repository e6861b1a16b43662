/*
 * Measures round-trip times to a list of UDP beacons under one common deadline. Worker threads
 * draw targets from a shared counter, turn each beacon text into a socket address the policy
 * permits, and send it datagrams one at a time, timing the exact echo. Each result lands in the
 * slot of its target, so the output keeps the input order whichever thread finishes first. A
 * region that cannot be probed counts as lost, while a cancellation or a failed worker discards
 * the whole measurement.
 */
#include "host/qos/probe.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <thread>

namespace vantor::qos {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDatagramBytes = 32;
// recv cuts a datagram to the buffer's size, so with 32 bytes a longer reply could pass for an
// echo; the extra byte reveals it.
constexpr std::size_t kReceiveBytes = 33;  // a longer reply is not an echo
constexpr auto kSampleWait = std::chrono::milliseconds(250);
constexpr std::size_t kEarlyStop = 3;

// Digits only, without a sign. Five of them stay below 100000, so the conversion cannot overflow
// before the range test.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (text.empty() || text.size() > 5 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool public_v4(const in_addr& address) {
    const std::uint32_t a = ntohl(address.s_addr);
    // Compares the leading `bits` bits of address and net: 0xAC140101 shifted by 20 is 0xAC1, the
    // same as 0xAC100000, so it lies in that 12-bit net. This needs the host byte order made
    // above.
    const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    if (in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || a >= 0xE0000000u) return false;
    if (in(0x64400000, 10) || in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0000000, 16)) return false;
    if (in(0xC0A80000, 16) || in(0xC0586300, 24) || in(0xC6120000, 15) || in(0xC6336400, 24) || in(0xCB007100, 24))
        return false;
    return true;
}

bool public_v6(const in6_addr& address) {
    const std::uint8_t* b = address.s6_addr;
    if (IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_V4MAPPED(&address))
        return false;
    if ((b[0] & 0xE0) != 0x20) return false;  // outside 2000::/3 (fe80::/10, ff00::/8, fc00::/7 among them)
    // The documentation prefix lies inside 2000::/3 and so needs its own test.
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;
    return true;
}

bool loopback_v4(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

bool fill_random(std::uint8_t* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        // May deliver fewer bytes than asked or be interrupted by a signal, so the loop goes on
        // from what is already filled.
        const ssize_t got = ::getrandom(out + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool set_timeout(int fd, int option, Clock::duration left) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval value{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
    // A rest below one microsecond is cut to zero by the cast above.
    if (value.tv_sec == 0 && value.tv_usec == 0) value.tv_usec = 1;  // zero would mean "no time-out"
    return ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) == 0;
}

// Closes the descriptor on every return path. It must not be copied, or both copies would close
// the same one.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// A full list of losses instead of an empty one: `summarize_probe` refuses an empty list for the
// whole measurement, but only leaves out a region without a success.
std::vector<QosSample> all_lost() { return std::vector<QosSample>(kSamplesPerRegion, QosSample{0, 0}); }

}  // namespace

std::optional<BeaconAddress> classify_beacon_address(std::string_view text, AddressPolicy policy) {
    BeaconAddress out;
    if (text.starts_with('[')) {
        // The brackets separate the colons of an IPv6 address from the one before the port.
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // Copied because inet_pton needs a terminated string, which a view does not promise.
        const std::string host(text.substr(1, close - 1));
        const auto port = parse_port(text.substr(close + 2));
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        if (!port || ::inet_pton(AF_INET6, host.c_str(), &address.sin6_addr) != 1) return std::nullopt;
        const bool allowed = policy == AddressPolicy::loopback_only ? IN6_IS_ADDR_LOOPBACK(&address.sin6_addr)
                                                                    : public_v6(address.sin6_addr);
        if (!allowed) return std::nullopt;
        address.sin6_port = htons(*port);
        // The caller gets one storage type for both families; `length` tells connect how much of
        // it is in use.
        std::memcpy(&out.address, &address, sizeof address);
        out.length = sizeof address;
        return out;
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string host(text.substr(0, colon));
    const auto port = parse_port(text.substr(colon + 1));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // inet_pton takes exactly four decimal parts: no host names, no short forms.
    if (!port || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return std::nullopt;
    const bool allowed =
        policy == AddressPolicy::loopback_only ? loopback_v4(address.sin_addr) : public_v4(address.sin_addr);
    if (!allowed) return std::nullopt;
    address.sin_port = htons(*port);
    std::memcpy(&out.address, &address, sizeof address);
    out.length = sizeof address;
    return out;
}

// Yields one entry per attempt, {0, 0} for a lost one. Errors are kept for cancellation and for
// failures of the socket, its time-outs or the random source; an unanswered datagram is not an
// error.
std::expected<std::vector<QosSample>, ProbeError> udp_probe(const BeaconAddress& beacon, std::size_t samples,
                                                            Clock::time_point deadline, const Cancelled& cancelled) {
    const int family = beacon.address.ss_family;
    Socket socket{::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return std::unexpected(ProbeError::invalid);
    sockaddr_storage local{};
    // The rest stays zero, which means any local address and a port chosen by the system.
    local.ss_family = static_cast<sa_family_t>(family);
    const socklen_t local_length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&local), local_length) != 0 ||
        ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&beacon.address), beacon.length) != 0)
        return std::unexpected(ProbeError::invalid);

    std::vector<QosSample> out;
    std::size_t successes = 0;
    for (std::size_t attempt = 0; attempt < samples; ++attempt) {
        // One loss followed by three successes ends the region with four entries, however many
        // were asked for.
        if (successes >= kEarlyStop) break;
        if (cancelled()) return std::unexpected(ProbeError::cancelled);
        const auto sample_deadline = std::min(deadline, Clock::now() + kSampleWait);
        // Once the common deadline has passed, the remaining attempts are entered as lost without
        // sending anything.
        if (Clock::now() >= sample_deadline) {
            out.push_back({0, 0});
            continue;
        }
        std::array<std::uint8_t, kDatagramBytes> datagram{};
        // 13 bytes of text, 3 left at zero and 16 random ones make up the 32. The random part is
        // new for each attempt and tells its echo from earlier ones.
        std::memcpy(datagram.data(), "VANTOR-QOS-V1", 13);
        if (!fill_random(datagram.data() + 16, 16)) return std::unexpected(ProbeError::invalid);
        if (!set_timeout(socket.fd, SO_SNDTIMEO, sample_deadline - Clock::now()))
            return std::unexpected(ProbeError::invalid);
        const auto sent_at = Clock::now();
        const ssize_t sent = ::send(socket.fd, datagram.data(), datagram.size(), MSG_NOSIGNAL);
        if (cancelled()) return std::unexpected(ProbeError::cancelled);
        QosSample sample{0, 0};
        // A failed or short send falls through as a lost sample, with no wait for a reply.
        if (sent == static_cast<ssize_t>(kDatagramBytes)) {
            // Receives until the sample's deadline: a late echo of an earlier
            // datagram, or anything else, is passed over.
            while (true) {
                const auto now = Clock::now();
                if (now >= sample_deadline || cancelled()) break;
                // Set anew from the time left on each pass, so a stream of stray replies cannot
                // stretch the wait.
                if (!set_timeout(socket.fd, SO_RCVTIMEO, sample_deadline - now))
                    return std::unexpected(ProbeError::invalid);
                std::array<std::uint8_t, kReceiveBytes> reply{};
                const ssize_t got = ::recv(socket.fd, reply.data(), reply.size(), 0);
                const auto arrived = Clock::now();
                if (got < 0) {
                    if (errno == EINTR) continue;
                    // The receive time-out ran out, so the sample stays lost.
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    // An ICMP refusal and the like: wait out the sample.
                    continue;
                }
                if (got == static_cast<ssize_t>(kDatagramBytes) &&
                    std::memcmp(reply.data(), datagram.data(), kDatagramBytes) == 0 && arrived <= sample_deadline) {
                    const auto micros =
                        std::chrono::duration_cast<std::chrono::microseconds>(arrived - sent_at).count();
                    // At least 1, because `summarize_probe` refuses a successful sample with a
                    // time of 0.
                    sample = {1, static_cast<std::uint32_t>(std::clamp<long long>(micros, 1, UINT32_MAX))};
                    break;
                }
            }
        }
        // Also covers a cancellation that ended the receive loop, which would otherwise be entered
        // as a loss.
        if (cancelled()) return std::unexpected(ProbeError::cancelled);
        successes += sample.ok;
        out.push_back(sample);
    }
    return out;
}

std::expected<std::vector<RegionResult>, ProbeError> probe_regions(const std::vector<ProbeTarget>& targets,
                                                                   std::size_t samples, std::uint32_t budget_ms,
                                                                   const Cancelled& cancelled, AddressPolicy policy) {
    if (samples != kSamplesPerRegion || targets.empty() || targets.size() > kMaxRegions || budget_ms == 0)
        return std::unexpected(ProbeError::invalid);
    // Fixed once for all regions: time spent on early targets is missing for those drawn later.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(budget_ms, kMaxBudgetMs));

    std::mutex store_lock;
    std::vector<std::optional<RegionResult>> slots(targets.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> worker_failed{false};
    const auto worker = [&] {
        try {
            while (!cancelled()) {
                // Hands each index to exactly one worker; a worker that finishes early simply
                // draws the next.
                const std::size_t index = next.fetch_add(1);
                if (index >= targets.size()) return;
                const auto& target = targets[index];
                // Remains the result when the address is refused or the probe fails. A probe ended
                // by cancellation lands here too, but the check after the join drops everything
                // then.
                std::vector<QosSample> taken = all_lost();
                if (const auto address = classify_beacon_address(target.beacon, policy)) {
                    auto probed = udp_probe(*address, samples, deadline, cancelled);
                    if (probed) taken = std::move(*probed);
                }
                std::lock_guard lock(store_lock);
                slots[index] = RegionResult{target.region, std::move(taken)};
            }
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is turned into
            // a flag.
            worker_failed = true;
        }
    };
    const std::size_t count = std::min(targets.size(), kMaxWorkers);
    std::vector<std::thread> workers;
    workers.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) workers.emplace_back(worker);
    } catch (...) {
        // Threads already started must still be joined, since destroying a running one ends the
        // process. They work through the targets as usual, but the flag discards the outcome.
        worker_failed = true;
    }
    // The workers use this function's locals by reference, and after the join the slots can be
    // read without the lock.
    for (auto& thread : workers) thread.join();
    if (worker_failed || cancelled()) return std::unexpected(ProbeError::cancelled);
    std::vector<RegionResult> out;
    out.reserve(targets.size());
    for (auto& slot : slots) {
        // A worker that stops early leaves slots unfilled; a partial list is never returned.
        if (!slot) return std::unexpected(ProbeError::cancelled);
        out.push_back(std::move(*slot));
    }
    return out;
}

}  // namespace vantor::qos
