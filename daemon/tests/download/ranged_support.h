/*
 * Sets up real downloads against a local HTTPS server: a temporary folder holds the content store,
 * whose client is given the server's certificate bundle. A test registers a generated file with
 * the server, may plant a partial file or ask for a fault, then runs the download to its end on
 * the one io_context kept here and reads the server's request log to see what was asked. Files in
 * the store are named by the digest the server reported. Planting bytes fetched from the server
 * comes before asking for a fault, since that fetch is a request as well.
 */
#pragma once

// A content store beside the platform stand-in's game files, for the
// ranged download's tests.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

#include "download/content_client.h"
#include "download/ranged.h"
#include "json/date_time.h"
#include "json/value.h"
#include "library/progress.h"
#include "runtime/watch.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor::download::testing_support {

namespace fs = std::filesystem;

struct ServedFile {
    std::string name;
    std::string digest;
    std::uint64_t size = 0;
};

// A file that is missing or cannot be opened reads as an empty string, so an empty result does not
// prove that the file exists.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on.
inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline json::DateTime in_an_hour() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return json::DateTime(std::chrono::duration_cast<std::chrono::seconds>(now).count() + 3600, 0);
}

class Downloads {
public:
    Downloads() {
        store_.path = dir_.path() / "content";
        fs::create_directory(store_.path);
        store_.client = content_client(standin_.ca_bundle());
    }

    testing::PlatformStandIn& standin() { return standin_; }
    library::GameContents& store() { return store_; }

    // Files of the same size differ by their seed: by default, their name's.
    ServedFile serve(const std::string& name, std::uint64_t size, std::optional<int> chosen_seed = std::nullopt) {
        // The default seed lies between 0 and 999,999. Names are put into the JSON as they stand
        // and so must need no escaping.
        const int seed = chosen_seed.value_or(static_cast<int>(std::hash<std::string>{}(name) % 1'000'000));
        auto answer = standin_.call(
            "POST", "/files",
            R"({"name":")" + name + R"(","size":)" + std::to_string(size) + R"(,"seed":)" + std::to_string(seed) + "}");
        auto value = json::parse_tree(answer);
        return ServedFile{name, value->find("sha256")->as_string(), size};
    }
    // One fault for the file's next request(s) (see game_files.py).
    void fault(const ServedFile& file, const std::string& members) {
        standin_.call("POST", "/files/fault", R"({"name":")" + file.name + R"(",)" + members + "}");
    }
    // The file's first bytes, fetched by curl; the request log is then
    // cleared so that tests see only the download's requests.
    std::string read_file_prefix(const ServedFile& file, std::size_t n) {
        auto out = dir_.path() / "prefix";
        // Ranges include their last byte, so n = 1000 asks for 0-999. n must be at least 1, as 0 -
        // 1 would wrap round.
        std::string command = "curl -s --cacert '" + standin_.ca_bundle() + "' -r 0-" + std::to_string(n - 1) +
                              " -o '" + out.string() + "' " + url(file);
        if (std::system(command.c_str()) != 0) return {};
        standin_.reset();
        return read_file(out);
    }
    std::string url(const ServedFile& file) const { return standin_.origin() + "/files/" + file.name; }

    fs::path final_path(const ServedFile& file, const std::string& kind = "pck") const {
        return store_.path / (file.digest + "." + kind);
    }
    fs::path partial_path(const ServedFile& file, const std::string& kind = "pck") const {
        return store_.path / (file.digest + "." + kind + ".part");
    }

    std::expected<fs::path, library::Problem> run(const std::string& digest, const std::string& kind,
                                                  std::uint64_t size, const std::string& url,
                                                  json::DateTime expires = in_an_hour()) {
        // run() on the context returns once no work is left, so done.get() does not block; it
        // rethrows what the coroutine threw. The calling thread is held until then, so tests that
        // act during a download spawn their own coroutines or use a second thread.
        auto& context = io();
        library::Delivery delivery{url, expires};
        auto done = boost::asio::co_spawn(
            context, ranged_download(digest, kind, size, store_, delivery, stop_, *progress_), boost::asio::use_future);
        context.run();
        return done.get();
    }
    std::expected<fs::path, library::Problem> run(const ServedFile& file) {
        return run(file.digest, "pck", file.size, url(file));
    }

    // The Range header of each logged request for the file ("" for none).
    std::vector<std::string> ranges_asked(const ServedFile& file) {
        std::vector<std::string> ranges;
        auto log = json::parse_tree(standin_.log());
        for (const auto& entry : log->as_array()) {
            if (entry.find("path")->as_string() != "/files/" + file.name) continue;
            std::string range;
            for (const auto& header : entry.find("headers")->as_array()) {
                if (header.as_array()[0].as_string() == "Range") range = header.as_array()[1].as_string();
            }
            ranges.push_back(range);
        }
        return ranges;
    }
    // The headers of the file's last logged request.
    std::vector<std::pair<std::string, std::string>> last_headers(const ServedFile& file) {
        std::vector<std::pair<std::string, std::string>> headers;
        auto log = json::parse_tree(standin_.log());
        for (const auto& entry : log->as_array()) {
            if (entry.find("path")->as_string() != "/files/" + file.name) continue;
            // Each matching entry replaces the one before, so what remains belongs to the last
            // request.
            headers.clear();
            for (const auto& header : entry.find("headers")->as_array())
                headers.emplace_back(header.as_array()[0].as_string(), header.as_array()[1].as_string());
        }
        return headers;
    }

    runtime::Watch<bool>& stop() { return stop_; }
    // The run time the content client is bound to; it outlives the client.
    boost::asio::io_context& io() {
        // A run that has used up its work leaves the context stopped, and a later run() would
        // return at once without this restart. It must not be called while a run is in progress.
        io_.restart();
        return io_;
    }
    void set_progress(std::unique_ptr<library::ProgressTarget> target) { progress_ = std::move(target); }
    library::ProgressTarget& progress() { return *progress_; }
    const fs::path& dir() const { return dir_.path(); }

private:
    // Members are destroyed in reverse order, so the store with its client goes before the folder,
    // the server and the io_context.
    boost::asio::io_context io_;
    testing::PlatformStandIn standin_;
    testing::TempDir dir_;
    library::GameContents store_;
    runtime::Watch<bool> stop_{false};
    std::unique_ptr<library::ProgressTarget> progress_ = std::make_unique<library::ProgressTarget>(nullptr, "");
};

}  // namespace vantor::download::testing_support
