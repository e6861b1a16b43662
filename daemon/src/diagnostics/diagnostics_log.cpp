/*
 * Formats events into single lines, redacts them, echoes them to standard error and appends them
 * to a size-limited log file. Events arrive through the process-wide receiver, which is installed
 * once, either with a folder or without one; log_diagnostics_started can supply the folder later.
 * The file is opened by the first write that has a folder, and one mutex guards the folder, the
 * descriptor and the size. A panic hook sends a last line down the same path. Export reads the
 * files of both programs back and redacts each line again.
 */
#include "diagnostics/diagnostics_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>

#include "diagnostics/panic.h"
#include "diagnostics/redaction.h"
#include "environment/build.h"
#include "platform/directories.h"
#include "platform/known_folders.h"
#include "platform/unique_fd.h"
#include "text/utf8.h"

namespace vantor::diagnostics {

namespace {

constexpr std::string_view kTarget = "vantor_desktop_daemon::diagnostics";

// Field names whose text values may be written.
constexpr std::array<std::string_view, 29> kAllowed{
    "attempt",        "build",          "close",      "code",        "commit",        "component",
    "declared_bytes", "drain",          "elapsed_ms", "environment", "eof",           "error",
    "error_class",    "game",           "kind",       "operation",   "outcome",       "pid",
    "reason",         "received_bytes", "request_id", "result",      "sandbox",       "serialized_bytes",
    "stage",          "status",         "trace_id",   "version",     "written_bytes",
};

bool allowed(std::string_view name) {
    for (auto a : kAllowed) {
        if (a == name) return true;
    }
    return false;
}

// A value can hold anything; a line break in it must not start a line that
// looks like one of ours.
void append_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            out += "\\u{";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
            out += '}';
        } else {
            // Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 characters whole.
            out += c;
        }
    }
}

void append_time(std::string& out, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Floor rounds towards the past, so the time of day below is never negative, even before 1970.
    // A time 1.5 s after the epoch prints as 1970-01-01T00:00:01.500Z.
    auto ms = floor<milliseconds>(time);
    auto day = floor<days>(ms);
    year_month_day date{day};
    hh_mm_ss clock{ms - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    out += buffer;
}

// Integers and booleans are written under any name; floating-point and text-like values need a
// name on the allow-list. A field "token" therefore shows 5 for the number 5 but <redacted> for
// the text "abc".
void append_value(std::string& out, const Field& f) {
    const FieldValue& v = f.value;
    switch (v.kind) {
    case FieldValue::Kind::i64: out += std::to_string(v.i); return;
    case FieldValue::Kind::u64: out += std::to_string(v.u); return;
    case FieldValue::Kind::boolean: out += v.b ? "true" : "false"; return;
    default: break;
    }
    if (!allowed(f.name)) {
        out += "<redacted>";
        return;
    }
    if (v.kind == FieldValue::Kind::f64) {
        char buffer[32];
        // to_chars gives the shortest text that reads back as the same double, at most 24
        // characters, and adds no terminator, hence the append up to end.
        auto end = std::to_chars(buffer, buffer + sizeof buffer, v.d).ptr;
        out.append(buffer, end);
        return;
    }
    append_escaped(out, v.text);
}

// The receiver behind the log. home_, component_ and echo_ keep their values after construction
// and are read without the lock; folder_, file_ and size_ are touched only while mutex_ is held.
class DiagnosticsWriter final : public Receiver {
public:
    // Without a folder, lines go to standard error only until one is attached.
    DiagnosticsWriter(std::optional<std::filesystem::path> folder, std::string component,
                      std::optional<std::string> home)
        : home_(std::move(home)), folder_(std::move(folder)), component_(std::move(component)) {}

    // Only stores the folder; the next write opens the file. It is called at most once, on a
    // writer that started without a folder, so no file is open yet.
    void attach(std::filesystem::path folder) {
        std::lock_guard lock(mutex_);
        folder_ = std::move(folder);
    }

    // Relies on the order of the Level values, from trace up to error. The prefix test keeps out
    // events whose target is not one of our modules.
    bool enabled(Level level, std::string_view target) const override {
        return level >= Level::info && target.starts_with("vantor_");
    }

    void write(const Event& event) override {
        // Formatting, redaction and the echo run before the lock is taken, so they do not hold up
        // other threads. Redaction covers the whole line, so both outputs get the same cleaned
        // text.
        std::string line = redact_text(format_event(event), home_);
        if (echo_) {
            std::string echoed = "[VantorDesktop] " + line + "\n";
            [[maybe_unused]] auto ignored = ::write(STDERR_FILENO, echoed.data(), echoed.size());
        }
        line += '\n';
        std::lock_guard lock(mutex_);
        if (!folder_) return;
        // A failed open loses this line for the file only; file_ stays empty, so the next event
        // tries again.
        if (!file_ && !open()) return;
        // Rotates before a line that would pass the limit. At 1,048,500 bytes a 76-byte line still
        // fits exactly, while a 100-byte line goes to a new file. The test for zero keeps an
        // oversized line from rotating an empty file.
        if (size_ != 0 && size_ + line.size() > kRotateBytes) {
            rotate();
            if (!open()) return;
        }
        if (write_all(line)) size_ += line.size();
    }

private:
    // Opens or creates the current log and sets size_. O_APPEND puts each write at the end,
    // O_NOFOLLOW refuses a link at the log's name, and mode 0600 limits a new file to its owner.
    bool open() {
        auto path = log_file_path(*folder_, component_);
        // O_NONBLOCK and the kind check: a fifo or a device planted at the
        // log's name is left alone (the line still reaches standard error).
        file_.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        struct stat st {};
        // Checks the opened descriptor rather than the path, so the file examined is the one that
        // will be written.
        if (file_ && (::fstat(file_.get(), &st) != 0 || !S_ISREG(st.st_mode))) file_.reset();
        if (!file_) return false;
        // Bytes left by earlier runs count towards the rotation limit.
        off_t end = ::lseek(file_.get(), 0, SEEK_END);
        size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        return true;
    }

    // Leaves no file open, so the caller must call open() before writing. The descriptor is closed
    // first because it would otherwise follow the renamed file.
    void rotate() {
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove(log_file_path(*folder_, component_, kRotatedFiles), ignored);
        // Goes from the oldest down so that no file is overwritten before it has moved: .3 to .4,
        // .2 to .3, .1 to .2, then the current log to .1. Errors are ignored because the older
        // files may not exist yet.
        for (int i = kRotatedFiles - 1; i >= 0; --i) {
            auto from = i == 0 ? log_file_path(*folder_, component_) : log_file_path(*folder_, component_, i);
            std::filesystem::rename(from, log_file_path(*folder_, component_, i + 1), ignored);
        }
        size_ = 0;
    }

    // Continues after short writes and interrupted calls; any other failure gives up on the rest
    // of the line.
    bool write_all(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::write(file_.get(), data.data(), data.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    std::optional<std::string> home_;
    std::mutex mutex_;
    platform::UniqueFd file_;
    std::optional<std::filesystem::path> folder_;
    std::string component_;
    std::uint64_t size_ = 0;
    bool echo_ = true;
};

std::atomic<bool> g_started{false};
// Borrowed pointer for attaching a folder later. It stays valid because an installed receiver is
// never destroyed.
std::atomic<DiagnosticsWriter*> g_writer{nullptr};
PanicHook g_previous_hook = nullptr;

// Runs before the crash report's hook: the log line comes first.
void diagnostics_panic_hook(std::string_view text, const std::source_location* location) {
    // Without a location the reason stays "std::terminate"; with one it is file and line, such as
    // "main.cpp:42". The panic text itself is not logged, only handed on to the previous hook.
    std::string reason = "std::terminate";
    if (location != nullptr) reason = std::string(location->file_name()) + ':' + std::to_string(location->line());
    error(kTarget, "panic", {field("reason", reason)});
    if (g_previous_hook != nullptr) g_previous_hook(text, location);
}

}  // namespace

std::optional<std::string> home_text() {
    auto home = platform::home_dir();
    if (!home) return std::nullopt;
    return text::to_utf8_lossy(home->native());
}

std::filesystem::path diagnostics_dir(const std::filesystem::path& data_dir) { return data_dir / "diagnostics"; }

std::filesystem::path log_file_path(const std::filesystem::path& folder, std::string_view component,
                                    std::optional<int> index) {
    std::string name(component);
    if (index) name += "." + std::to_string(*index);
    return folder / (name + ".log");
}

std::string format_event(const Event& event) {
    std::string line;
    line.reserve(128);
    append_time(line, event.time);
    line += ' ';
    line += level_name(event.level);
    line += ' ';
    line += event.target;
    line += ' ';
    std::string_view message = event.message;
    // A text field named "message" replaces the event's own message, the last one winning, and is
    // skipped in the field loop below. One of another kind is treated as an ordinary field.
    for (const Field& f : event.fields) {
        if (f.name == "message" && f.value.kind == FieldValue::Kind::text) message = f.value.text;
    }
    append_escaped(line, message);
    for (const Field& f : event.fields) {
        if (f.name == "message" && f.value.kind == FieldValue::Kind::text) continue;
        line += ' ';
        line += f.name;
        line += '=';
        append_value(line, f);
    }
    return line;
}

namespace {

// Installs the process's writer once; false when another receiver is there.
bool install_writer(std::optional<std::filesystem::path> folder, std::string_view component) {
    auto writer = std::make_unique<DiagnosticsWriter>(std::move(folder), std::string(component), home_text());
    // Taken before the move, since writer is empty afterwards. The hook is set only once the
    // receiver is in place, so that its line has somewhere to go.
    DiagnosticsWriter* raw = writer.get();
    if (!install_receiver(std::move(writer))) return false;
    g_writer = raw;
    g_previous_hook = set_panic_hook(diagnostics_panic_hook);
    return true;
}

}  // namespace

bool start_diagnostics_on_stderr(std::string_view component) {
    if (g_writer.load() != nullptr) return false;
    return install_writer(std::nullopt, component);
}

bool log_diagnostics_started(const std::filesystem::path& data_dir, std::string_view component) {
    // The exchange lets a single caller through, even when two threads start the log at once.
    if (g_started.exchange(true)) return false;
    auto folder = diagnostics_dir(data_dir);
    if (!platform::create_private_directories(folder)) return false;
    // A writer already on standard error gains the folder; otherwise a new one is installed with
    // the folder from the start.
    if (DiagnosticsWriter* writer = g_writer.load()) {
        writer->attach(folder);
    } else if (!install_writer(folder, component)) {
        return false;
    }
    // Each of these field names is on the allow-list, so the values appear in clear.
    info(kTarget, "diagnostics_started",
         {field("component", component), field("version", environment::kReleaseVersion),
          field("commit", environment::source_commit()),
          field("environment", environment::environment_name(environment::kBuildEnvironment))});
    return true;
}

platform::IoResult<void> export_diagnostics(const std::filesystem::path& data_dir,
                                            const std::filesystem::path& destination) {
    // Replaces an existing destination. The deleter closes the file on every return path; after a
    // failure the part already written stays on disk.
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(destination.c_str(), "wb"), &std::fclose);
    if (!out) return platform::fail_last_os_error();
    // Must come before the first write to the stream.
    std::setvbuf(out.get(), nullptr, _IOFBF, 8192);
    auto put = [&](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    };
    if (!put("Vantor Games diagnostics\n")) return platform::fail_last_os_error();

    auto home = home_text();
    auto folder = diagnostics_dir(data_dir);
    for (std::string_view component : {"app", "helper"}) {
        // For "app" the order is app.4.log down to app.1.log, then app.log. Missing files are
        // skipped, since a young log has few rotations.
        for (int index = kRotatedFiles; index >= 0; --index) {
            auto path = index == 0 ? log_file_path(folder, component) : log_file_path(folder, component, index);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            std::ifstream in(path, std::ios::binary);
            if (!in) continue;
            std::string title = path.filename().string();
            if (!text::is_valid_utf8(title)) title = std::string(component);
            if (!put("\n== " + title + "\n")) return platform::fail_last_os_error();
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                // Invalid UTF-8 ends this file's section, but the export goes on with the next
                // file.
                if (!text::is_valid_utf8(line)) break;
                if (!put(redact_text(line, home) + "\n")) return platform::fail_last_os_error();
            }
        }
    }
    // Brings out an error in the last buffered bytes, which the closing deleter would not report.
    if (std::fflush(out.get()) != 0) return platform::fail_last_os_error();
    return {};
}

}  // namespace vantor::diagnostics
