/*
 * Checks how a client's JSON request becomes a command and how it is refused. Text built by the
 * small helpers goes through request_deserialize when a test needs the command itself, and through
 * the JSON reader directly when it needs the refusal message. Round trips compare written text
 * with written text, so two spellings of one command can be shown to mean the same. The remaining
 * tests pin the exact messages, the checks on sign-in and invitation fields, and the size limit
 * that a decoded command is given.
 */
#include "protocol/command.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vantor::protocol {
namespace {

// The daemon's reading of a request body: "ok" or the reader's message.
std::string outcome(std::string_view body) {
    // Unknown keys are refused here, which is what turns an added member such as "extra" into an
    // error instead of letting it pass. The message is returned bare, so the tables below compare
    // whole strings.
    auto request = json::read_text<Request>(body, {.dialect = &json::kRequestDialect, .refuse_unknown_keys = true});
    return request ? "ok" : request.error().message;
}

// Both arguments are pasted in as raw JSON, so a command that is a plain name must bring its own
// quotes: "status" with its quotes gives {"version":16,"command":"status"}. Nothing is escaped or
// checked, which lets tests send malformed values.
std::string with(std::string_view command, std::string_view version = "16") {
    return R"({"version":)" + std::string(version) + R"(,"command":)" + std::string(command) + "}";
}

// The invitation the tests expect to be accepted; the refused ones are this text shortened,
// lengthened or changed in its last character.
const std::string kToken = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
// The hyphenated lower-case spelling. The sign-in test writes the same digits in other forms and
// expects them to be accepted too.
const std::string kUuid = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// A value of every command, written by a client, read back by the daemon.
TEST(Commands, EveryCommandRoundTrips) {
    // The order matters: the position of a body must equal its command's index in the variant and
    // its CommandKind value. A new command therefore needs its body inserted at the matching
    // place, not just appended.
    std::vector<std::string> bodies{
        R"({"mod":{"action":{"kind":"install_prerequisite","game":"tf2"}}})",
        R"("status")",
        R"("watch")",
        R"("shutdown")",
        R"("account_watch")",
        R"("library_watch")",
        R"({"library_manage":{"action":{"kind":"check_updates"}}})",
        R"({"install":{"game_id":"g","title":"T","artwork":null}})",
        R"({"download":{"game_id":"g","action":"pause"}})",
        R"({"private_version_redeem":{"player_id":"p","invitation":")" + kToken + R"("}})",
        R"({"private_install":{"player_id":"p","version":{"environmentId":"env_production","gameId":"g","releaseId":"r","gameName":"G","creatorId":"c","minimumAge":null,"targets":[],"expiresAt":"2030-01-01T00:00:00Z"}}})",
        R"({"private_download":{"player_id":"p","game_id":"g","release_id":"r","action":"resume"}})",
        R"({"auth_begin":{"provider":"google"}})",
        R"("auth_password_begin")",
        R"({"auth_password":{"email":"a@b","password":"pw","captcha_token":"tok","attempt":")" + kUuid + R"("}})",
        R"({"auth_sign_up":{"email":"","password":"","captcha_token":"t","attempt":")" + kUuid + R"("}})",
        R"({"auth_reset_password":{"email":"a@b","captcha_token":"t","attempt":")" + kUuid + R"("}})",
        R"({"auth_password_cancel":{"attempt":")" + kUuid + R"("}})",
        R"({"auth_cancel":{"attempt":7}})",
        R"("auth_logout")",
        R"("auth_logout_everywhere")",
        R"({"onboarding":{"player_id":"p","action":{"kind":"save_birthday","birthday":"2000-01-01"}}})",
        R"({"sparks":{"player_id":"p","action":{"kind":"read"}}})",
        R"({"game_purchase":{"player_id":"p","game_id":"g","action":{"kind":"buy"}}})",
        R"({"item_purchase":{"player_id":"p","action":{"kind":"decline","requestId":"r"}}})",
        R"({"bundle_price":{"player_id":"p","game_id":"g","key":"k"}})",
        R"({"owned_items":{"player_id":"p","game_id":"g"}})",
        R"({"catalog":{"cursor":null,"shelf":"discounted"}})",
        R"({"artwork":{"path":"/a.png"}})",
        R"({"game_detail":{"game":"g","player_id":"p"}})",
        R"({"ideas":{"query":{"kind":"one","id":"i"}}})",
        R"({"game_comments":{"game":"g","query":{"sort":"top","cursor":null,"parent":null},"player_id":null}})",
        R"({"game_updates":{"game":"g","cursor":"c","player_id":null}})",
        R"({"store_items":{"cursor":null,"game":"g","player_id":null}})",
        R"({"remix":{"player_id":"p","game_id":"g"}})",
        R"({"web_game":{"player_id":"p","game_id":"g"}})",
        R"({"game_page":{"player_id":"p","game_id":"g","action":{"kind":"read"}}})",
        R"({"idea":{"player_id":"p","idea_id":"i","action":{"kind":"like","liked":true}}})",
        R"({"idea_board":{"player_id":"p","action":{"kind":"candidates","ideaId":"i"}}})",
        R"({"saved_games":{"player_id":"p"}})",
        R"({"settings":{"player_id":"p","action":{"kind":"preferences"}}})",
        R"({"front_page":{"player_id":null}})",
        R"({"store_events":{"player_id":"p","events":[]}})",
        R"({"discovery":{"player_id":"p","action":{"kind":"start"}}})",
        R"({"referrals":{"player_id":"p","action":{"kind":"read"}}})",
        R"({"passport":{"player_id":"p","cursor":null}})",
        R"({"purchases":{"player_id":"p","action":{"kind":"page","cursor":null}}})",
        R"({"passport_artwork":{"url":"u","digest":"d"}})",
        R"({"assistant":{"player_id":"p","action":{"kind":"status"}}})",
        R"({"assistant_turn":{"player_id":"p","turn":{"message":"hi","consentVersion":"1","context":{},"key":"k"}}})",
        R"("social_watch")",
        R"({"social":{"player_id":"p","action":{"kind":"refresh"}}})",
        R"("game_checkout_watch")",
        R"({"game_checkout":{"player_id":"p","action":{"kind":"check","promptId":"x"}}})",
    };
    // Stops the test before the loop when a command has been added without a body, or a body
    // without a command. Without it a missing last entry would go unnoticed.
    ASSERT_EQ(bodies.size(), kCommandCount);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        auto request = request_deserialize(with(bodies[i]));
        // The message is fetched by reading the text a second time through outcome, since the
        // first result is only asked whether it holds a value.
        ASSERT_TRUE(request.has_value()) << bodies[i] << ": " << outcome(with(bodies[i]));
        // Catches two bodies in swapped places, which the count above cannot see.
        EXPECT_EQ(request->command.index(), i) << bodies[i];
        EXPECT_EQ(command_name(command_kind(request->command)), command_name(static_cast<CommandKind>(i)));
        // What a client writes reads back to the same text.
        std::string written = request_serialize(*request);
        // The written text is compared with its own second writing, not with the body in the
        // table, because the table may spell a request differently from the writer. What must hold
        // is that one more read and write changes nothing.
        auto again = request_deserialize(written);
        ASSERT_TRUE(again.has_value()) << written;
        EXPECT_EQ(request_serialize(*again), written);
    }
}

// The tag of an action may come last, after members of any size: the same
// command as with the tag first, and the same refusals.
TEST(Commands, ALateTagReadsAsAnEarlyOne) {
    // Pairs of the same action, first with "kind" last and then with "kind" first. In both, the
    // reader meets a member before it knows which action that member belongs to.
    const std::pair<std::string, std::string> same[] = {
        {R"({"idea":{"player_id":"p","idea_id":"i","action":{"liked":true,"kind":"like"}}})",
         R"({"idea":{"player_id":"p","idea_id":"i","action":{"kind":"like","liked":true}}})"},
        {R"({"idea_board":{"player_id":"p","action":{"ideaId":"i","kind":"candidates"}}})",
         R"({"idea_board":{"player_id":"p","action":{"kind":"candidates","ideaId":"i"}}})"},
    };
    for (const auto& [late, early] : same) {
        auto a = request_deserialize(with(late));
        auto b = request_deserialize(with(early));
        ASSERT_TRUE(a.has_value()) << late << ": " << outcome(with(late));
        ASSERT_TRUE(b.has_value());
        // Equal written text stands for equal commands here, so no comparison operator on the
        // command types is needed.
        EXPECT_EQ(request_serialize(*a), request_serialize(*b));
    }
    // Builds an array of 100,001 zeros, 200,003 characters long, to put a very large value in
    // front of the tag.
    std::string zeros = "[0";
    for (int i = 0; i < 100000; ++i) zeros += ",0";
    zeros += "]";
    // Four refusals that a late tag must not hide: an unknown member "z" holding the big array, a
    // number where "liked" needs a boolean, the tag given twice, and no tag at all.
    for (const std::string& body : std::vector<std::string>{
             R"({"idea":{"player_id":"p","idea_id":"i","action":{"z":)" + zeros + R"(,"kind":"like","liked":true}}})",
             R"({"idea":{"player_id":"p","idea_id":"i","action":{"liked":1,"kind":"like"}}})",
             R"({"idea":{"player_id":"p","idea_id":"i","action":{"liked":true,"kind":"like","kind":"like"}}})",
             R"({"idea":{"player_id":"p","idea_id":"i","action":{"liked":true}}})",
         }) {
        // The first body is over 200,000 characters long, so a failure prints just its first 80.
        EXPECT_FALSE(request_deserialize(with(body)).has_value()) << body.substr(0, 80);
    }
}

TEST(Commands, EnvelopeForms) {
    // An empty expected text means that the body must be refused but the wording is left open, as
    // for the misspelt "Status".
    struct Case {
        std::string body;
        std::string expected;
    };
    // A request may be an object in either key order or an array of version then command, and a
    // command without fields may be a bare name or a single-key object holding null. Array forms
    // are strict about length, except that catalog accepts [null] without its shelf. The version
    // must fit a u32, so 4294967296, one above the largest value, is refused, while 15 reads well
    // because its meaning is not judged at this stage.
    const std::vector<Case> cases{
        {R"({"version":16,"command":"status"})", "ok"},
        {R"({"command":"status","version":16})", "ok"},
        {R"({"version":16,"command":{"status":null}})", "ok"},
        {R"([16,"status"])", "ok"},
        {R"({"version":15,"command":"status"})", "ok"},  // the dispatcher compares it
        {R"({"version":16,"command":{"status":{}}})", "invalid type: map, expected unit"},
        {R"({"version":16,"command":{"status":false}})", "invalid type: boolean `false`, expected unit"},
        {R"({"version":16,"command":{"status":0}})", "invalid type: integer `0`, expected unit"},
        {R"({"version":16,"command":"auth_begin"})",
         "invalid type: unit variant, expected struct variant Command::AuthBegin"},
        {R"({"version":16,"command":"Status"})", ""},
        {R"({"version":16,"command":{}})", "invalid value: map, expected map with a single key"},
        {R"({"version":16,"command":{"status":null,"watch":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"version":16,"command":"status","extra":1})", "unknown field `extra`, expected `version` or `command`"},
        {R"({"version":16,"version":16,"command":"status"})", "duplicate field `version`"},
        {R"({"version":16})", "missing field `command`"},
        {R"([16])", "invalid length 1, expected struct Request with 2 elements"},
        {R"([16,"status",1])", "invalid length 3, expected 2 elements in sequence"},
        {R"([16,"status",])", "trailing comma"},
        {R"({"version":16.0,"command":"status"})", "invalid type: floating point `16.0`, expected u32"},
        {R"({"version":-1,"command":"status"})", "invalid value: integer `-1`, expected u32"},
        {R"({"version":4294967296,"command":"status"})", "invalid value: integer `4294967296`, expected u32"},
        {R"("status")", "invalid type: string \"status\", expected struct Request"},
        {"{\"version\":16,\"command\":\"status\"} x", "trailing characters"},
        {"\xEF\xBB\xBF{\"version\":16,\"command\":\"status\"}", "expected value"},
        {R"({"version":16,"command":{"auth_begin":["apple"]}})", "ok"},
        {R"({"version":16,"command":{"auth_begin":[]}})",
         "invalid length 0, expected struct variant Command::AuthBegin with 1 element"},
        {R"({"version":16,"command":{"auth_begin":["apple","google"]}})",
         "invalid length 2, expected 1 element in sequence"},
        {R"({"version":16,"command":{"catalog":[null]}})", "ok"},  // shelf may be left off
        {R"({"version":16,"command":{"catalog":[]}})",
         "invalid length 0, expected struct variant Command::Catalog with 2 elements"},
        {R"({"version":16,"command":{"catalog":{"cursor":null,"shelf":{"discounted":{}}}}})",
         "invalid type: map, expected unit"},
    };
    for (const auto& c : cases) {
        std::string got = outcome(c.body);
        // Without this branch an empty expectation would be compared with the real message and
        // fail.
        if (c.expected.empty())
            EXPECT_NE(got, "ok") << c.body;
        else
            EXPECT_EQ(got, c.expected) << c.body;
    }
    // 126 nested arrays inside the request object make 127 levels. The test asks for a refusal and
    // leaves the message open.
    std::string deep = with(std::string(126, '[') + std::string(126, ']'));
    EXPECT_NE(outcome(deep), "ok");
}

TEST(Commands, SignInFieldsAndTheirChecks) {
    // Both parameters are JSON fragments with their own quotes, so a case can pass a number or
    // null in place of a string. Email and password stay empty, which the reader accepts, leaving
    // the captcha and the attempt to decide the outcome.
    auto password = [](std::string_view captcha, std::string_view attempt = "\"6f9619ff8b86d011b42d00c04fc964ff\"") {
        return outcome(with(R"({"auth_password":{"email":"","password":"","captcha_token":)" + std::string(captcha) +
                            R"(,"attempt":)" + std::string(attempt) + "}}"));
    };
    // 2048 characters is the longest answer accepted; the first entry of the list below is one
    // longer and is refused.
    EXPECT_EQ(password("\"" + std::string(2048, 'x') + "\""), "ok");
    // The check sees the decoded text: the escape becomes the letter A, so the answer is "Abc" and
    // holds no backslash.
    EXPECT_EQ(password(R"("\u0041bc")"), "ok");
    // After the overlong answer come an empty one, a space, a tab, a letter outside ASCII and the
    // delete character. The last and the tab are written as escapes, so they too are judged after
    // decoding.
    for (std::string bad : {"\"" + std::string(2049, 'x') + "\"", std::string(R"("")"), std::string(R"("a b")"),
                            std::string(R"("a\tb")"), std::string("\"\xc3\xa9\""), std::string(R"("a\u007f")")}) {
        EXPECT_EQ(password(bad), "Invalid CAPTCHA answer") << bad;
    }
    // A value of the wrong type is reported as such and never reaches the captcha wording.
    EXPECT_EQ(password("5"), "invalid type: integer `5`, expected a string");
    // Accepted spellings are hyphenated, braced, prefixed with urn:uuid: and plain digits, with
    // hex digits in either case.
    for (std::string uuid :
         {"\"6f9619ff-8b86-d011-b42d-00c04fc964ff\"", "\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\"",
          "\"urn:uuid:6f9619ff-8b86-d011-b42d-00c04fc964ff\"", "\"6F9619FF8B86D011B42D00C04FC964FF\""}) {
        EXPECT_EQ(password("\"t\"", uuid), "ok") << uuid;
    }
    // In turn: one digit short, a hyphen moved by one place, the prefix in capitals, a leading
    // space, and two values that are not strings. Capitals are fine in the digits but not in the
    // prefix.
    for (std::string uuid :
         {"\"6f9619ff-8b86-d011-b42d-00c04fc964f\"", "\"6f9619ff8-b86-d011-b42d-00c04fc964ff\"",
          "\"URN:UUID:6f9619ff-8b86-d011-b42d-00c04fc964ff\"", "\" 6f9619ff8b86d011b42d00c04fc964ff\"", "null", "5"}) {
        EXPECT_NE(password("\"t\"", uuid), "ok") << uuid;
    }
    auto same = [](std::string_view a) {
        return request_deserialize(with(R"({"auth_password_cancel":{"attempt":")" + std::string(a) + R"("}})"));
    };
    // The parsed attempts are compared, so a cancel finds its sign-in even when the two were
    // spelled differently.
    EXPECT_EQ(std::get<command::AuthPasswordCancel>(same("6f9619ff-8b86-d011-b42d-00c04fc964ff")->command).attempt,
              std::get<command::AuthPasswordCancel>(same("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")->command).attempt);

    // As an object, auth_cancel may leave attempt out or give null. As an array the slot must be
    // there, so [null] reads and [] does not.
    EXPECT_EQ(outcome(with(R"({"auth_cancel":{}})")), "ok");
    EXPECT_EQ(outcome(with(R"({"auth_cancel":{"attempt":null}})")), "ok");
    EXPECT_EQ(outcome(with(R"({"auth_cancel":[null]})")), "ok");
    EXPECT_NE(outcome(with(R"({"auth_cancel":[]})")), "ok");
    // A given attempt must be a whole number that is not negative; digits inside a string do not
    // count.
    for (std::string bad : {"-1", "1.5", "\"1\""}) {
        EXPECT_NE(outcome(with(R"({"auth_cancel":{"attempt":)" + bad + "}}")), "ok") << bad;
    }
    EXPECT_NE(outcome(with(R"({"auth_begin":{"provider":null}})")), "ok");
    EXPECT_NE(outcome(with(R"({"auth_begin":{"provider":"Google"}})")), "ok");
    // Unlike auth_cancel, a password sign-in cannot leave its attempt out.
    EXPECT_EQ(outcome(with(R"({"auth_password":{"email":"","password":"","captcha_token":"t"}})")),
              "missing field `attempt`");
}

TEST(Commands, InvitationsAreSoundTestTokens) {
    auto redeem = [](std::string_view invitation) {
        return outcome(
            with(R"({"private_version_redeem":{"player_id":"p","invitation":)" + std::string(invitation) + "}}"));
    };
    EXPECT_EQ(redeem("\"" + kToken + "\""), "ok");
    // One character too few, one too many, and the right length with the final 8 turned into 9.
    // The last shows that length alone does not make an invitation valid.
    for (std::string bad :
         {kToken.substr(1), kToken + "A", std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh9")}) {
        EXPECT_EQ(redeem("\"" + bad + "\""), "invalid invitation") << bad;
    }
}

TEST(Commands, SizeLimitFollowsTheDecodedCommand) {
    // The limit is asked of the decoded command, so the text has to read successfully first; the
    // result is used without a check.
    auto limit = [](std::string_view command) {
        return command_size_limit(request_deserialize(with(command))->command);
    };
    // The limit depends on the action inside the command as well: for idea_board an image gets the
    // full read cap, while candidates gets 32768 bytes.
    EXPECT_EQ(
        limit(R"({"idea_board":{"player_id":"p","action":{"kind":"image","contentType":"image/png","data":"x"}}})"),
        kRequestReadCap);
    EXPECT_EQ(limit(R"({"idea_board":{"player_id":"p","action":{"kind":"candidates","ideaId":"i"}}})"), 32768u);
    EXPECT_EQ(limit(R"("status")"), 4096u);
    EXPECT_EQ(limit(R"({"auth_password_cancel":{"attempt":")" + kUuid + R"("}})"), 4096u);
}

}  // namespace
}  // namespace vantor::protocol
