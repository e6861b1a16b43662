// The account features' pure rules: language tags and content regions, the
// notification change, the birthday and profile read-back, and the referral
// progress.

#include <gtest/gtest.h>

#include "onboarding/checks.h"
#include "referrals/checks.h"
#include "settings/checks.h"

namespace vantor {
namespace {

// value() throws on malformed JSON, so a case has to be well formed. A refusal in the tests below
// then comes from the rule under test and not from the parser.
json::Value parse(std::string_view text) { return json::parse_tree(text).value(); }

TEST(LanguageTags, Table) {
    struct Case {
        std::string tag;
        bool valid;
    };
    // The first part has two or three lower-case letters, and the parts after it have two to eight
    // letters or digits. An empty tag is valid. The longest valid row has 3+1+8+1+8 = 21
    // characters. The row ending in abcdefghi is also 21 long, so it fails for its nine-character
    // part and not for its total length.
    const Case cases[] = {
        {"", true},
        {"en", true},
        {"fil", true},
        {"pt-br", true},
        {"zh-hant-tw", true},
        {"es-419", true},
        {"en-US", false},
        {"e", false},
        {"engl", false},
        {"en-", false},
        {"en--us", false},
        {"en-us-x-y", false},
        {"-en", false},
        {"EN", false},
        {"en-a", false},
        {"en-abcdefghi", false},
        {"abc-12345678-ab", true},
        {"abc-12345678-abcdefgh", true},
        {"abc-1234567-abcdefghi", false},
        {std::string(22, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::is_valid_language_tag(c.tag), c.valid) << c.tag;
    for (std::string_view region : {"", "africa", "americas", "asia", "europe", "oceania"})
        EXPECT_TRUE(settings::is_content_region(region)) << region;
    // Regions match exactly: case is not folded and spaces are not trimmed.
    for (std::string_view region : {"Europe", "antarctica", " asia"})
        EXPECT_FALSE(settings::is_content_region(region)) << region;
}

TEST(SettingsAnswers, PreferencesAndNotifications) {
    // An empty region and version 0 are both valid values, not signs of something missing.
    auto read = settings::read_identity_preferences(parse(R"({"language":"en","contentRegion":"","version":0})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 0u);
    for (std::string_view bad :
         {R"({"language":null,"contentRegion":"","version":1})",
          R"({"language":"en","contentRegion":"antarctica","version":1})",
          R"({"language":"en","contentRegion":"","version":-1})", R"({"language":"en","contentRegion":""})"})
        EXPECT_FALSE(settings::read_identity_preferences(parse(bad))) << bad;
    EXPECT_FALSE(settings::read_idea_updates_email(parse(R"({"ideaUpdatesEmail":"yes"})")));
    // Compared with false on purpose: EXPECT_FALSE would ask whether anything was read, and so
    // would pass on a refusal.
    EXPECT_EQ(settings::read_idea_updates_email(parse(R"({"ideaUpdatesEmail":false})")), false);

    const std::string all = R"("friendRequestPush":true,"friendAcceptedPush":false,"commentReplyPush":true)";
    // The change sends back the whole set of switches: the new e-mail value replaces the old one,
    // the other three are copied, and the revision read becomes expectedRevision. A negative
    // revision such as -3 is carried over unchanged.
    auto body =
        settings::notification_change_body(parse(R"({"revision":-3,"ideaUpdatesEmail":true,)" + all + "}"), false);
    ASSERT_TRUE(body);
    EXPECT_EQ(json::to_text(*body), R"({"ideaUpdatesEmail":false,"expectedRevision":-3,)" + all + "}");
    // 9223372036854775808 is 2^63, one past the largest signed 64-bit number. The third text lacks
    // ideaUpdatesEmail, which is required even though its value is about to be replaced.
    for (std::string bad : {R"({"revision":9223372036854775808,"ideaUpdatesEmail":true,)" + all + "}",
                            R"({"revision":1.5,"ideaUpdatesEmail":true,)" + all + "}", R"({"revision":1,)" + all + "}",
                            std::string(R"({"revision":1,"ideaUpdatesEmail":true,"friendRequestPush":true})")})
        EXPECT_FALSE(settings::notification_change_body(parse(bad), true)) << bad;
}

TEST(OnboardingChecks, Birthdays) {
    // A leap day as today lets the first rows test two things at once: that day is accepted as a
    // date and as a birthday of today, while the day after lies in the future.
    const onboarding::Date today{2024, 2, 29};
    struct Case {
        std::string_view text;
        bool valid;
    };
    // The text must be exactly ten characters with digits and hyphens in their places, so a
    // missing zero, a slash, a trailing space and a plus sign are each refused. 2023-02-29 has the
    // right form but is no calendar day.
    const Case cases[] = {
        {"2024-02-29", true},   {"2024-03-01", false}, {"2023-02-29", false}, {"2000-02-30", false},
        {"2000-2-3", false},    {"2000-02-03", true},  {"2000-13-01", false}, {"2000/02/03", false},
        {"2000-02-03 ", false}, {"+000-02-03", false}, {"1900-02-28", true},  {"2024-02-28", true},
    };
    for (const auto& c : cases) EXPECT_EQ(onboarding::is_birthday(c.text, today), c.valid) << c.text;
}

TEST(OnboardingChecks, ActionsAndProfiles) {
    const onboarding::Date today{2026, 1, 1};
    using namespace onboarding;
    // 24 characters of handle and 64 of name are the largest accepted, and the next two lines go
    // one past each.
    EXPECT_TRUE(action_is_valid(SetupProfile{std::string(24, 'h'), std::string(64, 'n'), 1}, today));
    EXPECT_FALSE(action_is_valid(SetupProfile{std::string(25, 'h'), "n", 1}, today));
    EXPECT_FALSE(action_is_valid(SetupProfile{"h", std::string(65, 'n'), 1}, today));
    // A blank name is allowed while setting up a profile but refused when updating one, so the two
    // actions cannot share one name check.
    EXPECT_TRUE(action_is_valid(SetupProfile{"h", "   ", 1}, today));
    EXPECT_FALSE(action_is_valid(UpdateProfile{"   ", 1}, today));
    // The version is an unsigned field, but values from 2^63 up are refused.
    EXPECT_FALSE(action_is_valid(UpdateProfile{"n", 9'223'372'036'854'775'808ULL}, today));

    // A null handle and needsProfileSetup must agree: no handle means setup is still needed, and a
    // handle means it is not. The first two refused texts break this in each direction.
    EXPECT_TRUE(read_profile(parse(R"({"handle":null,"displayName":"N","version":1,"needsProfileSetup":true})")));
    for (std::string_view bad : {R"({"handle":null,"displayName":"N","version":1,"needsProfileSetup":false})",
                                 R"({"handle":"h","displayName":"N","version":1,"needsProfileSetup":true})",
                                 R"({"handle":"h","displayName":" ","version":1,"needsProfileSetup":false})",
                                 R"({"handle":"h","displayName":"a\u0085b","version":1,"needsProfileSetup":false})",
                                 R"({"handle":"","displayName":"N","version":1,"needsProfileSetup":false})"})
        EXPECT_FALSE(read_profile(parse(bad))) << bad;
    // The outer value says whether the answer could be read and the inner one whether a band was
    // declared. A missing band is a good answer with nothing in it, while an unknown band is a
    // failure.
    EXPECT_EQ(read_age_band(parse("{}")).value(), std::nullopt);
    EXPECT_EQ(read_age_band(parse(R"({"ageBand":"teen"})")).value(), AgeBand::teen);
    EXPECT_FALSE(read_age_band(parse(R"({"ageBand":"elder"})")));
    EXPECT_EQ(problem_from_status(400, "invalid_request"), Problem::invalid_request);
    // The status alone does not decide: a 400 with an unknown code falls back to unavailable, and
    // so does an unexpected success status such as 201.
    EXPECT_EQ(problem_from_status(400, "x"), Problem::unavailable);
    EXPECT_EQ(problem_from_status(409, "age_declaration_locked"), Problem::age_declaration_locked);
    EXPECT_EQ(problem_from_status(201, ""), Problem::unavailable);
}

TEST(ReferralProgress, Rules) {
    const std::string site = "https://www.vantor.test";
    // Adds the members under test to an otherwise complete answer, so a row without goal would
    // lack it.
    auto with = [](std::string_view members) {
        return parse(R"({"referredCount":1,"invitationsRemainingToday":2,"stamp":{"state":"earned"},)" +
                     std::string(members) + "}");
    };
    struct Case {
        std::string members;
        bool good;
    };
    // The goal runs from 1 to 1000. A handle and its invite link come together or not at all, and
    // the link must be the exact /r/ address of that handle on the public site or on the site
    // passed in. A fragment, another host or a handle in the wrong case breaks the match.
    const Case cases[] = {
        {R"("goal":1000)", true},
        {R"("goal":0)", false},
        {R"("goal":1001)", false},
        {R"("goal":5,"handle":"nova","inviteUrl":"https://vantor.games/r/nova")", true},
        {R"("goal":5,"handle":"nova","inviteUrl":"https://www.vantor.test/r/nova")", true},
        {R"("goal":5,"handle":"nova")", false},
        {R"("goal":5,"inviteUrl":"https://vantor.games/r/nova")", false},
        {R"("goal":5,"handle":"no","inviteUrl":"https://vantor.games/r/no")", false},
        {R"("goal":5,"handle":"Nova","inviteUrl":"https://vantor.games/r/nova")", false},
        {R"("goal":5,"handle":"nova","inviteUrl":"https://vantor.games/r/nova#x")", false},
        {R"("goal":5,"handle":"nova","inviteUrl":"https://elsewhere.test/r/nova")", false},
        {R"("goal":5,"handle":"nova","inviteUrl":"https://vantor.games/)" + std::string(492, 'r') + "\"", false},
        {R"("goal":5,"referrerHandle":"ab")", false},
        {R"("goal":5,"stamp":{"state":"earned","itemId":"..."})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(referrals::read_progress(with(c.members), site).has_value(), c.good) << c.members;
}

}  // namespace
}  // namespace vantor
