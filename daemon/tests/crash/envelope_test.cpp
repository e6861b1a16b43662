// Events, envelopes, the scrub and the limits: pure parts of crash reports.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crash/crash.h"
#include "crash/event.h"
#include "crash/scrub.h"
#include "json/value.h"

namespace vantor::crash {
namespace {

using namespace std::chrono_literals;

// Parses text and dereferences the result without a check, so the text must be valid JSON that the
// parser accepts.
json::Value parse(std::string_view text) { return *json::parse_content(text); }

// Builds an item header line, the payload and a closing line feed. The length counts the bytes of
// the payload alone, without that line feed: {"message":"hello"} gives 19.
std::string event_item(std::string_view payload) {
    return R"({"type":"event","length":)" + std::to_string(payload.size()) + "}\n" + std::string(payload) + "\n";
}

// Takes one full DSN apart, then checks the address built from several shapes, and last the texts
// that must be refused.
TEST(Dsn, ParsesAndDerivesTheUploadAddress) {
    auto dsn = parse_dsn("https://0123456789abcdef0123456789abcdef@sentry.example.com/42");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->public_key, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(upload_address(*dsn), "https://sentry.example.com/api/42/envelope/");
    // The scheme's own port, 443 for https and 80 for http, is dropped from the address. Any path
    // before the project number stays, with api put between the two: prefix/7 becomes
    // prefix/api/7/envelope/.
    EXPECT_EQ(upload_address(*parse_dsn("https://k@h:443/7")), "https://h/api/7/envelope/");
    EXPECT_EQ(upload_address(*parse_dsn("http://k@h:80/7")), "http://h/api/7/envelope/");
    EXPECT_EQ(upload_address(*parse_dsn("https://k@127.0.0.1:8443/prefix/7")),
              "https://127.0.0.1:8443/prefix/api/7/envelope/");
    // In order: empty, no scheme, a scheme other than http and https, no key, no project, a
    // project that is not a number, an empty key, a port above 65535, no host, and a query after
    // the project.
    for (auto bad : {"", "k@h/1", "ftp://k@h/1", "https://h/1", "https://k@h/", "https://k@h/x", "https://@h/1",
                     "https://k@h:99999/1", "https://k@/1", "https://k@h/1?x"})
        EXPECT_FALSE(parse_dsn(bad)) << bad;
}

TEST(Dsn, AuthHeaderNamesKeyVersionTimeAndClient) {
    auto dsn = *parse_dsn("https://abc@h/1");
    // 1,700,000,000,250,000 microseconds is 1700000000 s and 250000 µs. The header must show six
    // decimals, so the trailing zeros count.
    auto header = auth_header(dsn, std::chrono::system_clock::time_point(1'700'000'000'250'000us));
    EXPECT_EQ(header,
              "Sentry sentry_key=abc, sentry_version=7, sentry_timestamp=1700000000.250000, "
              "sentry_client=vantor-games-desktop/0.1.0");
}

TEST(Event, BuiltInDsnIsWellFormedAndTheFrontendRepeatsIt) {
    // The exact length catches a character lost or added in an edit, which parse_dsn alone might
    // still accept.
    EXPECT_EQ(kBuiltInDsn.size(), 95u);
    auto dsn = parse_dsn(kBuiltInDsn);
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->public_key.size(), 32u);
    EXPECT_EQ(dsn->public_key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Reads the frontend's source instead of a copy of its value, so the two constants cannot
    // drift apart unnoticed. If the file cannot be opened the text stays empty, and the search
    // below fails the test.
    std::ifstream in(VANTOR_SOURCE_DIR "/frontend/src/config.ts");
    std::stringstream config;
    config << in.rdbuf();
    // The quotes are part of the search: the frontend has to hold the whole DSN as one
    // double-quoted literal, not as a part of a longer string or joined from pieces.
    EXPECT_NE(config.str().find('"' + std::string(kBuiltInDsn) + '"'), std::string::npos);
}

TEST(Event, ABadDsnLeavesReportingOff) {
    // An unreadable DSN is reported through the result, not by an exception or an abort, and the
    // calls after it must still work.
    EXPECT_FALSE(init_error_reports_with("helper", "not a dsn", {}));
    // Off: capturing goes nowhere and there is nothing to wait for.
    capture_report("error", "nowhere", {});
    EXPECT_TRUE(flush_reports(std::chrono::milliseconds(0)));
    // This checks that the envelope was accepted, not how many events it held. An accepted count
    // of 0 also passes.
    EXPECT_TRUE(report_web_envelope("{}\n"));
    // Reading comes before the question whether reports are on: a malformed envelope is refused
    // even while reporting is off.
    EXPECT_EQ(report_web_envelope("").error(), WebReportError::Malformed);
}

TEST(Event, PanicCarriesExceptionMechanismStackAndLocation) {
    // Names this very line, so the expected tag below can be built from the same object instead of
    // from a fixed line number.
    std::source_location here = std::source_location::current();
    json::Value event = capture_panic("index 3 out of range", &here);
    EXPECT_EQ(event.find("level")->as_string(), "fatal");
    const json::Value& exception = event.find("exception")->find("values")->as_array().at(0);
    EXPECT_EQ(exception.find("type")->as_string(), "panic");
    EXPECT_EQ(exception.find("value")->as_string(), "index 3 out of range");
    EXPECT_EQ(exception.find("mechanism")->find("type")->as_string(), "panic");
    // A panic ends the program, so it is marked as not handled.
    EXPECT_FALSE(exception.find("mechanism")->find("handled")->as_bool());
    EXPECT_FALSE(exception.find("stacktrace")->find("frames")->as_array().empty());
    // The tag joins file, line and column with colons.
    EXPECT_EQ(event.find("tags")->find("panic.location")->as_string(),
              std::string(here.file_name()) + ":" + std::to_string(here.line()) + ":" + std::to_string(here.column()));
    // Without a location the event has no tags member at all, rather than an empty one. find
    // returns null for a member that is absent.
    EXPECT_EQ(capture_panic("x", nullptr).find("tags"), nullptr);
}

TEST(Event, KeysTellErrorsApartButNotTheirNumbers) {
    // Passes no location, so two results can differ through the text, not through a tag.
    auto panic_at = [](std::string_view text) { return event_key(capture_panic(text, nullptr)); };
    // Both texts become "index 0 of 0" once their runs of digits are replaced. The next line shows
    // that the words around the number still count.
    EXPECT_EQ(panic_at("index 3 of 10"), panic_at("index 17 of 20"));
    EXPECT_NE(panic_at("index 3"), panic_at("offset 3"));
    EXPECT_EQ(event_key(parse(R"({"message":"a 1"})")), event_key(parse(R"({"message":"a 2"})")));
    // An event with neither an exception nor a message still has a key, and the level plays no
    // part in it. The event with a message on the next line must not share that key.
    EXPECT_EQ(event_key(parse("{}")), event_key(parse(R"({"level":"info"})")));
    EXPECT_NE(event_key(parse("{}")), event_key(parse(R"({"message":"x"})")));
    // Builds an exception whose type and value stay fixed, so that a difference between two keys
    // can come from the frame alone.
    auto with_frame = [](std::string_view frame) {
        return event_key(parse(R"({"exception":{"values":[{"type":"E","value":"v","stacktrace":{"frames":[)" +
                               std::string(frame) + "]}}]}}"));
    };
    EXPECT_NE(with_frame(R"({"function":"f"})"), with_frame(R"({"function":"f","lineno":3})"));
    EXPECT_NE(with_frame(R"({"function":"f","lineno":3})"), with_frame(R"({"function":"f","lineno":4})"));
    EXPECT_NE(with_frame(R"({})"), with_frame(R"({"function":""})"));
    // A run of digits is one number: 3 and 17 give the same text.
    EXPECT_EQ(normalize_digits("a1b23é9"), "a0b0é0");
}

TEST(Event, EnvelopeIsOneEventItemWithItsLength) {
    // In this raw string \n is a JSON escape, so the parsed message holds a real line feed and a
    // two-byte character. Both would break an envelope that miscounted its length or wrote the
    // line feed unescaped.
    json::Value event = parse(R"({"event_id":"0123456789abcdef0123456789abcdef","message":"é\n"})");
    std::string bytes = envelope_bytes(event, "https://k@h/1", "2026-01-01T00:00:00.000Z");
    // The writer is checked through the reader for frontend envelopes, so both have to agree on
    // the format.
    auto items = read_web_envelope(bytes);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().find("message")->as_string(), "é\n");
    // The id must be in the bytes in its 32-digit form, without dashes.
    EXPECT_NE(bytes.find(R"("event_id":"0123456789abcdef0123456789abcdef")"), std::string::npos);
}

// ---- frontend envelopes -------------------------------------------------

struct EnvelopeCase {
    // Printed with a failure, since the cases share one loop and one set of assertions.
    std::string name;
    std::string envelope;
    std::optional<std::size_t> events;  // none: refused
    // Compared just where events is empty. Most refusals are Malformed, so a case names the error
    // when it expects another one.
    WebReportError error = WebReportError::Malformed;
};

// Fills up with spaces after a complete item. White space after the last item is accepted, so the
// total size alone decides whether the envelope passes. The size must not be below that of the
// head, or the unsigned subtraction wraps around.
std::string padded_to(std::size_t size) {
    std::string head = "{}\n" + event_item(R"({"message":"hello"})");
    head += std::string(size - head.size(), ' ');
    return head;
}

// Reading is all or nothing: an envelope gives a list of its events, perhaps an empty one, or an
// error. One bad event or one bad length refuses the good events beside it too.
TEST(WebEnvelope, ReadsAsWholeOrRefuses) {
    const std::string good = event_item(R"({"message":"hello"})");
    // An item with a length takes exactly that many bytes, and the next header may follow with no
    // line feed between: after length 2 and {} comes the next item at once. Without a usable
    // length, -1 included, the item ends at the line feed or at the end of the text. Items of
    // another type, of none, or spelled "Event" are skipped without reading their content as JSON.
    std::vector<EnvelopeCase> cases{
        {"header only", "{}", 0},
        {"header and white space", "{\"dsn\":\"x\"}\n \t\r\n\f", 0},
        {"empty", "", std::nullopt},
        {"header not JSON", "nope\n" + good, std::nullopt},
        {"one event", "{}\n" + good, 1},
        {"event without length", "{}\n{\"type\":\"event\"}\n{\"message\":\"a\"}\n", 1},
        {"event at the end without line feed", "{}\n{\"type\":\"event\"}\n{\"message\":\"a\"}", 1},
        {"length past the end", "{}\n{\"type\":\"event\",\"length\":99}\n{}", std::nullopt},
        {"bad later item drops the good event", "{}\n" + good + "{\"type\":\"event\",\"length\":99}\n{}", std::nullopt},
        {"no line feed after a length", "{}\n{\"type\":\"event\",\"length\":2}\n{}{\"type\":\"event\"}\n{}", 2},
        {"capitalised type skipped", "{}\n{\"type\":\"Event\"}\nnot json\n" + good, 1},
        {"other types skipped", "{}\n{\"type\":\"attachment\",\"length\":3}\nabc\n{\"length\":1}\nx\n", 0},
        {"item header not JSON", "{}\n{type}\n{}", std::nullopt},
        {"event not JSON", "{}\n{\"type\":\"event\"}\n{nope}", std::nullopt},
        {"event not an object", "{}\n{\"type\":\"event\"}\n[1]", std::nullopt},
        {"level unknown", "{}\n" + event_item(R"({"level":"loud"})"), std::nullopt},
        {"message of the wrong type", "{}\n" + event_item(R"({"message":7})"), std::nullopt},
        {"tags of the wrong type", "{}\n" + event_item(R"({"tags":[1]})"), std::nullopt},
        {"repeated member", "{}\n" + event_item(R"({"level":"error","level":"fatal"})"), std::nullopt},
        {"event id not a UUID", "{}\n" + event_item(R"({"event_id":"xyz"})"), std::nullopt},
        {"frame line not a number", "{}\n" + event_item(R"({"stacktrace":{"frames":[{"lineno":"1"}]}})"), std::nullopt},
        {"negative length reads a line", "{}\n{\"type\":\"event\",\"length\":-1}\n{}\n", 1},
        {"exactly the limit", padded_to(kWebEnvelopeLimit), 1},
        {"one byte over", padded_to(kWebEnvelopeLimit + 1), std::nullopt, WebReportError::TooLarge},
    };
    for (const auto& c : cases) {
        auto read = read_web_envelope(c.envelope);
        if (c.events) {
            // Stops the test instead of going on, because the next line dereferences the result,
            // which a refused envelope does not have. The name tells which case it was.
            ASSERT_TRUE(read) << c.name;
            EXPECT_EQ(read->size(), *c.events) << c.name;
        } else {
            ASSERT_FALSE(read) << c.name;
            // The error is compared as well, so an oversized envelope cannot pass by being refused
            // as malformed.
            EXPECT_EQ(read.error(), c.error) << c.name;
        }
    }
    EXPECT_EQ(web_report_error_name(WebReportError::TooLarge), "TooLarge");
    EXPECT_EQ(web_report_error_name(WebReportError::Malformed), "Malformed");
}

// The reader copies known members into a new event instead of deleting unwanted ones, so a member
// it does not know is left out by default.
TEST(WebEnvelope, KeepsOnlyKnownMembersAndMarksTheWindow) {
    // Besides members to drop, this holds values to change: the id loses its dashes and capitals,
    // platform node becomes javascript, the numeric tag 3 becomes the text "3", and process
    // becomes window whatever the page claimed.
    std::string payload = R"({"event_id":"01234567-89AB-4DEF-8123-456789ABCDEF","timestamp":1.5,"breadcrumbs":[1],
        "release":"web@9","environment":"dev","platform":"node","level":"error","secret_member":"x",
        "user":{"email":"a@b.c"},"tags":{"area":"store","count":3,"process":"app"},
        "exception":{"values":[{"type":"TypeError","value":"x is undefined","extra_field":1,
          "mechanism":{"type":"onerror","handled":false,"data":{"a":1}},
          "stacktrace":{"frames":[{"filename":"vantor-ui://localhost/assets/index.js?v=1","lineno":10,"colno":5,
            "function":"f","vars":{"a":1},"context_line":"secret"}]}}]}})";
    auto read = read_web_envelope("{}\n" + event_item(payload));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    const json::Value& event = read->front();
    // Comparing the whole text also fixes the order of the members, which is the reader's own:
    // function comes before lineno here though the payload has it last. The query in the filename
    // is still present, since removing it is the work of the scrub.
    EXPECT_EQ(json::to_text(event),
              R"({"event_id":"0123456789ab4def8123456789abcdef","level":"error","platform":"javascript",)"
              R"("tags":{"area":"store","count":"3","process":"window"},)"
              R"("exception":{"values":[{"type":"TypeError","value":"x is undefined",)"
              R"("mechanism":{"type":"onerror","handled":false},)"
              R"("stacktrace":{"frames":[{"filename":"vantor-ui://localhost/assets/index.js?v=1","function":"f",)"
              R"("lineno":10,"colno":5}]}}]}})");
}

// Envelopes of real SDKs, one JSON text per line of the peer's output.
std::vector<std::string> peer_envelopes(const std::string& command) {
    std::vector<std::string> out;
    // popen hands the command to a shell, so the redirection that a caller puts into it works.
    FILE* pipe = ::popen(command.c_str(), "r");
    // A peer that could not be started gives an empty list, and the caller's check of the count
    // fails with it.
    if (pipe == nullptr) return out;
    std::string text;
    char buffer[4096];
    // Reads until the peer closes its output, since one fread may return just a part of it.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    // An envelope has line feeds of its own, so the peer prints it as a JSON string, which keeps
    // it on one line. A last line without a line feed counts as well: end becomes the size, and at
    // then passes it and ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // A line that is not JSON is passed over and shows up in the caller's count.
        if (auto line = json::parse_tree(std::string_view(text).substr(at, end - at))) out.push_back(line->as_string());
        at = end + 1;
    }
    return out;
}

// Takes a copy because the scrub changes the event in place. Both SDK tests end in these checks,
// so their scripts must put the same page data into the first envelope.
void expect_page_data_redacted(json::Value event) {
    scrub_crash_event(event, std::nullopt);
    const json::Value& tags = *event.find("tags");
    EXPECT_EQ(tags.find("page")->as_string(), "https://vantor.games/account");
    const json::Value* owner = tags.find("owner");
    // An ASSERT leaves just this function, not the test that called it. It guards the dereference
    // on the next line.
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->as_string(), "[email]");
    EXPECT_EQ(event.find("contexts")->find("page")->find("href")->as_string(), "https://vantor.games/x");
    // Set when the envelope was read, and the scrub must leave it alone.
    EXPECT_EQ(tags.find("process")->as_string(), "window");
    EXPECT_EQ(event.find("user"), nullptr);
}

TEST(WebEnvelope, FromPythonSentrySdk) {
    auto envelopes = peer_envelopes("/usr/bin/python3 " VANTOR_TEST_DIR "/python_envelopes.py");
    // Must come before the indexing below: a script that failed gives fewer envelopes, and
    // envelopes[1] would then reach past the end.
    ASSERT_EQ(envelopes.size(), 2u);
    auto first = read_web_envelope(envelopes[0]);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    const json::Value& exception = first->front().find("exception")->find("values")->as_array().at(0);
    EXPECT_EQ(exception.find("type")->as_string(), "KeyError");
    // The reader must keep the stack that the SDK recorded, not just the type and the value.
    EXPECT_FALSE(exception.find("stacktrace")->find("frames")->as_array().empty());
    expect_page_data_redacted(first->front());
    auto second = read_web_envelope(envelopes[1]);  // the attachment beside it is skipped
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1u);
    // The two escaped bytes are é in UTF-8, so text beyond ASCII arrives unchanged.
    EXPECT_EQ(second->front().find("message")->as_string(), "slow page \xC3\xA9");
}

TEST(WebEnvelope, FromTheFrontendSdkUnderNode) {
    // Asks the shell for node and skips the test where there is none, so a machine without it
    // shows a skip and not a failure.
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not on the PATH";
    auto envelopes =
        peer_envelopes("node " VANTOR_TEST_DIR "/frontend_envelopes.cjs " VANTOR_SOURCE_DIR "/frontend 2>/dev/null");
    ASSERT_EQ(envelopes.size(), 2u);
    auto first = read_web_envelope(envelopes[0]);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    const json::Value& event = first->front();
    // These three are dropped when the envelope is read, whatever the SDK filled in.
    EXPECT_EQ(event.find("release"), nullptr);
    EXPECT_EQ(event.find("timestamp"), nullptr);
    EXPECT_EQ(event.find("breadcrumbs"), nullptr);
    const json::Value& exception = event.find("exception")->find("values")->as_array().at(0);
    EXPECT_EQ(exception.find("type")->as_string(), "TypeError");
    // More than one frame shows that the stack was parsed into its calls.
    EXPECT_GT(exception.find("stacktrace")->find("frames")->as_array().size(), 1u);
    expect_page_data_redacted(event);
    auto second = read_web_envelope(envelopes[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->front().find("level")->as_string(), "warning");
}

// ---- scrubbing ------------------------------------------------------------

TEST(Scrub, RemovesPersonalRecordsAndRedactsEveryText) {
    // Personal data stands in each place where an event can carry text: message, log entry, tags,
    // fingerprint, contexts, exceptions, threads and debug images. Members that are expected to go
    // stand beside neighbours that must stay, such as the device's name beside its arch.
    json::Value event = parse(R"({"event_id":"0123456789abcdef0123456789abcdef","timestamp":"2026-01-01T00:00:00.000Z",
        "level":"error","platform":"javascript","release":"r@1","environment":"production","server_name":"pc-of-ann",
        "user":{"id":"1"},"request":{"url":"x"},"breadcrumbs":[{"message":"m"}],"extra":{"a":1},"modules":{"m":"1"},
        "message":"failed for ann@example.com at https://vantor.games/p?token=abc#f in /home/ann/x",
        "logentry":{"message":"see /Users/bob/y","params":["ann@example.com"]},
        "transaction":"/home/ann","culprit":"me@example.com",
        "tags":{"url":"https://x.test/a?token=1","who":"ann@example.com"},
        "fingerprint":["ann@example.com"],
        "contexts":{"device":{"name":"ann-laptop","arch":"x86"},"page":{"href":"https://x.test/?session=2"}},
        "exception":{"values":[{"type":"E","value":"mail me@x.org","mechanism":{"type":"x@y.zz","data":"a@b.cc"},
          "stacktrace":{"frames":[{"abs_path":"/home/ann/src/a.cpp","filename":"vantor-ui://localhost/app.js?x=1#y",
            "function":"f","lineno":3,"vars":{"password":"p"}}]}}]},
        "threads":{"values":[{"name":"worker of a@b.cc","stacktrace":{"frames":[{"filename":"/home/ann/t.cpp"}]}}]},
        "debug_meta":{"images":[{"type":"symbolic","name":"/home/ann/lib.so","debug_file":"/Users/ann/lib.pdb"}]}})");
    // This home directory occurs nowhere in the event, so the paths are changed by the general
    // rule for /home/NAME and /Users/NAME alone. The expected text shows three outcomes: user,
    // request, server_name, extra and modules are gone, breadcrumbs stays as an empty list, and
    // the remaining texts are redacted. The mechanism's type is kept as it is, even though it
    // looks like an address, while its data is redacted.
    scrub_crash_event(event, "/opt/ann");
    EXPECT_EQ(
        json::to_text(event),
        R"({"event_id":"0123456789abcdef0123456789abcdef","timestamp":"2026-01-01T00:00:00.000Z",)"
        R"("level":"error","platform":"javascript","release":"r@1","environment":"production",)"
        R"("breadcrumbs":[],"message":"failed for [email] at https://vantor.games/p in /home/~/x",)"
        R"("logentry":{"message":"see /Users/~/y"},"transaction":"/home/~","culprit":"[email]",)"
        R"("tags":{"url":"https://x.test/a","who":"[email]"},"fingerprint":["[email]"],)"
        R"("contexts":{"device":{"arch":"x86"},"page":{"href":"https://x.test/"}},)"
        R"("exception":{"values":[{"type":"E","value":"mail [email]","mechanism":{"type":"x@y.zz","data":"[email]"},)"
        R"("stacktrace":{"frames":[{"abs_path":"/home/~/src/a.cpp","filename":"app:///app.js","function":"f",)"
        R"("lineno":3}]}}]},)"
        R"("threads":{"values":[{"name":"worker of [email]","stacktrace":{"frames":[{"filename":"/home/~/t.cpp"}]}}]},)"
        R"("debug_meta":{"images":[{"type":"symbolic","name":"/home/~/lib.so","debug_file":"/Users/~/lib.pdb"}]}})");
}

TEST(Scrub, HomeAndFramePaths) {
    // The given home becomes ~ wherever it lies. The two lines after it show that a home of "/" or
    // none at all leaves the path as it was, since replacing "/" would ruin every path.
    EXPECT_EQ(scrub_frame_path("/opt/me/src/x.cpp", "/opt/me"), "~/src/x.cpp");
    EXPECT_EQ(scrub_frame_path("/opt/me/src/x.cpp", "/"), "/opt/me/src/x.cpp");  // one byte: never replaced
    EXPECT_EQ(scrub_frame_path("/opt/me/src/x.cpp", std::nullopt), "/opt/me/src/x.cpp");
    EXPECT_EQ(scrub_frame_path("vantor-ui://localhost/assets/a.js?v=2#l", std::nullopt), "app:///assets/a.js");
    EXPECT_EQ(scrub_frame_path("http://localhost:5173/src/main.tsx?t=1", std::nullopt), "app:///src/main.tsx");
    // A foreign host keeps its address and loses just the query.
    EXPECT_EQ(scrub_frame_path("https://cdn.example/x.js?token=1", std::nullopt), "https://cdn.example/x.js");
    EXPECT_EQ(scrub_frame_path("not a url at /home/zed/f", std::nullopt), "not a url at /home/~/f");
    // What the URL parser reads as the scheme or host counts, however written.
    EXPECT_EQ(scrub_frame_path(" VANTOR-UI://localhost/a.js?x", std::nullopt), "app:///a.js");
    // URL parsers drop a tab or line feed inside an address, ignore capitals in the host and
    // decode %6c to l. A comparison of the raw text would miss these spellings.
    EXPECT_EQ(scrub_frame_path("vantor-u\ti://localhost/b.js", std::nullopt), "app:///b.js");
    EXPECT_EQ(scrub_frame_path("http://LOCAL\nHOST:1/c.js#f", std::nullopt), "app:///c.js");
    EXPECT_EQ(scrub_frame_path("http://%6cocalhost/d.js?q", std::nullopt), "app:///d.js");
}

// ---- limits ------------------------------------------------------------------

TEST(Limits, TwentyAnHourAndEachErrorOnce) {
    CrashFilterState state;
    auto t0 = CrashFilterState::Clock::time_point(100h);
    // Puts the message into JSON as it stands, so it must hold no quote or backslash. The time is
    // passed in, which lets the test cross an hour without waiting.
    auto offer = [&](std::string message, CrashFilterState::Clock::time_point at) {
        json::Value event = parse(R"({"message":")" + message + R"("})");
        return filter_crash_event(state, event, at, std::nullopt);
    };
    std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // Letters tell the errors apart because numbers would not: "error 1" and "error 2" share a
    // key. The twenty are one second apart, at 0 to 19 s.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(offer(std::string("error ") + letters[i], t0 + std::chrono::seconds(i)));
    EXPECT_FALSE(offer("error u", t0 + 30s));    // the 21st
    EXPECT_FALSE(offer("error v", t0 + 3599s));  // the oldest is not yet an hour old
    // At exactly 3600 s the first entry, from 0 s, no longer counts, which frees one place. The 19
    // from 1 to 19 s and this one make 20 again.
    EXPECT_TRUE(offer("error u", t0 + 3600s));   // dropped by the limit before, so not seen
    EXPECT_EQ(state.recent.size(), 20u);
    EXPECT_FALSE(offer("error a", t0 + 3700s));  // seen: never again, and no budget used
    // By 3700 s the entries up to 19 s have aged out, and just the one from 3600 s is left. The
    // refused repeat cleared them out without adding itself.
    EXPECT_EQ(state.recent.size(), 1u);
    // A repeat with other numbers is the same error.
    EXPECT_TRUE(offer("index 3 of w", t0 + 3701s));
    EXPECT_FALSE(offer("index 17 of w", t0 + 3702s));
}

TEST(Limits, EventsWhosePartsDifferAreEachSent) {
    auto exception = [](std::string_view value, std::string_view frames) {
        std::string text = R"({"exception":{"values":[{"type":"E","value":")" + std::string(value) + '"';
        if (!frames.empty()) text += R"(,"stacktrace":{"frames":[)" + std::string(frames) + "]}";
        return text + "}]}}";
    };
    struct Pair {
        std::string what, first, second;
    };
    // These events look alike when their parts are simply joined. In the first pair a value
    // contains, as plain text, a NUL, signs and a function name, and must not pass for a frame.
    // The others set a missing part against an empty one, or an exception against a message with
    // the same text.
    const std::vector<Pair> pairs{
        {"a value that spells out a frame", exception("x", R"({"function":"f"})"),
         exception(R"(x\u0000+f\u0000-)", "")},
        {"absent against empty function", exception("x", R"({"lineno":3})"),
         exception("x", R"({"function":"","lineno":3})")},
        {"absent against present line", exception("x", R"({"function":"f"})"),
         exception("x", R"({"function":"f","lineno":3})")},
        {"no frames against a frame without parts", exception("x", ""), exception("x", "{}")},
        {"exception against message", exception("boom", ""), R"({"message":"boom"})"},
        {"absent against empty type", R"({"exception":{"values":[{"value":"x"}]}})",
         R"({"exception":{"values":[{"type":"","value":"x"}]}})"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.what);
        json::Value first = parse(p.first), second = parse(p.second);
        EXPECT_NE(event_key(first), event_key(second));
        // A fresh state for each pair, so neither the keys nor the hourly count of earlier pairs
        // can decide the result.
        CrashFilterState state;
        // Both are offered at the same moment, so a refusal of the second could only mean that it
        // was taken for a repeat.
        EXPECT_TRUE(filter_crash_event(state, first, {}, std::nullopt));
        EXPECT_TRUE(filter_crash_event(state, second, {}, std::nullopt));
    }
    // Panics at one place whose texts differ only in an index are one error.
    CrashFilterState state;
    json::Value three = capture_panic("index 3 out of range", nullptr);
    json::Value seventeen = capture_panic("index 17 out of range", nullptr);
    EXPECT_TRUE(filter_crash_event(state, three, {}, std::nullopt));
    EXPECT_FALSE(filter_crash_event(state, seventeen, {}, std::nullopt));
}

// An event without an exception or a message is remembered like others. Were its key treated as
// "no key", such events would pass again and again; here the second is refused even though its
// level differs.
TEST(Limits, EmptyKeyOnlyOnce) {
    CrashFilterState state;
    json::Value first = parse("{}");
    json::Value second = parse(R"({"level":"warning"})");
    EXPECT_TRUE(filter_crash_event(state, first, {}, std::nullopt));
    EXPECT_FALSE(filter_crash_event(state, second, {}, std::nullopt));
}

}  // namespace
}  // namespace vantor::crash
