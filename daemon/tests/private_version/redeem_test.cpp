// A redeemed version as the daemon reads it: the rules of the build's
// environment at the moment of reading.

#include <gtest/gtest.h>

#include <string>

#include "private_version/private_redeem.h"

namespace vantor::private_versions {
namespace {

using private_version::Problem;

std::string version(std::string_view environment, std::string_view expires, std::string_view extra = "") {
    return R"({"environmentId":")" + std::string(environment) +
           R"(","gameId":"game_1","releaseId":"rel_1","gameName":"G","creatorId":"c1","targets":[],"expiresAt":")" +
           std::string(expires) + "\"" + std::string(extra) + "}";
}

TEST(Redeemed, CheckedAtTheMoment) {
    const auto now = *json::DateTime::parse_rfc3339("2026-06-01T12:00:00Z");
    struct Case {
        const char* what;
        std::string body;
        bool accepted;
    };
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
            EXPECT_EQ(read->player_id, "player-1");
        } else {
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

}  // namespace
}  // namespace vantor::private_versions
