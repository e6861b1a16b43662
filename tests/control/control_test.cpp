// The real control tool against a stand-in daemon written in Python: what it
// prints for each answer, and how it refuses an answer that it cannot read.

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

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    // that answers with `answer`.
    ToolRun run(const std::string& word, const std::string& answer) {
        const auto name = desktop_dir::desktop_pipe_name(data_);
        EXPECT_TRUE(name.has_value());
        const auto socket = platform::local_socket_path(*name);
        EXPECT_TRUE(socket.has_value());
        TempDir out;
        const std::string standin = testing::shell_quote(VANTOR_SCRIPTED_DAEMON) + " " +
                                    testing::shell_quote(socket->string()) + " " + testing::to_hex(answer);
        // The stand-in starts first; the tool runs once it listens.
        const std::string command = "exec 3< <(/usr/bin/python3 " + standin + "); read -r line <&3; " +
                                    testing::shell_quote(VANTOR_CONTROL_BINARY) + " " + testing::shell_quote(word) +
                                    " --data-dir " + testing::shell_quote(data_.string()) + " >" +
                                    (out.path() / "out").string() + " 2>" + (out.path() / "err").string() +
                                    " </dev/null; echo $? >" + (out.path() / "status").string() +
                                    "; read -r request <&3; echo \"$request\" >" + (out.path() / "request").string();
        std::system(("/bin/bash -c " + testing::shell_quote(command)).c_str());
        ToolRun r;
        r.status = std::atoi(read_file(out.path() / "status").c_str());
        r.out = read_file(out.path() / "out");
        r.err = read_file(out.path() / "err");
        std::string hex = read_file(out.path() / "request");
        while (!hex.empty() && hex.back() == '\n') hex.pop_back();
        r.request = testing::from_hex(hex);
        return r;
    }

    // The tool's line for the daemon of the test's data folder.
    std::string helper_line(std::string_view rest) const {
        return "Error: The Vantor Games helper of the data folder " + data_.string() + " " + std::string(rest) + "\n";
    }

    TempDir runtime_;
    TempDir home_;
    std::filesystem::path data_;
};

TEST_F(ControlTest, AnAnswerThatNoStateHoldsIsRefused) {
    for (const std::string answer : {
             R"({"state":"starting","version":16,"instance":"a"})",
             R"({"state":"stopping","version":16,"instance":"a","pid":1})",
             R"({"state":"stopping","version":4294967296,"instance":"a"})",
             R"({"state":"ready","version":16,"instance":"a","pid":-1,"host_interface_version":6})",
             R"({"state":"rejected","version":16,"code":"Invalid_request"})",
         }) {
        auto r = run("status", answer);
        EXPECT_EQ(r.status, 1) << answer;
        EXPECT_EQ(r.out, "") << answer;
        EXPECT_EQ(r.err, helper_line("gave an answer this tool cannot read.")) << answer;
        EXPECT_EQ(r.request, R"({"version":16,"command":"status"})") << answer;
    }
}

TEST_F(ControlTest, AnotherVersionIsIncompatible) {
    auto r = run("shutdown", R"({"state":"stopping","version":15,"instance":"a"})");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, helper_line("speaks another version of the desktop protocol."));
    EXPECT_EQ(r.request, R"({"version":16,"command":"shutdown"})");
}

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
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ControlTest, ARejectionIsPrintedAndThenFails) {
    auto r = run("catalog", R"({"code":"catalog_unavailable","state":"rejected","version":16})");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"state\":\"rejected\",\"version\":16,\"code\":\"catalog_unavailable\"}\n");
    EXPECT_EQ(r.err, helper_line("rejected the command."));
    EXPECT_EQ(r.request, R"({"version":16,"command":{"catalog":{"cursor":null}}})");
}

}  // namespace
}  // namespace vantor
