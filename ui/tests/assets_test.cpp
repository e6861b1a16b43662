// The embedded table against the folder it was built from, checked with the
// real brotli and openssl tools as peers; the page server's fallbacks and the
// policy it sends with HTML pages.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "framework/content_policy.h"
#include "native/app_context.h"
#include "native/embedded_assets.h"

namespace vantor::ui {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened gives an empty
// string and no failure here, so the caller's comparison has to tell.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects what the shell command writes to standard output; its standard error stays with the
// test's own. The loop takes whole blocks by count, so zero bytes in the output are kept. If no
// pipe can be opened the result is empty.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    // pclose waits for the command and gives its status. A failure is recorded without ending the
    // test, and the output is still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// Single quotes keep spaces in a path away from the shell. The path itself must hold no single
// quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Built at the first call and kept until the process ends, so what the tests get from it by
// reference or pointer stays valid.
const framework::AssetTable& table() {
    static const framework::AssetTable assets = embedded_assets();
    return assets;
}

TEST(EmbeddedAssets, EveryFileDecodesToTheFolderBytes) {
    const fs::path root = VANTOR_UI_ASSETS_DIR;
    // Keys take the table's form: the path below the root, with forward slashes and a leading one,
    // as in "/assets/api.js".
    std::set<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
        if (entry.is_regular_file()) keys.insert("/" + entry.path().lexically_relative(root).generic_string());
    }
    // Equal counts here, and each entry found among the keys below, catch both a file left out of
    // the table and an entry with no file.
    ASSERT_EQ(table().entries().size(), keys.size());
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path scratch = fs::temp_directory_path() / ("vantor-assets-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    for (const auto& entry : table().entries()) {
        ASSERT_TRUE(keys.contains(std::string(entry.key))) << entry.key;
        // The leading slash has to go: joined to the root, "/index.html" counts as an absolute
        // path and would replace the root.
        const std::string plain = read_file(root / std::string(entry.key).substr(1));
        auto ours = framework::decompress(entry.stored);
        ASSERT_TRUE(ours) << entry.key;
        EXPECT_EQ(*ours, plain) << entry.key;
        // The brotli tool reads the stored stream the same way.
        const fs::path stored = scratch / "stored.br";
        // The unnamed stream closes at the end of this statement, so the whole file is written
        // before brotli opens it. Each entry overwrites the last one's.
        std::ofstream(stored, std::ios::binary)
            .write(reinterpret_cast<const char*>(entry.stored.data()),
                   static_cast<std::streamsize>(entry.stored.size()));
        EXPECT_EQ(run("brotli -d -c " + quoted(stored)), plain) << entry.key;
        // Small or incompressible files may grow a little when stored: one of 100 bytes may take
        // up to 115.
        EXPECT_LT(entry.stored.size(), plain.size() + 16) << entry.key;
    }
    fs::remove_all(scratch);
}

TEST(EmbeddedAssets, ScriptDigestsMatchOpenssl) {
    const fs::path root = VANTOR_UI_ASSETS_DIR;
    // Gathered in table order and compared as a list, so script_digests() must keep that order
    // too.
    std::vector<std::string> expected;
    for (const auto& entry : table().entries()) {
        if (!entry.key.ends_with(".js")) continue;
        // The digest is 32 raw bytes, which base64 turns into 44 characters and a newline; the
        // loop below takes the newline off, since it would break the source expression.
        auto digest =
            run("openssl dgst -sha256 -binary " + quoted(root / std::string(entry.key).substr(1)) + " | base64");
        while (!digest.empty() && digest.back() == '\n') digest.pop_back();
        expected.push_back("'sha256-" + digest + "'");
    }
    // Without a script in the table, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(table().script_digests(), expected);
}

// The window's text font is asked with the document: the preload names the
// same embedded file that the main style sheet draws the text with.
TEST(EmbeddedAssets, TheTextFontIsAskedWithTheDocument) {
    auto page = framework::decompress(table().find("/index.html")->stored);
    ASSERT_TRUE(page);
    // The group leaves out the "./" of the link, so "./assets/x.woff2" gives "assets/x.woff2", and
    // one slash in front makes it a table key.
    const std::regex preload(
        R"re(<link rel="preload" as="font" type="font/woff2" href="\./(assets/[^"]+\.woff2)" crossorigin)re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(*page, found, preload)) << *page;
    const std::string font = found[1];
    EXPECT_NE(font.find("geist-latin-wght-normal-"), std::string::npos) << font;
    ASSERT_NE(table().find("/" + font), nullptr) << font;
    bool drawn = false;
    for (const auto& entry : table().entries()) {
        if (!entry.key.starts_with("/assets/index-") || !entry.key.ends_with(".css")) continue;
        auto sheet = framework::decompress(entry.stored);
        // The sheet is searched for the bare file name, without "assets/". One matching sheet is
        // enough.
        drawn = drawn || (sheet && sheet->find(font.substr(std::string("assets/").size())) != std::string::npos);
    }
    EXPECT_TRUE(drawn) << font;
}

TEST(PageServer, PathFallbacks) {
    // The cases cover an empty path, a page named without ".html", a missing leading or extra
    // trailing slash, and a percent escape (%63 is "c"). Unknown paths and a bare folder get the
    // index page.
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/checkout", "/checkout.html"},
        {"/checkout.html", "/checkout.html"},
        {"checkout.html", "/checkout.html"},
        {"/checkout/", "/checkout.html"},
        {"/%63heckout.html", "/checkout.html"},
        {"/no-such-page", "/index.html"},
        {"/no/such.html", "/index.html"},
        {"/assets", "/index.html"},
    };
    for (const auto& c : cases) {
        auto served = framework::serve_asset(table(), c.path, content_security_policy());
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
        EXPECT_EQ(served->mime_type, "text/html") << c.path;
    }
    // The fallback needs an index page in the table; an empty table gives no result at all.
    EXPECT_FALSE(framework::serve_asset(framework::AssetTable{}, "/", content_security_policy()));
}

TEST(PageServer, PolicyOnEveryAsset) {
    for (const auto& entry : table().entries()) {
        // Goes through scripts, styles and fonts as well as pages: each must come back under its
        // own key and with a policy.
        auto served = framework::serve_asset(table(), entry.key, content_security_policy());
        ASSERT_TRUE(served) << entry.key;
        EXPECT_EQ(served->key, entry.key);
        ASSERT_TRUE(served->content_security_policy) << entry.key;
        auto directives = framework::parse_policy(*served->content_security_policy);
        ASSERT_EQ(directives.size(), 11u);
        // The served script-src is 'self' followed by the digests in table order.
        std::vector<std::string> script_src = {"'self'"};
        for (const auto& d : table().script_digests()) script_src.push_back(d);
        EXPECT_EQ(directives[1].name, "script-src");
        EXPECT_EQ(directives[1].sources, script_src);
        // Apart from script-src, each directive must hold the same sources as the policy passed
        // in, at the same position.
        auto plain = framework::parse_policy(content_security_policy());
        for (std::size_t i = 0; i < directives.size(); ++i) {
            if (i == 1) continue;
            EXPECT_EQ(directives[i].sources, plain[i].sources) << directives[i].name;
        }
    }
}

TEST(PageServer, MimeTypes) {
    struct Case {
        const char* key;
        const char* type;
    } cases[] = {{"/a.js", "text/javascript"}, {"/a.css", "text/css"},
                 {"/a.woff2", "font/woff2"},   {"/a.svg", "image/svg+xml"},
                 {"/a.webp", "image/webp"},    {"/a.jpg", "image/jpeg"},
                 {"/a.png", "image/png"},      {"/a", "application/octet-stream"}};
    // The type comes from the name alone, so these keys need not be in the table. A name without
    // an extension gets the general binary type.
    for (const auto& c : cases) EXPECT_EQ(framework::mime_type_for(c.key), c.type) << c.key;
}

}  // namespace
}  // namespace vantor::ui
