// The update feed over HTTPS against a Python server: the manifest at its
// fixed path, a package without Content-Length in slow pieces, a refused
// status.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "json/value.h"
#include "native/update/feed.h"
#include "tests/support/base64.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace vantor::ui::update {
namespace {

TEST(UpdateFeed, ChecksAndDownloadsOverHttps) {
    testing::TempDir dir;
    const auto d = testing::shell_quote(dir.path().string());
    testing::write_file(dir.path() / "package", std::string(40'000, 'p'));
    ASSERT_EQ(std::system(("cd " + d +
                           " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                           "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout tls.key -out tls.pem "
                           "2>/dev/null && minisign -G -W -p k.pub -s k.key >/dev/null && "
                           "minisign -S -s k.key -t version:1.1.0 -m package >/dev/null")
                              .c_str()),
              0);
    const auto signature = testing::base64(testing::read_file(dir.path() / "package.minisig"));
    // Port 0 lets the system pick a free port, which is the first line printed; each request then
    // prints its path and Accept header. Output is flushed because it goes into a pipe. The
    // package goes out as four pieces of 10000 bytes, and closing the connection marks its end.
    // The server leaves after exactly four requests: manifest and package, twice.
    testing::write_file(dir.path() / "server.py", R"(
import http.server, ssl, sys, time, os
os.chdir(sys.argv[1])
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print(self.path, self.headers['Accept'], flush=True)
        if self.path == '/desktop/production/latest.json':
            body = open('manifest.json', 'rb').read()
            self.send_response(200); self.send_header('Content-Length', str(len(body))); self.end_headers()
            self.wfile.write(body)
        elif self.path == '/package':
            self.send_response(200); self.end_headers()
            data = open('package', 'rb').read()
            for at in range(0, len(data), 10000):
                self.wfile.write(data[at:at + 10000]); self.wfile.flush(); time.sleep(0.1)
        else:
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers()
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain('tls.pem', 'tls.key')
s.socket = ctx.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
for _ in range(4): s.handle_request()
)");
    // The server opens manifest.json anew for each request, so rewriting it changes the next
    // answer without a restart.
    auto manifest = [&](const std::string& port, const std::string& path) {
        testing::write_file(dir.path() / "manifest.json",
                            R"({"version":"1.1.0","platforms":{"linux-x86_64":{"url":"https://127.0.0.1:)" + port +
                                path + R"(","signature":")" + signature + R"("}}})");
    };
    // The real port is known only once the server runs; this copy is replaced before the first
    // request.
    manifest("0", "/package");
    FILE* server = ::popen(("/usr/bin/python3 " + d + "/server.py " + d).c_str(), "r");
    ASSERT_NE(server, nullptr);
    // Blocks until the server prints a line; gives an empty string once the pipe has ended.
    auto read_line = [&] {
        char line[1024] = {};
        if (std::fgets(line, sizeof line, server) == nullptr) return std::string();
        std::string out(line);
        if (out.ends_with('\n')) out.pop_back();
        return out;
    };
    const auto port = read_line();
    manifest(port, "/package");

    // The certificate is self-signed, so the feed is given it as a file to accept this server.
    auto feed = http_feed("https://127.0.0.1:" + port, (dir.path() / "tls.pem").string());
    feed.key = *parse_public_key_file(testing::read_file(dir.path() / "k.pub"));
    std::vector<std::string> events;
    feed.emit = [&](const json::Value& payload) { events.push_back(json::to_text(payload)); };
    Updates updates;
    auto checked = check_update(updates, "1.0.14", feed);
    ASSERT_TRUE(checked) << checked.error();
    // The pipe kept these lines during the check, so they can be read afterwards, in request
    // order.
    EXPECT_EQ(read_line(), "/desktop/production/latest.json application/json");
    EXPECT_EQ(read_line(), "/package application/octet-stream");
    // Pieces 100 ms apart: some progress, never a total, then ready.
    ASSERT_GE(events.size(), 3u);
    for (const auto& event : events) EXPECT_NE(event.find(R"("total":null)"), std::string::npos) << event;
    // 40000 is the full package size, so ready came only after the last piece.
    EXPECT_NE(events.back().find(R"("phase":"ready","received":40000)"), std::string::npos) << events.back();

    // The manifest itself stays valid, so the check gets as far as the download and fails there
    // with the 404.
    manifest(port, "/missing");
    Updates failing;
    checked = check_update(failing, "1.0.14", feed);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Download request failed with status: 404");
    EXPECT_EQ(failing.view()->phase, Phase::failed);
    // pclose waits for the server to exit, which needs all four requests made; a test with fewer
    // would hang here.
    EXPECT_EQ(::pclose(server), 0);
}

TEST(UpdateFeed, OnlyHttpsFeeds) {
    auto feed = http_feed("http://127.0.0.1:1", "");
    // Making the feed reports nothing; the failure shows only when the manifest is fetched.
    auto manifest = feed.fetch_manifest();
    EXPECT_FALSE(manifest);
}

}  // namespace
}  // namespace vantor::ui::update
