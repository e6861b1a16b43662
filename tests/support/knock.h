#pragma once

// A knock at a local socket from a Python program (a hosted test game, or
// one the test runs): connect, send one request, read until the end, and
// print one line that tells a connection that was refused from one that was
// answered and from one that never came about. A refusal test expects
// `refused`, which proves its attempt reached the socket; "never connected"
// is a fault of the test (a wrong path, or one longer than sun_path).

#include <cstddef>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/peer_script.h"

namespace vantor::testing {

enum class KnockOutcome {
    refused,          // connected; the stream ended without an answer byte
    answered,         // connected; answer bytes came
    unfinished,       // connected; neither an answer nor the end within the time-out
    never_connected,  // the connect failed
};

struct Knock {
    KnockOutcome outcome = KnockOutcome::never_connected;
    std::string answer{};  // the bytes read
    // The connect's errno name: "ENOENT", "ECONNREFUSED", "EACCES", "ETIMEDOUT",
    // "ENAMETOOLONG" for a path longer than sun_path (which Python refuses
    // before any system call).
    std::string error{};
};

struct KnockAt {
    std::string path{};      // the socket's path, or
    std::string path_env{};  // the environment variable that holds it
    std::string request{};   // the bytes sent once connected
    std::string tag = "knock";
    // A child process connects and exits at once; the knocking process then
    // sends and reads on the connection it left.
    bool connect_in_child = false;
    int timeout_seconds = 20;
};

inline constexpr std::string_view kKnockFunction = R"(def vantor_knock(path, request, tag, timeout, connect_in_child):
    import errno, os, socket
    def name_of(error):
        if isinstance(error, socket.timeout):
            return 'ETIMEDOUT'
        if error.errno is None:
            return 'ENAMETOOLONG' if 'too long' in str(error) else type(error).__name__
        return errno.errorcode.get(error.errno, 'E%d' % error.errno)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    failed = None
    if connect_in_child:
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            said = 'ok'
            try:
                s.connect(path)
            except OSError as error:
                said = name_of(error)
            finally:
                os.write(w, said.encode())
                os._exit(0)
        os.close(w)
        said = os.read(r, 64).decode() or 'ECHILD'
        os.close(r)
        os.waitpid(pid, 0)
        if said != 'ok':
            failed = said
    else:
        try:
            s.connect(path)
        except OSError as error:
            failed = name_of(error)
    if failed is not None:
        line = 'never_connected ' + failed
    else:
        got = b''
        ended = False
        try:
            s.sendall(request)
        except OSError:
            pass  # closed before the request was taken; what came is still read
        try:
            while chunk := s.recv(65536):
                got += chunk
            ended = True
        except ConnectionResetError:
            ended = True
        except OSError:
            pass
        line = 'answered ' + got.hex() if got else 'refused' if ended else 'unfinished'
    s.close()
    print(tag + '=' + line, flush=True)
    return line
)";

// The Python function `vantor_knock`, defined once at the top level of a
// program before any knock_call.
inline std::string knock_function() { return std::string(kKnockFunction); }

// One knock as a Python expression (it prints its line and gives it back).
inline std::string knock_call(const KnockAt& at) {
    const std::string path =
        at.path_env.empty() ? "bytes.fromhex('" + to_hex(at.path) + "')" : "os.environ['" + at.path_env + "']";
    return "vantor_knock(" + path + ", bytes.fromhex('" + to_hex(at.request) + "'), '" + at.tag + "', " +
           std::to_string(at.timeout_seconds) + ", " + (at.connect_in_child ? "True" : "False") + ")";
}

// A whole Python program that knocks once.
inline std::string knock_program(const KnockAt& at) { return "import os\n" + knock_function() + knock_call(at) + "\n"; }

// The knock of `line` when it is one with `tag`.
inline std::optional<Knock> parse_knock(std::string_view line, std::string_view tag = "knock") {
    if (!line.starts_with(tag) || line.substr(tag.size(), 1) != "=") return std::nullopt;
    line.remove_prefix(tag.size() + 1);
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    Knock knock;
    if (word == "refused" && rest.empty()) {
        knock.outcome = KnockOutcome::refused;
    } else if (word == "answered" && !rest.empty()) {
        knock.outcome = KnockOutcome::answered;
        knock.answer = from_hex(rest);
    } else if (word == "unfinished") {
        knock.outcome = KnockOutcome::unfinished;
        knock.answer = from_hex(rest);
    } else if (word == "never_connected" && !rest.empty()) {
        knock.outcome = KnockOutcome::never_connected;
        knock.error = std::string(rest);
    } else {
        return std::nullopt;
    }
    return knock;
}

// Every knock with `tag` in `text`, in order.
inline std::vector<Knock> knocks_in(std::string_view text, std::string_view tag = "knock") {
    std::vector<Knock> out;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (auto knock = parse_knock(line, tag)) out.push_back(std::move(*knock));
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& out, KnockOutcome outcome) {
    switch (outcome) {
    case KnockOutcome::refused: return out << "connected and refused";
    case KnockOutcome::answered: return out << "connected and answered";
    case KnockOutcome::unfinished: return out << "connected, no answer and no end";
    case KnockOutcome::never_connected: return out << "never connected";
    }
    return out;
}

inline std::ostream& operator<<(std::ostream& out, const Knock& knock) {
    out << knock.outcome;
    if (!knock.error.empty()) out << " (" << knock.error << ")";
    if (!knock.answer.empty()) out << " (" << knock.answer.size() << " bytes: " << to_hex(knock.answer) << ")";
    return out;
}

}  // namespace vantor::testing
