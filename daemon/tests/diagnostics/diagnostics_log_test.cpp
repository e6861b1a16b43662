/*
 * Exercises the diagnostics log from start to export. Tests of writing, rotation and odd log files
 * run a separate program through run_program, since a process can start its log only once, and
 * then inspect the files and streams it leaves. Formatting and export are called directly in the
 * test process. Files are seeded and read in binary mode, so the comparisons cover exact bytes.
 */
#include "diagnostics/diagnostics_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "environment/build.h"
#include "platform/unique_fd.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::diagnostics {
namespace {

using testing::shell_quote;
using testing::TempDir;

// Gives an empty string when the file can't be opened, so a missing file shows up as a failed
// comparison and not as an error of its own.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// Runs the log program; returns its exit status and keeps its streams.
int run_program(const std::filesystem::path& dir, const std::string& args, std::string* out = nullptr,
                std::string* err = nullptr, const std::string& wrapper = "") {
    // The captured streams get a folder of their own, so they don't appear among the files that a
    // test checks in dir.
    TempDir streams;
    std::string command = wrapper + std::string(VANTOR_LOG_PROGRAM) + " " + shell_quote(dir.string()) + " " + args +
                          " >" + shell_quote((streams.path() / "out").string()) + " 2>" +
                          shell_quote((streams.path() / "err").string());
    int status = std::system(command.c_str());
    if (out) *out = read_file(streams.path() / "out");
    if (err) *err = read_file(streams.path() / "err");
    // std::system returns a wait status, not an exit code; -1 stands for an end without a normal
    // exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Matches exactly 24 characters, which is why the tests split lines at offset 24.
const std::string kTime = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)";

TEST(DiagnosticsLog, ThreeEventsGiveExactlyTheirLines) {
    TempDir dir;
    std::string out, err;
    ASSERT_EQ(run_program(dir.path(), "events", &out, &err), 0);
    // A second start in the same process is refused, and the events still go to app.log.
    EXPECT_EQ(out, "second=false\n");
    auto lines = lines_of(read_file(dir.path() / "diagnostics" / "app.log"));
    // One start line and three events. The debug event and the one from "hyper::client" leave no
    // line. The count also guards the indexing of expected below.
    ASSERT_EQ(lines.size(), 4u) << read_file(dir.path() / "diagnostics" / "app.log");
    const std::vector<std::string> expected{
        " INFO vantor_desktop_daemon::diagnostics diagnostics_started component=app version=1.0.14 commit=" +
            std::string(environment::source_commit()) + " environment=production",
        " INFO vantor_desktop_daemon::server helper_ready pid=123 status=ok email=<redacted>",
        R"( WARN vantor_desktop_daemon::link bad\nINFO forged line count=5)",
        " ERROR vantor_desktop_ui::shell from a field flag=true",
    };
    // Only the shape of the time is checked, since its value differs on each run; the rest has to
    // match exactly.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 24), std::regex(kTime))) << lines[i];
        EXPECT_EQ(lines[i].substr(24), expected[i]);
    }
    // Each line is echoed to standard error as well.
    auto echoed = lines_of(err);
    ASSERT_EQ(echoed.size(), 4u);
    EXPECT_EQ(echoed[1], "[VantorDesktop] " + lines[1]);
}

TEST(DiagnosticsLog, FormatsEveryKindOfField) {
    // Redaction goes by field name and not by type: elapsed_ms and ratio are both doubles, yet
    // only ratio is hidden, and of the two error fields only cause is.
    std::vector<Field> fields{field("status", "a b"),
                              field("email", "secret"),
                              field("count", -3),
                              field("big", std::uint64_t{18446744073709551615u}),
                              field("ok", false),
                              field("elapsed_ms", 1.5),
                              field("ratio", 0.5),
                              debug_field("kind", "Io(NotFound)"),
                              error_field("error", "broken\rpipe"),
                              error_field("cause", "x")};
    Event event{Level::info, "vantor_x", "", fields, std::chrono::system_clock::time_point{}};
    // The two spaces after vantor_x surround the empty message. The carriage return is written as
    // a visible escape, so a value can't break the line.
    EXPECT_EQ(format_event(event),
              "1970-01-01T00:00:00.000Z INFO vantor_x  status=a b email=<redacted> count=-3 big=18446744073709551615 "
              "ok=false elapsed_ms=1.5 ratio=<redacted> kind=Io(NotFound) error=broken\\rpipe cause=<redacted>");
    Event control{Level::warn,
                  "vantor_x",
                  "tab\there\x01\x7f",
                  {},
                  std::chrono::system_clock::time_point{} + std::chrono::milliseconds(1234)};
    // A tab has a short escape, while other control characters are written as two hex digits in
    // braces. 1234 ms after the epoch prints as 00:00:01.234.
    EXPECT_EQ(format_event(control), "1970-01-01T00:00:01.234Z WARN vantor_x tab\\there\\u{01}\\u{7f}");
}

TEST(DiagnosticsLog, RotatesBeforeALineThatWouldPassTheLimit) {
    TempDir dir;
    auto folder = dir.path() / "diagnostics";
    std::filesystem::create_directories(folder);
    // The file starts at 1,048,001 bytes, close enough to the limit that one more short line fits
    // but a 600-byte text does not.
    write_file(log_file_path(folder, "app"), std::string(1'048'000, 'a') + "\n");
    // Each older file holds its own number, so the checks below can tell where it moved.
    for (int i = 1; i <= 4; ++i) write_file(log_file_path(folder, "app", i), "file " + std::to_string(i) + "\n");
    // The start line fits; the 600-byte line does not.
    ASSERT_EQ(run_program(dir.path(), "line 600"), 0);
    auto rotated = read_file(log_file_path(folder, "app", 1));
    // The old content and the start line move together into app.1.log, which shows that rotation
    // came after the start line was written.
    EXPECT_TRUE(rotated.starts_with(std::string(1'048'000, 'a') + "\n"));
    EXPECT_NE(rotated.find("diagnostics_started"), std::string::npos);
    auto current = lines_of(read_file(log_file_path(folder, "app")));
    // The line that caused the rotation is written whole to the new file and is alone there.
    ASSERT_EQ(current.size(), 1u);
    EXPECT_NE(current[0].find(" INFO vantor_desktop_ui::shell word word"), std::string::npos);
    // Four older files at most: what app.4.log held is gone.
    EXPECT_EQ(read_file(log_file_path(folder, "app", 2)), "file 1\n");
    // Each file moves up by one: "file 3" goes from app.3.log to app.4.log and replaces "file 4".
    EXPECT_EQ(read_file(log_file_path(folder, "app", 4)), "file 3\n");
    EXPECT_FALSE(std::filesystem::exists(log_file_path(folder, "app", 5)));
}

TEST(DiagnosticsLog, AnEmptyFileNeverRotates) {
    TempDir dir;
    ASSERT_EQ(run_program(dir.path(), "line 5000"), 0);
    auto folder = dir.path() / "diagnostics";
    EXPECT_FALSE(std::filesystem::exists(log_file_path(folder, "app", 1)));
    auto lines = lines_of(read_file(log_file_path(folder, "app")));
    // The start line and the shortened text both land in app.log. The text ends in an ellipsis,
    // three bytes in UTF-8, in place of what was cut.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("\xE2\x80\xA6"));  // capped at 2048 bytes
}

TEST(DiagnosticsLog, AFifoAtTheLogNameIsLeftAlone) {
    // Without a reader the open itself fails; with one it succeeds and the
    // kind check refuses it. Either way the program must not wait on it.
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "with a reader" : "without a reader");
        TempDir dir;
        auto folder = dir.path() / "diagnostics";
        std::filesystem::create_directories(folder);
        auto fifo = log_file_path(folder, "helper");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        platform::UniqueFd held;
        // O_NONBLOCK lets this open return at once although nobody has the FIFO open for writing.
        if (reader) held.reset(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        std::string err;
        // If the program hung, timeout would end it after a second and exit with 124. Status 0
        // also shows that starting the log counts as a success when its file can't be used,
        // because the program returns 2 otherwise.
        ASSERT_EQ(run_program(dir.path(), "helper", nullptr, &err, "timeout 1 "), 0);
        EXPECT_NE(err.find("[VantorDesktop] "), std::string::npos);
        EXPECT_NE(err.find(" INFO vantor_desktop_daemon::server helper_ready status=ok"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
        // The FIFO was not rotated away, and no other file was created beside it.
        EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{"helper.log"});
        if (reader) {
            char byte;
            // A read of 0 means end of file: the FIFO is empty and no writer holds it open. A byte
            // written earlier would give 1.
            EXPECT_EQ(::read(held.get(), &byte, 1), 0);  // nothing was written into it
        }
    }
}

TEST(DiagnosticsExport, ListsEveryFileOldestFirstAndRedactsAgain) {
    TempDir dir;
    auto folder = dir.path() / "diagnostics";
    std::filesystem::create_directories(folder);
    write_file(log_file_path(folder, "app", 2), "old app line\r\n");
    write_file(log_file_path(folder, "app"), "mail me at someone@example.com\nsecond\n");
    // The invalid UTF-8 byte ends the reading of this file: the line before it is exported, that
    // line and the rest are dropped, and the export goes on with helper.log.
    write_file(log_file_path(folder, "helper", 4), "oldest helper\nbad \xff byte\nnever read\n");
    write_file(log_file_path(folder, "helper"), "token=abc123\n");
    auto destination = dir.path() / "export.txt";
    ASSERT_TRUE(export_diagnostics(dir.path(), destination).has_value());
    // App files come before helper files, and within each the highest number, the oldest, comes
    // first. Numbers without a file get no heading. The CRLF of the first file becomes a plain
    // newline, and the address and token are hidden although they stood in the logs as plain text.
    EXPECT_EQ(read_file(destination),
              "Vantor Games diagnostics\n"
              "\n== app.2.log\nold app line\n"
              "\n== app.log\nmail me at <email>\nsecond\n"
              "\n== helper.4.log\noldest helper\n"
              "\n== helper.log\ntoken=<redacted>\n");
}

TEST(DiagnosticsExport, WithoutAFolderOnlyTheTitle) {
    TempDir dir;
    auto destination = dir.path() / "export.txt";
    // A missing log folder is not an error; the export still succeeds and writes its title.
    ASSERT_TRUE(export_diagnostics(dir.path(), destination).has_value());
    EXPECT_EQ(read_file(destination), "Vantor Games diagnostics\n");
    // The destination's parent folder is not created, so the export fails with NotFound.
    auto refused = export_diagnostics(dir.path(), dir.path() / "missing" / "export.txt");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), platform::ErrorKind::NotFound);
}

}  // namespace
}  // namespace vantor::diagnostics
