// The bootstrap answer: the capability list's order and conditions, the
// record's conversion with its refusals, and protoc reading what the
// launched host answers.

#include "host/wire/bootstrap.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/core/capabilities.h"
#include "host/core/launch_core.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::host {
namespace {

using testing::shell_output;
using testing::shell_quote;

// The result is dereferenced without a check, so the text passed in must parse. The tests use it
// for literals, and for records meant to be refused later by the encoder, not by the JSON reader.
json::Value parse(std::string_view text) { return *json::parse_tree(text); }

// Each byte becomes two lowercase digits, high half first, with a space between bytes: 0x82 0x01
// reads "82 01". Empty input gives an empty string.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        if (!out.empty()) out += ' ';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// Compares exact bytes, so the order of the fields and the choice of which ones are written are
// both part of the contract. A record is refused as a whole when a required member is missing or
// has the wrong type; nothing is written for the part that did read.
TEST(Bootstrap, EncodesTheRecordAndRefusesWhatDoesNotRead) {
    // Each tag is the field number times eight plus the wire type. 08 06 is field 1 as a varint,
    // 12 and 1a are the strings of fields 2 and 3, and 58 00 is field 11, guest, written although
    // it is false. 82 01 is the two-byte tag 130, field 16, followed by length 0b for the eleven
    // bytes of "player.data". Capabilities come first in the JSON but last on the wire, because
    // fields go out in number order.
    EXPECT_EQ(
        hex(*wire::encode_bootstrap_context(parse(
            R"({"capabilities":["player.data"],"interface_version":6,"game_id":"g","build_id":"b","guest":false})"))),
        "08 06 12 01 67 1a 01 62 58 00 82 01 0b 70 6c 61 79 65 72 2e 64 61 74 61");
    // The outer braces are left off so that a case can append members. The empty capability list
    // adds no bytes, as the first case shows.
    const std::string base = R"("capabilities":[],"interface_version":6,"game_id":"g","build_id":"b")";
    struct Case {
        std::string extra;     // members added to the base, or a whole object when it starts with '{'
        std::string expected;  // hex, or "invalid"
    };
    // An interface_version of 0 and empty ids are left out, yet an empty capability still gives 82
    // 01 00, since a list element counts even when empty. The version must be an integer from 0 to
    // 4294967295, whose varint is ff ff ff ff 0f; 6.0 and 1e1 are refused despite having whole
    // values. Optional strings differ from guest on null: a null release_id reads as absent, a
    // null guest is invalid. An empty release_id is written as 7a 00, and the unknown member
    // "other" is ignored.
    const std::vector<Case> cases = {
        {"", "08 06 12 01 67 1a 01 62"},
        {R"({"interface_version":6,"game_id":"g","build_id":"b"})", "invalid"},
        {R"({"capabilities":["a",1],"interface_version":6,"game_id":"g","build_id":"b"})", "invalid"},
        {R"(,"guest":null)", "invalid"},
        {R"(,"guest":true)", "08 06 12 01 67 1a 01 62 58 01"},
        {R"({"capabilities":[""],"interface_version":0,"game_id":"","build_id":""})", "82 01 00"},
        {R"({"capabilities":[],"interface_version":4294967295,"game_id":"g","build_id":"b"})",
         "08 ff ff ff ff 0f 12 01 67 1a 01 62"},
        {R"({"capabilities":[],"interface_version":4294967296,"game_id":"g","build_id":"b"})", "invalid"},
        {R"({"capabilities":[],"interface_version":-1,"game_id":"g","build_id":"b"})", "invalid"},
        {R"({"capabilities":[],"interface_version":6.0,"game_id":"g","build_id":"b"})", "invalid"},
        {R"({"capabilities":[],"interface_version":1e1,"game_id":"g","build_id":"b"})", "invalid"},
        {R"({"capabilities":[],"interface_version":"6","game_id":"g","build_id":"b"})", "invalid"},
        {R"({"capabilities":[],"interface_version":6,"game_id":null,"build_id":"b"})", "invalid"},
        {R"(,"release_id":"")", "08 06 12 01 67 1a 01 62 7a 00"},
        {R"(,"release_id":null,"other":1)", "08 06 12 01 67 1a 01 62"},
        {R"(,"release_id":5)", "invalid"},
        {R"(,"user_id":"u","display_name":"d","game_display_name":"t")",
         "08 06 12 01 67 1a 01 62 22 01 74 4a 01 75 52 01 64"},
    };
    for (const auto& c : cases) {
        // An extra of ,"guest":true turns into the base object with one more member, while an
        // extra that opens with a brace replaces the base, which is how the cases drop or change a
        // required member.
        const std::string text = c.extra.starts_with('{') ? c.extra : "{" + base + c.extra + "}";
        const auto encoded = wire::encode_bootstrap_context(parse(text));
        // An error with any code other than response_invalid becomes "?", which no case expects,
        // so a refusal for the wrong reason fails too.
        EXPECT_EQ(encoded                                      ? hex(*encoded)
                  : encoded.error().code == "response_invalid" ? "invalid"
                                                               : "?",
                  c.expected)
            << text;
    }
}

// Clients see the list in a fixed order, so the whole joined text is compared: a new capability
// must be placed in the sequence, not just added. Each switch inserts its entries at their own
// position and leaves the order of the others alone.
TEST(Bootstrap, CapabilitiesFollowTheSwitchesInOrder) {
    // Builds a new host for each call, so no switch carries over from one check to the next. The
    // matchmaking argument sets the binding's flag and prepare_enabled together.
    const auto list = [](bool matchmaking, const std::function<void(core::HostState&)>& set) {
        core::HostState host(SessionGate("player"), GameBinding{"g", "b", matchmaking, false});
        host.router_enabled = true;
        host.prepare_enabled = matchmaking;
        // The callback runs after the defaults and may override them. Testing it first matters
        // because calling an empty std::function throws.
        if (set) set(host);
        std::string joined;
        // Each name is followed by a space, the last one included, which is why the expected texts
        // end in one.
        for (auto c : core::capability_list(host)) joined += std::string(c) + " ";
        return joined;
    };
    // With matchmaking off and no adapter set, these five remain; player.router is among them
    // because the helper turns the router on.
    EXPECT_EQ(list(false, nullptr), "player.analytics player.store.read player.rankings network.public player.router ");
    EXPECT_EQ(
        list(true, nullptr),
        "player.analytics player.store.read player.rankings player.matchmaking.prepare player.data network.public "
        "player.router ");
    // The messaging adapter on its own brings messaging but neither consent nor friends; those two
    // appear in the next check, once the consent presenter is set as well.
    EXPECT_EQ(list(false, [](core::HostState& h) { h.messaging_adapter = true; }),
              "player.analytics player.store.read player.rankings player.messaging network.public player.router ");
    EXPECT_EQ(list(false, [](core::HostState& h) { h.messaging_adapter = h.consent_presenter = true; }),
              "player.analytics player.store.read player.rankings player.messaging player.consent player.friends "
              "network.public player.router ");
    // A party adapter adds nothing while matchmaking is off: the list equals the plain one. The
    // next check turns matchmaking on and player.party appears.
    EXPECT_EQ(list(false, [](core::HostState& h) { h.party_adapter = true; }),
              "player.analytics player.store.read player.rankings network.public player.router ");
    // With all these switches on, the added entries still land between rankings and
    // network.public, and the router stays last.
    EXPECT_EQ(list(true,
                   [](core::HostState& h) {
                       h.party_adapter = h.channel_adapter = h.checkout_presenter = h.sparks_presenter = true;
                   }),
              "player.analytics player.store.read player.rankings player.matchmaking.prepare player.store.checkout "
              "player.store.sparks_purchase player.data player.channels player.party network.public player.router ");

    // The gate is a named variable here because the test closes it later and expects the host to
    // notice.
    SessionGate gate("player");
    core::HostState host(gate, GameBinding{"g", "b", false, false});
    // The record's own list ["x"] is replaced by the computed one, while game_id passes through
    // untouched. The router was not enabled on this host, so player.router is missing.
    const auto record = core::capabilities(host, parse(R"({"capabilities":["x"],"game_id":"g"})"));
    ASSERT_TRUE(record);
    EXPECT_EQ(
        json::to_text(*record),
        R"({"capabilities":["player.analytics","player.store.read","player.rankings","network.public"],"game_id":"g"})");
    // The order of the two closings matters. The host is shut down first and reports its own
    // closure; once the gate closes too, the ended session takes precedence, although the host is
    // still shut down.
    host.shutdown();
    EXPECT_EQ(core::capabilities(host, parse("{}")).error().message, "development Player Host is closed");
    gate.close();
    EXPECT_EQ(core::capabilities(host, parse("{}")).error(),
              HostProblem::make(503, "host_closed", "player session has ended"));
}

// The launched host offers analytics (its lane is there) and, for a
// multiplayer game, the party.
TEST(Bootstrap, ProtocReadsTheLaunchedHostsAnswer) {
    // Runs the path a launched game takes: a gate for the player, a host from launch_core, the
    // capabilities record, then its protobuf body. The expected text holds user_id and
    // display_name, which come from the gate and not from the binding.
    auto gate = SessionGate::for_player("usr_1", "Ada");
    ASSERT_TRUE(gate);
    auto launched = core::launch_core(*gate, GameBinding{"game-1", "build-1", true, false});
    const auto record = launched->capabilities();
    ASSERT_TRUE(record);
    const auto bytes = launched->bootstrap_body(*record);
    ASSERT_TRUE(bytes);
    testing::TempDir dir;
    const auto file = dir.path() / "bootstrap";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before protoc opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // Decoding by message name, unlike a raw decode, also checks that the field numbers and types
    // match the schema protoc reads. Fields print in number order, and guest appears although
    // false because its presence is tracked.
    const std::string decoded = shell_output(
        "protoc --decode=vantor.platform.v1.HostBootstrapResponse --proto_path=" + shell_quote(VANTOR_PROTO_DIR) +
        " bootstrap.proto < " + shell_quote(file.string()));
    EXPECT_EQ(decoded,
              "interface_version: 6\ngame_id: \"game-1\"\nbuild_id: \"build-1\"\nuser_id: \"usr_1\"\n"
              "display_name: \"Ada\"\nguest: false\ncapabilities: \"player.analytics\"\ncapabilities: "
              "\"player.store.read\"\ncapabilities: "
              "\"player.rankings\"\ncapabilities: \"player.matchmaking.prepare\"\ncapabilities: \"player.data\"\n"
              "capabilities: \"player.channels\"\ncapabilities: \"player.party\"\ncapabilities: \"network.public\"\n"
              "capabilities: \"player.router\"");
    gate->close();
    EXPECT_EQ(launched->capabilities().error().message, "player session has ended");
}

// The status answer is kept while nothing it shows changes: a host that
// answered it before an operation and after its gate closed answers as one
// that builds it only then, and protoc reads the counted calls and the
// closed lifecycle in it.
TEST(Bootstrap, ALaunchedHostsStatusFollowsItsCountsAndItsGate) {
    // Two gates for the same player let the hosts be closed separately while their answers stay
    // comparable byte for byte.
    auto asked_gate = SessionGate::for_player("usr_1", "Ada");
    auto fresh_gate = SessionGate::for_player("usr_1", "Ada");
    ASSERT_TRUE(asked_gate && fresh_gate);
    const GameBinding binding{"game-1", "build-1", true, false};
    auto asked = core::launch_core(*asked_gate, binding);
    auto fresh = core::launch_core(*fresh_gate, binding);
    // Only the host named asked is queried this early. The other one builds its first status after
    // the operation, so it has no earlier answer it could repeat.
    const auto first = asked->status_body();
    ASSERT_TRUE(first);
    // Asking for the status must not change it, so the request itself is not among the counted
    // calls.
    EXPECT_EQ(asked->status_body(), first);
    testing::TempDir dir;
    const auto decode = [&](const std::vector<std::uint8_t>& bytes) {
        const auto file = dir.path() / "status";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return shell_output("protoc --decode=vantor.platform.v1.HostStatusResponse --proto_path=" +
                            shell_quote(VANTOR_PROTO_DIR) + " host.proto < " + shell_quote(file.string()));
    };
    EXPECT_EQ(decode(*first).find("calls:"), std::string::npos) << decode(*first);

    // Both hosts run the same operation with the same arguments and key. Its result is dropped,
    // since the test needs only the count it leaves.
    for (auto* host : {asked.get(), fresh.get()})
        (void)host->execute_operation("get_session", parse(R"({"ticket_id":"t_1"})"), "key-1");
    const auto counted = asked->status_body();
    ASSERT_TRUE(counted);
    // If the kept answer were not renewed after the call, it would still equal the first one and
    // differ from the answer the other host builds now.
    EXPECT_EQ(counted, fresh->status_body());
    EXPECT_NE(decode(*counted).find("key: \"get_session\"\n  value {\n    calls: 1"), std::string::npos)
        << decode(*counted);
    EXPECT_EQ(asked->status_body(), counted);

    // The gates are closed from outside, with no call on either host, so the next status has to
    // consult the gate before reusing the kept answer.
    asked_gate->close();
    fresh_gate->close();
    const auto closed = asked->status_body();
    ASSERT_TRUE(closed);
    EXPECT_NE(closed, counted);
    EXPECT_NE(decode(*closed).find("lifecycle: \"closed\""), std::string::npos) << decode(*closed);
    EXPECT_EQ(closed, fresh->status_body());
}

// A launched game's whole hand-off reaches its bootstrap answer, and the
// version it declares decides whether get_session is offered.
TEST(Bootstrap, ALaunchedHostAnswersItsHandOffAndItsVersionGatesGetSession) {
    // The gate stays open through the version cases because each of them launches another host on
    // it; it is closed just before the last check.
    auto gate = SessionGate::for_player("usr_1", "Ada");
    ASSERT_TRUE(gate);
    const GameBinding binding{"game-1", "build-1", true, false};
    // The adjacent raw literals are joined before the additions run, giving one JSON object. The
    // 64 repeated letters fill schema_hash.
    const std::string hand_off =
        R"({"interface_version":6,"game_id":"game-1","build_id":"build-1","game_display_name":"Moor",)"
        R"("artifact_sha256":"ab","execution_mode":"hosted","release_id":"rel_1","artifact_composition_id":"cmp_1",)"
        R"("schema_hash":")" +
        std::string(64, 'c') + R"(","protocol_version":"3"})";
    // No release version is passed here. The result wraps a pointer to the host, hence the double
    // dereference in the calls below.
    auto launched = core::launched_core(core::HandOff{parse(hand_off), std::nullopt}, *gate, binding);
    ASSERT_TRUE(launched);
    const auto record = (*launched)->capabilities();
    ASSERT_TRUE(record);
    const auto bytes = (*launched)->bootstrap_body(*record);
    ASSERT_TRUE(bytes);
    testing::TempDir dir;
    const auto file = dir.path() / "bootstrap";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const std::string decoded = shell_output(
        "protoc --decode=vantor.platform.v1.HostBootstrapResponse --proto_path=" + shell_quote(VANTOR_PROTO_DIR) +
        " bootstrap.proto < " + shell_quote(file.string()));
    // The hand-off's members are merged with the gate's user_id and display_name and come out in
    // field order, not in the order of the JSON. Comparing just the beginning ties this test to
    // the first capability and leaves the rest of the list to the tests above.
    EXPECT_TRUE(
        decoded.starts_with("interface_version: 6\ngame_id: \"game-1\"\nbuild_id: \"build-1\"\n"
                            "game_display_name: \"Moor\"\nartifact_sha256: \"ab\"\n"
                            "artifact_composition_id: \"cmp_1\"\nschema_hash: \"" +
                            std::string(64, 'c') +
                            "\"\nprotocol_version: \"3\"\nuser_id: \"usr_1\"\ndisplay_name: \"Ada\"\n"
                            "guest: false\nexecution_mode: \"hosted\"\nrelease_id: \"rel_1\"\n"
                            "capabilities: \"player.analytics\"\n"))
        << decoded;

    // Below 0.7.4 (or none declared) get_session runs on; from it on, the
    // operation is unknown.
    struct Case {
        std::optional<std::string> version;
        bool offered;
    } cases[] = {{std::nullopt, true}, {"0.7.3", true},  {"0.7.4-rc.1", true}, {"0.6.9", true},
                 {"0.7.4", false},     {"0.7.5", false}, {"0.8.0", false},     {"1.0.0", false}};
    // The boundary is the release 0.7.4 itself. 0.7.4-rc.1 still has the operation because a
    // pre-release sorts before its release, while 0.7.3 and 0.7.5 lie on either side.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("none"));
        auto host = core::launched_core(
            core::HandOff{parse(hand_off), c.version ? core::parse_release_version(*c.version) : std::nullopt}, *gate,
            binding);
        ASSERT_TRUE(host);
        auto answer = (*host)->execute_operation("get_session", parse(R"({"ticket_id":"t_1"})"), "key-1");
        // The call fails in both groups, so success cannot tell them apart. What counts is whether
        // the error is the 404 for an unknown operation or something else, which shows that the
        // operation was recognised.
        ASSERT_FALSE(answer);
        const HostProblem unknown = HostProblem::make(404, "unsupported_operation", "operation is not supported");
        if (c.offered) {
            EXPECT_NE(answer.error(), unknown);
        } else {
            EXPECT_EQ(answer.error(), unknown);
        }
    }

    // A hand-off for another Build is refused; so is one after the session ended.
    auto other = core::launched_core(core::HandOff{parse(hand_off), std::nullopt}, *gate,
                                     GameBinding{"game-1", "build-2", true, false});
    // The binding says build-2 and the hand-off build-1. The gate is still open here, so the
    // mismatch is the reason reported.
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), core::NewHostError::identity_mismatch);
    gate->close();
    // The same hand-off and matching binding launched a host earlier; the closed gate is what
    // changes the outcome.
    auto ended = core::launched_core(core::HandOff{parse(hand_off), std::nullopt}, *gate, binding);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), core::NewHostError::session_ended);
}

}  // namespace
}  // namespace vantor::host
