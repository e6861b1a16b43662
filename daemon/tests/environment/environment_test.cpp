/*
 * Checks the values and address rules that depend on the environment: origins, updater keys, game
 * pages, sign-in and checkout return addresses, and the daemon's path. Expected addresses are
 * built from the origin functions rather than written out, so the tests follow a changed host but
 * still fix the path, query and fragment rules. The production and staging values are compared
 * with each other where mixing them up would matter. One test also runs the minisign tool when it
 * is installed.
 */
#include "environment/environment.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace vantor::environment {
namespace {

constexpr auto kProd = Environment::production;
constexpr auto kStaging = Environment::staging;

TEST(Environment, FixedValuesDifferPerEnvironment) {
    EXPECT_EQ(deep_link_scheme(kProd), "vantor-desktop");
    EXPECT_EQ(deep_link_scheme(kStaging), "vantor-desktop-staging");
    EXPECT_EQ(private_version_environment_id(kProd), "env_production");
    EXPECT_EQ(private_version_environment_id(kStaging), "env_staging");
    EXPECT_EQ(environment_name(kProd), "production");
    for (auto e : {kProd, kStaging}) {
        for (auto origin : {website_origin(e), api_origin(e), auth_origin(e)}) {
            auto url = text::parse_url(origin);
            ASSERT_TRUE(url.has_value()) << origin;
            // A trailing slash or a path in the constant would break this equality, and the code
            // that appends paths such as /games/ relies on having neither.
            EXPECT_EQ(url->origin(), origin);  // scheme and host only
        }
    }
    EXPECT_NE(website_origin(kProd), website_origin(kStaging));
    EXPECT_NE(auth_origin(kProd), auth_origin(kStaging));
}

TEST(Environment, UpdaterKeysAreMinisignPublicKeysThatMinisignAccepts) {
    for (auto e : {kProd, kStaging}) {
        std::string key = updater_public_key(e);
        // 152 base64 characters decode to at most 114 bytes, so the buffer below, sized by the
        // encoded length, has room to spare.
        EXPECT_EQ(key.size(), 152u);
        // The real tool reads the decoded key file.
        testing::TempDir dir;
        auto file = dir.path() / "key.pub";
        std::string decoded(key.size(), '\0');
        std::size_t length = 0;
        // The null arguments mean that no characters are skipped and no end pointer is returned,
        // so libsodium must accept the whole string, padding included.
        ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), key.data(),
                                    key.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
                  0);
        // Cuts off the unused zero bytes, which would otherwise end up in the key file.
        decoded.resize(length);
        EXPECT_TRUE(decoded.starts_with("untrusted comment: minisign public key "));
        // Without the tool just the remaining steps for this key are skipped; the decoding checks
        // above have already run.
        if (std::system("command -v minisign >/dev/null") != 0) continue;
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(decoded.data(), 1, decoded.size(), f);
        std::fclose(f);
        auto data = dir.path() / "data";
        std::fclose(std::fopen(data.c_str(), "wb"));
        // No signature exists, so verification fails, but only after the key was read.
        std::string out = testing::shell_output("minisign -V -p " + testing::shell_quote(file.string()) + " -m " +
                                                testing::shell_quote(data.string()) + " 2>&1");
        // The command's exit status cannot tell a bad key from the missing signature, so the
        // output is searched for a complaint about the key.
        EXPECT_EQ(out.find("public key"), std::string::npos) << out;
    }
    EXPECT_NE(updater_public_key(kProd), updater_public_key(kStaging));
}

TEST(Environment, GamePageAddresses) {
    const std::string base = std::string(website_origin(kProd)) + "/games/";
    EXPECT_EQ(game_page_url(kProd, "abc", false), base + "abc");
    // The flag adds the fragment that leads to the comments and leaves the rest of the address
    // alone.
    EXPECT_EQ(game_page_url(kProd, "abc", true), base + "abc#comments-title");
    // The colon is legal in a slug but is escaped in the path; the checkout return test below
    // depends on the same form.
    EXPECT_EQ(game_page_url(kProd, "a:b", false), base + "a%3Ab");
    EXPECT_EQ(game_page_url(kProd, std::string(128, 'a'), false), base + std::string(128, 'a'));
    // Refused slugs give no address at all: 129 characters is one too many, and an empty slug, a
    // leading hyphen, a space, a slash or a non-ASCII letter is invalid.
    for (std::string slug : {std::string(129, 'a'), std::string(), std::string("-a"), std::string("a b"),
                             std::string("a/b"), std::string("é")}) {
        EXPECT_EQ(game_page_url(kProd, slug, false), std::nullopt) << slug;
    }
}

TEST(Environment, AuthorizeEndpoint) {
    const std::string authorize = std::string(auth_origin(kProd)) + "/auth/v1/authorize";
    const std::string host = std::string(auth_origin(kProd)).substr(8);
    struct Case {
        std::string url;
        bool expected;
    };
    // A query is allowed because sign-in parameters travel there, but a fragment or user name is
    // not. The path must match exactly, including case. Port 443 is the https default and counts
    // as the same origin, while 8443 does not.
    for (const auto& c :
         {Case{authorize, true}, Case{authorize + "?provider=google&code_challenge=x", true},
          Case{authorize + "#x", false}, Case{"https://user@" + host + "/auth/v1/authorize", false},
          Case{authorize + "/", false}, Case{"https://" + host + ":8443/auth/v1/authorize", false},
          Case{"https://" + host + ":443/auth/v1/authorize", true},
          Case{"http://" + host + "/auth/v1/authorize", false}, Case{"https://" + host + "/auth/v1/Authorize", false},
          Case{"not a url", false}, Case{std::string(auth_origin(kStaging)) + "/auth/v1/authorize", false}}) {
        EXPECT_EQ(is_auth_authorize_url(kProd, c.url), c.expected) << c.url;
    }
}

TEST(Environment, SparksAndGameCheckoutReturns) {
    // The checks take a parsed address; value() throws on text that does not parse, which fails
    // the test.
    auto url = [](const std::string& text) { return text::parse_url(text).value(); };
    const std::string api = std::string(api_origin(kProd));
    const std::string web = std::string(website_origin(kProd));
    // The Sparks pages ignore query and fragment, but they belong to the API origin, so the same
    // path on the website is refused.
    EXPECT_TRUE(is_sparks_return_url(kProd, url(api + "/store/sparks/success?session=1#x")));
    EXPECT_TRUE(is_sparks_return_url(kProd, url(api + "/store/sparks/cancel")));
    EXPECT_FALSE(is_sparks_return_url(kProd, url(api + "/store/sparks/success/")));
    EXPECT_FALSE(is_sparks_return_url(kProd, url(web + "/store/sparks/success")));

    struct Case {
        std::string url;
        bool expected;
    };
    // Stricter than the Sparks check: the query is either absent or exactly the expected purchase.
    // For purchase gpu_1, the value gpu_2, an added x=1 or another parameter name fails, and so
    // does a fragment. The slug a:b must appear in its escaped form, a%3Ab.
    for (const auto& c :
         {Case{web + "/games/a%3Ab", true}, Case{web + "/games/a%3Ab?purchase=gpu_1", true},
          Case{web + "/games/a%3Ab?purchase=gpu_2", false}, Case{web + "/games/a%3Ab?purchase=gpu_1&x=1", false},
          Case{web + "/games/a%3Ab?other=gpu_1", false}, Case{web + "/games/a%3Ab#top", false},
          Case{web + "/games/a:b", false}, Case{api + "/games/a%3Ab", false}}) {
        EXPECT_EQ(is_game_checkout_return_url(kProd, url(c.url), "a:b", "gpu_1"), c.expected) << c.url;
    }
}

TEST(Environment, DaemonBesideTheProgramOrInsideTheBundle) {
    // Outside a bundle the daemon is expected in the program's own directory.
    EXPECT_EQ(daemon_executable_path("/opt/vantor/vantor-desktop-ui", kProd), "/opt/vantor/vantor-desktop-daemon");
    // Inside a bundle the path goes up to Contents and down into a helper bundle, whose name
    // differs for staging.
    EXPECT_EQ(daemon_executable_path("/Applications/X.app/Contents/MacOS/ui", kProd),
              "/Applications/X.app/Contents/Helpers/Vantor Games Helper.app/Contents/MacOS/vantor-desktop-daemon");
    EXPECT_EQ(daemon_executable_path("/Applications/X.app/Contents/MacOS/ui", kStaging),
              "/Applications/X.app/Contents/Helpers/Vantor Games Staging Helper.app/Contents/MacOS/"
              "vantor-desktop-daemon");
    // The .app suffix is matched with its case, so X.App is treated as an ordinary directory.
    EXPECT_EQ(daemon_executable_path("/Applications/X.App/Contents/MacOS/ui", kProd),
              "/Applications/X.App/Contents/MacOS/vantor-desktop-daemon");
}

}  // namespace
}  // namespace vantor::environment
