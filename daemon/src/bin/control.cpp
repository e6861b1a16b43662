// vantor-desktop-control status|catalog|shutdown [--data-dir ABSOLUTE_PATH]
//
// Sends one command to the daemon running on a data directory and prints its
// answer as one line of JSON. It never starts a daemon and never retries.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "client/exchange.h"
#include "desktop_dir/desktop_dir.h"
#include "platform/io_error.h"
#include "text/utf8.h"

namespace {

using vantor::platform::ErrorKind;
using vantor::platform::IoError;

constexpr std::string_view kUsage = "usage: vantor-desktop-control status|catalog|shutdown [--data-dir ABSOLUTE_PATH]";

// One line for a person, never a debug structure.
int fail_with(std::string_view sentence) {
    std::string line = "Error: " + std::string(sentence) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

// What went wrong reaching the daemon of `dir`, as a sentence that names
// the folder.
std::string sentence_for(const IoError& error, const std::filesystem::path& dir) {
    const std::string folder = "the data folder " + dir.string();
    const std::string helper = "The Vantor Games helper of " + folder;
    if (error.has_message()) {
        const auto& message = error.message();
        if (message == "desktop directory must be absolute")
            return "The data folder " + dir.string() + " is not an absolute path.";
        if (message == "desktop directory must be a real directory")
            return "The data folder " + dir.string() + " is not a folder of its own: it is a file or a link.";
        if (message == "desktop directory cannot be a reparse point")
            return "The data folder " + dir.string() + " is not a plain folder.";
        if (message == "incompatible desktop control version")
            return helper + " speaks another version of the desktop protocol.";
        if (error.kind() == ErrorKind::InvalidData) return helper + " gave an answer this tool cannot read.";
        if (error.kind() == ErrorKind::UnexpectedEof) return helper + " closed the connection before it answered.";
    }
    switch (error.kind()) {
    case ErrorKind::NotFound:
    case ErrorKind::ConnectionRefused: {
        std::error_code ignored;
        if (!std::filesystem::exists(dir, ignored))
            return "The data folder " + dir.string() + " does not exist: no Vantor Games helper runs on it.";
        return "No Vantor Games helper is running on " + folder + ".";
    }
    case ErrorKind::PermissionDenied: return helper + " cannot be reached: permission denied.";
    case ErrorKind::TimedOut: return helper + " did not answer in time.";
    case ErrorKind::UnexpectedEof: return helper + " closed the connection before it answered.";
    default: return "The request to the Vantor Games helper of " + folder + " failed: " + error.to_string() + ".";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::filesystem::path data_dir;
    if (args.size() == 3) {
        if (args[1] != "--data-dir") return fail_with(kUsage);
        data_dir = std::string(args[2]);
    } else if (args.size() == 1) {
        auto dir = vantor::desktop_dir::default_desktop_dir();
        if (!dir) return fail_with("The default data folder cannot be found: no home folder is set.");
        data_dir = *dir;
    } else {
        return fail_with(kUsage);
    }

    namespace command = vantor::protocol::command;
    vantor::protocol::Command request;
    std::string_view word = args[0];
    constexpr std::string_view kUnknown = "Unknown command: the commands are status, catalog and shutdown.";
    if (!vantor::text::is_valid_utf8(word)) return fail_with(kUnknown);
    if (word == "status")
        request = command::Status{};
    else if (word == "catalog")
        request = command::Catalog{};
    else if (word == "shutdown")
        request = command::Shutdown{};
    else
        return fail_with(kUnknown);

    auto response = vantor::client::request_with_deadline(request, data_dir);
    if (!response) return fail_with(sentence_for(response.error(), data_dir));

    // The answer as this program reads it, written anew: what the reader
    // does not keep is not printed.
    std::string line = vantor::protocol::response_serialize(*response) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
        std::fputs("fault: writing the answer to standard output failed\n", stderr);
        return 101;
    }
    if (std::holds_alternative<vantor::protocol::response::Rejected>(*response))
        return fail_with("The Vantor Games helper of the data folder " + data_dir.string() + " rejected the command.");
    return 0;
}
