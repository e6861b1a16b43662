// The launch module: carrier answers classified (problem bodies written by
// protoc), envelopes made with protoc --encode and Python's base64 compared
// copy against copy, hosts against Python's ipaddress, artifact and world
// addresses, the payload's window and binding, the written JSON, and the
// game's LaunchPayload message read back by protoc; and a host's
// get_launch_delivery over these carriers.

#include "host/launch/delivery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "host/core/launch_delivery.h"
#include "host/wire/launch_answer.h"
#include "json/value.h"
#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::launch {
namespace {

using testing::shell_output;
using testing::shell_quote;

const std::string kProtos = std::string(VANTOR_SOURCE_DIR) + "/daemon/src/platform_protocol";
// 64 lower-case hex digits, the form of a SHA-256 digest. The tests compare it as text, and no
// file is hashed.
const std::string kSha = std::string(64, 'a');

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// `text` in protobuf text form as `message` of `file`.
std::string encode(const std::string& message, const std::string& file, const std::string& text) {
    // The message is carried through the shell as hex and turned back into bytes here. Raw
    // protobuf may hold zero bytes or end in a newline, which captured text would not reliably
    // keep.
    return testing::from_hex(shell_output("printf %s " + shell_quote(text) + " | protoc --encode=vantor.platform.v1." +
                                          message + " --proto_path=" + kProtos + " " + file +
                                          " | od -An -v -tx1 | tr -d ' \\n'"));
}

std::string python_base64(const std::string& text) {
    // printf %s adds no newline, so Python encodes exactly the bytes of `text`. The result is the
    // canonical base64 that the altered copies below start from.
    return shell_output(
        "printf %s " + shell_quote(text) +
        " | /usr/bin/python3 -c 'import base64,sys; print(base64.b64encode(sys.stdin.buffer.read()).decode())'");
}

struct Payload {
    std::string user = "usr_1";
    std::string web_url = "wss://play.example/v1/worlds/w-1/c-1";
    // The two times go into the JSON copy alone. message() has 1000000 and 1050000 written out, so
    // changing a time here makes the copies disagree.
    std::string issued = "1000000";
    std::string expires = "1050000";
    std::string ticket = "jt-secret";

    // The JSON copy, keys as given.
    std::string json() const {
        // The keys stand in the order in which write_payload_json writes them, with no white
        // space, so tests can compare whole texts. An empty web_url leaves its key out, and values
        // are inserted without escaping.
        return R"({"v":2,"type":"vantor.launch.v2","aud":"lanternmoor-runtime","receiptId":"rc-1",)"
               R"("principal":{"userId":")" +
               user +
               R"("},"game":{"gameId":"game_1","gameSlug":"game-one"},)"
               R"("allocation":{"buildId":"build_1","releaseId":"rel_1","worldId":"w-1","sessionId":"s-1",)"
               R"("connectionGeneration":5,"endpoint":{"host":"play.example","port":7777)" +
               (web_url.empty() ? "" : R"(,"webUrl":")" + web_url + "\"") + R"(}},"joinGrant":{"ticket":")" + ticket +
               R"("},"clientArtifact":{"uri":"https://cdn.example/b.zip","sha256":")" + kSha + R"("},"issuedAt":)" +
               issued + R"(,"expiresAt":)" + expires + "}";
    }
    // The message copy in text form.
    std::string message() const {
        return "v: 2 type: \"vantor.launch.v2\" aud: \"lanternmoor-runtime\" receipt_id: \"rc-1\" principal { user_id: "
               "\"" +
               user +
               "\" } game { game_id: \"game_1\" game_slug: \"game-one\" } allocation { build_id: \"build_1\" "
               "release_id: \"rel_1\" world_id: \"w-1\" session_id: \"s-1\" connection_generation: 5 endpoint { host: "
               "\"play.example\" port: 7777 web_url: \"" +
               web_url + "\" } } join_grant { ticket: \"" + ticket +
               "\" } client_artifact { uri: \"https://cdn.example/b.zip\" sha256: \"" + kSha +
               "\" } issued_at: 1000000 "
               "expires_at: 1050000";
    }
};

// A carrier body: the message copy and the base64 copy of `json`.
std::string carrier(const Payload& payload, const std::string& json, std::optional<std::string> b64 = std::nullopt) {
    // A given b64 replaces the base64 of `json`, which lets a case send a damaged encoding. The
    // message copy comes from `payload` on its own, so a case can also make the two copies differ.
    const std::string copy = b64 ? *b64 : python_base64(json);
    return encode(
        "SignedLaunchEnvelope", "launch.proto",
        "alg: \"EdDSA\" kid: \"k\" sig: \"s\" payload_b64: \"" + copy + "\" payload { " + payload.message() + " }");
}

std::string problem(const std::string& code, bool retryable) {
    // protoc writes retryable when it is true and leaves it out otherwise, so the false cases also
    // cover a missing field.
    return encode("ProblemEnvelope", "problem.proto",
                  "error { code: \"" + code + "\" message: \"m\"" + (retryable ? " retryable: true" : "") + " }");
}

TEST(LaunchAnswer, Classification) {
    struct Case {
        std::uint16_t status;
        bool protobuf;
        std::string body;
        std::optional<LaunchFailure> expected;
    };
    using F = LaunchFailure;
    // 429, 503 and 500 are temporary whatever the body is. For a 404 or 409 the code counts only
    // with its own status and retryable flag: world_unavailable must be a 409 that is not
    // retryable, web_transport_unavailable a 409 that is. Other combinations fall back to
    // launch_unavailable, as does a body that doesn't parse.
    const std::vector<Case> cases = {
        {200, true, "", std::nullopt},
        {200, false, "", F::launch_unavailable},  // JSON, or no no-store
        {429, true, "", F::temporarily_unavailable},
        {503, true, "", F::temporarily_unavailable},
        {500, false, "", F::temporarily_unavailable},
        {302, true, "", F::launch_unavailable},
        {404, true, problem("session_not_found", false), F::session_not_found},
        {404, true, problem("world_unavailable", false), F::launch_unavailable},
        {409, true, problem("session_not_found", false), F::launch_unavailable},
        {409, true, problem("world_unavailable", false), F::world_unavailable},
        {409, true, problem("world_unavailable", true), F::launch_unavailable},
        {409, true, problem("release_unavailable", false), F::release_unavailable},
        {409, true, problem("credential_superseded", false), F::credential_superseded},
        {409, true, problem("launch_request_conflict", false), F::launch_request_conflict},
        {409, true, problem("web_transport_unavailable", true), F::web_transport_unavailable},
        {409, true, problem("web_transport_unavailable", false), F::launch_unavailable},
        {409, true, "\xff\xff", F::launch_unavailable},
    };
    for (const auto& c : cases) {
        const auto body = bytes_of(c.body);
        // The size is printed in place of the body, which is binary.
        EXPECT_EQ(classify_launch_answer(c.status, c.protobuf, body), c.expected) << c.status << " " << c.body.size();
    }
}

TEST(LaunchEnvelope, TheTwoCopiesMustSayTheSame) {
    const Payload payload;
    const std::string json = payload.json();
    // The same content with the keys in another order.
    std::string reordered = json;
    const std::string head = R"({"v":2,"type":"vantor.launch.v2",)";
    // The first two keys change places: the opening text is cut off by its length and written
    // again in the other order. `head` must therefore match the start of json() exactly.
    reordered = R"({"type":"vantor.launch.v2","v":2,)" + reordered.substr(head.size());
    // Text whose length leaves two padding characters, then the last data
    // character's unused bits set.
    std::string padded = json;
    while (padded.size() % 3 != 1) padded.push_back(' ');
    // A length of 3n + 1 leaves one byte for the last group: two data characters and "==".
    std::string loose = python_base64(padded);
    ASSERT_TRUE(loose.ends_with("=="));
    // Two characters carry 12 bits for that one byte, so 4 bits are unused and zero in canonical
    // text. Adding 1 sets the lowest: a final "}" would turn from fQ== into fR==. A lenient
    // decoder returns the same JSON for both, so the refusal has to come from the encoding itself.
    loose[loose.size() - 3] = static_cast<char>(loose[loose.size() - 3] + 1);
    std::string unpadded = python_base64(padded);
    unpadded.resize(unpadded.size() - 2);

    Payload no_url = payload;
    no_url.web_url.clear();
    std::string empty_url = no_url.json();
    // The key goes in right after the port's digits, inside the endpoint. The message copy has the
    // same empty URL, yet writing the key out is refused while leaving it out is accepted.
    empty_url.insert(empty_url.find("7777") + 4, R"(,"webUrl":"")");
    std::string exponent = json;
    // 1e6 is the same number as 1000000, so a comparison of values alone would let it pass. The
    // comma in the search keeps the match on the whole number, and 7 characters are replaced so
    // that it stays.
    exponent.replace(exponent.find("1000000,"), 7, "1e6");
    std::string extra = json;
    extra.insert(extra.size() - 1, R"(,"more":1)");
    std::string repeated = json;
    // The second "v" has the value of the first. It is the repetition that is refused, not a
    // conflict between the two.
    repeated.insert(repeated.size() - 1, R"(,"v":2)");

    struct Case {
        const char* name;
        Payload message;
        std::string json;
        std::optional<std::string> b64;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"as written", payload, json, std::nullopt, true},
        {"keys reordered", payload, reordered, std::nullopt, true},
        {"white space after the value", payload, padded, std::nullopt, true},
        {"exponent in issuedAt", payload, exponent, std::nullopt, false},
        {"empty webUrl written", no_url, empty_url, std::nullopt, false},
        {"no webUrl on both", no_url, no_url.json(), std::nullopt, true},
        {"non-canonical padding", payload, padded, loose, false},
        {"padding left out", payload, padded, unpadded, false},
        {"an extra key", payload, extra, std::nullopt, false},
        {"a key twice", payload, repeated, std::nullopt, false},
        {"another player", Payload{.user = "usr_2"}, json, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto body = bytes_of(carrier(c.message, c.json, c.b64));
        // An empty body would mean that protoc failed, and the refusals below would then hold for
        // the wrong reason.
        ASSERT_FALSE(body.empty()) << c.name;
        auto text = payload_to_json(body);
        EXPECT_EQ(text.has_value(), c.delivered) << c.name;
        if (text) {
            // What is returned is the carried text itself, with its key order and trailing spaces,
            // not a rewritten form. Writing in field order is left to write_payload_json.
            EXPECT_EQ(text->text(), c.json) << c.name;
        } else {
            EXPECT_EQ(text.error(), LaunchFailure::launch_unavailable) << c.name;
        }
    }
    // No payload message at all.
    const auto bare = bytes_of(encode("SignedLaunchEnvelope", "launch.proto", "payload_b64: \"e30=\""));
    // The base64 copy alone is not enough: without the message there is nothing to compare it
    // with.
    EXPECT_FALSE(payload_to_json(bare));
}

TEST(LaunchHosts, AgainstPythonsIpaddress) {
    const std::vector<std::string> v6 = {"::1",
                                         "::",
                                         "2001:db8::1",
                                         "2001:db8:0:0:1:0:0:1",
                                         "1:0:0:2:0:0:0:3",
                                         "fe80::1:0:0:0",
                                         "::ffff:1.2.3.4",
                                         "0:0:0:0:0:0:0:1",
                                         "2001:DB8::1",
                                         "2001:0db8::1",
                                         "1:2:3:4:5:6:7:8",
                                         "1::2:3:4:5:6:7"};
    // One address a line. Python answers in the same order, so the loop below can pair each input
    // with its output line.
    std::string list;
    for (const auto& text : v6) list += text + "\n";
    const std::string canonical =
        shell_output("printf %s " + shell_quote(list) +
                     " | /usr/bin/python3 -c 'import ipaddress,sys\nfor l in sys.stdin.read().split():\n "
                     "print(str(ipaddress.IPv6Address(l)))'");
    std::istringstream lines(canonical);
    for (const auto& text : v6) {
        std::string expected;
        std::getline(lines, expected);
        std::array<std::uint8_t, 16> address{};
        ASSERT_EQ(::inet_pton(AF_INET6, text.c_str(), address.data()), 1) << text;
        // The longest run of zero groups is shortened, the first one on a tie, and a single zero
        // group is not: 1:0:0:2:0:0:0:3 becomes 1:0:0:2::3, and 1::2:3:4:5:6:7 becomes
        // 1:0:2:3:4:5:6:7.
        EXPECT_EQ(format_ipv6(address), expected) << text;
        // A host is accepted only in the very spelling Python gives back. 2001:DB8::1 and
        // 2001:0db8::1 both name the address 2001:db8::1 and are both refused.
        EXPECT_EQ(is_canonical_host(text), text == expected) << text;
    }
    struct Case {
        std::string host;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"play.example", true},
        {"Play.example", false},
        {"play.example.", false},
        {"1.2.3.4", true},
        {"01.2.3.4", false},
        {"256.1.1.1", false},
        {"1.2.3.4.5", true},
        {"-a.example", false},
        {"a-.example", false},
        {"a..example", false},
        {"[::1]", false},
        {std::string(63, 'a') + ".example", true},
        {std::string(64, 'a') + ".example", false},
        {"", false},
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd'),
         true},  // 253 bytes
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(62, 'd'),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_canonical_host(c.host), c.accepted) << c.host;
    // Python agrees on the dotted quads.
    for (const std::string quad : {"1.2.3.4", "01.2.3.4", "256.1.1.1", "0.0.0.0"}) {
        const bool python =
            shell_output(
                "/usr/bin/python3 -c 'import ipaddress,sys\ntry:\n "
                "print(str(ipaddress.IPv4Address(sys.argv[1]))==sys.argv[1])\nexcept ValueError:\n print(False)' " +
                quad) == "True";
        EXPECT_EQ(is_canonical_host(quad), python) << quad;
    }
}

TEST(LaunchAddresses, ArtifactAndWorldUrls) {
    // A path is required, a query or fragment is not accepted, and a port may have neither the
    // value 0 nor a leading zero. An escape must be complete and must not stand for a control
    // character: %20 passes, while %0a, %7F and the cut-off %4 don't.
    const std::vector<std::pair<std::string, bool>> uris = {
        {"https://cdn.example/b.zip", true},
        {"https://cdn.example:8443/b.zip", true},
        {"https://cdn.example:08443/b.zip", false},
        {"https://cdn.example:0/b.zip", false},
        {"https://cdn.example", false},
        {"https://[2001:db8::1]:443/b", true},
        {"https://[2001:DB8::1]/b", false},
        {"http://cdn.example/b", false},
        {"https://cdn.example/b%20c", true},
        {"https://cdn.example/b%0a", false},
        {"https://cdn.example/b%7F", false},
        {"https://cdn.example/b%4", false},
        {"https://cdn.example/b?x=1", false},
        {"https://cdn.example/b#f", false},
    };
    for (const auto& [uri, accepted] : uris) EXPECT_EQ(is_artifact_uri(uri), accepted) << uri;
    const std::vector<std::tuple<std::string, std::string, bool>> urls = {
        {"wss://play.example/v1/worlds/w-1/c-1", "w-1", true},
        {"ws://localhost:8080/v1/worlds/w-1/c-1", "w-1", true},
        {"ws://127.0.0.1/v1/worlds/w-1/c-1", "w-1", true},
        {"ws://play.example/v1/worlds/w-1/c-1", "w-1", false},
        {"wss://play.example:007777/v1/worlds/w-1/c-1", "w-1", true},
        {"wss://play.example:0/v1/worlds/w-1/c-1", "w-1", false},
        {"wss://play.example/v1/worlds/w%201/c-1", "w 1", true},
        {"wss://play.example/v1/worlds/w-1/c-1/", "w-1", false},
        {"wss://play.example/v1/worlds/w-2/c-1", "w-1", false},
        {"wss://play.example/v1/worlds/w-1/C-1", "w-1", false},
        {"wss://play.example/v1/worlds/w-1/c-1?x", "w-1", false},
        {"wss://Play.example/v1/worlds/w-1/c-1", "w-1", false},
        {"", "w-1", false},
    };
    for (const auto& [url, world, accepted] : urls) EXPECT_EQ(is_world_web_url(url, world), accepted) << url;
}

// The ids and the digest repeat those of Payload, so an unchanged payload fits. Tests that need a
// mismatch alter a copy.
const LaunchExpectation kExpected{"usr_1", "game_1", "rel_1", "build_1", kSha, "", ""};

// Agrees with Payload field by field: host, port, ticket, session, world and generation 5. The two
// generations have to be equal and above zero before a launch is fetched.
host::core::AllocationGrant grant() {
    host::core::AllocationGrant g;
    g.build_id = "build_1";
    g.host = "play.example";
    g.port = 7777;
    g.join_ticket = json::SecretText("jt-secret");
    g.session_id = "s-1";
    g.world_id = "w-1";
    g.effective_generation = 5;
    g.connection_generation = 5;
    return g;
}

// Stands in for the platform and records what it was asked. A test may change body or status
// between calls, since both are read when the fetch runs.
struct Fetch {
    explicit Fetch(std::string answer, std::uint16_t code = 200) : body(std::move(answer)), status(code) {}
    std::string body;
    std::uint16_t status = 200;
    bool protobuf = true;
    int calls = 0;
    std::vector<std::string> sent;
    CarrierFetch fetch() {
        // The returned function holds a pointer to this object, so the Fetch must outlive it and
        // stay where it is.
        return [this](std::string_view session, std::string_view client_ref, std::string_view ticket,
                      std::string_view key) -> std::expected<CarrierAnswer, std::uint8_t> {
            ++calls;
            sent.push_back(std::string(session) + " " + std::string(client_ref) + " " + std::string(ticket) + " " +
                           std::string(key));
            // The bytes are built anew for each call, so one Fetch can serve the same carrier many
            // times.
            return CarrierAnswer{status, WipedBytes(bytes_of(body)), protobuf};
        };
    }
};

TEST(LaunchDelivery, WindowBindingAndThePinsUrl) {
    const Payload payload;
    Fetch platform(carrier(payload, payload.json()));
    // A clock that stands still, so the edges of the window can be hit to the millisecond.
    const auto at = [](std::int64_t now) { return [now]() -> std::optional<std::int64_t> { return now; }; };
    auto delivered = deliver_launch(kExpected, grant(), "key-1", platform.fetch(), at(1000000));
    ASSERT_TRUE(delivered);
    // One request went out, made of the grant's session, the build, the join ticket and the
    // caller's key, in that order.
    EXPECT_EQ(platform.sent, std::vector<std::string>{"s-1 build_1 jt-secret key-1"});
    EXPECT_EQ(delivered->text.view(), payload.json());
    EXPECT_EQ(delivered->issued_at, 1000000);
    EXPECT_EQ(delivered->expires_at, 1050000);
    // The window includes the time of issue and excludes the time of expiry: 1000000 and 1049999
    // are accepted, 1050000 and 999999 are not.
    EXPECT_TRUE(deliver_launch(kExpected, grant(), "k", platform.fetch(), at(1049999)));
    EXPECT_EQ(deliver_launch(kExpected, grant(), "k", platform.fetch(), at(1050000)).error(),
              LaunchFailure::launch_unavailable);
    EXPECT_FALSE(deliver_launch(kExpected, grant(), "k", platform.fetch(), at(999999)));
    // Without a clock reading the window can't be judged. That counts as a passing trouble of the
    // host, not as a bad launch, hence the other failure.
    EXPECT_EQ(
        deliver_launch(kExpected, grant(), "k", platform.fetch(), [] { return std::optional<std::int64_t>(); }).error(),
        LaunchFailure::temporarily_unavailable);

    // Refused before anything is sent: generations differ or are zero, another Build.
    const int before = platform.calls;
    // Each change is made to a new grant. Two generations of 0 are equal and still refused, so
    // equality alone is not enough.
    for (auto change : std::vector<std::function<void(host::core::AllocationGrant&)>>{
             [](auto& g) { g.connection_generation = 4; },
             [](auto& g) { g.effective_generation = g.connection_generation = 0; },
             [](auto& g) { g.build_id = "build_2"; }}) {
        auto g = grant();
        change(g);
        EXPECT_EQ(deliver_launch(kExpected, g, "k", platform.fetch(), at(1000000)).error(),
                  LaunchFailure::launch_unavailable);
    }
    // The unchanged count proves that the join ticket was not sent for a grant that is refused on
    // its own.
    EXPECT_EQ(platform.calls, before);

    // Bound to the allocation and the host.
    for (auto change : std::vector<std::function<void(host::core::AllocationGrant&)>>{
             [](auto& g) { g.join_ticket = json::SecretText("jt-other"); }, [](auto& g) { g.port = 7778; },
             [](auto& g) { g.host = "other.example"; }, [](auto& g) { g.world_id = "w-2"; }}) {
        // The carrier still holds the values of the first grant, so one changed field is enough to
        // break the match, for instance port 7778 against the payload's 7777.
        auto g = grant();
        change(g);
        EXPECT_FALSE(deliver_launch(kExpected, g, "k", platform.fetch(), at(1000000)));
    }
    LaunchExpectation other = kExpected;
    other.artifact_sha256 = std::string(64, 'b');
    EXPECT_FALSE(deliver_launch(other, grant(), "k", platform.fetch(), at(1000000)));

    // A plain build needs the world's web URL; a composed one must have none.
    Payload no_url = payload;
    no_url.web_url.clear();
    // Both copies in this carrier agree, and such an envelope is accepted by payload_to_json. The
    // refusal comes from what the expected build requires.
    Fetch without(carrier(no_url, no_url.json()));
    EXPECT_FALSE(deliver_launch(kExpected, grant(), "k", without.fetch(), at(1000000)));
    LaunchExpectation composed = kExpected;
    composed.composition_id = "comp-1";
    composed.schema_hash = std::string(64, 'c');
    EXPECT_FALSE(deliver_launch(composed, grant(), "k", platform.fetch(), at(1000000)));
    LaunchExpectation half = kExpected;
    // A composition without its schema hash is neither a plain build nor a composed one, and is
    // refused.
    half.composition_id = "comp-1";
    EXPECT_FALSE(deliver_launch(half, grant(), "k", platform.fetch(), at(1000000)));

    // Fetch failures and answers.
    Fetch limited("", 429);
    EXPECT_EQ(deliver_launch(kExpected, grant(), "k", limited.fetch(), at(1000000)).error(),
              LaunchFailure::temporarily_unavailable);
    // A fetch that fails gives a small number in place of an answer: 1 comes out as
    // launch_unavailable, and the 0 below as temporarily_unavailable.
    const CarrierFetch refused = [](auto, auto, auto, auto) -> std::expected<CarrierAnswer, std::uint8_t> {
        return std::unexpected(std::uint8_t{1});
    };
    const CarrierFetch away = [](auto, auto, auto, auto) -> std::expected<CarrierAnswer, std::uint8_t> {
        return std::unexpected(std::uint8_t{0});
    };
    EXPECT_EQ(deliver_launch(kExpected, grant(), "k", refused, at(1000000)).error(), LaunchFailure::launch_unavailable);
    EXPECT_EQ(deliver_launch(kExpected, grant(), "k", away, at(1000000)).error(),
              LaunchFailure::temporarily_unavailable);
}

// get_launch_delivery on a host over this module, every carrier written by
// protoc and Python's base64: what the game is answered, and what reaches
// the platform.
struct HostedDelivery {
    // The service functions set up here capture `this`, so the object must not be copied or moved
    // once it is built.
    explicit HostedDelivery(std::string body, std::uint16_t status = 200)
        : platform(std::move(body), status), host(gate, host::GameBinding{"game_1", "build_1", true, false}) {
        tickets.push_back(ticket("jt-secret", 1));
        // Each upstream call uses up one ticket from the queue, and an empty queue makes the call
        // fail. A test thereby controls how often the host can get an answer about its ticket.
        services.execute = [this](model::UpstreamRequest request,
                                  std::uint32_t) -> std::expected<host::UpstreamAnswer, host::core::UpstreamFailure> {
            paths.push_back(request.method + " " + request.path);
            if (tickets.empty()) return std::unexpected(host::core::UpstreamFailure{});
            auto next = json::parse_tree(tickets.front());
            tickets.pop_front();
            return host::UpstreamAnswer{200, std::move(*next)};
        };
        // The time at which the payload was issued, the first moment at which it is accepted.
        const auto clock = [] { return std::optional<std::int64_t>(1000000); };
        services.now_ms = clock;
        services.deliver_launch =
            [this, clock](const host::core::AllocationGrant& g,
                          std::string_view key) -> std::expected<host::core::DeliveredLaunch, std::uint8_t> {
            auto delivered = deliver_launch(kExpected, g, key, platform.fetch(), clock);
            // Runs after the carrier was fetched and checked but before the host gets the result.
            // A test can close the gate at the point where a launch is in flight.
            if (during) during();
            // The host's service takes failures as a plain byte, so the enumerator is narrowed
            // here and the host has to map it back to an answer.
            if (!delivered) return std::unexpected(static_cast<std::uint8_t>(delivered.error()));
            return std::move(*delivered);
        };
    }
    static std::string ticket(const std::string& join_ticket, int revision) {
        // The allocation matches grant() except for the ticket and the grant revision, which are
        // what a reissue changes.
        return R"({"ticketId":"t-1","gameId":"game_1","buildId":"build_1","queue":"duo","status":"allocated",)"
               R"("endpoint":{"host":"play.example","port":7777},"joinTicket":")" +
               join_ticket + R"(","sessionId":"s-1","worldId":"w-1","connectionGeneration":5,"grantRevision":)" +
               std::to_string(revision) + "}";
    }
    std::string get(std::string_view key) { return run("get_launch_delivery", key); }
    std::string run(std::string_view operation, std::string_view key) {
        // Success and failure are both flattened into one string, "200 " and the body or "409
        // code: message", so a test can compare the whole outcome at once.
        auto outcome = host::core::run_matchmaking_operation(
            host, operation, *json::parse_tree(R"({"ticket_id":"t-1"})"), key, services);
        if (!outcome)
            return std::to_string(outcome.error().status) + " " + outcome.error().code + ": " + outcome.error().message;
        return "200 " + std::string(outcome->body.begin(), outcome->body.end());
    }

    Fetch platform;
    // Declared before `host`, whose constructor is given the gate. Members are built in the order
    // of declaration, so swapping the two would hand over a gate that doesn't exist yet.
    host::SessionGate gate{"player"};
    host::core::HostState host;
    host::core::MatchmakingServices services;
    std::deque<std::string> tickets;
    std::vector<std::string> paths;
    std::function<void()> during;
};

TEST(LaunchDelivery, OnTheHostWithCarriersOfProtocAndPython) {
    const Payload payload;
    const std::string json = payload.json();
    // Cut at "aud", so the first two keys are swapped and the rest is unchanged.
    std::string reordered = R"({"type":"vantor.launch.v2","v":2,)" + json.substr(json.find(R"("aud")"));
    HostedDelivery hosted(carrier(payload, reordered));
    // Delivered, and written in the payload's field order.
    const std::string first = hosted.get("key-a");
    // The carrier had "type" first and the answer has "v" first: the host writes the payload again
    // in field order and doesn't pass on the carried text.
    EXPECT_EQ(first, "200 " + json);
    // The same key gets the same answer again, while a new key for the same allocation is refused
    // with 409. A game that lost the answer can repeat its request but can't obtain a second
    // launch.
    EXPECT_EQ(hosted.get("key-a"), first);
    EXPECT_EQ(hosted.get("key-b"), "409 launch_already_delivered: one-shot launch carrier was already delivered");
    // Three requests from the game led to one fetch, so neither the repeat nor the refusal reached
    // the platform.
    EXPECT_EQ(hosted.platform.sent, std::vector<std::string>{"s-1 build_1 jt-secret key-a"});

    // A reissued allocation: its own carrier under a new key.
    Payload reissued = payload;
    reissued.ticket = "jt-second";
    // The queue was empty by now. The reissue takes this ticket, with revision 2, and leaves it
    // empty again, so the get that follows relies on what the host kept from the reissue.
    hosted.tickets.push_back(HostedDelivery::ticket("jt-second", 2));
    ASSERT_TRUE(hosted.run("reissue_launch", "key-re").starts_with("200 "));
    // Replaced before the next get, since the fake platform reads its body at the time of the
    // call.
    hosted.platform.body = carrier(reissued, reissued.json());
    EXPECT_EQ(hosted.get("key-c"), "200 " + reissued.json());
    EXPECT_EQ(hosted.platform.sent.back(), "s-1 build_1 jt-second key-c");
    // One fetch for each of the two allocations; the reissue itself doesn't fetch a carrier.
    EXPECT_EQ(hosted.platform.calls, 2);

    // Envelopes refused, a limited platform and a host closing in flight.
    std::string exponent = json;
    exponent.replace(exponent.find("1000000,"), 7, "1e6");
    Payload no_url = payload;
    no_url.web_url.clear();
    std::string empty_url = no_url.json();
    empty_url.insert(empty_url.find("7777") + 4, R"(,"webUrl":"")");
    std::string padded = json;
    while (padded.size() % 3 != 1) padded.push_back(' ');
    std::string loose = python_base64(padded);
    loose[loose.size() - 3] = static_cast<char>(loose[loose.size() - 3] + 1);
    const std::string unavailable = "503 launch_unavailable: launch carrier is unavailable";
    struct Case {
        const char* name;
        std::string body;
        std::uint16_t status;
        bool closing;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"exponent in issuedAt", carrier(payload, exponent), 200, false, unavailable},
        {"empty webUrl", carrier(no_url, empty_url), 200, false, unavailable},
        {"non-canonical padding", carrier(payload, padded, loose), 200, false, unavailable},
        {"429", "", 429, false, "503 temporarily_unavailable: the development Player Host is unavailable"},
        {"host closing in flight", carrier(payload, json), 200, true, "503 host_closed: player session has ended"},
    };
    for (const auto& c : cases) {
        // A new host for each case, so "key-a" is always a first request and no earlier delivery
        // plays a part.
        HostedDelivery failing(c.body, c.status);
        // Set after construction, because the function needs the finished object. It closes the
        // gate once the carrier has arrived, and a launch that was otherwise good is then
        // withheld.
        if (c.closing) failing.during = [&failing] { failing.gate.close(); };
        EXPECT_EQ(failing.get("key-a"), c.expected) << c.name;
        // Exactly one fetch even when it fails: the host does not try again by itself.
        EXPECT_EQ(failing.platform.calls, 1) << c.name;
        // A failed attempt leaves no record behind. If it did, the one-shot rule would answer
        // later requests as though the launch had been delivered.
        EXPECT_EQ(failing.host.launch_deliveries.len(), 0u) << c.name;
    }
}

TEST(LaunchPayloadRules, WindowAndFields) {
    struct Case {
        const char* name;
        std::function<void(LaunchPayload&)> change;
        bool accepted;
    };
    // Checked once here, because the loop below uses the result of the same parse without looking.
    auto base = parse_launch_payload(Payload{}.json());
    ASSERT_TRUE(base);
    // Limits are tested on both sides where they are sizes or spans: a window of 60000 ms passes
    // and 60001 fails, a ticket of 8192 bytes passes and 8193 fails. Expiry must come after issue,
    // and the generation must stay below 2^53. Composition id and schema hash are accepted
    // together, and the id is refused alone.
    const std::vector<Case> cases = {
        {"as it is", [](LaunchPayload&) {}, true},
        {"window of 60000", [](LaunchPayload& p) { p.expires_at = p.issued_at + 60000; }, true},
        {"window of 60001", [](LaunchPayload& p) { p.expires_at = p.issued_at + 60001; }, false},
        {"expires at issue", [](LaunchPayload& p) { p.expires_at = p.issued_at; }, false},
        {"v 3", [](LaunchPayload& p) { p.v = 3; }, false},
        {"slug with upper case", [](LaunchPayload& p) { p.game.game_slug = "Game"; }, false},
        {"generation 2^53", [](LaunchPayload& p) { p.allocation.connection_generation = 1ull << 53; }, false},
        {"port 0", [](LaunchPayload& p) { p.allocation.endpoint.port = 0; }, false},
        {"receipt with a space at its end", [](LaunchPayload& p) { p.receipt_id = "rc "; }, false},
        {"receipt with a no-break space at its start", [](LaunchPayload& p) { p.receipt_id = "\u00a0rc"; }, false},
        {"receipt of 129 bytes", [](LaunchPayload& p) { p.receipt_id = std::string(129, 'r'); }, false},
        {"ticket of 8192 bytes",
         [](LaunchPayload& p) { p.join_grant.ticket = json::SecretText(std::string(8192, 't')); }, true},
        {"ticket of 8193 bytes",
         [](LaunchPayload& p) { p.join_grant.ticket = json::SecretText(std::string(8193, 't')); }, false},
        {"digest in upper case", [](LaunchPayload& p) { p.client_artifact.sha256 = std::string(64, 'A'); }, false},
        {"half a pin", [](LaunchPayload& p) { p.client_artifact.composition_id = "c"; }, false},
        {"a whole pin",
         [](LaunchPayload& p) {
             p.client_artifact.composition_id = "c";
             p.client_artifact.schema_hash = kSha;
         },
         true},
    };
    for (const auto& c : cases) {
        // Parsed again for each case, so one case's change can't carry over into the next.
        auto payload = parse_launch_payload(Payload{}.json());
        c.change(*payload);
        EXPECT_EQ(is_well_formed(*payload), c.accepted) << c.name;
    }
}

TEST(LaunchPayloadJson, WrittenInFieldOrderWithoutEmptyOptionals) {
    Payload payload;
    payload.web_url.clear();
    auto parsed = parse_launch_payload(payload.json());
    ASSERT_TRUE(parsed);
    auto written = write_payload_json(*parsed);
    ASSERT_TRUE(written);
    // Equality with the input text checks order, spacing and the missing webUrl at once. An empty
    // optional is left out, not written as an empty text or null.
    EXPECT_EQ(written->text(), payload.json());
    parsed->client_artifact.composition_id = "comp";
    parsed->client_artifact.schema_hash = kSha;
    parsed->join_grant.ticket = json::SecretText("t\"\n\x01");
    written = write_payload_json(*parsed);
    const std::string text(written->text());
    EXPECT_NE(text.find(R"("ticket":"t\"\n\u0001")"), std::string::npos) << text;
    // The two optional keys follow sha256 in this order once they are set.
    EXPECT_NE(text.find(R"("sha256":")" + kSha + R"(","compositionId":"comp","schemaHash":")"), std::string::npos);
}

TEST(LaunchPayloadMessage, WhatTheGameReceives) {
    testing::TempDir dir;
    // The file is rewritten on each call, and the temporary stream closes it before protoc reads
    // it.
    const auto decode = [&](const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir.path() / "m.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return shell_output("protoc --decode=vantor.platform.v1.LaunchPayload --proto_path=" + kProtos +
                            " launch.proto < " + (dir.path() / "m.bin").string());
    };
    const auto with = [](std::string text, const std::string& from, const std::string& to) {
        // Replaces the first occurrence. `from` must be in the text: find() would otherwise return
        // npos, and replace() would throw.
        text.replace(text.find(from), from.size(), to);
        return json::parse_tree(text);
    };
    const std::string json = Payload{}.json();
    auto minus_one = with(json, "\"issuedAt\":1000000", "\"issuedAt\":-1");
    ASSERT_TRUE(minus_one);
    auto encoded = host::wire::encode_launch_payload(*minus_one);
    ASSERT_TRUE(encoded);
    // Field 10 as a varint of ten bytes.
    const std::string tail = "\x50\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01";
    // The tag byte 0x50 is field 10 with wire type 0. A negative number is widened to 64 one-bits
    // before it is split into groups of seven, so -1 takes nine bytes of ff for 63 bits and a last
    // byte 01.
    EXPECT_NE(std::string(encoded->begin(), encoded->end()).find(tail), std::string::npos);
    EXPECT_NE(decode(*encoded).find("issued_at: -1\n"), std::string::npos);

    auto nulls = with(json, R"(,"webUrl":"wss://play.example/v1/worlds/w-1/c-1")", R"(,"webUrl":null)");
    // The pin's two keys are put in as null ahead of sha256. Null has to count as absent, or the
    // game would be sent fields without a value.
    auto null_pin = with(json, R"(,"sha256":")", R"(,"compositionId":null,"schemaHash":null,"sha256":")");
    ASSERT_TRUE(nulls && null_pin);
    const std::string without_url = decode(*host::wire::encode_launch_payload(*nulls));
    EXPECT_EQ(without_url.find("web_url"), std::string::npos) << without_url;
    // The endpoint was still written, so the missing web_url is not the result of the whole block
    // being dropped.
    EXPECT_NE(without_url.find("port: 7777"), std::string::npos) << without_url;
    const std::string without_pin = decode(*host::wire::encode_launch_payload(*null_pin));
    EXPECT_EQ(without_pin.find("composition_id"), std::string::npos) << without_pin;
    EXPECT_EQ(without_pin.find("schema_hash"), std::string::npos) << without_pin;

    struct Case {
        const char* name;
        std::string from, to;
        bool accepted;
    };
    // This step checks the type and width of a field, not its meaning: port 65536 fits 32 bits and
    // passes, 2^32 doesn't. Unknown members are ignored here, though payload_to_json refuses them.
    // An endpoint moved from the allocation to the top level leaves the allocation without one, so
    // that case fails.
    const std::vector<Case> cases = {
        {"port 65536", "\"port\":7777", "\"port\":65536", true},
        {"port 2^32", "\"port\":7777", "\"port\":4294967296", false},
        {"v 2^32 - 1", "\"v\":2", "\"v\":4294967295", true},
        {"v as text", "\"v\":2", "\"v\":\"2\"", false},
        {"issuedAt as a date", "\"issuedAt\":1000000", "\"issuedAt\":\"2030-01-01T00:00:00Z\"", false},
        {"issuedAt with a fraction", "\"issuedAt\":1000000", "\"issuedAt\":1000000.5", false},
        {"extra members", "\"v\":2", "\"v\":2,\"extra\":[1]", true},
        {"endpoint at the top",
         ",\"endpoint\":{\"host\":\"play.example\",\"port\":7777,\"webUrl\":\"wss://play.example/v1/worlds/w-1/c-1\"}}",
         "},\"endpoint\":{\"host\":\"play.example\",\"port\":7777}", false},
    };
    for (const auto& c : cases) {
        auto value = with(json, c.from, c.to);
        // Separates an edit that broke the JSON from a refusal by the encoder, which is what the
        // case is about.
        ASSERT_TRUE(value) << c.name;
        auto message = host::wire::encode_launch_payload(*value);
        EXPECT_EQ(message.has_value(), c.accepted) << c.name;
        if (!message) {
            // Whatever the reason for the refusal, it is reported under the one code
            // response_invalid.
            EXPECT_EQ(message.error().code, "response_invalid") << c.name;
        }
    }
}

}  // namespace
}  // namespace vantor::launch
