/*
 * Covers release data from the JSON text to the decision on it. The first tests read receipts,
 * runtimes, downloads, programs and the offers around them, and fix which forms are accepted and
 * what a refusal says. The next take an offer through read_offer, change the shape it holds and
 * compare what check_offered_program answers. The last ones add the account's view: accept_release
 * and check_release_request for a request, and recheck_installations for records already stored.
 * Where two faults meet, the order of the checks is part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "daemon/tests/library/release_fixtures.h"
#include "library/journal.h"
#include "library/release_check.h"
#include "library/release_records.h"
#include "tests/support/peer_script.h"

namespace vantor::library {
namespace {

using namespace fixtures;

// The input is printed when a case fails, so a row needs no name of its own.
struct Outcome {
    std::string input;
    std::string expected;  // "ok" or the message
};

template <typename T>
void expect_outcomes(const std::vector<Outcome>& cases) {
    for (const auto& c : cases) EXPECT_EQ(tree_outcome<T>(c.input), c.expected) << c.input;
}

// The text with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    // A pattern that is not found counts as a failure; otherwise the case would go on with the
    // text unchanged and could pass without testing anything. Just the first match is replaced,
    // which matters for texts that hold the same delivery twice.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// ---- Receipts, runtimes, downloads, programs ----

TEST(Receipt, ReadsAndWritesEveryKeyInOrder) {
    auto r = from_tree<Receipt>(receipt());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->game_id, "game-1");
    EXPECT_EQ(r->runtime.template_.products.at(0).archive_size_bytes, 1000u);
    // Equality of the whole text also fixes the order of the keys and shows that no key is
    // dropped.
    EXPECT_EQ(json::to_json(*r), receipt());

    // Without an audience the receipt is taken as public, and the value is written out again, so
    // the text comes back longer than it went in. An empty audience is present and stays empty:
    // the default stands in for a missing key alone.
    auto without_audience = from_tree<Receipt>(replaced(receipt(), R"("audience":"public",)", ""));
    ASSERT_TRUE(without_audience);
    EXPECT_EQ(without_audience->audience, "public");
    EXPECT_EQ(json::to_json(*without_audience), receipt());
    EXPECT_EQ(from_tree<Receipt>(replaced(receipt(), R"("audience":"public")", R"("audience":"")"))->audience, "");
}

TEST(Receipt, KindsPresenceAndLengths) {
    // The array form takes the values in the order in which the keys are written. Short strings
    // and a size of 0 pass, because reading looks at types; the limits come with the release
    // check.
    std::string twelve = R"(["public","e","g","r","b","q","","standalone","windows","x",0,)" + kRuntime + "]";
    // The empty array counts as length 1 because audience has a default and environmentId is the
    // first element really missed. With two keys gone, the one that comes earlier in the record is
    // named, so gameId wins over clientSize. The size runs over the whole of u64:
    // 18446744073709551615 is read and one more is an invalid number.
    expect_outcomes<Receipt>({
        {twelve, "ok"},
        {"[]", "invalid length 1, expected struct Receipt with 12 elements"},
        {R"(["public","e","g","r","b","q","","standalone","windows","x",0])",
         "invalid length 11, expected struct Receipt with 12 elements"},
        {twelve.substr(0, twelve.size() - 1) + ",1]", "invalid length 13, expected fewer elements in array"},
        {replaced(receipt(), R"("audience":"public")", R"("audience":null)"), "invalid type: null, expected a string"},
        {replaced(replaced(receipt(), R"("gameId":"game-1",)", ""), R"("clientSize":24,)", ""),
         "missing field `gameId`"},
        {replaced(replaced(receipt(), R"("environmentId":"env_production",)", ""), R"(,"runtime":)", R"(,"x":)"),
         "missing field `environmentId`"},
        {replaced(receipt(), "24", R"("123")"), "invalid type: string \"123\", expected u64"},
        {replaced(receipt(), "24", "null"), "invalid type: null, expected u64"},
        {replaced(receipt(), "24", "-1"), "invalid number"},
        {replaced(receipt(), "24", "1.5"), "invalid number"},
        {replaced(receipt(), "24", "0"), "ok"},
        {replaced(receipt(), "24", "18446744073709551615"), "ok"},
        {replaced(receipt(), "24", "18446744073709551616"), "invalid number"},
        {"\"receipt\"", "invalid type: string \"receipt\", expected struct Receipt"},
    });
}

TEST(Receipt, ExtraKeysAtEveryLevelAreDroppedAndNotWrittenBack) {
    // GameId differs from gameId in case alone and is treated as an unknown key next to the real
    // one. The five insertions reach the receipt, its product, the template, the export stamp and
    // the runtime.
    std::string noisy = replaced(receipt(), R"("clientSize":24,)", R"("clientSize":24,"GameId":1,"x":[{}],)");
    noisy = replaced(noisy, R"("key":)", R"("note":"n","key":)");
    noisy = replaced(noisy, R"("templateSetId")", R"("t":null,"templateSetId")");
    noisy = replaced(noisy, R"("schema")", R"("s":true,"schema")");
    noisy = replaced(noisy, R"("template":)", R"("extra":{"a":1},"template":)");
    auto r = from_tree<Receipt>(noisy);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(json::to_json(*r), receipt());
}

TEST(Runtime, FormsAndErrors) {
    // The same six values as the fixture's product, in the order of its keys.
    std::string product_array = R"(["windows-amd64-client",")" + digest('3') + R"(",")" + digest('4') +
                                R"(",1000,"bin/game.exe",")" + digest('5') + R"("])";
    std::string with_array_product = receipt();
    auto open = with_array_product.find(R"({"key")");
    auto close = with_array_product.find("}]", open);
    // close points at the product's closing brace, so the replaced span runs from its opening
    // brace to that one and leaves the list's bracket in place.
    with_array_product.replace(open, close + 1 - open, product_array);
    EXPECT_EQ(from_tree<Receipt>(with_array_product), from_tree<Receipt>(receipt()));

    auto runtime = from_tree<Runtime>(kRuntime);
    ASSERT_TRUE(runtime);
    // Template first, then the stamp: elements in an array are told apart by position.
    std::string as_array = "[" + json::to_json(runtime->template_) + "," + json::to_json(runtime->export_stamp) + "]";
    EXPECT_EQ(from_tree<Runtime>(as_array), runtime);
    // An empty product list is readable here, although the release check refuses it. A list given
    // as null is an error of type, and the renamed key p beside it is passed over as unknown.
    expect_outcomes<Runtime>({
        {"[" + json::to_json(runtime->template_) + "]", "invalid length 1, expected struct Runtime with 2 elements"},
        {R"({"template":"t","exportStamp":["a","b","c"]})", "invalid type: string \"t\", expected struct Template"},
        {replaced(kRuntime, R"("products":[)", R"("products":null,"p":[)"), "invalid type: null, expected a sequence"},
        {R"({"template":["s","v","h","i"],"exportStamp":["a","b","c"]})",
         "invalid length 4, expected struct Template with 5 elements"},
        {R"({"template":["s","v","h","i",[]],"exportStamp":["a","b","c"]})", "ok"},
        {R"({"template":["s","v","h","i",[]],"exportStamp":["a","b","c","d"]})",
         "invalid length 4, expected fewer elements in array"},
        {R"({"template":["s","v","h","i",[["k","m","a",-1,"p","e"]]],"exportStamp":["a","b","c"]})", "invalid number"},
    });
}

TEST(Download, RefusesKeysItDoesNotKnow) {
    // Downloads are strict where receipts and programs let unknown keys pass. A key that differs
    // in case is therefore an error in itself, reported before the missing gameId.
    expect_outcomes<Download>({
        {download(), "ok"},
        {R"({"gameId":"g","versionId":"v","label":"","platform":"p","fileName":"f","sizeBytes":1,"sha256":"s"})", "ok"},
        {replaced(download(), "{", R"({"label2":"x",)"),
         "unknown field `label2`, expected one of `gameId`, `versionId`, `label`, `platform`, `fileName`, "
         "`sizeBytes`, `sha256`"},
        {replaced(download(), R"("gameId")", R"("GameId")"),
         "unknown field `GameId`, expected one of `gameId`, `versionId`, `label`, `platform`, `fileName`, "
         "`sizeBytes`, `sha256`"},
        {R"(["g","v","l","p","f",1])", "invalid length 6, expected struct Download with 7 elements"},
        {replaced(download(), R"("sha256":)", R"("x":1,"sha256":)"),
         "unknown field `x`, expected one of `gameId`, `versionId`, `label`, `platform`, `fileName`, `sizeBytes`, "
         "`sha256`"},
    });
}

TEST(ProgramRelease, ReadsItsProgramAndWritesItLast) {
    auto release = from_tree<ProgramRelease>(program_release());
    ASSERT_TRUE(release) << release.error().message;
    EXPECT_EQ(release->program.host_interface, 6u);
    std::string written = json::to_json(*release);
    EXPECT_EQ(written, program_release());
    // The writer has to put program after the release's own keys, as the fixture does.
    EXPECT_TRUE(written.ends_with(R"("evidenceLevel":"reviewed"}})"));
    // The host interface is a 32-bit number, so 4294967295 is read and 4294967296 is not. In the
    // last case the program comes as an array, and its original object is left under the unknown
    // key x.
    expect_outcomes<ProgramRelease>({
        {replaced(program_release(), R"("hostInterface":6)", R"("hostInterface":4294967295)"), "ok"},
        {replaced(program_release(), R"("hostInterface":6)", R"("hostInterface":4294967296)"), "invalid number"},
        {replaced(program_release(), R"(["x86_64"])", R"(["x86_64",1])"), "invalid type: number, expected a string"},
        {replaced(program_release(), R"("audience":"public",)", ""), "ok"},
        {replaced(program_release(), R"("program":)", R"("programme":)"), "missing field `program`"},
        {R"({"entry":"a","executable":"a","architectures":[],"hostInterface":6,"inventorySha256":"","evidenceLevel":""})",
         "missing field `environmentId`"},
        {"\"release\"", "invalid type: string \"release\", expected struct ProgramRelease"},
        {replaced(program_release(), R"({"entry")", R"(["app","app",[],6,"i","e"],"x":{"entry")"), "ok"},
    });
}

// ---- Installation values ----

TEST(Installation, TriesReceiptDownloadProgramInOrder) {
    using O = std::optional<Installation>;
    auto read = [](const std::string& text) { return from_tree<O>(text); };
    // null is a success with no installation in it, which is different from a failed read.
    EXPECT_EQ(read("null").value(), O{});
    for (const std::string& refused :
         std::vector<std::string>{"{}", "\"x\"", "1", "true", "[]", replaced(download(), "{", R"({"label2":"x",)")}) {
        // When none of the three forms fits, one general message takes the place of their separate
        // reasons. The download in this list fails because of its unknown key, and it lacks what a
        // receipt or a program needs.
        auto r = read(refused);
        ASSERT_FALSE(r) << refused;
        EXPECT_EQ(r.error().message, "data did not match any variant of untagged enum Installation");
    }
    auto receipt_value = read(replaced(receipt(), R"("audience":"public",)", ""));
    // The first test is for the read, the second for the installation inside the optional.
    ASSERT_TRUE(receipt_value && *receipt_value);
    ASSERT_TRUE(std::holds_alternative<Installation::Acquired>((*receipt_value)->form));
    EXPECT_TRUE(json::to_json(**receipt_value).starts_with(R"({"audience":"public",)"));

    auto download_value = read(download());
    ASSERT_TRUE(download_value && *download_value);
    EXPECT_TRUE(std::holds_alternative<Installation::Offered>((*download_value)->form));

    // Every receipt key and a program: a receipt, whose program is lost.
    std::string both =
        "{" + receipt_members() + R"(,"program":)" + program_release().substr(program_release().find(R"({"entry")"));
    // The tail taken from program_release ends in two braces, one for the program and one for the
    // whole, so the joined text is complete. It has the keys of both forms, and the order of trial
    // decides.
    auto receipt_first = read(both);
    ASSERT_TRUE(receipt_first && *receipt_first) << both;
    EXPECT_TRUE(std::holds_alternative<Installation::Acquired>((*receipt_first)->form));
    EXPECT_EQ(json::to_json(**receipt_first), receipt());

    auto program_value = read(program_release());
    ASSERT_TRUE(program_value && *program_value);
    EXPECT_TRUE(std::holds_alternative<Installation::OfferedProgram>((*program_value)->form));

    // The array forms are tried in the same order.
    auto array_download = read(R"(["g","v","l","p","f",1,"s"])");
    ASSERT_TRUE(array_download && *array_download);
    EXPECT_TRUE(std::holds_alternative<Installation::Offered>((*array_download)->form));
}

TEST(Installation, EqualityAndDownloadBytes) {
    auto program = from_tree<ProgramRelease>(program_release()).value();
    Installation a{program};
    program.program.architectures = {"x86_64", "arm64"};
    Installation b{program};
    program.program.architectures = {"arm64", "x86_64"};
    Installation c{program};
    // The same architectures in another order make a different installation, since the lists are
    // compared element by element.
    EXPECT_NE(b, c);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Installation{from_tree<ProgramRelease>(program_release()).value()});
    // A program's bytes are its client size alone, 4,096 in the fixture.
    EXPECT_EQ(a.download_bytes(), 4096u);

    auto r = from_tree<Receipt>(receipt()).value();
    EXPECT_EQ(Installation{r}.download_bytes(), 1024u);  // archive 1000 + client 24
    EXPECT_EQ(Installation{from_tree<Download>(download()).value()}.download_bytes(), 2048u);
    // A download and a receipt are never equal, whatever they hold.
    EXPECT_NE(Installation{r}, Installation{from_tree<Download>(download()).value()});
    // Without a product there is no archive to add, and the client's 24 bytes remain; an empty
    // list must not be an error here.
    r.runtime.template_.products.clear();
    EXPECT_EQ(Installation{r}.download_bytes(), 24u);
}

// ---- Offer records ----

TEST(Delivery, ExpiryIsAnInstantInUtc) {
    auto at = [](std::string_view expires) {
        return from_tree<Delivery>(R"({"url":"u","expiresAt":")" + std::string(expires) + R"("})");
    };
    EXPECT_EQ(at("2030-01-01T12:00:00+02:00"), at("2030-01-01T10:00:00Z"));
    // 10:00:00.5 at half an hour behind UTC is 10:30:00.5 in UTC: the offset moves the whole
    // seconds, and the fraction stays as 500,000,000 nanoseconds.
    EXPECT_EQ(at("2030-01-01T10:00:00.5-00:30")->expires_at,
              json::DateTime(at("2030-01-01T10:30:00Z")->expires_at.unix_seconds(), 500'000'000));
    // A date alone, or a time without an offset, is refused. An instant long past is still read,
    // as is an empty URL: reading does not judge whether a delivery can be used.
    expect_outcomes<Delivery>({
        {R"({"url":"u","expiresAt":1})", "invalid type: number, expected an RFC 3339 formatted date and time string"},
        {R"({"url":"u","expiresAt":null})", "invalid type: null, expected an RFC 3339 formatted date and time string"},
        {R"({"url":"u","expiresAt":"2030-01-01"})", "input is not an RFC 3339 date and time"},
        {R"({"url":"u","expiresAt":"tomorrow"})", "input is not an RFC 3339 date and time"},
        {R"({"url":"u","expiresAt":"2030-01-01T10:00:00"})", "input is not an RFC 3339 date and time"},
        {R"({"url":"","expiresAt":"1999-01-01T00:00:00Z","x":1})", "ok"},
        {R"({"expiresAt":"2030-01-01T00:00:00Z"})", "missing field `url`"},
        {R"(["u","2030-01-01T00:00:00Z"])", "ok"},
        {R"(["u"])", "invalid length 1, expected struct Delivery with 2 elements"},
    });
}

// Python's datetime is the judge of what an offset does to the instant.
TEST(Delivery, ExpiryOffsetsAgreeWithPythonDatetime) {
    // The offsets push instants across midnight, month and year. Half past midnight at one hour
    // ahead of UTC, for instance, belongs to the evening before and so to the previous year.
    std::vector<std::string> texts = {"2030-01-01T12:00:00+02:00", "2030-01-01T00:30:00+01:00",
                                      "2029-12-31T23:59:59-23:59", "2024-02-29T00:00:00.123456+14:00",
                                      "1970-01-01T00:00:00Z",      "2030-06-15T08:45:12.5-05:30",
                                      "2000-03-01T00:00:00+00:01", "1999-12-31T23:00:00-01:00",
                                      "2038-01-19T03:14:08Z",      "2100-01-01T00:00:00.000001+12:45"};
    // Each line is a text in hex. Z is rewritten as +00:00 because fromisoformat does not take Z
    // in older Pythons. The floor division gives whole seconds, the rest is printed as
    // microseconds, and the answer goes out in hex too.
    std::string script = R"(
import sys
from datetime import datetime, timezone, timedelta
epoch = datetime(1970, 1, 1, tzinfo=timezone.utc)
for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip()).decode()
    u = datetime.fromisoformat(text.replace('Z', '+00:00')).astimezone(timezone.utc)
    out = '%d %d' % ((u - epoch) // timedelta(seconds=1), u.microsecond)
    print(out.encode().hex())
)";
    auto answers = testing::run_peer("/usr/bin/python3", script, texts, "expiry.py");
    // Must be an ASSERT: with fewer answers the loop below would read past the end of the vector.
    ASSERT_EQ(answers.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto delivery = from_tree<Delivery>(R"({"url":"u","expiresAt":")" + texts[i] + R"("})");
        ASSERT_TRUE(delivery) << texts[i];
        const auto& t = delivery->expires_at;
        // Python counts microseconds, so the nanoseconds are divided by 1,000. Nothing is lost,
        // since no text has more than six digits after the point.
        EXPECT_EQ(std::to_string(t.unix_seconds()) + " " + std::to_string(t.nanoseconds() / 1000), answers[i])
            << texts[i];
    }
}

TEST(Native, Forms) {
    auto native = [](std::string_view text) { return from_tree<Native>(text); };
    // A host left out of the object and a null one in the array give the same empty value. The
    // array may not be shorter, though: [] is refused below.
    EXPECT_EQ(native("{}"), Native{});
    EXPECT_EQ(native("[null]"), Native{});
    // The unknown key x in the host is passed over, while a missing schemaSha256 is an error
    // below.
    EXPECT_EQ(native(R"({"host":{"compositionId":"c","schemaSha256":"s","protocolVersion":"p","x":1}})"),
              (Native{NativeHost{"c", "s", "p"}}));
    expect_outcomes<Native>({
        {"[]", "invalid length 0, expected struct Native with 1 element"},
        {R"({"host":{"compositionId":"c","protocolVersion":"p"}})", "missing field `schemaSha256`"},
        {R"({"host":{}})", "missing field `compositionId`"},
    });
}

TEST(RuntimeSandbox, AnyOtherNameIsEnforced) {
    using S = std::optional<RuntimeSandbox>;
    auto sandbox = [](std::string_view value) {
        // The value is pasted in as raw JSON, which lets the tables try objects, numbers and null
        // as well as names.
        return from_tree<Offered>(R"({"storeDownload":)" + download() + R"(,"delivery":)" + kDelivery +
                                  R"(,"runtimeSandbox":)" + std::string(value) + "}");
    };
    // A name that is not known falls to enforced, and case counts, so Reviewed is such a name.
    // null leaves the optional empty and is not turned into enforced.
    const std::vector<std::pair<std::string_view, S>> reads = {{R"("reviewed")", RuntimeSandbox::reviewed},
                                                               {R"("trusted")", RuntimeSandbox::trusted},
                                                               {R"("enforced")", RuntimeSandbox::enforced},
                                                               {R"("Reviewed")", RuntimeSandbox::enforced},
                                                               {R"("")", RuntimeSandbox::enforced},
                                                               {R"("sandbox_v9")", RuntimeSandbox::enforced},
                                                               {R"({"trusted":null})", RuntimeSandbox::trusted},
                                                               {R"({"other":null})", RuntimeSandbox::enforced},
                                                               {"null", S{}}};
    for (const auto& [text, expected] : reads) {
        auto offered = sandbox(text);
        ASSERT_TRUE(offered) << text << ": " << offered.error().message;
        EXPECT_EQ(offered->runtime_sandbox, expected) << text;
    }
    // The leniency is for names alone. A value of the wrong kind, or an object without exactly one
    // key, is an error and does not become enforced.
    const std::vector<std::pair<std::string_view, std::string>> refusals = {
        {R"({"trusted":true})", "invalid type: boolean `true`, expected unit"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"trusted":null,"reviewed":null})", "invalid value: map, expected map with a single key"},
        {"1", "invalid type: number, expected string or map"},
        {"[]", "invalid type: sequence, expected string or map"}};
    for (const auto& [text, message] : refusals) {
        auto offered = sandbox(text);
        ASSERT_FALSE(offered) << text;
        EXPECT_EQ(offered.error().message, message) << text;
    }
}

TEST(Offered, ArrayFormMayLeaveTheSandboxOff) {
    auto two = from_tree<Offered>("[" + download() + "," + kDelivery + "]");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->runtime_sandbox, std::nullopt);
    // One element is too few and four are too many; the message for one still speaks of 3.
    expect_outcomes<Offered>({
        {"[" + download() + "," + kDelivery + ",\"trusted\"]", "ok"},
        {"[" + download() + "," + kDelivery + ",null,1]", "invalid length 4, expected fewer elements in array"},
        {"[" + download() + "]", "invalid length 1, expected struct Offered with 3 elements"},
        {R"({"delivery":)" + kDelivery + "}", "missing field `storeDownload`"},
        {R"({"storeDownload":)" + download() + "}", "missing field `delivery`"},
    });
}

TEST(Acquired, TakesTheReceiptKeysInAfterItsOwn) {
    auto acquired = from_tree<Acquired>(acquired_answer());
    ASSERT_TRUE(acquired) << acquired.error().message;
    // The receipt's keys lie side by side with the offer's own, yet they must give the same
    // receipt as the receipt text alone.
    EXPECT_EQ(acquired->receipt, from_tree<Receipt>(receipt()).value());
    EXPECT_TRUE(acquired->player_permissions.empty());
    EXPECT_EQ(acquired->native, std::nullopt);
    EXPECT_EQ(acquired->runtime_sandbox, std::nullopt);

    auto with = from_tree<Acquired>(acquired_answer(R"(,"native":{},"playerPermissions":["a"],"runtimeSandbox":"x")"));
    ASSERT_TRUE(with);
    // An empty native object is a value that is present, not the absent one above.
    EXPECT_EQ(with->native, Native{});
    EXPECT_EQ(with->player_permissions, std::vector<std::string>{"a"});
    EXPECT_EQ(with->runtime_sandbox, RuntimeSandbox::enforced);

    // With the offer's own runtimeDelivery and the receipt's gameId both gone, the message names
    // runtimeDelivery: the own keys are settled before the receipt is read. A native of the wrong
    // kind comes before the missing gameId for the same reason.
    std::string no_runtime_delivery = replaced(acquired_answer(), R"(,"runtimeDelivery":)" + kDelivery, "");
    expect_outcomes<Acquired>({
        {acquired_answer(R"(,"native":null,"extra":{"a":[1]})"), "ok"},
        {acquired_answer(R"(,"playerPermissions":null)"), "invalid type: null, expected a sequence"},
        {replaced(no_runtime_delivery, R"("gameId":"game-1",)", ""), "missing field `runtimeDelivery`"},
        {replaced(acquired_answer(), R"("gameId":"game-1",)", ""), "missing field `gameId`"},
        {replaced(acquired_answer(R"(,"native":1)"), R"("gameId":"game-1",)", ""),
         "invalid type: number, expected struct Native"},
        {"[]", "invalid type: sequence, expected struct Acquired"},
        {"null", "invalid type: null, expected struct Acquired"},
    });
}

TEST(OfferedProgram, TakesTheReleaseKeysInAfterItsOwn) {
    // The default for a missing audience also works through the offer.
    auto program = from_tree<OfferedProgram>(replaced(program_answer(), R"("audience":"public",)", ""));
    ASSERT_TRUE(program) << program.error().message;
    EXPECT_EQ(program->release.audience, "public");
    EXPECT_EQ(program->release, from_tree<ProgramRelease>(program_release()).value());
    // Own keys and release keys share one object here as well, and a gap on either side is named
    // by its key; an array is refused outright.
    expect_outcomes<OfferedProgram>({
        {replaced(program_answer(), R"(,"artifactDelivery":)" + kDelivery, ""), "missing field `artifactDelivery`"},
        {replaced(program_answer(), R"("releaseId":"rel_2",)", ""), "missing field `releaseId`"},
        {"[]", "invalid type: sequence, expected struct OfferedProgram"},
    });
}

TEST(ReadOffer, TheKeysTellTheShape) {
    auto shape = [](std::string_view body) -> std::string {
        auto offer = read_offer(body);
        if (!offer) return offer.error() == Problem::invalid_release ? "invalid_release" : "other";
        // The index follows the order of the shapes in Offer, so the names here must be kept in
        // that same order.
        return std::array{"acquired", "offered", "program"}[offer->index()];
    };
    // This body has both storeDownload and program. storeDownload decides, so a program that is
    // the mere number 1 is no obstacle.
    std::string both = replaced(offered_answer(), "{", R"({"program":1,)");
    EXPECT_EQ(shape(acquired_answer()), "acquired");
    EXPECT_EQ(shape(offered_answer()), "offered");
    EXPECT_EQ(shape(both), "offered");
    EXPECT_EQ(shape(program_answer()), "program");
    // A program answer's runtime is none of its business.
    EXPECT_EQ(shape(replaced(program_answer(), "{", R"({"runtime":7,)")), "program");
    // These failures, from broken JSON to a null where a download should be, come out as the one
    // problem invalid_release; the reader's message does not get this far.
    for (std::string_view refused :
         {std::string_view("[]"), std::string_view("\"x\""), std::string_view("null"), std::string_view("{"),
          std::string_view(""), std::string_view(R"({"storeDownload":null})"), std::string_view("{}")}) {
        EXPECT_EQ(shape(refused), "invalid_release") << refused;
    }
    // The first expiry in the text is the artifact delivery's; one bad delivery spoils the answer.
    EXPECT_EQ(shape(replaced(acquired_answer(), "\"2030-01-01T00:00:00Z\"", "\"tomorrow\"")), "invalid_release");
    // A key repeated in the body counts once, with its later value.
    EXPECT_EQ(shape(replaced(offered_answer(), "{", R"({"delivery":1,)")), "offered");
}

// ---- The release check ----

Offer offer_of(const std::string& body) {
    auto offer = read_offer(body);
    // A body that cannot be read is noted as a failure, and the test goes on with an empty Offer,
    // which holds the first shape. std::get for another shape would then throw.
    EXPECT_TRUE(offer) << body;
    return offer.value_or(Offer{});
}

// One change to an offer of a given shape and the answer expected for it; tables are made for each
// of the three shapes.
template <typename Shape>
struct Rule {
    std::string name;
    std::function<void(Shape&)> change;
    std::optional<Problem> expected;
};

template <typename Shape>
void expect_rules(const std::string& body, const std::vector<Rule<Shape>>& rules,
                  std::optional<ClientTarget> target = kClientTarget) {
    for (const auto& rule : rules) {
        // A new offer is read for each rule, so no change carries over to the next one. The game
        // and the target stay fixed, and std::get demands that the body really has the shape
        // named.
        Offer offer = offer_of(body);
        rule.change(std::get<Shape>(offer));
        EXPECT_EQ(check_offered_program(offer, "game-1", target), rule.expected) << rule.name;
    }
}

constexpr std::optional<Problem> kFine = std::nullopt;
constexpr std::optional<Problem> kInvalid = Problem::invalid_release;

TEST(ReleaseCheck, AcquiredReceiptRules) {
    using R = Rule<Acquired>;
    // Lets a row change just the receipt inside the offer. The lambda copies change, because the
    // rule is kept in a table after this call has returned.
    auto receipt_rule = [](std::string name, std::function<void(Receipt&)> change, std::optional<Problem> expected) {
        return R{std::move(name), [change](Acquired& a) { change(a.receipt); }, expected};
    };
    // The reference return type matters: without it the lambda would hand back a copy and the
    // changes to the product would be lost.
    auto product = [](Receipt& r) -> Product& { return r.runtime.template_.products.at(0); };
    // 40 GiB is 40 x 1,073,741,824 = 42,949,672,960 bytes and passes for the client, one byte more
    // does not; the archive has the same pair at 4 GiB. An empty build is refused, whereas the
    // config revision may be empty, as in the fixture, but must be an identifier once set. Digests
    // in the runtime carry the sha256: prefix, while the client's must not. A second product is
    // refused even when it equals the first.
    expect_rules<Acquired>(
        acquired_answer(),
        {
            receipt_rule(
                "as sent", [](Receipt&) {}, kFine),
            receipt_rule(
                "private audience", [](Receipt& r) { r.audience = "private"; }, kFine),
            receipt_rule(
                "other audience", [](Receipt& r) { r.audience = "friends"; }, kInvalid),
            receipt_rule(
                "other game", [](Receipt& r) { r.game_id = "game-2"; }, kInvalid),
            receipt_rule(
                "mac build", [](Receipt& r) { r.platform = "macos"; }, kInvalid),
            receipt_rule(
                "release not an identifier", [](Receipt& r) { r.release_id = "rel.1"; }, kInvalid),
            receipt_rule(
                "empty build", [](Receipt& r) { r.build_id = ""; }, kInvalid),
            receipt_rule(
                "environment with a space", [](Receipt& r) { r.environment_id = "env 1"; }, kInvalid),
            receipt_rule(
                "qualification of 161 bytes", [](Receipt& r) { r.qualification_id = std::string(161, 'q'); }, kInvalid),
            receipt_rule(
                "config revision set", [](Receipt& r) { r.config_revision_id = "cfg-1"; }, kFine),
            receipt_rule(
                "config revision not an identifier", [](Receipt& r) { r.config_revision_id = "é"; }, kInvalid),
            receipt_rule(
                "hosted", [](Receipt& r) { r.execution_mode = "hosted"; }, kFine),
            receipt_rule(
                "other mode", [](Receipt& r) { r.execution_mode = "Hosted"; }, kInvalid),
            receipt_rule(
                "digest with a prefix", [](Receipt& r) { r.client_sha256 = digest('a'); }, kInvalid),
            receipt_rule(
                "digest in capitals", [](Receipt& r) { r.client_sha256 = hex('A', 64); }, kInvalid),
            receipt_rule(
                "client of 0 bytes", [](Receipt& r) { r.client_size = 0; }, kInvalid),
            receipt_rule(
                "client of 40 GiB", [](Receipt& r) { r.client_size = 42'949'672'960; }, kFine),
            receipt_rule(
                "client past 40 GiB", [](Receipt& r) { r.client_size = 42'949'672'961; }, kInvalid),
            // The runtime.
            receipt_rule(
                "template set of 160 bytes",
                [](Receipt& r) { r.runtime.template_.template_set_id = std::string(160, 't'); }, kFine),
            receipt_rule(
                "template set of 161 bytes",
                [](Receipt& r) { r.runtime.template_.template_set_id = std::string(161, 't'); }, kInvalid),
            receipt_rule(
                "template set with a dot", [](Receipt& r) { r.runtime.template_.template_set_id = "t.1"; }, kInvalid),
            receipt_rule(
                "no product", [](Receipt& r) { r.runtime.template_.products.clear(); }, kInvalid),
            receipt_rule(
                "two products", [&](Receipt& r) { r.runtime.template_.products.push_back(product(r)); }, kInvalid),
            receipt_rule(
                "index digest prefix in capitals",
                [](Receipt& r) { r.runtime.template_.index_sha256 = "SHA256:" + hex('2', 64); }, kInvalid),
            receipt_rule(
                "index digest of 63 digits",
                [](Receipt& r) { r.runtime.template_.index_sha256 = "sha256:" + hex('2', 63); }, kInvalid),
            receipt_rule(
                "source of 39 digits", [](Receipt& r) { r.runtime.template_.source_sha = hex('1', 39); }, kInvalid),
            receipt_rule(
                "source of 41 digits", [](Receipt& r) { r.runtime.template_.source_sha = hex('1', 41); }, kInvalid),
            receipt_rule(
                "source in capitals", [](Receipt& r) { r.runtime.template_.source_sha = hex('F', 40); }, kInvalid),
            receipt_rule(
                "engine in capitals", [](Receipt& r) { r.runtime.export_stamp.engine_sha = hex('A', 40); }, kInvalid),
            receipt_rule(
                "schema with a trailing space", [](Receipt& r) { r.runtime.export_stamp.schema = "vantor.export.v1 "; },
                kInvalid),
            receipt_rule(
                "other schema", [](Receipt& r) { r.runtime.export_stamp.schema = "vantor.export.v2"; }, kInvalid),
            receipt_rule(
                "template version empty", [](Receipt& r) { r.runtime.template_.vantor_version = ""; }, kInvalid),
            receipt_rule(
                "stamp version of 64 bytes",
                [](Receipt& r) { r.runtime.export_stamp.vantor_version = std::string(64, 'v'); }, kFine),
            receipt_rule(
                "stamp version of 65 bytes",
                [](Receipt& r) { r.runtime.export_stamp.vantor_version = std::string(65, 'v'); }, kInvalid),
            receipt_rule(
                "mac product", [&](Receipt& r) { product(r).key = "macos-arm64-client"; }, kInvalid),
            receipt_rule(
                "manifest digest bare", [&](Receipt& r) { product(r).manifest_sha256 = hex('3', 64); }, kInvalid),
            receipt_rule(
                "archive digest bare", [&](Receipt& r) { product(r).archive_sha256 = hex('4', 64); }, kInvalid),
            receipt_rule(
                "executable digest short", [&](Receipt& r) { product(r).executable_sha256 = "sha256:" + hex('5', 63); },
                kInvalid),
            receipt_rule(
                "archive of 0 bytes", [&](Receipt& r) { product(r).archive_size_bytes = 0; }, kInvalid),
            receipt_rule(
                "archive of 4 GiB", [&](Receipt& r) { product(r).archive_size_bytes = 4'294'967'296; }, kFine),
            receipt_rule(
                "archive past 4 GiB", [&](Receipt& r) { product(r).archive_size_bytes = 4'294'967'297; }, kInvalid),
        });
}

TEST(ReleaseCheck, RuntimeExecutablePath) {
    // The limit is 512 bytes for the path as a whole, with no smaller one for a single name: 255 +
    // 1 + 256 makes 512 and passes, and so does one name of 512. Letters, digits, dot, hyphen and
    // underscore pass in these rows; spaces, backslashes, non-ASCII letters and empty, . or ..
    // parts are refused.
    const std::vector<std::pair<std::string, bool>> paths = {
        {"game.exe", true},
        {"bin/game.exe", true},
        {"a-b.c_d/E-9.x_", true},
        {std::string(512, 'p'), true},
        {std::string(513, 'p'), false},
        {std::string(255, 'p') + "/" + std::string(256, 'q'), true},
        {"/bin/game.exe", false},
        {"bin/", false},
        {"bin//game.exe", false},
        {"./game.exe", false},
        {"bin/../game.exe", false},
        {"bin\\game.exe", false},
        {"my game.exe", false},
        {"", false},
        {"bin/gäme.exe", false},
    };
    for (const auto& [path, fine] : paths) {
        Offer offer = offer_of(acquired_answer());
        std::get<Acquired>(offer).receipt.runtime.template_.products.at(0).executable_path = path;
        EXPECT_EQ(check_offered_program(offer, "game-1", kClientTarget), fine ? kFine : kInvalid) << path;
    }
}

TEST(ReleaseCheck, AcquiredNeedsAKnownTarget) {
    // A good receipt is still refused when there is no target, unlike a download or a program,
    // which pass without one.
    EXPECT_EQ(check_offered_program(offer_of(acquired_answer()), "game-1", std::nullopt), kInvalid);
    Offer mac = offer_of(acquired_answer());
    auto& r = std::get<Acquired>(mac).receipt;
    r.platform = "macos";
    // Platform and product key have to be changed together. The key also names the processor,
    // which is why the same receipt fits arm64 and not amd64.
    r.runtime.template_.products.at(0).key = "macos-arm64-client";
    EXPECT_EQ(check_offered_program(mac, "game-1", ClientTarget::macos_arm64), kFine);
    EXPECT_EQ(check_offered_program(mac, "game-1", ClientTarget::macos_amd64), kInvalid);
}

TEST(ReleaseCheck, StoreDownloadRules) {
    using R = Rule<Offered>;
    auto rule = [](std::string name, std::function<void(Download&)> change, std::optional<Problem> expected) {
        return R{std::move(name), [change](Offered& o) { change(o.store_download); }, expected};
    };
    // sv_ with nothing after it is accepted, since the prefix itself is enough. The label may be
    // empty or hold inner spaces, but space at an end is refused, Unicode spaces included. File
    // endings are compared without regard to case, and 124 letters plus .zip make the longest name
    // that passes, 128 bytes. The size limit of 20 GiB is 21,474,836,480 bytes.
    expect_rules<Offered>(
        offered_answer(),
        {
            rule(
                "as sent", [](Download&) {}, kFine),
            rule(
                "other game", [](Download& d) { d.game_id = "game-2"; }, kInvalid),
            rule(
                "version of three", [](Download& d) { d.version_id = "sv_"; }, kFine),
            rule(
                "version without sv_", [](Download& d) { d.version_id = "v_1"; }, kInvalid),
            rule(
                "version with a dot", [](Download& d) { d.version_id = "sv_1.0"; }, kInvalid),
            rule(
                "empty label", [](Download& d) { d.label = ""; }, kFine),
            rule(
                "label of 64 bytes", [](Download& d) { d.label = std::string(64, 'l'); }, kFine),
            rule(
                "label of 65 bytes", [](Download& d) { d.label = std::string(65, 'l'); }, kInvalid),
            rule(
                "label with a leading space", [](Download& d) { d.label = " 1.0"; }, kInvalid),
            rule(
                "label ending in a no-break space", [](Download& d) { d.label = "1.0\u00a0"; }, kInvalid),
            rule(
                "label starting with an ideographic space", [](Download& d) { d.label = "\u30001"; }, kInvalid),
            rule(
                "label with inner spaces", [](Download& d) { d.label = "Version 1 \u00e9t\u00e9"; }, kFine),
            rule(
                "label with a tab inside", [](Download& d) { d.label = "1\t0"; }, kInvalid),
            rule(
                "label with U+0085", [](Download& d) { d.label = "1\u00850"; }, kInvalid),
            rule(
                "mac archive", [](Download& d) { d.platform = "macos-universal"; }, kInvalid),
            rule(
                "other platform", [](Download& d) { d.platform = "windows"; }, kInvalid),
            rule(
                ".ZIP", [](Download& d) { d.file_name = "Game 1.ZIP"; }, kFine),
            rule(
                ".tar.gz", [](Download& d) { d.file_name = "game_1.tar.gz"; }, kFine),
            rule(
                ".TGZ", [](Download& d) { d.file_name = "game-1.TGZ"; }, kFine),
            rule(
                ".rar", [](Download& d) { d.file_name = "game.rar"; }, kInvalid),
            rule(
                "leading dot", [](Download& d) { d.file_name = ".game.zip"; }, kInvalid),
            rule(
                "slash", [](Download& d) { d.file_name = "a/game.zip"; }, kInvalid),
            rule(
                "plus", [](Download& d) { d.file_name = "a+b.zip"; }, kInvalid),
            rule(
                "128 bytes", [](Download& d) { d.file_name = std::string(124, 'g') + ".zip"; }, kFine),
            rule(
                "129 bytes", [](Download& d) { d.file_name = std::string(125, 'g') + ".zip"; }, kInvalid),
            rule(
                "0 bytes", [](Download& d) { d.size_bytes = 0; }, kInvalid),
            rule(
                "20 GiB", [](Download& d) { d.size_bytes = 21'474'836'480; }, kFine),
            rule(
                "past 20 GiB", [](Download& d) { d.size_bytes = 21'474'836'481; }, kInvalid),
            rule(
                "digest of 63", [](Download& d) { d.sha256 = hex('b', 63); }, kInvalid),
        });
    // A target that is not known admits either archive.
    Offer mac = offer_of(offered_answer());
    std::get<Offered>(mac).store_download.platform = "macos-universal";
    EXPECT_EQ(check_offered_program(mac, "game-1", std::nullopt), kFine);
    // A universal archive also fits a known macOS target.
    EXPECT_EQ(check_offered_program(mac, "game-1", ClientTarget::macos_amd64), kFine);
}

TEST(ReleaseCheck, OfferedProgramRules) {
    using R = Rule<OfferedProgram>;
    auto rule = [](std::string name, std::function<void(ProgramRelease&)> change, std::optional<Problem> expected) {
        return R{std::move(name), [change](OfferedProgram& o) { change(o.release); }, expected};
    };
    // A program is held to tighter rules than a receipt: public audience, hosted mode and half the
    // size, 20 GiB against 40. Its entry is the executable or a folder above it; appx/game.exe
    // begins with the letters app but does not lie in app/. The host interface wanted is 6, so 5
    // means that the release is unavailable and 7 that the app must be updated.
    expect_rules<OfferedProgram>(
        program_answer(),
        {
            rule(
                "as sent", [](ProgramRelease&) {}, kFine),
            rule(
                "private audience", [](ProgramRelease& r) { r.audience = "private"; }, kInvalid),
            rule(
                "other game", [](ProgramRelease& r) { r.game_id = "other"; }, kInvalid),
            rule(
                "mac build", [](ProgramRelease& r) { r.platform = "macos"; }, kInvalid),
            rule(
                "arm only", [](ProgramRelease& r) { r.program.architectures = {"arm64"}; }, kInvalid),
            rule(
                "both",
                [](ProgramRelease& r) {
                    // One matching architecture among several is enough, and it need not come
                    // first.
                    r.program.architectures = {"arm64", "x86_64"};
                },
                kFine),
            rule(
                "five",
                [](ProgramRelease& r) {
                    // x86_64 is there, so it is the number of entries that is refused.
                    r.program.architectures = {"x86_64", "a", "b", "c", "d"};
                },
                kInvalid),
            rule(
                "standalone", [](ProgramRelease& r) { r.execution_mode = "standalone"; }, kInvalid),
            rule(
                "build not an identifier", [](ProgramRelease& r) { r.build_id = "b/1"; }, kInvalid),
            rule(
                "client past 20 GiB", [](ProgramRelease& r) { r.client_size = 21'474'836'481; }, kInvalid),
            rule(
                "entry is the executable", [](ProgramRelease& r) { r.program.entry = "app/game.exe"; }, kFine),
            rule(
                "executable beside the entry", [](ProgramRelease& r) { r.program.executable = "appx/game.exe"; },
                kInvalid),
            rule(
                "entry climbs out", [](ProgramRelease& r) { r.program.entry = "../app"; }, kInvalid),
            rule(
                "device name", [](ProgramRelease& r) { r.program.entry = "con.d"; }, kInvalid),
            rule(
                "inventory bare", [](ProgramRelease& r) { r.program.inventory_sha256 = hex('d', 64); }, kInvalid),
            rule(
                "no evidence", [](ProgramRelease& r) { r.program.evidence_level = ""; }, kInvalid),
            rule(
                "evidence of 65 bytes", [](ProgramRelease& r) { r.program.evidence_level = std::string(65, 'e'); },
                kInvalid),
            rule(
                "host interface 5", [](ProgramRelease& r) { r.program.host_interface = 5; },
                Problem::release_unavailable),
            rule(
                "host interface 7", [](ProgramRelease& r) { r.program.host_interface = 7; },
                Problem::app_update_required),
            // The field rules come first.
            rule(
                "host interface 5 of another game",
                [](ProgramRelease& r) {
                    r.program.host_interface = 5;
                    r.game_id = "other";
                },
                kInvalid),
        });
    // Of the ratings tried, reviewed is the one that passes for a program. The others, and none at
    // all, are refused here with invalid_release, whereas a download with those ratings gets
    // desktop_access_review_pending from accept_release.
    expect_rules<OfferedProgram>(program_answer(R"("trusted")"), {R{"trusted", [](OfferedProgram&) {}, kInvalid}});
    expect_rules<OfferedProgram>(program_answer(R"("enforced")"), {R{"enforced", [](OfferedProgram&) {}, kInvalid}});
    expect_rules<OfferedProgram>(program_answer("null"), {R{"no rating", [](OfferedProgram&) {}, kInvalid}});
    // Without a target the architecture and platform are not compared.
    Offer mac = offer_of(program_answer());
    std::get<OfferedProgram>(mac).release.platform = "macos";
    std::get<OfferedProgram>(mac).release.program.architectures = {"arm64"};
    EXPECT_EQ(check_offered_program(mac, "game-1", std::nullopt), kFine);
    // macos and arm64 match this target, so a comparison passes too.
    EXPECT_EQ(check_offered_program(mac, "game-1", ClientTarget::macos_arm64), kFine);
}

TEST(ReleaseCheck, ExpectedInstallationIsCompared) {
    Offer acquired = offer_of(acquired_answer());
    // Taken from the offer itself, so the two must be equal.
    Installation same = installation_of(acquired);
    EXPECT_EQ(check_offered_program(acquired, "game-1", kClientTarget, &same), kFine);
    // Deliveries take no part in the comparison.
    Offer moved = offer_of(replaced(acquired_answer(), "https://cdn.vantor.test/a", "https://cdn.vantor.test/b"));
    EXPECT_EQ(check_offered_program(moved, "game-1", kClientTarget, &same), kFine);
    Installation other = same;
    std::get<Receipt>(other.form).build_id = "build_2";
    // One differing build is enough for release_changed, and so is an installation of another kind
    // in the next check.
    EXPECT_EQ(check_offered_program(acquired, "game-1", kClientTarget, &other), Problem::release_changed);
    Installation download_value{from_tree<Download>(download()).value()};
    EXPECT_EQ(check_offered_program(acquired, "game-1", kClientTarget, &download_value), Problem::release_changed);
    EXPECT_EQ(check_offered_program(offer_of(offered_answer()), "game-1", kClientTarget, &download_value), kFine);
    // A refused answer is refused for its own fault first.
    std::get<Acquired>(acquired).receipt.client_size = 0;
    // The size of 0 and the differing build are both present now. invalid_release comes back, so
    // the rules run before the comparison.
    EXPECT_EQ(check_offered_program(acquired, "game-1", kClientTarget, &other), kInvalid);
}

TEST(ReleaseCheck, ClientTargetOfAReceipt) {
    auto receipt_for = [](std::string platform, std::optional<std::string> key) {
        // A missing key argument empties the product list instead of leaving the fixture's product
        // in place.
        Receipt r = from_tree<Receipt>(receipt()).value();
        r.platform = std::move(platform);
        if (key)
            r.runtime.template_.products.at(0).key = *key;
        else
            r.runtime.template_.products.clear();
        return r;
    };
    using T = std::optional<ClientTarget>;
    // The target is found when platform and product key agree. When they contradict each other, or
    // there is no product, the answer is empty and no guess is made from the platform alone.
    EXPECT_EQ(client_target_for(receipt_for("windows", "windows-amd64-client")), T{ClientTarget::windows_amd64});
    EXPECT_EQ(client_target_for(receipt_for("macos", "macos-arm64-client")), T{ClientTarget::macos_arm64});
    EXPECT_EQ(client_target_for(receipt_for("macos", "macos-amd64-client")), T{ClientTarget::macos_amd64});
    EXPECT_EQ(client_target_for(receipt_for("macos", "windows-amd64-client")), T{});
    EXPECT_EQ(client_target_for(receipt_for("windows", "macos-arm64-client")), T{});
    EXPECT_EQ(client_target_for(receipt_for("windows", std::nullopt)), T{});
}

// ---- The account's rules around the check ----

TEST(AcceptRelease, AccountRulesAndSandboxDecisions) {
    // The three values are the game, the private release asked for, if there is one, and the
    // installation expected, here none.
    const ReleaseRequest public_request{"game-1", std::nullopt, nullptr};
    const ReleaseRequest private_request{"game-1", "rel_1", nullptr};
    auto private_receipt = [](std::string_view release, std::string_view environment) {
        // Each replacement takes the first match, and rel_1 first occurs as the releaseId of the
        // receipt.
        return replaced(replaced(replaced(acquired_answer(), R"("audience":"public")", R"("audience":"private")"),
                                 "rel_1", release),
                        "env_production", environment);
    };
    struct Case {
        std::string name;
        // A reference, so the two requests above have to outlive the table, as they do in this
        // test.
        const ReleaseRequest& request;
        std::string body;
        std::optional<Problem> expected;
    };
    // The rating counts differently for each shape. A download passes when reviewed; the other
    // ratings, and none, wait for review. An acquired receipt passes unrated, reviewed or
    // enforced, and trusted alone holds it up. The rules still go first: trusted with a wrong
    // schema is invalid_release. A private request wants a private receipt of that very release
    // and environment; a download gives invalid_release and a program release_unavailable.
    const std::vector<Case> cases = {
        {"download reviewed", public_request, offered_answer(), kFine},
        {"download enforced", public_request, offered_answer(R"("enforced")"), Problem::desktop_access_review_pending},
        {"download trusted", public_request, offered_answer(R"("trusted")"), Problem::desktop_access_review_pending},
        {"download unrated", public_request, offered_answer("null"), Problem::desktop_access_review_pending},
        {"download for a private release", private_request, offered_answer(), kInvalid},
        {"acquired unrated", public_request, acquired_answer(), kFine},
        {"acquired enforced", public_request, acquired_answer(R"(,"runtimeSandbox":"enforced")"), kFine},
        {"acquired reviewed", public_request, acquired_answer(R"(,"runtimeSandbox":"reviewed")"), kFine},
        {"acquired trusted", public_request, acquired_answer(R"(,"runtimeSandbox":"trusted")"),
         Problem::desktop_access_review_pending},
        {"acquired trusted and broken", public_request,
         replaced(acquired_answer(R"(,"runtimeSandbox":"trusted")"), "vantor.export.v1", "v2"), kInvalid},
        {"acquired private receipt publicly", public_request, private_receipt("rel_1", "env_production"), kInvalid},
        {"acquired public receipt privately", private_request, acquired_answer(), kInvalid},
        {"acquired private receipt", private_request, private_receipt("rel_1", "env_production"), kFine},
        {"acquired other private release", private_request, private_receipt("rel_9", "env_production"), kInvalid},
        {"acquired private staging receipt", private_request, private_receipt("rel_1", "env_staging"), kInvalid},
        {"program", public_request, program_answer(), kFine},
        {"program for a private release", private_request, program_answer(), Problem::release_unavailable},
        {"program with host interface 7", public_request,
         replaced(program_answer(), R"("hostInterface":6)", R"("hostInterface":7)"), Problem::app_update_required},
    };
    for (const auto& c : cases) EXPECT_EQ(accept_release(c.request, offer_of(c.body)), c.expected) << c.name;

    // A private receipt must be of the environment handed in, whichever it is.
    ReleaseRequest staging_request = private_request;
    // The cases above leave the environment at its default, which takes env_production; set to
    // staging, the same two receipts swap their answers.
    staging_request.environment = environment::Environment::staging;
    EXPECT_EQ(accept_release(staging_request, offer_of(private_receipt("rel_1", "env_staging"))), kFine);
    EXPECT_EQ(accept_release(staging_request, offer_of(private_receipt("rel_1", "env_production"))), kInvalid);
}

TEST(AcceptRelease, RequestChecksBeforeAsking) {
    Installation receipt_value{from_tree<Receipt>(receipt()).value()};
    Installation download_value{from_tree<Download>(download()).value()};
    EXPECT_EQ(check_release_request({"game-1", std::nullopt, &download_value}), kFine);
    // The installation at hand must belong to the request. The receipt in the fixture is of rel_1,
    // so it fits a request for rel_1 and not for rel_2, and the download is refused for a private
    // request.
    EXPECT_EQ(check_release_request({"game-1", "rel_1", &receipt_value}), kFine);
    EXPECT_EQ(check_release_request({"game-1", "rel_1", nullptr}), kFine);
    EXPECT_EQ(check_release_request({"game-1", "rel_2", &receipt_value}), kInvalid);
    EXPECT_EQ(check_release_request({"game-1", "rel_1", &download_value}), kInvalid);
    // The identifier rules apply to the game and to the private release, and they are checked even
    // with no installation given.
    EXPECT_EQ(check_release_request({"game 1", std::nullopt, nullptr}), kInvalid);
    EXPECT_EQ(check_release_request({"", std::nullopt, nullptr}), kInvalid);
    EXPECT_EQ(check_release_request({"game-1", "rel.1", nullptr}), kInvalid);
}

// ---- The start's re-check of stored installations ----

TEST(Recheck, StoredInstallationsPassTheRulesAgain) {
    auto record_with = [](std::string installation) {
        Record record;
        record.game_id = "game-1";
        // Goes through the optional, so the text null gives a record without an installation.
        record.receipt = from_tree<std::optional<Installation>>(installation).value();
        return record;
    };
    struct Case {
        std::string name;
        Record record;
        std::optional<Problem> expected;
    };
    // Takes the record by value, which lets many rows start from the same base without one
    // changing it for the next.
    auto with = [](Record r, const std::function<void(Record&)>& change) {
        change(r);
        return r;
    };
    Record acquired = record_with(receipt());
    Record download_record = record_with(download());
    Record program_record = record_with(program_release());
    // These return references into the record, so that changes reach it. A record that holds
    // another kind makes std::get throw.
    auto receipt_of = [](Record& r) -> Receipt& { return std::get<Receipt>(r.receipt->form); };
    auto program_of = [](Record& r) -> ProgramRelease& { return std::get<ProgramRelease>(r.receipt->form); };
    // storage_unavailable marks a record that does not fit together: no target to be found from
    // the receipt, or an audience, release or kind that the record cannot hold. An installation
    // that breaks its own rules gives invalid_release. Downloads and programs have no target to
    // compare, so a macOS archive or an arm build passes, and a host interface of 9 is not judged,
    // while an offer with 7 is refused.
    const std::vector<Case> cases = {
        {"public receipt", acquired, kFine},
        {"no installation", record_with("null"), kFine},
        {"receipt without product",
         with(acquired, [&](Record& r) { receipt_of(r).runtime.template_.products.clear(); }),
         Problem::storage_unavailable},
        {"receipt of no target", with(acquired, [&](Record& r) { receipt_of(r).platform = "macos"; }),
         Problem::storage_unavailable},
        {"mac receipt",
         with(acquired,
              [&](Record& r) {
                  receipt_of(r).platform = "macos";
                  // The platform alone would leave the receipt without a target, as in the row
                  // above.
                  receipt_of(r).runtime.template_.products.at(0).key = "macos-amd64-client";
              }),
         kFine},
        {"receipt breaking a rule", with(acquired, [&](Record& r) { receipt_of(r).client_size = 0; }), kInvalid},
        {"receipt of another game", with(acquired, [&](Record& r) { r.game_id = "game-2"; }), kInvalid},
        {"private receipt in a public record", with(acquired, [&](Record& r) { receipt_of(r).audience = "private"; }),
         Problem::storage_unavailable},
        {"public receipt in a private record", with(acquired, [&](Record& r) { r.private_release_id = "rel_1"; }),
         Problem::storage_unavailable},
        {"private receipt in its record",
         with(acquired,
              [&](Record& r) {
                  // Both changes belong together: with one of them alone, the two rows above are
                  // refused.
                  r.private_release_id = "rel_1";
                  receipt_of(r).audience = "private";
              }),
         kFine},
        {"private receipt of another release",
         with(acquired,
              [&](Record& r) {
                  // The receipt itself is still of rel_1, so the record names a release it does
                  // not hold.
                  r.private_release_id = "rel_2";
                  receipt_of(r).audience = "private";
              }),
         Problem::storage_unavailable},
        {"download", download_record, kFine},
        {"mac download, no target to compare",
         with(download_record, [](Record& r) { std::get<Download>(r.receipt->form).platform = "macos-universal"; }),
         kFine},
        {"download breaking a rule",
         with(download_record, [](Record& r) { std::get<Download>(r.receipt->form).file_name = "x.rar"; }), kInvalid},
        {"download in a private record", with(download_record, [](Record& r) { r.private_release_id = "rel_1"; }),
         Problem::storage_unavailable},
        {"download in a legacy record", with(download_record, [](Record& r) { r.legacy = true; }),
         Problem::storage_unavailable},
        {"program", program_record, kFine},
        {"program, host interface not judged",
         with(program_record, [&](Record& r) { program_of(r).program.host_interface = 9; }), kFine},
        {"program for arm, no target to compare",
         with(program_record, [&](Record& r) { program_of(r).program.architectures = {"arm64"}; }), kFine},
        {"program breaking a rule", with(program_record, [&](Record& r) { program_of(r).audience = "private"; }),
         kInvalid},
        {"program in a legacy record", with(program_record, [](Record& r) { r.legacy = true; }),
         Problem::storage_unavailable},
    };
    for (const auto& c : cases) EXPECT_EQ(recheck_installations(c.record), c.expected) << c.name;

    // A stored private receipt is of the environment handed in, whichever it is.
    const Record private_record = with(acquired, [&](Record& r) {
        // The receipt keeps env_production here, and the record below differs in that one value.
        r.private_release_id = "rel_1";
        receipt_of(r).audience = "private";
    });
    const Record staging_record =
        with(private_record, [&](Record& r) { receipt_of(r).environment_id = "env_staging"; });
    EXPECT_EQ(recheck_installations(staging_record, environment::Environment::staging), kFine);
    EXPECT_EQ(recheck_installations(private_record, environment::Environment::staging), Problem::storage_unavailable);
    // With no environment given, production is taken, so the staging record is refused.
    EXPECT_EQ(recheck_installations(staging_record), Problem::storage_unavailable);

    // In the order receipt, installed, available: the first failure counts.
    Record order = acquired;
    // Changed before it is stored: GCC's -O2 reads the optional's variant as
    // possibly uninitialised when changed in place.
    Installation installed = *download_record.receipt;
    // Gives the installed value a fault of its own with a different answer, invalid_release, so
    // that the result tells which value was looked at first.
    std::get<Download>(installed.form).size_bytes = 0;
    order.installed = std::move(installed);
    // A good value in last place, which still has to pass at the end.
    order.available = acquired.receipt;
    receipt_of(order).platform = "macos";  // storage_unavailable, found first
    EXPECT_EQ(recheck_installations(order), Problem::storage_unavailable);
    // With the receipt mended, the fault in installed comes to light. Taking installed away leaves
    // receipt and available, which both pass.
    receipt_of(order).platform = "windows";
    EXPECT_EQ(recheck_installations(order), kInvalid);
    order.installed.reset();
    EXPECT_EQ(recheck_installations(order), kFine);
}

// ---- Path and digest rules ----

TEST(PathRules, DigestTexts) {
    // The answer is the 64 digits without the prefix.
    EXPECT_EQ(sha256_digest_hex(digest('f')), hex('f', 64));
    EXPECT_EQ(sha256_digest_hex("sha256:" + hex('0', 32) + hex('9', 32)), hex('0', 32) + hex('9', 32));
    // Lengths one off on both sides, capitals in prefix or digits, and the letter g are refused
    // with nullopt; a digest without its prefix is not accepted as a shortcut.
    for (std::string refused :
         {hex('f', 64), "sha256:" + hex('f', 63), "sha256:" + hex('f', 65), "SHA256:" + hex('f', 64),
          "sha256:" + hex('F', 64), "sha256:" + hex('g', 64), std::string("sha256:")}) {
        EXPECT_EQ(sha256_digest_hex(refused), std::nullopt) << refused;
    }
}

}  // namespace
}  // namespace vantor::library
