// The response envelope: every state written and read back, the reader's
// refusals and what it accepts beyond the writer's own form, against Node
// where a real peer can judge the text.

#include "protocol/response.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "protocol/response_samples.h"
#include "tests/support/peer_script.h"

namespace vantor::protocol {
namespace {

using testing::response_samples::samples;

// Folds a read and a write into one string, so a test can compare either result directly. A
// refusal cannot be mistaken for an answer: written answers start with '{', refusals with
// "refused: ".
std::string outcome(std::string_view text) {
    auto read = response_deserialize(text);
    return read ? response_serialize(*read) : "refused: " + read.error().message;
}

// Walks each sample through text, value, text and value again. The first half pins the exact bytes
// the writer produces, the second shows that reading those bytes gives an equal value.
TEST(Response, EveryStateIsWrittenAndReadBackEqual) {
    const auto all = samples();
    // Fatal, so that the positions compared in the loop are not judged against a table of the
    // wrong length. Adding a state changes this number and the one after the loop.
    ASSERT_EQ(all.size(), 59u);
    std::set<std::string_view> states;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& sample = all[i];
        auto read = response_deserialize(sample.text);
        // Fatal because the lines below dereference the result. The error is only evaluated when
        // the read failed, so a successful read never asks for one.
        ASSERT_TRUE(read.has_value()) << sample.text << ": " << read.error().message;
        // The declared order is the order of the variant's alternatives.
        EXPECT_EQ(read->index(), i) << sample.state;
        EXPECT_EQ(response_state(*read), sample.state);
        EXPECT_EQ(response_version(*read), 16u);
        const std::string written = response_serialize(*read);
        EXPECT_EQ(written, sample.text) << sample.state;
        // State and version must come first, whatever the payload, for example
        // {"state":"stopping","version":16 and only then the instance.
        EXPECT_TRUE(written.starts_with("{\"state\":\"" + std::string(sample.state) + "\",\"version\":16"));
        auto again = response_deserialize(written);
        ASSERT_TRUE(again.has_value()) << written;
        // Compares values, not text, so the payload types need an equality that covers their
        // fields. It still runs when the text comparison above has failed, which shows whether the
        // value survived anyway.
        EXPECT_EQ(*again, *read) << sample.state;
        states.insert(sample.state);
    }
    // A set drops duplicates, so 59 here means that no two samples share a state.
    EXPECT_EQ(states.size(), 59u);
}

// Node's JSON.stringify(JSON.parse(text)) prints every sample as the daemon
// writes it, wherever Node keeps each number as written.
TEST(Response, EverySampleIsWrittenAsNodeWritesIt) {
    // Prints the path of node, or nothing when the shell does not find it. An empty result skips
    // the test, so a machine without Node does not report a failure.
    const std::string node = testing::shell_output("command -v node 2>/dev/null");
    if (node.empty()) GTEST_SKIP() << "node is not on the PATH";
    std::vector<std::string> texts;
    for (const auto& sample : samples()) {
        // Node parses 2.50 to a number and prints 2.5, so such a sample would differ although the
        // daemon's text is as intended. The round-trip test still covers it.
        if (!sample.numbers_as_read) texts.push_back(sample.text);
    }
    // Keeps the filter from emptying the comparison: of the 59 samples at most nine may be left
    // out before this fails.
    EXPECT_GE(texts.size(), 50u);
    auto printed = testing::run_peer(node, testing::kNodeStringifyParsed, texts);
    // Fatal because the loop indexes both lists together, and a peer that stopped early would
    // return fewer lines than it was given.
    ASSERT_EQ(printed.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(printed[i], texts[i]);
}

// Holds the reader to its refusals. Most entries are a valid answer with one thing changed, so
// when adding one, keep the rest valid; otherwise the refusal may come from another rule than the
// one meant.
TEST(Response, RefusesWhatNoStateHolds) {
    // A complete snapshot that the reader accepts, as the next test shows with the same text. The
    // purchase entries using it are therefore refused for their revision or checkout address.
    const std::string game_purchase_snapshot = R"({"playerId":"p","gameId":"g","purchase":null,"pending":false,)"
                                               R"("owned":false,"problem":null})";
    const std::vector<std::string> refused{
        // The tag.
        R"({"version":16,"instance":"a"})",
        R"({"state":"stopping","version":16,"instance":"a","state":"stopping"})",
        R"({"state":51,"version":16,"instance":"a"})",
        R"({"state":null,"version":16,"instance":"a"})",
        R"({"state":"Stopping","version":16,"instance":"a"})",
        R"({"state":"stopping ","version":16,"instance":"a"})",
        R"({"state":"starting","version":16})",
        R"({"state":["stopping"],"version":16,"instance":"a"})",
        // The keys of the state.
        R"({"state":"stopping","version":16,"instance":"a","extra":1})",
        R"({"state":"stopping","version":16,"Instance":"a"})",
        R"({"state":"stopping","version":16,"instance":"a","instance":"a"})",
        R"({"state":"auth_reset_sent"})",
        R"({"state":"store_events","version":16,"page":null})",
        R"({"state":"catalog","version":16})",
        R"({"state":"catalog","version":16,"page":null})",
        R"({"state":"install_rejected","version":16,"message":"x"})",
        R"({"state":"game_purchase_rejected","version":16,"problem":"busy","snapshot":{}})",
        R"({"state":"remix","version":16})",
        R"({"state":"ready","version":16,"instance":"a","host_interface_version":6})",
        R"({"state":"ready","version":16,"instance":"a","pid":1,"pid":1,"host_interface_version":6})",
        // Unsigned integers.
        R"({"state":"stopping","version":16.0,"instance":"a"})",
        R"({"state":"stopping","version":1.6e1,"instance":"a"})",
        R"({"state":"stopping","version":4294967296,"instance":"a"})",
        R"({"state":"stopping","version":-1,"instance":"a"})",
        R"({"state":"stopping","version":"16","instance":"a"})",
        R"({"state":"stopping","version":016,"instance":"a"})",
        R"({"state":"stopping","version":+16,"instance":"a"})",
        R"({"state":"ready","version":16,"instance":"a","pid":-1,"host_interface_version":6})",
        R"({"state":"ready","version":16,"instance":"a","pid":4294967296,"host_interface_version":6})",
        R"({"state":"sparks_rejected","version":16})",
        "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + game_purchase_snapshot +
            ",\"account_revision\":18446744073709551616}",
        "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + game_purchase_snapshot +
            ",\"account_revision\":1.5}",
        "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + game_purchase_snapshot +
            ",\"account_revision\":null}",
        "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + game_purchase_snapshot +
            ",\"checkout_url\":5,\"account_revision\":1}",
        "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":null,\"account_revision\":1}",
        // Texts and codes.
        R"({"state":"stopping","version":16,"instance":null})",
        R"({"state":"mod_rejected","version":16,"message":null})",
        R"({"state":"mod_rejected","version":16,"message":7})",
        R"({"state":"rejected","version":16,"code":"Invalid_request"})",
        R"({"state":"rejected","version":16,"code":1})",
        R"({"state":"rejected","version":16,"code":{}})",
        R"({"state":"rejected","version":16,"code":{"invalid_request":null,"catalog_unavailable":null}})",
        R"({"state":"rejected","version":16,"code":{"invalid_request":1}})",
        R"({"state":"private_version_rejected","version":16,"problem":"busy"})",
        R"({"state":"settings_rejected","version":16,"problem":"busy"})",
        R"({"state":"onboarding_rejected","version":16,"problem":"rate_limited"})",
        R"({"state":"assistant_rejected","version":16,"problem":"outbox_full"})",
        R"({"state":"game_page_rejected","version":16,"problem":"not found"})",
        R"({"state":"assistant_event","version":16,"event":{"text":"hi"}})",
        R"({"state":"idea_board","version":16,"reply":{"kind":"page","ideas":[],"nextCursor":null}})",
        // The attempt of a password sign-in.
        R"({"state":"auth_password_ready","version":16,"attempt":7})",
        R"({"state":"auth_password_ready","version":16,"attempt":null})",
        R"({"state":"auth_password_ready","version":16,"attempt":"0f1e2d3c4b5a-6978-8796-a5b4c3d2e1f0"})",
        R"({"state":"auth_password_ready","version":16,"attempt":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f"})",
        R"({"state":"auth_password_ready","version":16,"attempt":"{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0]"})",
        R"({"state":"auth_password_ready","version":16,"attempt":"uri:uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})",
        R"({"state":"auth_password_ready","version":16,"attempt":"0g1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})",
        // The array form.
        R"(["stopping",16])",
        R"(["stopping",16,"a",1])",
        R"([])",
        R"([51,16,"a"])",
        // The text around the answer.
        "",
        "  ",
        R"("stopping")",
        "16",
        "null",
        R"({"state":"stopping","version":16,"instance":"a"}x)",
        R"({"state":"stopping","version":16,"instance":"a"}{"state":"stopping","version":16,"instance":"a"})",
        "{\"state\":\"stopping\",\"version\":16,\"instance\":\"a\"}\f",
        "{\"state\":\"stopping\",\"version\":16,\"instance\":\"a\nb\"}",
        R"({"state":"stopping","version":16,"instance":"\ud800"})",
        "{\"state\":\"stopping\",\"version\":16,\"instance\":\"\xff\"}",
    };
    // Compares only the prefix, so the wording of the reader's messages can change without
    // touching the list.
    for (const auto& text : refused) EXPECT_TRUE(outcome(text).starts_with("refused: ")) << text;
}

// Shows that reading is wider than writing: several spellings of an answer come in, and one form
// goes out. Each case pairs the input with that form.
TEST(Response, AcceptsWhatTheWriterNeverProduces) {
    // Its keys already stand in the order the writer uses, so the same text serves in both the
    // input and the expected output.
    const std::string snapshot = R"({"playerId":"p","gameId":"g","purchase":null,"pending":false,)"
                                 R"("owned":false,"problem":null})";
    struct Case {
        std::string input;
        std::string written;
    };
    // In the array form position replaces the key: state, version, then the payload fields in
    // written order, with null holding the place of an absent checkout address. A code may also be
    // an object whose single key is the code and whose value is null or {}. Repeated keys are
    // refused in the answer itself, but inside a remix grant the last one wins: of
    // "a":{"z":1e2,"y":-0} and "a":[3,{"d":1,"c":2}] only the array remains, with its inner keys
    // sorted to c, d.
    const std::vector<Case> cases{
        {R"({"version":16,"instance":"a","state":"stopping"})", R"({"state":"stopping","version":16,"instance":"a"})"},
        {R"(["stopping",16,"a"])", R"({"state":"stopping","version":16,"instance":"a"})"},
        {R"({"st\u0061te":"stopping","version":16,"instance":"a"})",
         R"({"state":"stopping","version":16,"instance":"a"})"},
        {" \t\r\n{ \"state\" : \"auth_reset_sent\" , \"version\" : 16 } \n",
         R"({"state":"auth_reset_sent","version":16})"},
        {R"(["store_events",16])", R"({"state":"store_events","version":16})"},
        // Read here; the client then refuses any version but 16.
        {R"({"state":"stopping","version":15,"instance":"a"})", R"({"state":"stopping","version":15,"instance":"a"})"},
        {R"({"state":"stopping","version":4294967295,"instance":"a"})",
         R"({"state":"stopping","version":4294967295,"instance":"a"})"},
        {R"({"state":"ready","version":16,"instance":"a","pid":4294967295,"host_interface_version":0})",
         R"({"state":"ready","version":16,"instance":"a","pid":4294967295,"host_interface_version":0})"},
        {R"({"state":"rejected","version":16,"code":{"invalid_request":null}})",
         R"({"state":"rejected","version":16,"code":"invalid_request"})"},
        {R"({"state":"rejected","version":16,"code":{"incompatible_version":{}}})",
         R"({"state":"rejected","version":16,"code":"incompatible_version"})"},
        {R"({"state":"social_rejected","version":16,"problem":{"outbox_full":null}})",
         R"({"state":"social_rejected","version":16,"problem":"outbox_full"})"},
        {R"(["social_rejected",16,"outbox_full"])",
         R"({"state":"social_rejected","version":16,"problem":"outbox_full"})"},
        {R"({"state":"install_rejected","version":16,"problem":"busy"})",
         R"({"state":"install_rejected","version":16,"problem":"busy"})"},
        {R"({"state":"mod_rejected","version":16,"message":""})",
         R"({"state":"mod_rejected","version":16,"message":""})"},
        // The optional checkout address: absent or null is none, "" is an empty one.
        {"{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + snapshot + ",\"account_revision\":7}",
         "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + snapshot +
             ",\"checkout_url\":null,\"account_revision\":7}"},
        {"[\"game_purchase\",16," + snapshot + ",null,7]",
         "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + snapshot +
             ",\"checkout_url\":null,\"account_revision\":7}"},
        {"{\"state\":\"game_purchase\",\"account_revision\":18446744073709551615,\"checkout_url\":\"\",\"version\":16,"
         "\"snapshot\":" +
             snapshot + "}",
         "{\"state\":\"game_purchase\",\"version\":16,\"snapshot\":" + snapshot +
             ",\"checkout_url\":\"\",\"account_revision\":18446744073709551615}"},
        // The remix grant: any value, objects in key order, numbers as they came.
        {R"({"state":"remix","version":16,"grant":{"b":1,"a":2.50}})",
         R"({"state":"remix","version":16,"grant":{"a":2.50,"b":1}})"},
        {R"({"state":"remix","version":16,"grant":{"a":{"z":1e2,"y":-0},"a":[3,{"d":1,"c":2}]}})",
         R"({"state":"remix","version":16,"grant":{"a":[3,{"c":2,"d":1}]}})"},
        {R"({"state":"remix","version":16,"grant":null})", R"({"state":"remix","version":16,"grant":null})"},
        {R"({"state":"remix","version":16,"grant":7})", R"({"state":"remix","version":16,"grant":7})"},
        {R"({"state":"remix","version":16,"grant":"x"})", R"({"state":"remix","version":16,"grant":"x"})"},
        {R"({"state":"remix","version":16,"grant":[]})", R"({"state":"remix","version":16,"grant":[]})"},
        {R"(["remix",16,null])", R"({"state":"remix","version":16,"grant":null})"},
        // Escapes: as JSON.stringify writes them, the rest as UTF-8.
        {R"({"state":"stopping","version":16,"instance":"q\"n\n\u00e9\/\u001f\u007f"})",
         "{\"state\":\"stopping\",\"version\":16,\"instance\":\"q\\\"n\\n\xc3\xa9/\\u001f\x7f\"}"},
        // The attempt in each of its forms, written in one.
        {R"({"state":"auth_password_ready","version":16,"attempt":"0F1E2D3C4B5A69788796A5B4C3D2E1F0"})",
         R"({"state":"auth_password_ready","version":16,"attempt":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})"},
        {R"({"state":"auth_password_ready","version":16,"attempt":"{0f1e2d3c-4b5a-6978-8796-A5B4C3D2E1F0}"})",
         R"({"state":"auth_password_ready","version":16,"attempt":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})"},
        {R"({"state":"auth_password_ready","version":16,"attempt":"urn:uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})",
         R"({"state":"auth_password_ready","version":16,"attempt":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})"},
        {R"({"state":"auth_url","version":16,"attempt":18446744073709551615,"url":"not a url"})",
         R"({"state":"auth_url","version":16,"attempt":18446744073709551615,"url":"not a url"})"},
    };
    // If an input is refused, the mismatch prints the reader's message in place of the answer, so
    // the reason shows in the test log.
    for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.written) << c.input;
}

// Pins the exact nesting limit from both sides, one accepted depth and the next one refused, so a
// change of the limit in either direction fails here.
TEST(Response, NestingStopsAtTheReadersDepth) {
    // The answer's object is the first level.
    auto remix = [](int arrays) {
        // Opens and closes the given number of arrays inside the grant: remix(2) ends in
        // "grant":[[]]}. The grant is used because it takes any JSON value, so depth is the only
        // thing that can be refused.
        return R"({"state":"remix","version":16,"grant":)" + std::string(static_cast<std::size_t>(arrays), '[') +
               std::string(static_cast<std::size_t>(arrays), ']') + "}";
    };
    // The object and 126 arrays make 127 levels, the deepest text accepted. It must also come back
    // unchanged, so the writer has to handle that depth too.
    EXPECT_EQ(outcome(remix(126)), remix(126));
    // One more array makes 128 levels and is refused.
    EXPECT_TRUE(outcome(remix(127)).starts_with("refused: "));
}

// Covers answers built in code instead of read from text, so the version and other preset fields
// come from the protocol code and not from an input.
TEST(Response, TheDaemonsOwnAnswers) {
    // The caller passes only the instance and the pid; version 16 and interface version 6 are
    // filled in. A change to either number has to be made here and in the samples as well.
    EXPECT_EQ(response_serialize(ready_answer("12-34", 12)),
              R"({"state":"ready","version":16,"instance":"12-34","pid":12,"host_interface_version":6})");
    EXPECT_EQ(response_serialize(stopping_answer("12-34")), R"({"state":"stopping","version":16,"instance":"12-34"})");
    EXPECT_EQ(response_serialize(rejected_answer(RejectedCode::invalid_request)),
              R"({"state":"rejected","version":16,"code":"invalid_request"})");
    // Only the problem is named, yet version 16 must appear in the text, so a rejection built this
    // way needs no version from its caller.
    EXPECT_EQ(response_serialize(response::InstallRejected{.problem = library::Problem::not_enough_space}),
              R"({"state":"install_rejected","version":16,"problem":"not_enough_space"})");
    EXPECT_EQ(response_serialize(response::IdeaRejected{.problem = idea::Problem::daily_limit}),
              R"({"state":"idea_rejected","version":16,"problem":"daily_limit"})");
}

// The fuzzer starts from the samples: the corpus holds each one as it is
// written today (VANTOR_UPDATE_CORPUS=1 writes them).
TEST(Response, TheFuzzCorpusHoldsEverySample) {
    // The directory comes from a macro set by the build. Only files named after a current state
    // are opened, so a file left behind by a renamed state is neither checked nor removed.
    const std::filesystem::path corpus = VANTOR_DESKTOP_MESSAGE_CORPUS;
    // Tests only that the variable exists, not its value: VANTOR_UPDATE_CORPUS=0 also rewrites the
    // corpus. Unset it to compare only.
    const bool update = std::getenv("VANTOR_UPDATE_CORPUS") != nullptr;
    for (const auto& sample : samples()) {
        // One file per state, for example response_stopping.json, so two samples of the same state
        // would overwrite each other.
        const auto file = corpus / ("response_" + std::string(sample.state) + ".json");
        // The unnamed stream closes at the end of this statement, which flushes the text before
        // the next line opens the file. Giving it a name in the same scope could leave the read
        // below with an empty or partial file. Binary mode keeps line endings as they are.
        if (update) std::ofstream(file, std::ios::binary) << sample.text;
        std::ifstream in(file, std::ios::binary);
        std::stringstream held;
        // A missing or empty file adds nothing here, so the comparison below fails and names the
        // file.
        held << in.rdbuf();
        // Also runs after an update, so a write that failed, for instance into a missing
        // directory, is reported and does not pass unnoticed.
        EXPECT_EQ(held.str(), sample.text) << file;
    }
}

}  // namespace
}  // namespace vantor::protocol
