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

using vantor::platform::debug_quote;

constexpr std::string_view kUsage = "usage: vantor-desktop-control status|catalog|shutdown [--data-dir ABSOLUTE_PATH]";

int fail_with(const std::string& report) {
    std::string line = "Error: " + report + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::filesystem::path data_dir;
    if (args.size() == 3) {
        if (args[1] != "--data-dir") return fail_with(debug_quote(kUsage));
        data_dir = std::string(args[2]);
    } else if (args.size() == 1) {
        auto dir = vantor::desktop_dir::default_desktop_dir();
        if (!dir) return fail_with(dir.error().report());
        data_dir = *dir;
    } else {
        return fail_with(debug_quote(kUsage));
    }

    namespace command = vantor::protocol::command;
    vantor::protocol::Command request;
    std::string_view word = args[0];
    if (!vantor::text::is_valid_utf8(word)) return fail_with(debug_quote("unknown command"));
    if (word == "status")
        request = command::Status{};
    else if (word == "catalog")
        request = command::Catalog{};
    else if (word == "shutdown")
        request = command::Shutdown{};
    else
        return fail_with(debug_quote("unknown command"));

    auto response = vantor::client::request_with_deadline(request, data_dir);
    if (!response) return fail_with(response.error().report());

    // The answer as this program reads it, written anew: what the reader
    // does not keep is not printed.
    std::string line = vantor::protocol::response_serialize(*response) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
        std::fputs("fault: writing the answer to standard output failed\n", stderr);
        return 101;
    }
    if (std::holds_alternative<vantor::protocol::response::Rejected>(*response))
        return fail_with(debug_quote("desktop command rejected"));
    return 0;
}
