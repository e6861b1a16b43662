/*
 * Starts a Python child on a temporary folder, waits for the endpoints file to appear there and
 * cuts the addresses out of its JSON text. The control calls then each open a connection of their
 * own to the control port found in that file, and hand back the answer's body. The write end of a
 * pipe to the child's stdin stays open for the object's whole life; the destructor closes it,
 * waits for the child and kills it if it lingers.
 */
#pragma once

// The platform stand-in (tests/platform/standin.py) run for one test: its
// endpoints, and its control port to script answers and read the request log.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vantor::testing {

class PlatformStandIn {
public:
    PlatformStandIn() {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
        // The child must not hold the write end of its own stdin, or it would never see end of
        // input when the destructor closes ours.
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
        std::string script = std::string(VANTOR_SOURCE_DIR) + "/tests/platform/standin.py";
        std::string folder = dir_.path().string();
        const char* argv[] = {"/usr/bin/python3", script.c_str(), "--dir", folder.c_str(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start the stand-in");
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[0]);
        stdin_ = pipe_fds[1];
        auto file = dir_.path() / "endpoints.json";
        // Waits about 15 seconds at most (300 times 50 ms). Without a file the text read below
        // stays empty and the first field lookup throws.
        for (int i = 0; i < 300 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        endpoints_ = text.str();
        origin_ = field("api_origin");
        website_origin_ = field("website_origin");
        ca_bundle_ = field("ca_bundle");
        control_port_ = std::stoi(field("control_port", false));
    }
    ~PlatformStandIn() {
        ::close(stdin_);
        int status = 0;
        // Gives the child about 2 seconds (100 times 20 ms) to end by itself; it is reaped on
        // either way out, so no zombie stays.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    // A copy would close the same pipe and wait for the same child a second time.
    PlatformStandIn(const PlatformStandIn&) = delete;
    PlatformStandIn& operator=(const PlatformStandIn&) = delete;

    const std::string& origin() const { return origin_; }
    // "https://www.vantor.test": reached through the stand-in's web proxy only.
    const std::string& website_origin() const { return website_origin_; }
    const std::string& ca_bundle() const { return ca_bundle_; }
    std::filesystem::path endpoints_file() const { return dir_.path() / "endpoints.json"; }
    // Searching from the end passes over the scheme's colon: an origin ending in :8443 gives 8443.
    int port() const { return std::stoi(origin_.substr(origin_.rfind(':') + 1)); }

    // A scripted answer (JSON, see standin.py).
    void script(const std::string& json) { control("POST", "/script", json); }
    void reset() { control("POST", "/reset", "{}"); }
    // Any control call (see standin.py): the answer's body.
    std::string call(const std::string& method, const std::string& path, const std::string& body) {
        return control(method, path, body);
    }
    // A captcha token that the stand-in's authentication service takes once.
    std::string captcha_token() {
        const std::string answer = control("POST", "/captcha/token", "{}");
        const std::string key = "\"token\": \"";
        auto at = answer.find(key);
        if (at == std::string::npos) throw std::runtime_error("no captcha token");
        at += key.size();
        return answer.substr(at, answer.find('"', at) - at);
    }
    // The request log as JSON text.
    std::string log() { return control("GET", "/log", ""); }

private:
    // A plain text search, not a JSON parser: it needs exactly one space after the colon, and
    // escapes in a value stay as written.
    std::string field(const std::string& name, bool quoted = true) const {
        auto at = endpoints_.find("\"" + name + "\": ");
        if (at == std::string::npos) throw std::runtime_error("no " + name + " in the endpoints file");
        // The 4 are the two quotes, the colon and the space: for control_port, 12 + 4 = 16 steps
        // lead to the value's first character, which is the opening quote if it has one.
        at += name.size() + 4;
        if (quoted) return endpoints_.substr(at + 1, endpoints_.find('"', at + 1) - at - 1);
        return endpoints_.substr(at, endpoints_.find_first_of(",}", at) - at);
    }

    std::string control(const std::string& method, const std::string& path, const std::string& body) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(control_port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            throw std::runtime_error("control port");
        }
        // HTTP/1.0 without keep-alive has the server close after its answer, which is what ends
        // the read loop below.
        std::string request = method + " " + path + " HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t sent = 0; sent < request.size();) {
            auto n = ::write(fd, request.data() + sent, request.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        std::string answer;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        // The status line goes away with the headers; an answer without a blank line gives an
        // empty string.
        auto end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }

    TempDir dir_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string endpoints_;
    std::string origin_;
    std::string website_origin_;
    std::string ca_bundle_;
    int control_port_ = 0;
};

}  // namespace vantor::testing
