/*
 * Reads private versions and snapshots from JSON text and pins what is accepted, what is written
 * back and the exact error texts. A version built around one expiry goes through the lenient
 * response reader, is written out again, and then goes through the stricter daemon reader, so a
 * single table shows where the two part ways. The remaining checks cover wrong types, a missing
 * field and the array form.
 */
#include "private_version/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/action_cases.h"
#include "tests/support/record_cases.h"

namespace vantor::private_version {
namespace {

using namespace testing;

std::string version_expiring(std::string_view expires_at) {
    // The members stand in the order the writer uses, with the null age spelled out, because this
    // text is also compared whole with written JSON.
    return R"({"environmentId":"e","gameId":"g","releaseId":"r","gameName":"n","creatorId":"c","minimumAge":null,)"
           R"("targets":[],"expiresAt":")" +
           std::string(expires_at) + "\"}";
}

// The clients read the lenient date-time forms in a response; the daemon
// reads a version back from `private_install` as strict RFC 3339.
TEST(Version, ExpiresAtOnTheClientAndDaemonRoads) {
    struct Case {
        std::string_view expires_at;
        std::string_view written;  // by a client that read it
        bool daemon_reads;
    };
    for (const auto& c : std::vector<Case>{
             {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00Z", true},
             {"2024-05-01T08:00:00.5Z", "2024-05-01T08:00:00.500Z", true},
             {"2024-05-01 08:00:00Z", "2024-05-01T08:00:00Z", false},
             {"2024-05-01T08:00:00 utc", "2024-05-01T08:00:00Z", false},
             {"2024-05-01T08:00:00Z ", "2024-05-01T08:00:00Z", false},
         }) {
        const std::string text = version_expiring(c.expires_at);
        auto read = json::read_text<Version>(text, kResponse);
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error().message;
        // Offsets are folded into UTC, so 10:00 at +02:00 comes back as 08:00Z. A fraction is
        // padded to three digits, .5 to .500, and whole seconds get none.
        EXPECT_EQ(json::to_json(*read), version_expiring(c.written));
        EXPECT_EQ(outcome<Version>(text) == "ok", c.daemon_reads) << text;
    }
    // A bare date runs out where the time should start, while text after a complete date-time is a
    // separate error.
    EXPECT_EQ(response_outcome<Version>(version_expiring("2024-05-01")), "premature end of input");
    EXPECT_EQ(response_outcome<Version>(version_expiring("2024-05-01T08:00:00Z then")), "trailing input");
    EXPECT_EQ(response_outcome<Version>(R"({"environmentId":"e","gameId":"g","releaseId":"r","gameName":"n",)"
                                        R"("creatorId":"c","targets":[],"expiresAt":1})"),
              "invalid type: integer `1`, expected an RFC 3339 formatted date and time string");
}

TEST(PrivateVersionSnapshot, VersionIsRequired) {
    EXPECT_EQ(response_outcome<Snapshot>(R"({"playerId":"p","version":null})"),
              "invalid type: null, expected struct Version");
    EXPECT_EQ(response_outcome<Snapshot>("{\"version\":" + version_expiring("2024-05-01T08:00:00Z") + "}"),
              "missing field `playerId`");
    // An array is read by position, so five elements stop short of the age, the targets and the
    // expiry.
    EXPECT_EQ(response_outcome<Version>(R"(["e","g","r","n","c"])"),
              "invalid length 5, expected struct Version with 8 elements");
}

}  // namespace
}  // namespace vantor::private_version
