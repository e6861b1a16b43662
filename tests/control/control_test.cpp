// The real control tool against a stand-in daemon written in Python: what it
// prints for each answer, and each failure's line in its report form, which
// scripts read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_dir/desktop_dir.h"
#include "platform/local_socket.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using testing::TempDir;

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What one run left behind, read back from files in a temporary folder. `request` stays empty for
// runs made by alone.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
    std::string request;  // the body the stand-in read
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        data_ = home_.path() / "data";
        std::filesystem::create_directory(data_);
    }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // Runs `vantor-desktop-control word --data-dir DATA` against a stand-in
    // that answers with `answer` (its hex, "raw:HEX" or "silent").
    ToolRun run(const std::string& word, const std::string& answer, bool hex = false) {
        // The same calls that name the socket elsewhere in the program name it here, so a change
        // to the naming needs no change in the test.
        const auto name = desktop_dir::desktop_pipe_name(data_);
        EXPECT_TRUE(name.has_value());
        const auto socket = platform::local_socket_path(*name);
        EXPECT_TRUE(socket.has_value());
        TempDir out;
        const std::string script = hex ? answer : testing::to_hex(answer);
        const std::string standin = testing::shell_quote(VANTOR_SCRIPTED_DAEMON) + " " +
                                    testing::shell_quote(socket->string()) + " " + testing::shell_quote(script);
        // The stand-in starts first; the tool runs once it listens.
        const std::string command = "exec 3< <(/usr/bin/python3 " + standin + "); read -r line <&3; " +
                                    testing::shell_quote(VANTOR_CONTROL_BINARY) + " " + testing::shell_quote(word) +
                                    " --data-dir " + testing::shell_quote(data_.string()) + " >" +
                                    (out.path() / "out").string() + " 2>" + (out.path() / "err").string() +
                                    " </dev/null; echo $? >" + (out.path() / "status").string() +
                                    "; read -r request <&3; echo \"$request\" >" + (out.path() / "request").string();
        std::system(("/bin/bash -c " + testing::shell_quote(command)).c_str());
        ToolRun r;
        // The tool's status travels through a file, because the status of the whole command line
        // would be that of its last command.
        r.status = std::atoi(read_file(out.path() / "status").c_str());
        r.out = read_file(out.path() / "out");
        r.err = read_file(out.path() / "err");
        // echo ended the line with a newline, which is not part of the hex and must go before
        // decoding.
        std::string hex_request = read_file(out.path() / "request");
        while (!hex_request.empty() && hex_request.back() == '\n') hex_request.pop_back();
        r.request = testing::from_hex(hex_request);
        return r;
    }
    // The tool alone, with no daemon.
    ToolRun alone(const std::vector<std::string>& args) {
        TempDir out;
        std::string command = testing::shell_quote(VANTOR_CONTROL_BINARY);
        // Quoting each argument by itself carries spaces and odd bytes, such as the \xff in one of
        // the cases, to the tool unchanged.
        for (const auto& arg : args) command += " " + testing::shell_quote(arg);
        command += " >" + (out.path() / "out").string() + " 2>" + (out.path() / "err").string() +
                   " </dev/null; echo $? >" + (out.path() / "status").string();
        std::system(("/bin/bash -c " + testing::shell_quote(command)).c_str());
        ToolRun r;
        r.status = std::atoi(read_file(out.path() / "status").c_str());
        r.out = read_file(out.path() / "out");
        r.err = read_file(out.path() / "err");
        return r;
    }

    TempDir runtime_;
    TempDir home_;
    // The folder passed as --data-dir; it exists before the first run.
    std::filesystem::path data_;
};

// Each cause of failure, as the daemon's end of the socket makes it: the
// line after "Error: " and exit status 1, nothing on standard output.
TEST_F(ControlTest, EachFailureOfTheExchangeIsItsReportForm) {
    const std::string invalid = R"(Custom { kind: InvalidData, error: "invalid desktop message" })";
    // The raw scripts spell frames by hand: a four-byte big-endian length, then the body. 0000000a
    // promises 10 bytes and 7b22 delivers 2; 00600001 is 6291457, one more than 6 * 1024 * 1024.
    // In the version case 4294967296 is 2^32, one more than 32 bits hold.
    struct Case {
        std::string name;
        std::string word;
        std::string script;  // what the stand-in sends, as its hex or a mode
        std::string report;
    } cases[] = {
        {"no state holds it", "status", testing::to_hex(R"({"state":"starting","version":16,"instance":"a"})"),
         invalid},
        {"a field of another state", "status",
         testing::to_hex(R"({"state":"stopping","version":16,"instance":"a","pid":1})"), invalid},
        {"a version out of range", "status",
         testing::to_hex(R"({"state":"stopping","version":4294967296,"instance":"a"})"), invalid},
        {"a negative pid", "status",
         testing::to_hex(R"({"state":"ready","version":16,"instance":"a","pid":-1,"host_interface_version":6})"),
         invalid},
        {"an unknown code", "status", testing::to_hex(R"({"state":"rejected","version":16,"code":"Invalid_request"})"),
         invalid},
        {"another version", "shutdown", testing::to_hex(R"({"state":"stopping","version":15,"instance":"a"})"),
         R"(Custom { kind: InvalidData, error: "incompatible desktop control version" })"},
        {"closed before the length", "status", "raw:", "Kind(UnexpectedEof)"},
        {"closed inside the length", "status", "raw:000000", "Kind(UnexpectedEof)"},
        {"closed inside the body", "status", "raw:0000000a7b22",
         R"(Custom { kind: UnexpectedEof, error: "early eof" })"},
        {"a length of 0", "status", "raw:00000000",
         R"(Custom { kind: InvalidData, error: "invalid desktop frame size" })"},
        {"a length over 6 MiB", "status", "raw:00600001",
         R"(Custom { kind: InvalidData, error: "invalid desktop frame size" })"},
        {"no answer within the deadline", "status", "silent", "Kind(TimedOut)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run(c.word, c.script, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: " + c.report + "\n");
        // The request went out whole in each of these runs, even where the answer was bad or never
        // came. The pattern fits bare words; `catalog` sends an object, as the rejection test
        // shows.
        EXPECT_EQ(r.request, R"({"version":16,"command":")" + c.word + R"("})");
    }
}

// The failures before any exchange: the tool's own messages quoted, the
// data folder's checks and the system's error with its code, kind and text.
TEST_F(ControlTest, EachFailureBeforeTheExchangeIsItsReportForm) {
    std::ofstream(home_.path() / "a-file") << "x";
    // The link leads to a real directory, so its refusal is about the link itself.
    std::filesystem::create_directory_symlink(data_, home_.path() / "a-link");
    // The tool's own messages are reported as quoted strings, so the quotation marks are part of
    // the expected text.
    const std::string usage = R"("usage: vantor-desktop-control status|catalog|shutdown [--data-dir ABSOLUTE_PATH]")";
    const std::string not_found = R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })";
    // The rows show the order of the checks. The count comes first, then the second argument must
    // be --data-dir, and only then is the word looked at: "--data-dir --data-dir /x" passes the
    // first two and fails as an unknown command. In the last row the folder exists, and what is
    // not found is the daemon's socket.
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string report;
    } cases[] = {
        {"no argument", {}, usage},
        {"two arguments", {"status", "--data-dir"}, usage},
        {"four arguments", {"status", "--data-dir", "/x", "y"}, usage},
        {"the folder first", {"--data-dir", "/x", "status"}, usage},
        {"--data-dir twice", {"--data-dir", "--data-dir", "/x"}, R"("unknown command")"},
        {"another case", {"Status", "--data-dir", "/x"}, R"("unknown command")"},
        {"not UTF-8", {"st\xff", "--data-dir", "/x"}, R"("unknown command")"},
        {"a relative folder",
         {"status", "--data-dir", "relative/dir"},
         R"(Custom { kind: Other, error: "desktop directory must be absolute" })"},
        {"a file",
         {"status", "--data-dir", (home_.path() / "a-file").string()},
         R"(Custom { kind: Other, error: "desktop directory must be a real directory" })"},
        {"a link",
         {"status", "--data-dir", (home_.path() / "a-link").string()},
         R"(Custom { kind: Other, error: "desktop directory must be a real directory" })"},
        {"a missing folder", {"status", "--data-dir", (home_.path() / "missing").string()}, not_found},
        {"no daemon", {"status", "--data-dir", data_.string()}, not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = alone(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: " + c.report + "\n");
    }
}

// The tool prints what it parsed and does not pass the bytes on. An array is read by position,
// keys in another order come out in the tool's own order, outer spaces vanish, and {"busy":null}
// becomes "busy".
TEST_F(ControlTest, PrintsTheAnswerAsItReadsIt) {
    struct Case {
        std::string word;
        std::string answer;
        std::string printed;
    };
    const std::vector<Case> cases{
        {"shutdown", R"(["stopping",16,"a"])", R"({"state":"stopping","version":16,"instance":"a"})"},
        {"status", " {\"pid\":7,\"host_interface_version\":6,\"instance\":\"7-1\",\"version\":16,\"state\":\"ready\"} ",
         R"({"state":"ready","version":16,"instance":"7-1","pid":7,"host_interface_version":6})"},
        // A feature's refusal is an answer like any other.
        {"catalog", R"({"state":"install_rejected","version":16,"problem":{"busy":null}})",
         R"({"state":"install_rejected","version":16,"problem":"busy"})"},
    };
    for (const auto& c : cases) {
        auto r = run(c.word, c.answer);
        EXPECT_EQ(r.status, 0) << c.answer << r.err;
        EXPECT_EQ(r.out, c.printed + "\n");
        // Standard error stays empty even for a refused install; only the state `rejected` makes
        // the tool fail after printing.
        EXPECT_EQ(r.err, "");
    }
}

// Output goes to both streams here: the answer with its code on standard output, then the failure
// on standard error with exit status 1.
TEST_F(ControlTest, ARejectionIsPrintedAndThenFails) {
    auto r = run("catalog", R"({"code":"catalog_unavailable","state":"rejected","version":16})");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"state\":\"rejected\",\"version\":16,\"code\":\"catalog_unavailable\"}\n");
    EXPECT_EQ(r.err, "Error: \"desktop command rejected\"\n");
    // The tool fills in a null cursor for the bare word.
    EXPECT_EQ(r.request, R"({"version":16,"command":{"catalog":{"cursor":null}}})");
}

}  // namespace
}  // namespace vantor
