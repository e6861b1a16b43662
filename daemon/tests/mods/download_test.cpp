/*
 * Runs download_release_file against a scripted local platform server and checks what comes back,
 * what lands in the download folder and how many requests were made. One server is shared by the
 * whole suite and reset before each test, while the temporary folder is new for each test. A test
 * scripts a reply with serve(), runs the request through fetch(), then compares the result with
 * the pinned content, the file on disk or the request log. The script has to be in place before a
 * fetch that is expected to reach the server.
 */
#include "mods/download.h"

#include <gtest/gtest.h>

#include "mod_archives.h"
#include "tests/support/platform_standin.h"
#include "tests/support/run_awaitable.h"

namespace vantor::mods {
namespace {

namespace fs = std::filesystem;
using namespace vantor::testing;
using namespace vantor::mods::testing_archives;

class ModDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new PlatformStandIn();
        // The content client trusts the stand-in's CA through this file.
        ::setenv("VANTOR_PLATFORM_ENDPOINTS", standin_->endpoints_file().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete standin_;
        standin_ = nullptr;
    }
    // Clearing the shared server per test keeps gets() honest, since it counts requests over the
    // whole log.
    void SetUp() override { standin_->reset(); }

    // Digest and size come from content, not from what serve() was given, so a test makes a bad
    // download simply by serving another body.
    DownloadRequest request() const {
        return {dir.path() / "mods", standin_->origin() + path, sha256_hex(content), content.size(), {}};
    }
    // The extra text is pasted into the JSON object as it stands, so it must begin with a comma.
    // The body travels as hex, which lets it hold any bytes.
    void serve(const std::string& body, const std::string& extra = "") {
        standin_->script(R"({"path": ")" + path + R"(", "status": 200, "body_hex": ")" + hex(body) + "\"" + extra +
                         "}");
    }
    std::expected<std::string, std::string> fetch() { return run_awaitable(download_release_file(request())); }
    int gets() {
        const std::string log = standin_->log();
        int count = 0;
        // Two requests leave four matches in the log and give 2.
        for (auto at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) ++count;
        // "path" and "raw_path" both name it.
        return count / 2;
    }

    static PlatformStandIn* standin_;
    TempDir dir;
    std::string content = std::string(200'000, 'z') + "end";
    // Built from content, so it must stay declared after it: members are initialized in
    // declaration order.
    std::string path = "/desktop/production/mods/quillrock/" + sha256_hex(content) + ".zip";
};

PlatformStandIn* ModDownload::standin_ = nullptr;

TEST_F(ModDownload, FetchesOnceThenUsesTheVerifiedCopy) {
    serve(content);
    EXPECT_EQ(fetch(), content);
    const std::string log = standin_->log();
    EXPECT_NE(log.find(R"(["User-Agent", "Vantor-Games"])"), std::string::npos) << log;
    EXPECT_EQ(log.find("Authorization"), std::string::npos);
    EXPECT_EQ(read_file(dir.path() / "mods/downloads" / (sha256_hex(content) + ".zip")), content);
    // No new reply is scripted here; the count of one request below shows that this result came
    // from the file on disk.
    EXPECT_EQ(fetch(), content);
    EXPECT_EQ(gets(), 1);
    // A cached copy with one byte changed is fetched again and replaced.
    std::string changed = content;
    changed[7] = 'y';
    write_file(dir.path() / "mods/downloads" / (sha256_hex(content) + ".zip"), changed);
    serve(content);
    EXPECT_EQ(fetch(), content);
    EXPECT_EQ(gets(), 2);
    EXPECT_EQ(read_file(dir.path() / "mods/downloads" / (sha256_hex(content) + ".zip")), content);
}

TEST_F(ModDownload, Faults) {
    struct Case {
        std::string body;
        std::string extra;
        std::string message;
    };
    // The pinned size is 200003 bytes. One byte more is reported as too large, while 200002 bytes,
    // or the right length with a different first byte, is reported as a mismatch. The remaining
    // rows cover a body cut short, an error status and a dropped connection, each with its own
    // message.
    const std::vector<Case> cases = {
        {content + "!", "", "The download exceeded its verified size."},
        {content.substr(1), "", "The download did not match its verified release. Nothing was installed."},
        {"x" + content.substr(1), "", "The download did not match its verified release. Nothing was installed."},
        {content, R"(, "cut_after": 1000)", "The download stopped. Try again."},
        {"{}", R"(, "status": 404)", "Quillrock's download is unavailable. Try again later."},
        {content, R"(, "drop": true)", "The download stopped. Check your connection and retry."},
    };
    for (const auto& [body, extra, message] : cases) {
        serve(body, extra);
        EXPECT_EQ(fetch(), std::unexpected(message)) << extra << " " << body.size();
        // A failed download must leave nothing under the final name.
        EXPECT_FALSE(fs::exists(dir.path() / "mods/downloads" / (sha256_hex(content) + ".zip")));
    }
}

}  // namespace
}  // namespace vantor::mods
