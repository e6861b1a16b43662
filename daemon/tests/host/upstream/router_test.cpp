/*
 * Follows router calls on their whole way: path to operation, game message to JSON payload,
 * payload to upstream request, and upstream answer to a checked response and its protobuf bytes.
 * What prepare_request accepts is passed on to the allow list and the wire encoder, so one table
 * holds these functions against each other. Answers make a round trip through the typed record,
 * JSON and protobuf. The size and base64 tests draw random inputs from fixed seeds, with
 * message_size and a Python process as the measure. Failures are compared as a text of status and
 * code.
 */
#include <gtest/gtest.h>

#include <random>

#include "host/router/records.h"
#include "host/router/router.h"
#include "host/upstream_wire/upstream_wire.h"
#include "support.h"
#include "tests/support/peer_script.h"

namespace vantor::router {
namespace {

using upstream_test::body_from_text;
using upstream_test::parse;

// The count is of bytes before encoding: b64(16384) is a text of 21848 characters that decodes to
// 16384 bytes.
std::string b64(std::size_t bytes, char fill = 'x') { return encode_base64(std::string(bytes, fill)); }

std::string problem_code(const HostProblem& p) { return std::to_string(p.status) + " " + p.code; }

// Success and failure share one text, so a table needs a single expected column: ok, or status and
// code such as 400 invalid_request. The value itself is dropped.
template <typename T>
std::string outcome(const std::expected<T, HostProblem>& r) {
    return r ? "ok" : problem_code(r.error());
}

TEST(RouterPaths, OperationsRewritesAndTheAllowList) {
    struct Case {
        const char* path;
        const char* operation;  // empty: none
    } cases[] = {
        {"/v1/router/speech", "request_router_speech"},
        {"/v1/games/g1/router/speech", "request_router_speech"},
        {"/v1/router/character.reply", "request_router_reply"},
        {"/v1/games/g/router/reports", "report_router_exchange"},
        {"/v1/games//router/speech", ""},
        {"/v1/router/Speech", ""},
        {"/v1/router/speech/", ""},
        {"/v1/games/a/b/router/speech", ""},
        {"/v1/router/", ""},
    };
    for (const auto& c : cases) {
        // The path is matched exactly: a capital S, a slash at the end, an empty game id or two
        // segments in place of the id give no operation. The suffix need not resemble the
        // operation's name; character.reply leads to request_router_reply.
        auto op = operation_for_path(c.path);
        EXPECT_EQ(op ? std::string(*op) : "", c.operation) << c.path;
    }
    EXPECT_EQ(game_scoped_path("/v1/router/character.reply", "g1"), "/v1/games/g1/router/character.reply");
    // A path that already names a game gives nullopt, even when it is the same game, so it can't
    // be scoped twice.
    EXPECT_EQ(game_scoped_path("/v1/games/g1/router/speech", "g1"), std::nullopt);
    EXPECT_EQ(game_scoped_path("/v1/router/other", "g1"), std::nullopt);

    auto post = upstream_test::request("POST", "/v1/router/speech", R"({"request_id": "abcdefgh"})");
    EXPECT_TRUE(is_allowed_upstream_request(post));
    // This copy and the next two change one thing each in the accepted post, so their refusal
    // comes from the key, the query or the header alone.
    auto keyed = post;
    keyed.idempotency_key = "k";
    auto queried = post;
    queried.query["a"] = "b";
    auto headed = post;
    headed.headers["If-Match"] = "x";
    auto array_body = upstream_test::request("POST", "/v1/router/speech", "[]");
    auto get_status = upstream_test::request("GET", "/v1/router/status");
    auto get_with_body = upstream_test::request("GET", "/v1/router/status", "{}");
    auto scoped = upstream_test::request("POST", "/v1/games/g/router/speech", "{}");
    for (const auto* r : {&keyed, &queried, &headed, &array_body, &get_with_body, &scoped})
        EXPECT_FALSE(is_allowed_upstream_request(*r)) << r->method << " " << r->path;
    EXPECT_TRUE(is_allowed_upstream_request(get_status));
}

TEST(RouterPayloads, FromTheGamesMessages) {
    // The message covers several differences between protobuf and JSON. The key b occurs twice and
    // the later 3 wins; the map comes out sorted. The text is empty but set, so it stays as an
    // empty string. Bytes become base64: 0xFF gives /w== and {} gives e30=.
    auto reply = payload_from_protobuf(
        "request_router_reply",
        body_from_text("RouterCharacterReplyRequest",
                       R"(request_id: "req_0001" character: "c" text: "" variables { key: "b" value: "2" }
                          variables { key: "a" value: "1" } variables { key: "b" value: "3" }
                          tool_results { call_id: "t" output_json: "{}" } overrides_json: "\377")"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::to_text(*reply),
              R"({"character":"c","overrides_json":"/w==","request_id":"req_0001","text":"",)"
              R"("tool_results":[{"call_id":"t","output_json":"e30="}],"variables":{"a":"1","b":"3"}})");
    // The status call takes no arguments: a message with a text in it still gives the empty object
    // that prepare_request needs, since that refuses a status payload with a member.
    auto status = payload_from_protobuf("get_router_status", body_from_text("RouterSpeechRequest", R"(text: "x")"));
    ASSERT_TRUE(status);
    EXPECT_EQ(json::to_text(*status), "{}");
    // 0x0a announces field 1 with a length, 0x05 says that five bytes follow, and none do. The
    // status call drops the fields it is sent but still refuses this.
    const std::vector<std::uint8_t> truncated{0x0a, 0x05};
    for (auto name : {"get_router_status", "request_router_image", "request_router_reply"})
        EXPECT_EQ(outcome(payload_from_protobuf(name, truncated)), "400 invalid_request") << name;
    EXPECT_EQ(outcome(payload_from_protobuf("friends_page", {})), "400 invalid_request");
}

TEST(RouterRequests, PreparedAndBounded) {
    auto status = prepare_request("get_router_status", parse("{}"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->method, "GET");
    EXPECT_EQ(status->path, "/v1/router/status");
    EXPECT_FALSE(status->body);
    EXPECT_EQ(outcome(prepare_request("get_router_status", parse(R"({"x": 1})"))), "400 invalid_shape");

    // The sizes are decoded bytes, so 16384 for both sits exactly on the two bounds. The id is
    // spliced in without escaping and may not contain a quote or backslash.
    auto reply = [](std::string id, std::size_t overrides, std::size_t output) {
        return parse(R"({"request_id": ")" + id + R"(", "character": "c", "variables": {}, "tool_results": [)" +
                     R"({"call_id": "t", "output_json": ")" + b64(output) + R"("}], "overrides_json": ")" +
                     b64(overrides) + R"("})");
    };
    // The expected codes separate three kinds of refusal. A request_id shorter than 8 or longer
    // than 64 characters, or with a dot or space, is invalid_request. A field one byte over its
    // bound is request_too_large. A member that is missing, unknown, null or of the wrong type is
    // invalid_shape, and so is AA, base64 without its padding.
    struct Case {
        const char* operation;
        json::Value payload;
        const char* expected;
    } cases[] = {
        {"request_router_reply", reply("abcdefgh", 16384, 16384), "ok"},
        {"request_router_reply", reply(std::string(64, 'A'), 0, 0), "ok"},
        {"request_router_reply", reply("abcdefg", 0, 0), "400 invalid_request"},
        {"request_router_reply", reply(std::string(65, 'a'), 0, 0), "400 invalid_request"},
        {"request_router_reply", reply("abcd.efgh", 0, 0), "400 invalid_request"},
        {"request_router_reply", reply("abcd efgh", 0, 0), "400 invalid_request"},
        {"request_router_reply", reply("abcdefgh", 16385, 0), "400 request_too_large"},
        {"request_router_reply", reply("abcdefgh", 0, 16385), "400 request_too_large"},
        {"request_router_transcription",
         parse(R"({"request_id": "abcdefgh", "mime_type": "audio/ogg", "audio": ")" + b64(1048576) + "\"}"), "ok"},
        {"request_router_transcription",
         parse(R"({"request_id": "abcdefgh", "mime_type": "audio/ogg", "audio": ")" + b64(1048577) + "\"}"),
         "400 request_too_large"},
        {"request_router_image",
         parse(R"({"request_id": "abcdefgh", "prompt": "p", "reference_image": ")" + b64(4194304) + "\"}"), "ok"},
        {"request_router_image",
         parse(R"({"request_id": "abcdefgh", "prompt": "p", "reference_image": ")" + b64(4194305) + "\"}"),
         "400 request_too_large"},
        {"request_router_speech", parse(R"({"request_id": "abcdefgh"})"), "ok"},
        {"request_router_speech", parse(R"({"request_id": "abcdefgh", "prompt": "p"})"), "400 invalid_shape"},
        {"request_router_transcription",
         parse(R"({"request_id": "abcdefgh", "mime_type": "m", "audio": "", "language": null})"), "400 invalid_shape"},
        {"request_router_reply",
         parse(R"({"request_id": "abcdefgh", "character": "c", "variables": {}, "tool_results": []})"),
         "400 invalid_shape"},
        {"request_router_reply",
         parse(R"({"request_id": "abcdefgh", "character": "c", "variables": {"a": 1}, "tool_results": [],
                   "overrides_json": ""})"),
         "400 invalid_shape"},
        {"request_router_reply",
         parse(R"({"request_id": "abcdefgh", "character": "c", "variables": {}, "tool_results": [],
                   "overrides_json": "AA"})"),
         "400 invalid_shape"},
        {"friends_page", parse("{}"), "400 invalid_request"},
    };
    for (const auto& c : cases) {
        // The cut keeps a failure readable: the payload of an image row has more than five million
        // characters of base64.
        SCOPED_TRACE(std::string(c.operation) + " " + json::to_text(c.payload).substr(0, 120));
        auto prepared = prepare_request(c.operation, c.payload);
        EXPECT_EQ(outcome(prepared), c.expected);
        if (!prepared) continue;
        EXPECT_EQ(prepared->method, "POST");
        // The allow list refuses a request with an idempotency key, so prepare_request may not set
        // one.
        EXPECT_FALSE(prepared->idempotency_key);
        EXPECT_EQ(prepared->body, c.payload);
        EXPECT_TRUE(is_allowed_upstream_request(*prepared));
        // The game client's encoding of the same request goes through.
        auto scoped = *prepared;
        // The dereference holds because prepare_request gives the unscoped path, the form that
        // game_scoped_path rewrites.
        scoped.path = *game_scoped_path(prepared->path, "g1");
        auto body = upstream_wire::encode_request_body(scoped);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->kind, upstream_wire::EncodedBody::Kind::protobuf);
    }

    // Every field within its bound, but the message over the row's 393,216
    // bytes: 24 tool results of 16,384 bytes.
    std::string results;
    // 24 times 16384 is 393216, so the outputs alone fill the bound, and the ids, tags and lengths
    // around them push the message over it.
    for (int i = 0; i < 24; ++i)
        results += std::string(i ? "," : "") + R"({"call_id": "t", "output_json": ")" + b64(16384) + "\"}";
    auto large = parse(R"({"request_id": "abcdefgh", "character": "c", "variables": {}, "overrides_json": "",
                           "tool_results": [)" +
                       results + "]}");
    EXPECT_EQ(outcome(prepare_request("request_router_reply", large)), "400 request_too_large");
}

// The counters are signed 64-bit integers: -2 is allowed, and 9223372036854775807 is the largest
// value, which a double can't hold exactly.
const char* kReplyAnswer = R"({"request_id": "abcdefgh", "exchange_id": "x", "character": "c", "text": "t",
    "tool_calls": [{"call_id": "k", "name": "n", "args_json": "e30=", "runs_on": "client"}],
    "usage": {"input_tokens": 1, "output_tokens": -2, "characters": 0, "audio_ms": 9223372036854775807,
              "images": 0}})";

TEST(RouterAnswers, CheckedAgainstTheCall) {
    const auto payload = parse(R"({"request_id": "abcdefgh", "exchange_id": "x"})");
    // The call's payload goes in next to the answer because the answer has to repeat parts of the
    // call: request_id for a reply, exchange_id for a report, and the game id for the status.
    auto reply = check_response("request_router_reply", payload, parse(kReplyAnswer), "g1");
    ASSERT_TRUE(reply);
    // List elements keep their members in declaration order.
    EXPECT_EQ(json::to_text(*reply),
              R"({"character":"c","exchange_id":"x","request_id":"abcdefgh","text":"t","tool_calls":[{"call_id":"k",)"
              R"("name":"n","args_json":"e30=","runs_on":"client"}],"usage":{"audio_ms":9223372036854775807,)"
              R"("characters":0,"images":0,"input_tokens":1,"output_tokens":-2}})");

    // A report passes with the request_id zzzzzzzz because its answer has none to compare. The
    // speech rows sit on the bound of 4194304 bytes: the request_id takes 10 bytes (tag, length, 8
    // characters), the audio 5 for tag and length, and the empty mime_type none, so 4194304 - 15
    // bytes of audio fit and one more doesn't.
    struct Case {
        const char* operation;
        const char* payload;
        std::string answer;
        const char* expected;
    } cases[] = {
        {"request_router_reply", R"({"request_id": "abcdefgi"})", kReplyAnswer, "502 upstream_invalid"},
        {"request_router_reply", R"({})", kReplyAnswer, "502 upstream_invalid"},
        {"report_router_exchange", R"({"request_id": "zzzzzzzz", "exchange_id": "x"})",
         R"({"report_id": "r", "exchange_id": "x", "status": "open"})", "ok"},
        {"report_router_exchange", R"({"request_id": "r", "exchange_id": "y"})",
         R"({"report_id": "r", "exchange_id": "x", "status": "open"})", "502 upstream_invalid"},
        {"report_router_exchange", R"({"exchange_id": "x"})",
         R"({"report_id": "r", "exchange_id": "x", "status": "open", "usage": {}})", "502 upstream_invalid"},
        {"get_router_status", "{}",
         R"({"game_id": "g1", "available": true, "characters": [], "kinds": [], "version": "1"})", "ok"},
        {"get_router_status", "{}",
         R"({"game_id": "g2", "available": true, "characters": [], "kinds": [], "version": "1"})",
         "502 upstream_invalid"},
        {"get_router_status", "{}",
         R"({"game_id": "g1", "available": true, "characters": [{"id": "a", "name": "A", "has_voice": true}],
             "kinds": [], "version": "1"})",
         "502 upstream_invalid"},
        {"request_router_transcription", R"({"request_id": "abcdefgh"})",
         R"({"request_id": "abcdefgh", "text": "t", "language": null})", "502 upstream_invalid"},
        {"request_router_transcription", R"({"request_id": "abcdefgh"})",
         R"({"request_id": "abcdefgh", "text": "t", "usage": {"input_tokens": 1, "output_tokens": 1,
             "characters": 1, "audio_ms": 1}})",
         "502 upstream_invalid"},
        {"request_router_transcription", R"({"request_id": "abcdefgh"})",
         R"({"request_id": "abcdefgh", "text": "t", "usage": {"input_tokens": 1.5, "output_tokens": 1,
             "characters": 1, "audio_ms": 1, "images": 1}})",
         "502 upstream_invalid"},
        // 4,194,304 bytes of speech fit the row's answer bound with nothing
        // else; one byte more of audio does not.
        {"request_router_speech", R"({"request_id": "abcdefgh"})",
         R"({"request_id": "abcdefgh", "mime_type": "", "audio": ")" + b64(4194304 - 15) + "\"}", "ok"},
        {"request_router_speech", R"({"request_id": "abcdefgh"})",
         R"({"request_id": "abcdefgh", "mime_type": "", "audio": ")" + b64(4194304 - 14) + "\"}",
         "502 response_too_large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.payload + " " + c.answer.substr(0, 100));
        EXPECT_EQ(outcome(check_response(c.operation, parse(c.payload), parse(c.answer), "g1")), c.expected);
    }
}

// The JSON becomes a typed record, JSON again, protobuf and JSON once more, and nothing may change
// on the way. An optional text that is empty and one left out are separate rows, since neither
// form may turn into the other.
TEST(RouterAnswers, WrittenAnswersReadBackEqual) {
    const char* answers[][2] = {
        {"get_router_status",
         R"({"game_id": "g", "available": false, "reason": "", "characters": [{"id": "a", "name": "A",
             "has_voice": false, "client_tools": ["", "x"]}], "kinds": ["k"], "version": "v"})"},
        // Optional texts left out stay out.
        {"get_router_status", R"({"game_id": "g", "available": true, "characters": [], "kinds": [], "version": "v"})"},
        {"request_router_reply", kReplyAnswer},
        {"request_router_speech", R"({"request_id": "r", "audio": "", "mime_type": "m"})"},
        {"request_router_transcription", R"({"request_id": "r", "text": "t"})"},
        {"request_router_transcription", R"({"request_id": "r", "text": "", "language": ""})"},
        {"request_router_image", R"({"request_id": "r", "image": "AAEC", "mime_type": "image/png",
            "usage": {"input_tokens": 0, "output_tokens": 0, "characters": 0, "audio_ms": 0, "images": 1}})"},
        {"report_router_exchange", R"({"report_id": "r", "exchange_id": "x", "status": "s"})"},
    };
    for (const auto& [name, text] : answers) {
        SCOPED_TRACE(name);
        auto read = read_answer(name, parse(text));
        ASSERT_TRUE(read);
        auto written = answer_to_response(*read);
        EXPECT_EQ(read_answer(name, written), read);
        // The game's message, and the same answer from it again.
        auto bytes = response_to_protobuf(name, written);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), message_size(*read));
        // Protobuf bytes don't name their type, so the decoder gets it from the path, built here
        // from the suffix of the route with that name.
        const std::string path = std::string("/v1/games/g/router/") + std::string(route_for(name)->suffix);
        auto decoded = decode_response_body(path, *bytes);
        ASSERT_EQ(decoded.outcome, DecodedAnswer::Outcome::answer);
        EXPECT_EQ(decoded.value, written);
        // Through the codec's entry as well.
        auto through = upstream_wire::decode_response(upstream_test::request("POST", path), 200, *bytes);
        ASSERT_TRUE(through);
        EXPECT_EQ(*through, written);
    }
    EXPECT_EQ(outcome(response_to_protobuf("request_router_speech", parse("{}"))), "502 response_invalid");
    EXPECT_EQ(decode_response_body("/v1/router/speech", std::vector<std::uint8_t>{0x12, 0x05}).outcome,
              DecodedAnswer::Outcome::invalid);
    // Bad bytes on a router path give invalid and a path of another route gives not_router, so a
    // caller can tell a broken answer from one that isn't the router's.
    EXPECT_EQ(decode_response_body("/v1/games/g/x", {}).outcome, DecodedAnswer::Outcome::not_router);
}

// A typed request as the payload that reads back as it.
json::Value payload_of(const RouterRequest& request) {
    json::Object o;
    auto put = [&](const char* key, json::Value v) { o.push_back({key, std::move(v)}); };
    // An absent optional is left out rather than written as null, because null isn't read as
    // absent: a language of null is refused as invalid_shape above.
    auto opt = [&](const char* key, const std::optional<std::string>& v) {
        if (v) put(key, *v);
    };
    std::visit(
        [&](const auto& r) {
            put("request_id", r.request_id);
            using T = std::decay_t<decltype(r)>;
            // The lambda is compiled once for each request type, and r.character doesn't exist in
            // all of them, so the branches need if constexpr. The final else stands for
            // ReportRequest; a new type in the variant lands there unless it gets its own branch.
            if constexpr (std::is_same_v<T, ReplyRequest>) {
                put("character", r.character);
                json::Object variables;
                for (const auto& [k, v] : r.variables) variables.push_back({k, v});
                put("variables", json::Value(variables));
                json::Array results;
                for (const auto& t : r.tool_results)
                    results.emplace_back(
                        json::Object{{"call_id", t.call_id}, {"output_json", encode_base64(t.output_json)}});
                put("tool_results", json::Value(results));
                put("overrides_json", encode_base64(r.overrides_json));
                opt("text", r.text);
                opt("conversation_id", r.conversation_id);
                opt("context", r.context);
            } else if constexpr (std::is_same_v<T, SpeechRequest>) {
                opt("text", r.text);
                opt("character", r.character);
                opt("exchange_id", r.exchange_id);
            } else if constexpr (std::is_same_v<T, TranscriptionRequest>) {
                put("audio", encode_base64(r.audio));
                put("mime_type", r.mime_type);
                opt("language", r.language);
            } else if constexpr (std::is_same_v<T, ImageRequest>) {
                put("prompt", r.prompt);
                put("reference_image", encode_base64(r.reference_image));
                opt("size", r.size);
                opt("reference_mime_type", r.reference_mime_type);
            } else {
                put("exchange_id", r.exchange_id);
                put("reason", r.reason);
                opt("details", r.details);
            }
        },
        request);
    return json::Value(std::move(o));
}

// Random records of every variant: the computed size is the generated
// code's ByteSizeLong (the encoders size their buffer with it).
TEST(RouterSizes, ComputedSizesAreTheEncodedSizes) {
    // The fixed seed gives the same records on each run, so a failure can be repeated. Adding or
    // moving a draw changes the values that come after it.
    std::mt19937 random(7);
    auto text = [&](std::size_t most) {
        std::string s(random() % (most + 1), '\0');
        for (auto& c : s) c = static_cast<char>('a' + random() % 26);
        return s;
    };
    // About one draw in three is absent. The others may still be an empty text, which is a
    // different case; maybe(0) yields just these two.
    auto maybe = [&](std::size_t most) -> std::optional<std::string> {
        if (random() % 3 == 0) return std::nullopt;
        return text(most);
    };
    auto counter = [&]() -> std::int64_t {
        switch (random() % 4) {
        case 0: return 0;
        // The cast comes before the minus because negating the unsigned result would wrap to a
        // large positive number.
        case 1: return -static_cast<std::int64_t>(random());
        case 2: return static_cast<std::int64_t>(random() % 200);
        default: return static_cast<std::int64_t>(random()) << 30;
        }
    };
    auto usage = [&]() -> std::optional<Usage> {
        if (random() % 2) return std::nullopt;
        return Usage{counter(), counter(), counter(), counter(), counter()};
    };
    for (int round = 0; round < 200; ++round) {
        // A length prefix takes one byte up to 127, two from 128 and three from 16384, so
        // text(300) and, further down, text(20000) cross these steps. The values go in by
        // position, in the order of the fields.
        ReplyRequest reply{text(20), text(3), {}, {}, text(300), maybe(200), maybe(2), maybe(5)};
        for (int i = random() % 4; i > 0; --i) reply.variables[text(3)] = text(4);
        for (int i = random() % 3; i > 0; --i) reply.tool_results.push_back({text(2), text(140)});
        // Ids of 0 to 9 characters work here: encode_request_body doesn't apply the minimum of 8
        // that prepare_request does.
        const std::vector<RouterRequest> requests{
            reply,
            SpeechRequest{text(9), maybe(300), maybe(1), maybe(3)},
            TranscriptionRequest{text(9), text(20000), text(3), maybe(2)},
            ImageRequest{text(9), text(2), text(200), maybe(3), maybe(0)},
            ReportRequest{text(9), text(9), text(150), maybe(2)},
        };
        // The index i joins this list to requests, so both need the same order.
        const char* names[] = {"request_router_reply", "request_router_speech", "request_router_transcription",
                               "request_router_image", "report_router_exchange"};
        for (std::size_t i = 0; i < requests.size(); ++i) {
            model::UpstreamRequest r;
            r.method = "POST";
            r.path = std::string("/v1/router/") + std::string(route_for(names[i])->suffix);
            r.body = payload_of(requests[i]);
            auto body = upstream_wire::encode_request_body(r);
            ASSERT_TRUE(body) << names[i];
            EXPECT_EQ(body->bytes.size(), message_size(requests[i])) << names[i];
        }
        StatusAnswer status{text(3), random() % 2 == 0, {}, {}, text(2), maybe(4)};
        for (int i = random() % 3; i > 0; --i) {
            // A character is a message inside a message with a list of its own, so the outer size
            // is right only when the nested ones are.
            Character c{text(2), text(3), random() % 2 == 0, {}};
            for (int j = random() % 3; j > 0; --j) c.client_tools.push_back(text(3));
            status.characters.push_back(c);
        }
        for (int i = random() % 3; i > 0; --i) status.kinds.push_back(text(2));
        ReplyAnswer reply_answer{text(9), text(9), text(3), text(300), {}, usage()};
        for (int i = random() % 3; i > 0; --i)
            reply_answer.tool_calls.push_back({text(2), text(3), text(200), text(1)});
        const std::vector<std::pair<const char*, RouterAnswer>> answers{
            {"get_router_status", status},
            {"request_router_reply", reply_answer},
            {"request_router_speech", SpeechAnswer{text(9), text(20000), text(3), usage()}},
            {"request_router_transcription", TranscriptionAnswer{text(9), text(200), maybe(2), usage()}},
            {"request_router_image", ImageAnswer{text(9), text(300), text(0), usage()}},
            {"report_router_exchange", ReportAnswer{text(9), text(0), text(2)}},
        };
        for (const auto& [name, answer] : answers) {
            auto bytes = response_to_protobuf(name, answer_to_response(answer));
            ASSERT_TRUE(bytes) << name;
            EXPECT_EQ(bytes->size(), message_size(answer)) << name;
        }
    }
}

// Python's strict decoding and its re-encoding decide which texts are
// canonical base64; ours must agree on every one.
TEST(RouterBase64, AgreesWithPython) {
    // Some texts decode but aren't canonical: AB== gives the byte 0, as AA== does, but its spare
    // bits aren't zero, so encoding again yields AA== and AB== has to be refused. YR== and
    // Zm9vYh== are of the same kind.
    std::vector<std::string> inputs{
        "",     "=",        "==",       "A",        "AA",       "AA=",   "AA==",  "AB==", "AAA=", "AAB=",
        "AAAA", "AAAAA",    "AA==AA==", "A===",     "====",     "AA AA", "AA\nA", "-_-_", "+/+/", "AAA*",
        "Zm9v", "Zm9vYg==", "Zm9vYh==", "Zm9vYmE=", "Zm9vYmF=", "YQ",    "YQ=",   "YQ==", "YR==", "\xc3\xa9\xc3\xa9",
        "AA=A"};
    std::mt19937 random(11);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_ ";
    for (int i = 0; i < 400; ++i) {
        std::string s(random() % 9, 'A');
        for (auto& c : s) c = alphabet[random() % alphabet.size()];
        inputs.push_back(s);
    }
    // The script reads hex, one input per line, so a newline within an input does no harm. [:-1]
    // drops the piece behind the last newline; an empty input is an empty line and still counts. A
    // refusal prints a dash, which differs from the empty result of an accepted empty input.
    const auto python = testing::run_peer("/usr/bin/python3", R"(
import base64, binascii, sys
for line in open(sys.argv[1]).read().split("\n")[:-1]:
    text = bytes.fromhex(line)
    try:
        data = base64.b64decode(text, validate=True)
        ok = base64.b64encode(data) == text
    except (binascii.Error, ValueError):
        ok = False
    print((data.hex() if ok else "-").encode().hex())
)",
                                          inputs, "run.py");
    ASSERT_EQ(python.size(), inputs.size());
    int accepted = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto ours = decode_base64(inputs[i]);
        EXPECT_EQ(ours ? testing::to_hex(*ours) : "-", python[i]) << "'" << inputs[i] << "'";
        accepted += ours.has_value();
    }
    // The fixed list holds nine canonical texts, the empty one among them, so passing 10 needs
    // random hits as well. Without this line two decoders that refuse everything would agree.
    EXPECT_GT(accepted, 10);
}

}  // namespace
}  // namespace vantor::router
