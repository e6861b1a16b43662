// The endpoints library on its own: the build's addresses and the
// stand-in's endpoints file, linked without the HTTP client.

#include "environment/endpoints.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

// Checks the compiled-in addresses. A captcha origin must be set, while the proxy, the extra
// certificate and the CA bundle stay unset, so a normal build connects directly.
TEST(EndpointsTest, TheBuildNamesACaptchaOriginAndNoProxy) {
    auto endpoints = environment::build_endpoints();
    EXPECT_TRUE(endpoints.website_origin.starts_with("https://"));
    // Asserted because the next line dereferences the optional; a plain expectation would carry on
    // and read an empty one.
    ASSERT_TRUE(endpoints.captcha_origin);
    EXPECT_TRUE(endpoints.captcha_origin->starts_with("https://"));
    EXPECT_FALSE(endpoints.web_proxy);
    EXPECT_FALSE(endpoints.web_certificate);
    EXPECT_TRUE(endpoints.ca_bundle.empty());
}

#if defined(VANTOR_PLATFORM_OVERRIDE)

// Gives each test its own directory for an endpoints file. The tests exist only in builds with the
// platform override.
class EndpointsFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& text) {
        auto path = (dir_.path() / "endpoints.json").string();
        // The stream is a temporary, so it is closed at the end of this statement and the text is
        // on disk before the path is returned. Truncation lets one test write several cases to the
        // same name.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    testing::TempDir dir_;
};

TEST_F(EndpointsFileTest, ReadsTheWebFieldsWhenPresent) {
    // Uses a different value for each address, so a field filled from the wrong key would be
    // noticed.
    auto read = environment::read_endpoints_file(write(
        R"({"auth_origin": "https://127.0.0.1:1", "api_origin": "https://127.0.0.1:2",
            "website_origin": "https://www.vantor.test", "ca_bundle": "/tmp/ca.crt",
            "publishable_key": "k", "control_port": 9,
            "web_proxy": "http://127.0.0.1:3", "web_certificate": "/tmp/server.crt",
            "captcha_origin": "https://captcha.vantor.test", "analytics_origin": "https://127.0.0.1:4"})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->analytics_origin, "https://127.0.0.1:4");
    // The file does not mention an update feed, and the read still succeeds with the field unset.
    EXPECT_EQ(read->update_feed_origin, std::nullopt);
    EXPECT_EQ(read->website_origin, "https://www.vantor.test");
    EXPECT_EQ(read->publishable_key, "k");
    EXPECT_EQ(read->web_proxy, "http://127.0.0.1:3");
    EXPECT_EQ(read->web_certificate, "/tmp/server.crt");
    EXPECT_EQ(read->captcha_origin, "https://captcha.vantor.test");
}

TEST_F(EndpointsFileTest, TheWebFieldsAreOptionalAndTheOriginsAreNot) {
    struct Case {
        const char* text;
        bool readable;
    };
    // A required origin behaves differently from a web field: website_origin as the number 3 makes
    // the file unreadable, while web_proxy as the number 1 is merely treated as absent. An empty
    // ca_bundle is accepted. Valid JSON that is not an object fails just as broken text does.
    const Case cases[] = {
        {R"({"auth_origin": "a", "api_origin": "b", "website_origin": "c", "ca_bundle": ""})", true},
        // A web field of another type counts as absent.
        {R"({"auth_origin": "a", "api_origin": "b", "website_origin": "c", "ca_bundle": "", "web_proxy": 1})", true},
        {R"({"auth_origin": "a", "api_origin": "b", "ca_bundle": ""})", false},
        {R"({"auth_origin": "a", "api_origin": "b", "website_origin": 3, "ca_bundle": ""})", false},
        {R"(["auth_origin"])", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = environment::read_endpoints_file(write(c.text));
        // Stops before the result is used if readability differs from the case.
        ASSERT_EQ(read.has_value(), c.readable);
        if (read) {
            EXPECT_FALSE(read->web_proxy);
            EXPECT_FALSE(read->web_certificate);
            EXPECT_FALSE(read->captcha_origin);
        }
    }
    // A missing file gives an empty result too, so callers need one check for absent and malformed
    // files.
    EXPECT_FALSE(environment::read_endpoints_file((dir_.path() / "missing.json").string()));
}

TEST(EndpointsOverrideDeathTest, AnUnreadableFileStopsTheProgram) {
    // The statement runs in a child process, so the variable set there does not leak into other
    // tests. The message is matched as well, since dying for another reason would not count.
    EXPECT_DEATH(
        {
            ::setenv("VANTOR_PLATFORM_ENDPOINTS", "/nonexistent/endpoints.json", 1);
            environment::override_endpoints();
        },
        "names no readable endpoints file");
}

#endif

}  // namespace
}  // namespace vantor
