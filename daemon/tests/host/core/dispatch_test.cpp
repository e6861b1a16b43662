// Routing of admitted operations: the availability of each group before
// anything of the request is read, the routing table's keys, the version
// gate of get_session and the release versions it reads.

#include "host/core/dispatch.h"

#include <gtest/gtest.h>

#include "host/contract/table.h"

namespace vantor::host::core {
namespace {

// One call that reached a family. The name and key are owned copies because the callbacks receive
// views that may not outlive the call. An empty key means the router withheld it, and group tells
// which of the two callbacks ran.
struct Seen {
    std::string name;
    std::optional<std::string> key;
    bool group = false;
};

// The member order matters: host is built from gate, so gate has to be declared first. The
// callbacks capture this and write to seen, so a fixture must stay where it was created and not be
// copied or moved.
struct Fixture {
    SessionGate gate{"player"};
    HostState host{gate, GameBinding{"game", "build", true, false}};
    std::vector<Seen> seen;
    Families families{
        [this](HostState&, std::string_view name, json::Value, std::optional<std::string_view> key) -> Outcome {
            seen.push_back({std::string(name), key ? std::optional<std::string>(*key) : std::nullopt, true});
            return OperationAnswer(200, "application/json", AnswerBodyKind::json, {'{', '}'});
        },
        [this](HostState&, std::string_view name, json::Value, std::optional<std::string_view> key) -> Outcome {
            seen.push_back({std::string(name), key ? std::optional<std::string>(*key) : std::nullopt, false});
            return OperationAnswer(200, "application/json", AnswerBodyKind::json, {'{', '}'});
        }};

    // A key is passed on each run, so an empty key in seen is the router's decision and not a
    // missing argument.
    Outcome run(std::string_view name, json::Value request = json::Value(json::Object{})) {
        return dispatch_host_operation(host, name, std::move(request), "key", families);
    }
};

TEST(Dispatch, GroupsAnswerTheirAvailabilityFirst) {
    struct Case {
        std::string name;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"open_world_channel", "channel adapter unavailable"},
        {"send_message", "messaging adapter is unavailable"},
        {"request_game_consent", "messaging adapter is unavailable"},
        {"party_snapshot", "party is unavailable for this Host"},
        {"request_router_image", "Vantor Router is unavailable for this Host"},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Even a request missing its members gets the availability problem.
        EXPECT_EQ(f.run(c.name).error(), HostProblem::make(503, "capability_unavailable", c.message)) << c.name;
        // The refusal has to come from the router itself, before either family is called.
        EXPECT_TRUE(f.seen.empty());
    }
    Fixture f;
    f.host.party_adapter = true;
    f.host.channel_adapter = f.host.messaging_adapter = f.host.router_enabled = true;
    // The same five operations with the same empty objects now get through, which shows that the
    // router leaves checking the request's members to the families.
    for (const auto& c : cases) ASSERT_TRUE(f.run(c.name)) << c.name;
    EXPECT_EQ(f.seen.size(), cases.size());
    // The first case is open_world_channel, which belongs to the first callback, the one that
    // records group as true.
    EXPECT_TRUE(f.seen.front().group);

    Fixture solo;
    // The adapter alone is not enough for party operations. With the binding's third value false
    // they stay unavailable, and with the same message as a missing adapter.
    solo.host = HostState(solo.gate, GameBinding{"game", "build", false, false});
    solo.host.party_adapter = true;
    EXPECT_EQ(solo.run("party_snapshot").error().message, "party is unavailable for this Host");
}

TEST(Dispatch, NonObjectsUnknownNamesAndKeys) {
    Fixture f;
    // Messaging is off in this fixture, and an object sent to send_message would get 503. The 400
    // here shows that the object check runs before the availability check.
    for (auto request : {json::Value(json::Array{}), json::Value("x"), json::Value(nullptr)}) {
        EXPECT_EQ(f.run("send_message", request).error(),
                  HostProblem::make(400, "invalid_shape", "operation payload is invalid"));
    }
    EXPECT_EQ(f.run("get_ratinh").error(),
              HostProblem::make(404, "unsupported_operation", "operation is not supported"));
    // The key given to run is dropped for get_leave_status and handed on for leave_session, so
    // whether a family sees it depends on the operation.
    ASSERT_TRUE(f.run("get_leave_status"));
    EXPECT_EQ(f.seen.back().key, std::nullopt);
    ASSERT_TRUE(f.run("leave_session"));
    EXPECT_EQ(f.seen.back().key, "key");
    // Every row of the table goes somewhere; without families it is 503.
    Fixture all;
    // Everything is switched on so that no group's own 503 can answer in place of the one under
    // test.
    all.host.party_adapter = all.host.channel_adapter = all.host.messaging_adapter = all.host.router_enabled = true;
    // Empties both callbacks. A row that the routing table lacks would come back as 404
    // unsupported_operation, so this loop catches an operation added to the contract table but not
    // routed.
    all.families = {};
    for (const auto& row : contract::kOperationContracts) {
        EXPECT_EQ(all.run(row.name).error(), retryable_unavailable()) << row.name;
    }
}

// Versions below 0.7.4, and hosts that declare none, are routed; 0.7.4 and later are refused. The
// pre-release 0.7.4-rc.1 sorts before 0.7.4 and so still passes, and 0.6.99 passes because the
// minor number is compared before the patch.
TEST(Dispatch, GetSessionFollowsTheDeclaredVersion) {
    struct Case {
        std::optional<std::string> version;
        bool routed;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, true},
                                           {"0.7.3", true},
                                           {"0.7.4-rc.1", true},
                                           {"0.6.99", true},
                                           {"0.7.4", false},
                                           {"0.8.0", false},
                                           {"1.0.0", false}}) {
        Fixture f;
        // A version that failed to parse would leave the field empty and act like none declared,
        // so the texts in this table must be well formed.
        if (c.version) f.host.declared_version = parse_release_version(*c.version);
        const auto outcome = f.run("get_session");
        EXPECT_EQ(outcome.has_value(), c.routed) << c.version.value_or("none");
    }
}

TEST(Dispatch, ReleaseVersions) {
    struct Case {
        std::string text;
        std::optional<ReleaseVersion> version;
    };
    // The fourth value is true for a plain release and false once a suffix follows; the suffix
    // text itself is not kept. Three parts are required, and a part may start with a plus sign but
    // not a minus. 18446744073709551615 is the largest 64-bit number, so one more overflows and
    // gives no version instead of wrapping to 0. A dash with nothing after it is refused too.
    for (const auto& c :
         std::vector<Case>{{"1.2.3", ReleaseVersion{1, 2, 3, true}},
                           {"1.2.3-beta.1", ReleaseVersion{1, 2, 3, false}},
                           {"+1.+2.3", ReleaseVersion{1, 2, 3, true}},
                           {"18446744073709551615.0.0", ReleaseVersion{18446744073709551615u, 0, 0, true}},
                           {"18446744073709551616.0.0", std::nullopt},
                           {"1.2", std::nullopt},
                           {"1.2.3.4", std::nullopt},
                           {"1.2.3-", std::nullopt},
                           {"1.x.3", std::nullopt},
                           {"1..3", std::nullopt},
                           {"-1.2.3", std::nullopt}}) {
        EXPECT_EQ(parse_release_version(c.text), c.version) << c.text;
    }
}

}  // namespace
}  // namespace vantor::host::core
