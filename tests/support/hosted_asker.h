#pragma once

// A hosted test game that asks its Player Host: each operation written as
// the game sends it (the body by protoc from its text form), and a Python
// program release that sends each request on a connection of its own and
// prints each answer as hex, installed and played through a live daemon.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/codec.h"
#include "library/journal.h"
#include "tests/support/files.h"
#include "tests/support/live_daemon.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor::testing {

inline std::string host_protos() { return std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol"; }

// POST /v1/op/<name> with `key`; the body is `text` as the message `type`
// of `files` (protoc's file names, space-separated), or empty without a type.
inline std::string operation_request(const std::string& name, const std::string& type, const std::string& text,
                                     const std::string& key, const std::string& files) {
    std::string hex;
    if (!type.empty()) {
        const std::string body =
            shell_output("printf %s " + shell_quote(text) + " | protoc --encode=vantor.platform.v1." + type +
                         " --proto_path=" + host_protos() + " " + files + " | od -An -v -tx1");
        for (char c : body)
            if (c != ' ' && c != '\n') hex.push_back(c);
    }
    return to_hex("POST /v1/op/" + name +
                  " HTTP/1.1\r\nHost: game\r\nContent-Type: application/protobuf\r\nIdempotency-Key: " + key +
                  "\r\nContent-Length: " + std::to_string(hex.size() / 2) + "\r\n\r\n") +
           hex;
}

// The body of `answer` as protoc reads `message` of `files` (space-separated),
// written to `scratch` on the way.
inline std::string decoded_body(const std::filesystem::path& scratch, const std::string& answer,
                                const std::string& message, const std::string& files) {
    std::ofstream(scratch, std::ios::binary) << answer.substr(answer.find("\r\n\r\n") + 4);
    return shell_output("protoc --decode=vantor.platform.v1." + message + " --proto_path=" + host_protos() + " " +
                        files + " < " + scratch.string());
}

// The answer's status line, then its body as decoded_body reads it.
inline std::string status_and_body(const std::filesystem::path& scratch, const std::string& answer,
                                   const std::string& message, const std::string& files) {
    return answer.substr(0, answer.find("\r\n")) + "\n" + decoded_body(scratch, answer, message, files);
}

// Makes `daemon` on `data` with a seeded session (its player's id in
// `player`, where given), starts it signed in and watches its library; false
// where it did not start.
inline bool start_signed_in(std::optional<LiveDaemon>& daemon, PlatformStandIn& standin,
                            const std::filesystem::path& data, std::string* player = nullptr) {
    daemon.emplace(standin, data);
    const std::string id = daemon->seed_session().user_id;
    if (player != nullptr) *player = id;
    if (!daemon->start_signed_in()) return false;
    daemon->watch_library();
    return true;
}

// The daemon as start_signed_in makes it, the first time it is asked for.
inline LiveDaemon& signed_in_daemon(std::optional<LiveDaemon>& daemon, PlatformStandIn& standin,
                                    const std::filesystem::path& data) {
    if (!daemon) {
        EXPECT_TRUE(start_signed_in(daemon, standin, data));
    }
    return *daemon;
}

// The world join's answer at the stand-in: ticket t-1 allocated into w-1.
inline void script_world_join(PlatformStandIn& standin, const std::string& game) {
    standin.call("POST", "/player/script",
                 R"({"path": "/v1/games/)" + game + R"(/worlds/w-1:join", "request": "WorldJoinRequest",
        "answer": "TicketResponse", "json": {"ticketId": "t-1", "gameId": ")" +
                     game + R"(", "queue": "duo",
        "status": "allocated", "buildId": "build_1", "worldId": "w-1", "sessionId": "s-1",
        "joinTicket": "jt-secret", "connectionGeneration": "5", "endpoint": {"host": "play.example", "port": 7777}}})");
}

// A line of play_asker's list that opens the game's player-events stream
// and keeps it open once its first bytes came; it has no answer.
inline const std::string kOpenEvents = "events";
// One that waits until `file` exists; it has no answer.
inline std::string wait_for_file(const std::filesystem::path& file) { return "wait=" + to_hex(file.string()); }

// Installs `game` as a hosted Python program that sends `requests` (hex),
// plays it and waits for as many answers, each as it came.
inline std::vector<std::string> play_asker(PlatformStandIn& standin, LiveDaemon& daemon,
                                           const std::filesystem::path& data, const std::string& game,
                                           const std::vector<std::string>& requests) {
    using namespace std::chrono_literals;
    std::string list;
    std::size_t expected = 0;
    for (const auto& request : requests) {
        list += request + "\n";
        if (request != kOpenEvents && !request.starts_with("wait=")) ++expected;
    }
    const std::string python =
        "#!/usr/bin/python3\nimport os, socket, time\n"
        "here = os.path.dirname(os.path.abspath(__file__))\nstreams = []\n"
        "for request in open(os.path.join(here, 'requests.txt')).read().split():\n"
        "    if request.startswith('wait='):\n"
        "        while not os.path.exists(bytes.fromhex(request[5:]).decode()):\n            time.sleep(0.02)\n"
        "        continue\n"
        "    s = socket.socket(socket.AF_UNIX)\n    s.connect(os.environ['VANTOR_PLAYER_HOST_SOCKET'])\n"
        "    if request == 'events':\n"
        "        s.sendall(b'GET /v1/events HTTP/1.1\\r\\nHost: game\\r\\nAccept: application/protobuf\\r\\n\\r\\n')\n"
        "        s.recv(65536)\n        streams.append(s)\n        continue\n"
        "    s.sendall(bytes.fromhex(request))\n    got = b''\n    while chunk := s.recv(65536):\n        got += "
        "chunk\n"
        "    print('answer=' + got.hex(), flush=True)\ntime.sleep(300)\n";
    const auto script = json::parse_content(standin.call(
        "POST", "/store/release/script",
        R"({"game":")" + game + R"(","kind":"program","origin":")" + standin.origin() + R"(","files":{"app/ask.py":)" +
            json::to_text(json::Value(python)) + R"(,"app/requests.txt":)" + json::to_text(json::Value(list)) +
            R"(},"executable":"app/ask.py"})"));
    EXPECT_TRUE(script && script->find("offer"));
    daemon.request(R"({"install":{"game_id":")" + game + R"(","title":"Asker","artwork":null}})");
    auto installed = daemon.until_status(game, {"complete", "failed", "paused"});
    EXPECT_TRUE(installed);
    if (!installed) return {};
    EXPECT_EQ(LiveDaemon::text_of(&*installed, "status"), "complete");
    daemon.request(R"({"download":{"game_id":")" + game + R"(","action":"play"}})");
    const std::filesystem::path log = data / "logs" / (library::record_key(game) + ".log");
    std::vector<std::string> answers;
    for (int i = 0; i < 3000 && answers.size() < expected; ++i) {
        std::this_thread::sleep_for(10ms);
        answers.clear();
        std::istringstream lines(read_file(log));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("answer=")) answers.push_back(from_hex(line.substr(7)));
    }
    return answers;
}

}  // namespace vantor::testing
