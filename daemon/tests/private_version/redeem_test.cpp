// A redeemed version as the daemon reads it: the rules of the build's
// environment at the moment of reading, and the redeem sent to the stand-in
// checked for the environment it is handed.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <string>

#include "auth/sign_in_config.h"
#include "private_version/private_redeem.h"
#include "tests/support/platform_standin.h"

namespace vantor::private_version {
namespace {

// Builds the body of a redeem answer. `extra` is spliced in right after the expiry's closing
// quote, so it must bring its own leading comma, as in `,"minimumAge":18`. Without it the body has
// no minimumAge member at all.
std::string version(std::string_view environment, std::string_view expires, std::string_view extra = "") {
    return R"({"environmentId":")" + std::string(environment) +
           R"(","gameId":"game_1","releaseId":"rel_1","gameName":"G","creatorId":"c1","targets":[],"expiresAt":")" +
           std::string(expires) + "\"" + std::string(extra) + "}";
}

TEST(Redeemed, CheckedAtTheMoment) {
    // A fixed moment is passed in, so the one-second steps around it do not depend on the clock of
    // the machine running the test.
    const auto now = *json::DateTime::parse_rfc3339("2026-06-01T12:00:00Z");
    struct Case {
        const char* what;
        std::string body;
        bool accepted;
    };
    // The expiry must lie strictly after `now`: 12:00:01 passes, while 12:00:00 itself is already
    // too late. The age cases expire months later, so only the age can decide them: 18 passes and
    // 13 does not.
    const Case cases[] = {
        {"a second later", version("env_production", "2026-06-01T12:00:01Z"), true},
        {"expires now", version("env_production", "2026-06-01T12:00:00Z"), false},
        {"expired", version("env_production", "2026-06-01T11:59:59Z"), false},
        {"age 18", version("env_production", "2027-01-01T00:00:00Z", R"(,"minimumAge":18)"), true},
        {"age 13", version("env_production", "2027-01-01T00:00:00Z", R"(,"minimumAge":13)"), false},
        {"not a version", "{}", false},
        {"not JSON", "<html>", false},
    };
    for (const auto& c : cases) {
        auto read = read_redeemed(c.body, "player-1", environment::Environment::production, now);
        EXPECT_EQ(read.has_value(), c.accepted) << c.what;
        if (read) {
            // The body names no player; the id comes from the argument and is carried into the
            // result.
            EXPECT_EQ(read->player_id, "player-1");
        } else {
            // Text that does not parse and a version that breaks a rule end in the same error, so
            // a caller cannot tell them apart by it.
            EXPECT_EQ(read.error(), Problem::invalid_response) << c.what;
        }
    }
}

// A staging build redeems staging's versions and no production one, and a
// production build the other way round.
TEST(Redeemed, CheckedForTheBuildsEnvironment) {
    const auto now = *json::DateTime::parse_rfc3339("2026-06-01T12:00:00Z");
    using environment::Environment;
    struct Case {
        Environment build;
        const char* version_environment;
        bool accepted;
    };
    // The expiry is far ahead in these cases, which leaves the environment to decide. The name has
    // to match in full: a staging build refuses plain `staging` without the `env_` prefix.
    const Case cases[] = {
        {Environment::production, "env_production", true}, {Environment::production, "env_staging", false},
        {Environment::staging, "env_staging", true},       {Environment::staging, "env_production", false},
        {Environment::staging, "staging", false},
    };
    for (const auto& c : cases) {
        auto read = read_redeemed(version(c.version_environment, "2027-01-01T00:00:00Z"), "player-1", c.build, now);
        EXPECT_EQ(read.has_value(), c.accepted)
            << environment::environment_name(c.build) << " build, " << c.version_environment;
    }
}

// The redeem itself takes the environment it is given, not production: a
// staging daemon takes staging's version and refuses production's.
TEST(Redeemed, TheSentRedeemIsCheckedForTheEnvironmentItIsHanded) {
    testing::PlatformStandIn standin;
    environment::Endpoints endpoints{standin.origin(),   standin.origin(), standin.origin(), "key", {},
                                     standin.ca_bundle()};
    auto config = auth::SignInConfig::for_endpoints(std::move(endpoints));
    ASSERT_TRUE(config);
    game_page::StoreServices services;
    services.client = config->client;
    services.api_base = standin.origin();
    const json::SecretText invitation(std::string(43, 'A'));
    boost::asio::io_context io;
    using environment::Environment;
    struct Case {
        Environment handed;
        const char* version_environment;
        bool accepted;
    };
    const Case cases[] = {
        {Environment::staging, "env_staging", true},
        {Environment::staging, "env_production", false},
        {Environment::production, "env_production", true},
        {Environment::production, "env_staging", false},
    };
    for (const auto& c : cases) {
        standin.reset();
        std::string body;
        // The body is placed inside a JSON string in the script, so its quotes need a backslash.
        // Escaping quotes alone is enough because `version` puts no backslash or control character
        // in these bodies. The call below is given no moment to check against, hence the distant
        // expiry.
        for (char ch : version(c.version_environment, "2099-01-01T00:00:00Z")) {
            if (ch == '"') body.push_back('\\');
            body.push_back(ch);
        }
        standin.script(R"({"path": "/v1/private-version-links:redeem", "status": 200, "body": ")" + body + "\"}");
        // One run time for every case: the client keeps its sockets on it.
        io.restart();
        // `co_spawn` only queues the coroutine; it advances when this thread runs `io`. Waiting on
        // the future without the loop would block for good, as no other thread runs the handlers.
        // Stepping with `run_one` ends as soon as the answer is there, even if the client still
        // has work pending on `io`.
        auto future = boost::asio::co_spawn(
            io, send_private_version(services, "access", "player-1", invitation, c.handed), boost::asio::use_future);
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io.run_one();
        auto read = future.get();
        EXPECT_EQ(read.has_value(), c.accepted)
            << environment::environment_name(c.handed) << " handed, " << c.version_environment;
        if (!read) {
            EXPECT_EQ(read.error(), Problem::invalid_response);
        }
    }
}

}  // namespace
}  // namespace vantor::private_version
