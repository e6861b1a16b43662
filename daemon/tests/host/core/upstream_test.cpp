// The platform call's problems, the shared readers, the time reader beside
// Python's datetime.fromisoformat and the query pairs beside
// urllib.parse.quote.

#include "host/core/upstream.h"

#include <gtest/gtest.h>

#include <random>

#include "host/core/execution.h"
#include "host/core/python_peer.h"

namespace vantor::host::core {
namespace {

// Runs the platform call's mapping and reading code through tables of input and expected result,
// and checks the time reader and query encoder against Python's own answers. The first tests call
// the outcome mapping and problem detail directly. The call tests go through call_upstream with a
// scripted executor that records each request and can close the session mid-call. The time and
// query tests mix fixed texts with seeded random ones and send them to a Python process, one text
// to a line. JSON texts given to parse must be valid, since its result is dereferenced unchecked.
json::Value parse(std::string_view text) { return *json::parse_tree(text); }

// One platform answer (status and body) and the four problem fields it must become. The problem's
// status can differ from the answer's: 500 comes out as 503, while 404 stays 404.
struct MapCase {
    std::uint16_t status;
    std::string body;
    std::uint16_t problem_status;
    std::string code;
    std::string message;
    bool retryable;
};

// The rows sit on both sides of each rule. Status 599 is still an upstream failure, while 600 and
// 99 are invalid answers. A code is taken from error.code or from a top-level code, and must start
// with a lower-case letter: "a-b.c_d9" is kept, but "Not_found" and "9abc" fall back to
// upstream_rejected. Retrying depends on the code as well as the status: for 409
// party_member_offline may be retried and party_full may not.
TEST(UpstreamOutcome, StatusesAndCodesMapToProblems) {
    const std::vector<MapCase> cases = {
        {600, "{}", 502, "upstream_invalid", "upstream response was invalid", false},
        {99, "{}", 502, "upstream_invalid", "upstream response was invalid", false},
        {599, "{}", 503, "upstream_rejected", "authenticated player service is unavailable", true},
        {500, R"({"error":{"code":"boom"}})", 503, "boom", "authenticated player service is unavailable", true},
        {302, "{}", 503, "upstream_rejected", "authenticated player service is unavailable", true},
        {302, R"({"code":"moved"})", 503, "moved", "authenticated player service is unavailable", true},
        {101, "{}", 503, "upstream_rejected", "authenticated player service is unavailable", true},
        {404, R"({"error":{"code":"Not_found"}})", 404, "upstream_rejected", "player request was rejected", false},
        {404, R"({"error":{"code":"not_found"}})", 404, "not_found", "player request was rejected", false},
        {408, "null", 408, "upstream_rejected", "player request timed out", true},
        {409, R"({"error":{"code":"party_member_offline"}})", 409, "party_member_offline", "player request conflicted",
         true},
        {409, R"({"error":{"code":"party_not_searching"}})", 409, "party_not_searching", "player request conflicted",
         true},
        {409, R"({"error":{"code":"party_full"}})", 409, "party_full", "player request conflicted", false},
        {429, R"({"error":{"code":"analytics_storage_limit_exceeded"}})", 429, "analytics_storage_limit_exceeded",
         "analytics storage allowance is exhausted", false},
        {429, R"({"error":{"code":"slow_down"}})", 429, "slow_down", "player request exceeded its quota", true},
        {400, R"({"code":"bad_input"})", 400, "bad_input", "player request was rejected", false},
        {400, R"({"error":"bad_input"})", 400, "upstream_rejected", "player request was rejected", false},
        {400, R"({"error":{"code":"a-b.c_d9"}})", 400, "a-b.c_d9", "player request was rejected", false},
        {400, R"({"error":{"code":"9abc"}})", 400, "upstream_rejected", "player request was rejected", false},
    };
    for (const auto& c : cases) {
        auto mapped = map_upstream_outcome(UpstreamAnswer{c.status, parse(c.body)});
        // This must stop the test rather than just record a failure, because reading error() from
        // a result that holds a value is undefined.
        ASSERT_FALSE(mapped) << c.status << c.body;
        EXPECT_EQ(mapped.error().status, c.problem_status) << c.status << c.body;
        EXPECT_EQ(mapped.error().code, c.code) << c.status << c.body;
        EXPECT_EQ(mapped.error().message, c.message) << c.status << c.body;
        EXPECT_EQ(mapped.error().retryable, c.retryable) << c.status << c.body;
    }
    // A success hands its body on unchanged, even for 204, where a body would not be expected.
    const auto ok = map_upstream_outcome(UpstreamAnswer{204, parse(R"({"a":1})")});
    ASSERT_TRUE(ok);
    EXPECT_EQ(json::to_text(*ok), R"({"a":1})");
}

// Each member of the detail is judged on its own: in the last row the empty fix is dropped and the
// scope kept. When no member passes, the detail is absent as a whole, not present with empty
// members.
TEST(UpstreamOutcome, DetailKeepsOnlyMembersThatPassTheirRules) {
    struct Case {
        std::string error;
        std::optional<ProblemDetail> detail;
    };
    // One character past the longest fix accepted. The table uses it whole, where it is dropped,
    // and through substr(1), where the remaining 512 characters are kept.
    const std::string long_fix(513, 'f');
    const std::vector<Case> cases = {
        {R"({"fix":"retry later","docsUrl":"https://docs.example/x","scope":"player.data","resetsAtUnixMs":17})",
         ProblemDetail{"retry later", "https://docs.example/x", "player.data", 17}},
        {R"({"docsUrl":"http://docs.example/x"})", std::nullopt},
        {R"({"docsUrl":"https://docs.example/a b"})", std::nullopt},
        {R"({"docsUrl":"https://"})", ProblemDetail{{}, "https://", {}, {}}},
        {R"({"docsUrl":"https:/"})", std::nullopt},
        {R"({"fix":")" + long_fix + R"("})", std::nullopt},
        {R"({"fix":")" + long_fix.substr(1) + R"("})", ProblemDetail{long_fix.substr(1), {}, {}, {}}},
        {R"({"fix":"a\u0085b"})", std::nullopt},
        {R"({"fix":"a\tb"})", std::nullopt},
        {R"({"fix":"été"})", ProblemDetail{"été", {}, {}, {}}},
        {R"({"resetsAtUnixMs":0})", std::nullopt},
        {R"({"resetsAtUnixMs":-5})", std::nullopt},
        {R"({"resetsAtUnixMs":5.0})", std::nullopt},
        {R"({"scope":"Player"})", std::nullopt},
        {R"({"fix":"","scope":"s"})", ProblemDetail{{}, {}, "s", {}}},
    };
    for (const auto& c : cases) {
        // The case's text becomes the error member of the body, so the detail is read from the
        // nested object here. The check after the loop covers a body whose code and scope stand at
        // the top level.
        const auto problem = from_upstream(400, parse(R"({"error":)" + c.error + "}"));
        EXPECT_EQ(problem.detail, c.detail) << c.error;
    }
    // A top-level problem keeps its detail from the top level.
    EXPECT_EQ(from_upstream(400, parse(R"({"code":"x","scope":"y"})")).detail, (ProblemDetail{{}, {}, "y", {}}));
}

// Stands in for the platform: it keeps the requests it was given and answers with whatever the
// test put in next. The executor holds a pointer to this object, which must therefore outlive it.
struct Scripted {
    std::vector<model::UpstreamRequest> seen;
    // Good for one call. Set it before each call that should get a particular answer, since the
    // executor moves it out and leaves a default failure behind.
    std::expected<UpstreamAnswer, UpstreamFailure> next;
    // When set, this gate is closed during the call, after the request is recorded and before the
    // answer is returned.
    SessionGate* close_during = nullptr;

    UpstreamExecutor executor() {
        return [this](model::UpstreamRequest request, std::uint32_t deadline) {
            // Checked inside the executor, so each call that reaches it also proves that
            // call_upstream passes this deadline.
            EXPECT_EQ(deadline, 20000u);
            seen.push_back(request);
            if (close_during) close_during->close();
            auto answer = std::move(next);
            // Without this a second call would return the moved-from answer, which still counts as
            // a success.
            next = std::unexpected(UpstreamFailure{});
            return answer;
        };
    }
};

// The steps share one gate, host and script, so their order matters. Closing the gate has to come
// last, because after it call_upstream refuses before it reaches the executor.
TEST(CallUpstream, AnswersFailuresAndTheClosedSession) {
    SessionGate gate("player");
    HostState host(gate, GameBinding{"game", "build", true, false});
    Scripted script;
    model::UpstreamRequest request{.path = "/v1/x",
                                   .method = "POST",
                                   .query = {},
                                   .body = parse(R"({"secret":"s"})"),
                                   .headers = {},
                                   .idempotency_key = "key-1"};

    script.next = UpstreamAnswer{200, parse(R"({"ok":true})")};
    auto answer = call_upstream(host, request, script.executor());
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::to_text(*answer), R"({"ok":true})");
    ASSERT_EQ(script.seen.size(), 1u);
    // The request reaches the executor as it was given, its body and idempotency key included.
    EXPECT_EQ(script.seen[0], request);

    struct FailureCase {
        UpstreamFailure failure;
        std::uint16_t status;
        std::string code;
        bool retryable;
    };
    using K = UpstreamFailure::Kind;
    // An invalid answer is judged by its status. With 200 or 404 it is a final 502, but with 429
    // or 503 the platform is treated as unavailable and the call may be retried. A failure of kind
    // unavailable has no HTTP status to go by, hence the 0.
    for (const auto& c : std::vector<FailureCase>{{{K::invalid, 200}, 502, "upstream_invalid", false},
                                                  {{K::invalid, 404}, 502, "upstream_invalid", false},
                                                  {{K::invalid, 429}, 503, "upstream_unavailable", true},
                                                  {{K::invalid, 503}, 503, "upstream_unavailable", true},
                                                  {{K::unavailable, 0}, 503, "upstream_unavailable", true}}) {
        script.next = std::unexpected(c.failure);
        auto failed = call_upstream(host, request, script.executor());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().status, c.status) << c.failure.status;
        EXPECT_EQ(failed.error().code, c.code) << c.failure.status;
        EXPECT_EQ(failed.error().retryable, c.retryable) << c.failure.status;
    }

    // The session ends while the call runs: its answer is dropped.
    script.next = UpstreamAnswer{200, parse(R"({"ok":true})")};
    // The script still answers 200 here, so the host_closed problem can only come from a check of
    // the session made after the executor returns.
    script.close_during = &gate;
    auto late = call_upstream(host, request, script.executor());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), HostProblem::make(503, "host_closed", "player session has ended"));
    EXPECT_TRUE(host.closed());
    // Now nothing is sent at all.
    const auto sent = script.seen.size();
    // A failed result alone would prove little, since next now holds the default failure and a
    // call that was sent would fail too. The unchanged count of recorded requests shows that the
    // executor was not reached.
    EXPECT_FALSE(call_upstream(host, request, script.executor()));
    EXPECT_EQ(script.seen.size(), sent);
}

TEST(SharedReaders, ShapeIntegersAndSafeIntegers) {
    // The first list names the members that must be present, the second those that may be.
    // Anything else, such as "d", makes the request invalid, and so does a value that is not an
    // object.
    const auto shaped = [](std::string_view text) {
        return check_request_shape(parse(text), {"a", "b"}, {"c"}).has_value();
    };
    EXPECT_TRUE(shaped(R"({"a":1,"b":2})"));
    EXPECT_TRUE(shaped(R"({"a":1,"b":2,"c":3})"));
    EXPECT_FALSE(shaped(R"({"a":1})"));
    EXPECT_FALSE(shaped(R"({"a":1,"b":2,"d":4})"));
    EXPECT_FALSE(shaped("[]"));

    // This is 2^53, the first integer refused. The one below it, 2^53 - 1, is the largest for
    // which a double still tells each integer from its neighbours. The numbers are given as text
    // so that their digits arrive exactly.
    const json::Value limit = json::Value::number("9007199254740992");
    const json::Value below = json::Value::number("9007199254740991");
    const json::Value zero = json::Value::number("0");
    EXPECT_FALSE(read_upstream_integer("count", &limit, false));
    EXPECT_EQ(read_upstream_integer("count", &limit, false).error().message, "count was invalid");
    EXPECT_EQ(read_upstream_integer("count", &below, false), 9007199254740991u);
    // The last argument asks for a positive number: with true zero is refused, with false it is
    // read as 0. A null pointer stands for a missing member and is refused too.
    EXPECT_FALSE(read_upstream_integer("count", &zero, true));
    EXPECT_EQ(read_upstream_integer("count", &zero, false), 0u);
    EXPECT_FALSE(read_upstream_integer("count", nullptr, false));

    // This reader covers the full unsigned 64-bit range, beyond the 2^53 - 1 limit above. A
    // negative number or a string of digits gives no value rather than an error.
    EXPECT_EQ(read_json_u64(json::Value::number("18446744073709551615")), 18446744073709551615u);
    EXPECT_EQ(read_json_u64(json::Value::number("-1")), std::nullopt);
    EXPECT_EQ(read_json_u64(json::Value("1")), std::nullopt);
    EXPECT_TRUE(is_safe_integer(json::Value::number("-9007199254740991")));
    EXPECT_FALSE(is_safe_integer(json::Value::number("-9007199254740992")));
    // The written form counts, not just the value: 1.0 is refused although it equals 1.
    EXPECT_FALSE(is_safe_integer(json::Value::number("1.0")));
}

TEST(UpstreamTime, FormsInstantsAndRange) {
    const auto read = [](std::string_view text) {
        const json::Value value{std::string(text)};
        return read_upstream_time("expiresAt", &value);
    };
    // The extended form with separators and the basic form without them name the same instant.
    EXPECT_EQ(read("2030-01-02T03:04:05Z"), read("20300102T030405+0000"));
    EXPECT_EQ(read("2030-01-02T03:04:05Z")->to_rfc3339(), "2030-01-02T03:04:05Z");
    const json::Value shifted{"2030-01-02T03:04:05+01:00"};
    // The offset is subtracted to reach UTC, so 03:04:05 at +01:00 becomes 02:04:05. The
    // normalized text has three fraction digits even when they are zero, unlike to_rfc3339 above.
    EXPECT_EQ(normalize_upstream_time("t", &shifted), "2030-01-02T02:04:05.000Z");
    // In order: no time of day, no offset, year 0, month 13, hour 24, and a fraction point without
    // digits. They share one problem, whose message names the field.
    for (std::string_view bad : {"2030-01-02", "2030-01-02T03:04:05", "0000-01-01T00:00Z", "2030-13-01T00Z",
                                 "2030-01-02T24:00Z", "2030-01-02T03:04:05.Z"}) {
        EXPECT_EQ(read(bad).error(), HostProblem::make(502, "upstream_invalid", "expiresAt was invalid")) << bad;
    }
    const json::Value number = json::Value::number("1");
    EXPECT_FALSE(read_upstream_time("t", &number));
    EXPECT_FALSE(read(std::string(65, '1')));
    // The text is well formed, but an hour later in UTC it is already year 10000. That gives a
    // retryable 503 instead of the 502 for a malformed text, and the comparison with Python relies
    // on this difference.
    const auto overflow = read("9999-12-31T23:59:59-01:00");
    ASSERT_FALSE(overflow);
    EXPECT_EQ(overflow.error(),
              retryable(503, "temporarily_unavailable", "the development Player Host is unavailable"));
}

// A fraction belongs to the last part of the time of day, whichever it is,
// and is truncated to the nanosecond; it needs a digit.
TEST(UpstreamTime, AFractionEndsTheLastPartOfTheTimeOfDay) {
    const auto read = [](std::string_view text) {
        const json::Value value{std::string(text)};
        return read_upstream_time("t", &value);
    };
    // Half an hour is 30 minutes, and .25 of a minute is 15 seconds. The eighteen-digit third of
    // an hour falls just short of 20 minutes, so truncating gives 19:59.999999999 where rounding
    // would give 20:00. A week date without a day means its Monday, and the first week of 2030
    // begins on 2029-12-31.
    const std::pair<std::string_view, std::string_view> same[] = {
        {"2030-01-02T03.5Z", "2030-01-02T03:30:00Z"},
        {"2030-01-02T03:04.25Z", "2030-01-02T03:04:15Z"},
        {"2030-01-02T0304,5+01", "2030-01-02T02:04:30Z"},
        {"2030-01-02T03:04:05.123456789999Z", "2030-01-02T03:04:05.123456789Z"},
        {"2030-01-02T00.333333333333333333Z", "2030-01-02T00:19:59.999999999Z"},
        {"2030-W01T00Z", "2029-12-31T00:00:00Z"},
    };
    for (const auto& [text, plain] : same) {
        // Needed before the comparison, since two failed reads with equal errors would also
        // compare equal.
        ASSERT_TRUE(read(text)) << text;
        EXPECT_EQ(read(text), read(plain)) << text;
    }
    for (std::string_view bad : {"2030-01-02T03.Z", "2030-01-02T03:04,Z", "2030-01-02T03.5:04Z"})
        EXPECT_EQ(read(bad).error().code, "upstream_invalid") << bad;
}

std::string two(unsigned n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Every form the reader takes, drawn at random, plus broken neighbours.
std::vector<std::string> time_texts() {
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 random(8601);
    // These include neighbours that differ in validity: 2020 has a week 53 and 2021 has none, 2024
    // has a 29 February and 2023 has none. No expected result is written here, because Python
    // decides it.
    std::vector<std::string> texts = {
        "2030-01-02T03:04:05Z",
        "20300102T030405+0000",
        "2030-W01-1T03+00",
        "2030W011T0304-0130",
        "2030-W01T03:04:05,25Z",
        "2030W01T03Z",
        "2020-W53-7T00:00Z",
        "2021-W53-1T00:00Z",
        "2024-02-29T12:00Z",
        "2023-02-29T12:00Z",
        "2030-01-02T03:04:05",
        "2030-01-02",
        "2030-01-02T3:04Z",
        "2030-01-02T03:04:5Z",
        "2030-01-02T03:60Z",
        "2030-01-02T03:04:05+24:00",
        "2030-01-02T03:04:05+0",
        "2030-01-02T03:04:05z",
        "2030-01-02 03:04:05Z",
        "2030-01-02T03:04:05+01:00:30",
        "2030-01-02T03:04:05.123456789-07:00",
        "0001-01-01T00:00:00Z",
        "2030-1-02T00Z",
        "2030-01-02TT03Z",
    };
    for (int i = 0; i < 3000; ++i) {
        const unsigned year = 1 + random() % 9999;
        // Drawn apart from colons below, so a date with dashes can meet a time without colons.
        // Both sides must treat such mixtures alike.
        const bool extended = random() % 2;
        // Pads the year to four digits, so year 7 becomes "0007".
        std::string date =
            (year < 1000 ? std::string(4 - std::to_string(year).size(), '0') : "") + std::to_string(year);
        if (random() % 4 == 0) {
            date += extended ? "-W" : "W";
            // Week 53 is drawn for any year, and day 31 below for any month, so some dates do not
            // exist and must be refused on both sides.
            date += two(1 + random() % 53);
            if (random() % 2) date += (extended ? "-" : "") + std::to_string(1 + random() % 7);
        } else {
            date += (extended ? "-" : "") + two(1 + random() % 12) + (extended ? "-" : "") + two(1 + random() % 31);
        }
        std::string time = two(random() % 24);
        // 0 gives the hour alone, 1 adds minutes and 2 adds seconds. A fraction is drawn only
        // after seconds, because Python does not take fractions of hours or minutes; the fixed
        // cases of the test above cover those.
        const unsigned parts = random() % 3;
        const bool colons = random() % 2;
        if (parts >= 1) time += (colons ? ":" : "") + two(random() % 60);
        if (parts >= 2) {
            time += (colons ? ":" : "") + two(random() % 60);
            if (random() % 2) {
                time += random() % 2 ? "." : ",";
                for (unsigned d = 1 + random() % 6; d > 0; --d) time += static_cast<char>('0' + random() % 10);
            }
        }
        std::string offset;
        switch (random() % 4) {
        case 0: offset = "Z"; break;
        case 1: offset = std::string(random() % 2 ? "+" : "-") + two(random() % 24); break;
        case 2: offset = std::string(random() % 2 ? "+" : "-") + two(random() % 24) + ":" + two(random() % 60); break;
        default: offset = std::string(random() % 2 ? "+" : "-") + two(random() % 24) + two(random() % 60);
        }
        texts.push_back(date + "T" + time + offset);
    }
    return texts;
}

TEST(UpstreamTime, AgreesWithPythonsFromisoformat) {
    const auto texts = time_texts();
    // Prints the microseconds since 1970 for each text, or x when Python refuses it or finds no
    // offset. The texts must hold no newline, since each has to yield exactly one line.
    const auto lines = test::python_lines(
        "import sys, datetime\n"
        "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
        "for line in open(sys.argv[1]):\n"
        "    s = line.rstrip('\\n')\n"
        "    try:\n"
        "        t = datetime.datetime.fromisoformat(s.replace('Z', '+00:00'))\n"
        "        print('x' if t.tzinfo is None else (t - epoch) // datetime.timedelta(microseconds=1))\n"
        "    except (ValueError, OverflowError):\n"
        "        print('x')\n",
        texts, "upstream_time");
    // The lines are matched to the texts by index, so a different count would pair them wrongly or
    // read past the end.
    ASSERT_EQ(lines.size(), texts.size());
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const json::Value value{texts[i]};
        const auto ours = read_upstream_time("t", &value);
        if (!ours && ours.error().code == "temporarily_unavailable")
            continue;  // outside 0000..9999: Python still counts
        // Python's datetime stops at microseconds, so our nanoseconds are cut down to match:
        // .123456789 compares as 123456.
        const std::string mine =
            ours ? std::to_string(ours->unix_seconds() * 1'000'000 + ours->nanoseconds() / 1000) : "x";
        EXPECT_EQ(mine, lines[i]) << texts[i];
        accepted += lines[i] != "x";
    }
    // Guards against an empty agreement: if Python refused nearly everything, for example, two
    // columns of x would match and test nothing.
    EXPECT_GT(accepted, 2000u);
}

TEST(QueryPairs, EncodedInKeyOrderBesideUrllib) {
    const std::map<std::string, std::string> pairs = {{"limit", "20"}, {"cursor", "a b/c"}};
    // The pairs come out by key, not as written above, so cursor precedes limit. A space becomes
    // %20 rather than +, and the slash is encoded too.
    EXPECT_EQ(encode_query_pairs(pairs), (std::vector<std::string>{"cursor=a%20b%2Fc", "limit=20"}));
    EXPECT_EQ(build_path_with_query("/v1/x", pairs), "/v1/x?cursor=a%20b%2Fc&limit=20");
    // Without pairs the path gets no question mark, while a pair with an empty value keeps its
    // equals sign.
    EXPECT_EQ(build_path_with_query("/v1/x", {}), "/v1/x");
    EXPECT_EQ(encode_query_pairs({{"k", ""}}), std::vector<std::string>{"k="});

    std::vector<std::string> values = {"~.", "+", "é", "a b", "&=?#%", "日本", "\x7f", "A-Z_a~z0.9"};
    std::mt19937 random(3986);
    for (int i = 0; i < 200; ++i) {
        std::string text;
        // Draws printable ASCII, from 0x20 up to 0x20 + 94 = 0x7e. A newline cannot occur, which
        // keeps one value to a line in the file Python reads.
        for (int n = static_cast<int>(random() % 12); n > 0; --n) text += static_cast<char>(0x20 + random() % 0x5f);
        values.push_back(text);
    }
    // quote leaves the slash alone by default, hence safe=''. Cutting just the last character,
    // instead of stripping the line, keeps the spaces at a value's end.
    const auto lines = test::python_lines(
        "import sys, urllib.parse\n"
        "for line in open(sys.argv[1], encoding='utf-8', newline='\\n'):\n"
        "    print(urllib.parse.quote(line[:-1], safe=''))\n",
        values, "query_pairs");
    ASSERT_EQ(lines.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The same text serves as key and value, which shows that both sides of the equals sign
        // are encoded alike.
        EXPECT_EQ(encode_query_pairs({{values[i], values[i]}}).front(), lines[i] + "=" + lines[i]) << values[i];
    }
}

}  // namespace
}  // namespace vantor::host::core
