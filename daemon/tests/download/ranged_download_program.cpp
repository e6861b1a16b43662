// Runs one ranged download and prints its outcome, for tests that kill it
// part-way: ranged_download_program FOLDER DIGEST SIZE URL CA_BUNDLE

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <string>

#include "download/content_client.h"
#include "download/ranged.h"
#include "json/date_time.h"
#include "library/progress.h"
#include "library/records.h"
#include "runtime/watch.h"

int main(int argc, char** argv) {
    using namespace vantor;
    if (argc != 6) return 2;
    // Before the client, which must not outlive its run time.
    boost::asio::io_context io;
    library::GameContents store;
    store.path = argv[1];
    store.client = download::content_client(argv[5]);
    library::Delivery delivery{argv[4], json::DateTime(4'000'000'000, 0)};
    runtime::Watch<bool> stop(false);
    library::ProgressTarget progress(nullptr, "");
    auto done = boost::asio::co_spawn(
        io, download::ranged_download(argv[2], "pck", std::stoull(argv[3]), store, delivery, stop, progress),
        boost::asio::use_future);
    io.run();
    auto result = done.get();
    std::printf("%s\n", result ? "done" : std::string(json::to_json(result.error())).c_str());
    return result ? 0 : 1;
}
