#pragma once

// The test side of a harness process: its control port (the port number in
// a file the harness writes), and one watch stream of the daemon it runs,
// read in the background with every snapshot kept as it arrives.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "json/value.h"
#include "tests/support/live_daemon.h"

namespace vantor::testing {

// A member as text: strings bare, anything else as JSON, "null" when absent.
inline std::string text_or_null(const json::Value* value) {
    if (!value || value->is_null()) return "null";
    if (value->kind() == json::Kind::string) return value->as_string();
    return json::to_text(*value);
}

// One line to the harness's control port, and its answer.
inline json::Value harness_control(const std::filesystem::path& port_file, const std::string& line) {
    std::ifstream in(port_file);
    int port = 0;
    in >> port;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("harness control port");
    }
    const std::string bytes = line + "\n";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
        if (answer.ends_with('\n')) break;
    }
    ::close(fd);
    return json::parse_tree(answer).value_or(json::Value());
}

// The `field` member of every frame of one open `command` stream.
class SnapshotStream {
public:
    SnapshotStream(LiveDaemon& daemon, const std::string& command, std::string field) : field_(std::move(field)) {
        auto fd = daemon.connect();
        if (!fd) throw std::runtime_error("no connection for the " + command + " stream");
        const std::string bytes = desktop_frame(R"({"version":16,"command":")" + command + R"("})");
        ::send(fd->get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        fd_ = std::move(*fd);
        reader_ = std::thread([this] {
            for (;;) {
                const std::string body = read_desktop_frame(fd_.get());
                if (body.empty()) return;
                auto value = json::parse_content(body);
                if (!value || !value->find(field_)) continue;
                std::lock_guard lock(lock_);
                snapshots_.push_back(*value->find(field_));
            }
        });
    }
    ~SnapshotStream() {
        ::shutdown(fd_.get(), SHUT_RDWR);
        reader_.join();
    }
    SnapshotStream(const SnapshotStream&) = delete;
    SnapshotStream& operator=(const SnapshotStream&) = delete;

    std::vector<json::Value> snapshots() {
        std::lock_guard lock(lock_);
        return snapshots_;
    }
    // The first snapshot for which `done` holds; none after the limit.
    std::optional<json::Value> until(const std::function<bool(const json::Value&)>& done,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            for (const auto& snapshot : snapshots())
                if (done(snapshot)) return snapshot;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    std::string field_;
    platform::UniqueFd fd_;
    std::thread reader_;
    std::mutex lock_;
    std::vector<json::Value> snapshots_;
};

}  // namespace vantor::testing
