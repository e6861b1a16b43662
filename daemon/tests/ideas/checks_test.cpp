// The idea commands' pure rules: texts and tags, the image's base64 and
// signature (against Python, ImageMagick, cwebp and file), failed answers,
// the idea and change answers and the upload slot.

#include "ideas/checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/peer_script.h"
#include "tests/support/temp_dir.h"

namespace vantor::ideas {
namespace {

using idea::Problem;

// value() throws when the text is not JSON, so a slip in a test's own text shows up as an
// exception and not as a refusal by the rule under test.
json::Value parse(std::string_view text) { return json::parse_tree(text).value(); }

TEST(IdeaTexts, CommentsTitlesAndGameIds) {
    // 2000 characters pass, and the same text with a blank on each side fails. Titles differ:
    // below, 120 characters pass even with two blanks on either side.
    EXPECT_TRUE(is_valid_comment_body(std::string(2000, 'a')));
    EXPECT_FALSE(is_valid_comment_body(" " + std::string(2000, 'a') + " "));
    // The no-break space U+00A0 counts as blank, so this comment has no content. The title test
    // does the same with the wide space U+3000.
    EXPECT_FALSE(is_valid_comment_body(" \n\t\u00a0"));
    // The length 3 keeps the zero byte and the b after it; without it the string would end at "a"
    // and be valid.
    EXPECT_FALSE(is_valid_comment_body(std::string("a\0b", 3)));
    EXPECT_TRUE(is_valid_comment_body(std::string(1999, 'a') + "\u00e9"));  // characters, not bytes

    EXPECT_TRUE(is_valid_idea_title("  " + std::string(120, 'x') + "  "));
    EXPECT_FALSE(is_valid_idea_title(std::string(121, 'x')));
    EXPECT_FALSE(is_valid_idea_title("\u3000 "));

    // Punctuation is allowed after the first character only: the hyphen passes here, but "-g" is
    // refused below.
    EXPECT_TRUE(is_valid_game_id("g1:a.b_c-d"));
    EXPECT_TRUE(is_valid_game_id(std::string(128, 'g')));
    for (const std::string& bad : std::vector<std::string>{"", "-g", "g/1", "g 1", std::string(129, 'g')})
        EXPECT_FALSE(is_valid_game_id(bad)) << bad;
}

TEST(IdeaTags, Rules) {
    struct Case {
        std::vector<std::string> tags;
        bool valid;
    };
    // Up to five tags of up to 32 characters pass. Tags are compared without outer spaces and
    // without case, so "puzzle" and "puzzle " clash, while "co-op" and "coop" stay different
    // because the hyphen counts. Letters and digits outside ASCII are allowed.
    const Case cases[] = {
        {{}, true},
        {{"Puzzle", "puzzle"}, false},
        {{"puzzle", "puzzle "}, false},
        {{"co-op", "coop"}, true},
        {{"-coop"}, false},
        {{std::string(32, 'a')}, true},
        {{std::string(33, 'a')}, false},
        {{"a", "b", "c", "d", "e"}, true},
        {{"a", "b", "c", "d", "e", "f"}, false},
        {{"rock & roll", "kid's", "c++"}, true},
        {{"rock_roll"}, false},
        {{" "}, false},
        {{"\u212a", "k"}, false},  // KELVIN SIGN lowers to 'k'
        {{"\u00e9t\u00e9", "2d"}, true},
        {{"\u0663d"}, true},  // an Arabic-Indic digit is a number
    };
    for (const auto& c : cases) {
        std::string shown;
        // The brackets make blanks and the borders between tags visible in a failure message.
        for (const auto& t : c.tags) shown += "[" + t + "]";
        EXPECT_EQ(are_valid_tags(c.tags), c.valid) << shown;
    }
    // The repeated tag is not next to its twin, so a check that compares only neighbours would
    // miss it.
    const std::vector<std::string> ids{"a", "b", "a"};
    EXPECT_FALSE(all_distinct(ids));
}

TEST(IdeaTags, ReaderForm) {
    // Each run of characters other than ASCII letters and digits becomes one hyphen, and the
    // letters are lower-cased. In "Rock - 'n' + Roll" the run between k and n is a space, a
    // hyphen, a space and a quote, which gives "rock-n-roll". Hyphens at the ends stay, as in
    // "c-". Accented letters belong to the runs, so the last three characters of the fourth-last
    // but one case, an accented letter, a space and another accented letter, leave just "caf-".
    const std::pair<std::string, std::string> cases[] = {
        {"Action", "action"},
        {"Co-op", "co-op"},
        {"co op", "co-op"},
        {"Rock & Roll", "rock-roll"},
        {"Rock - 'n' + Roll", "rock-n-roll"},
        {"C++", "c-"},
        {"Top10", "top10"},
        {"caf\u00e9 \u00e0", "caf-"},
        {"\u65e5\u672c", "-"},
        {"already-fine", "already-fine"},
    };
    for (const auto& [tag, form] : cases) EXPECT_EQ(reader_tag(tag), form) << tag;
}

// Two tags that are each good are refused together exactly when Python's
// full lower-casing makes them the same.
TEST(IdeaTags, LowerCasingAgreesWithPython) {
    // These pairs tell full lower-casing from simple tables. U+0130 becomes two characters, i and
    // U+0307, so it equals the second text of its first pair but not a plain i. A capital sigma at
    // the end of a word becomes the final form U+03C2, and elsewhere U+03C3. The sharp s does not
    // turn into "ss".
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"\u212a", "k"},
        {"\u0130", "i\u0307"},
        {"STRASSE", "strasse"},
        {"\u00df", "ss"},
        {"\u03a3\u0391", "\u03c3\u03b1"},
        {"\u1e9e", "\u00df"},
        {"Abc", "aBC"},
        {"\u2160", "\u2170"},
        {"\u01c5", "\u01c6"},
        {"\u0130", "i"},
        {"q", "Q "},
        {"\u0391\u03a3", "\u03b1\u03c2"},
    };
    std::vector<std::string> inputs;
    // The newline parts the two tags, and the script splits on it again.
    for (const auto& [a, b] : pairs) inputs.push_back(a + '\n' + b);
    // Inputs and results travel as one line of hex each, so a newline or an odd byte inside an
    // input cannot upset the line count. strip(' ') removes spaces only, not other white space.
    const auto outputs = testing::run_peer("/usr/bin/python3", R"(
import sys
for line in open(sys.argv[1]):
    a, b = bytes.fromhex(line.strip()).decode().split('\n')
    print(('1' if a.strip(' ').lower() == b.strip(' ').lower() else '0').encode().hex())
)",
                                           inputs, "lower.py");
    // Has to stop the test: the loop below indexes outputs by the position of the pair.
    ASSERT_EQ(outputs.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const std::vector<std::string> tags{pairs[i].first, pairs[i].second};
        // "1" means that Python finds the two equal, which must make the list invalid, hence the
        // negation.
        EXPECT_EQ(!are_valid_tags(tags), outputs[i] == "1") << pairs[i].first << " / " << pairs[i].second;
    }
}

TEST(ImageData, Base64AgreesWithPythonStrictDecoding) {
    // Several texts differ only in bits that decoding throws away. "QQ==" and "QR==" both give the
    // byte 0x41, but R leaves 0001 in the four unused bits, so only "QQ==" is the proper spelling.
    // "QUI=" and "QUJ=", "Zg==" and "Zh==", and "Zm8=" and "Zm9=" work the same way.
    const std::vector<std::string> inputs = {
        "",         "QQ==",     "QQ=",      "QQ",       "QR==", "QUI=", "QUJ=", "QUJD", "QUJDRA==",   "Q\nQ==",
        "QQ== ",    "Q===",     "====",     "QUJD====", "QU=D", "-_8=", "+/8=", "+/9=", "AAAA",       "YWJj\r\n",
        "Zm9vYmFy", "Zm9vYmE=", "Zm9vYg==", "Zg==",     "Zh==", "Zm8=", "Zm9=", "////", "\xff\xfe==",
    };
    // validate=True refuses characters outside the alphabet. Encoding the result again and
    // comparing it with the input also refuses leftover bits, because "QR==" comes back as "QQ==".
    // The plus sign keeps an accepted text that decodes to no bytes apart from a refusal, which is
    // a minus sign.
    const auto outputs = testing::run_peer("/usr/bin/python3", R"(
import base64, binascii, sys
for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip())
    try:
        data = base64.b64decode(text, validate=True)
        good = base64.b64encode(data) == text
    except (binascii.Error, ValueError):
        good = False
    print(('+' + data.hex() if good else '-').encode().hex())
)",
                                           inputs, "b64.py");
    ASSERT_EQ(outputs.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto mine = decode_strict_base64(inputs[i], kMaxImageBytes);
        std::string expected = outputs[i];
        if (expected == "-") {
            EXPECT_FALSE(mine) << inputs[i];
        } else {
            // Stops here on a refusal, because the next line reads through the result.
            ASSERT_TRUE(mine) << inputs[i];
            const std::string bytes(mine->begin(), mine->end());
            EXPECT_EQ("+" + testing::to_hex(bytes), expected) << inputs[i];
        }
    }
}

// Encodes with padding, independently of the decoder under test. Three bytes are packed into 24
// bits and cut into four groups of six: "ABC" is 0x414243, which gives 16, 20, 9 and 3, or "QUJD".
std::string base64_of(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap round for a text shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char come before the shifts. A byte from 0x80 up in a signed char
        // would otherwise be sign-extended and overwrite the bits of its neighbours.
        const auto v = static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) << 16 |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 2]));
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    // One or two bytes remain. One byte gives two characters and "==", so "A" becomes "QQ=="; two
    // bytes give three characters and a single "=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

TEST(ImageData, SizeLimitAndTypes) {
    const std::string png_head("\x89PNG\r\n\x1a\n", 8);
    // A PNG signature followed by zeros up to the limit. It is accepted, so the image check looks
    // at the signature and not at the picture behind it.
    std::string at_limit = png_head;
    at_limit.resize(kMaxImageBytes, '\0');
    auto decoded = decode_image("image/png", base64_of(at_limit));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), kMaxImageBytes);
    // The limit applies to the decoded bytes, and a single byte more is refused.
    EXPECT_FALSE(decode_image("image/png", base64_of(at_limit + "x")));

    const std::string small = base64_of(png_head + "rest");
    EXPECT_TRUE(decode_image("image/png", small));
    // The type has to be spelled exactly and has to fit the bytes: other case, a trailing blank,
    // or another format's name on PNG data is refused.
    for (std::string_view type : {"image/gif", "IMAGE/PNG", "image/png ", "image/jpeg", "image/webp"})
        EXPECT_FALSE(decode_image(type, small)) << type;
    EXPECT_FALSE(decode_image("image/png", small.substr(0, small.size() - 1)));  // padding cut
    EXPECT_FALSE(decode_image("image/jpeg", ""));
    // A WebP file is told by two marks, RIFF at the start and WEBP after the four size bytes. The
    // next lines fail on the second mark: one has WAVE there, the other ends before it. The length
    // 16 keeps the zero bytes of the size.
    EXPECT_TRUE(decode_image("image/webp", base64_of(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16))));
    EXPECT_FALSE(decode_image("image/webp", base64_of(std::string("RIFF\x10\0\0\0WAVEfmt ", 16))));
    EXPECT_FALSE(decode_image("image/webp", base64_of("RIFF")));
}

// The pictures the catalogue's fixtures draw (ImageMagick's JPEG, cwebp's
// WebP and a written PNG): a type is taken exactly when `file` names it.
TEST(ImageData, SignatureAgreesWithFile) {
    testing::TempDir dir;
    // Python gets the fixture directory and the output directory as arguments. The program and
    // both paths are quoted separately, so the shell passes each on as one word.
    const std::string draw = "/usr/bin/python3 -c " +
                             testing::shell_quote(
                                 "import sys; sys.path.insert(0, sys.argv[1]); import store_fixtures; "
                                 "store_fixtures.write_pictures(sys.argv[2])") +
                             " " + testing::shell_quote(std::string(VANTOR_SOURCE_DIR) + "/tests/platform") + " " +
                             testing::shell_quote(dir.path().string());
    // Stops the test if drawing fails, since the loop reads the files that it leaves in the
    // temporary directory.
    ASSERT_EQ(std::system(draw.c_str()), 0);
    for (const char* name : {"picture.png", "picture.jpg", "picture.webp"}) {
        const auto path = dir.path() / name;
        const std::string mime =
            testing::shell_output("file --brief --mime-type " + testing::shell_quote(path.string()));
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // A view of the string's own bytes, so bytes has to outlive the checks below.
        const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Each picture is tried under all three types, so a rule that accepts too much fails just
        // as one that accepts too little. The signature check and the full decoding must give the
        // same answer.
        for (std::string_view type : {"image/png", "image/jpeg", "image/webp"}) {
            EXPECT_EQ(has_image_signature(type, view), mime == type) << name << " as " << type;
            EXPECT_EQ(decode_image(type, base64_of(bytes)).has_value(), mime == type) << name << " as " << type;
        }
    }
}

TEST(IdeaAnswers, StatusAndCodeTable) {
    struct Case {
        std::uint16_t status;
        std::string_view code;
        Problem expected;
    };
    // The status decides first, and a code counts only under its own status: "idea_claimed" is a
    // problem of its own at 409, but gives invalid_request at 400 and unavailable at 500. An
    // unknown or differently cased code falls back to the general problem of its status, such as
    // forbidden for 403 or conflict for 409. Statuses without a rule give unavailable, and that
    // includes 204, as this table is for failed answers.
    const Case cases[] = {
        {400, "idea_claimed", Problem::invalid_request},
        {401, "", Problem::sign_in_required},
        {403, "age_restricted", Problem::age_restricted},
        {403, "Age_restricted", Problem::forbidden},
        {403, "handle_required", Problem::handle_required},
        {403, "social_restricted", Problem::social_restricted},
        {404, "", Problem::not_found},
        {409, "idea_claimed", Problem::idea_claimed},
        {409, "other", Problem::conflict},
        {409, "", Problem::conflict},
        {409, "claim_limit", Problem::claim_limit},
        {409, "game_already_linked", Problem::game_already_linked},
        {409, "idea_duplicate", Problem::idea_duplicate},
        {409, "reclaim_limit", Problem::reclaim_limit},
        {409, "already_claimed", Problem::already_claimed},
        {409, "claim_not_active", Problem::claim_not_active},
        {422, "image_not_ready", Problem::image_not_ready},
        {422, "text_not_allowed", Problem::text_not_allowed},
        {422, "game_not_eligible", Problem::game_not_eligible},
        {422, "x", Problem::invalid_request},
        {429, "daily_limit", Problem::daily_limit},
        {429, "", Problem::rate_limited},
        {500, "idea_claimed", Problem::unavailable},
        {503, "", Problem::unavailable},
        {204, "", Problem::unavailable},
        {302, "", Problem::unavailable},
        {410, "", Problem::unavailable},
    };
    for (const auto& c : cases) EXPECT_EQ(problem_from_status(c.status, c.code), c.expected) << c.status << c.code;
    // A body without a readable code gives an empty text and no error, and problem_from_status
    // then falls back to the status alone.
    EXPECT_EQ(error_code(R"({"error":{"code":"idea_claimed"}})"), "idea_claimed");
    EXPECT_EQ(error_code(R"({"error":"idea_claimed"})"), "");
    EXPECT_EQ(error_code(R"({"error":{"code":5}})"), "");
    EXPECT_EQ(error_code("not json"), "");
}

TEST(IdeaAnswers, ViewerState) {
    // canEdit is the text "true" and not a boolean. It reads as false and does not spoil the rest
    // of the answer.
    auto state = read_viewer_state(
        parse(R"({"id":"idea_1","likeCount":4,"revision":7,"viewer":{"liked":true,"ownClaimId":"claim_1",)"
              R"("canClaim":true,"canEdit":"true","canDelete":false}})"),
        "idea_1");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->likes, 4u);
    EXPECT_TRUE(state->liked);
    EXPECT_EQ(state->own_claim_id, "claim_1");
    EXPECT_EQ(state->revision, 7u);
    EXPECT_TRUE(state->can_claim);
    EXPECT_FALSE(state->can_edit);
    EXPECT_FALSE(state->can_delete);

    // Optional parts give way quietly: a claim id with a blank in it is dropped, and a missing
    // revision reads as 0.
    state = read_viewer_state(parse(R"({"id":"idea_1","likeCount":0,"viewer":{"liked":false,"ownClaimId":"a b"}})"),
                              "idea_1");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->own_claim_id, std::nullopt);
    EXPECT_EQ(state->revision, 0u);

    // The id, the like count and liked are required. The id must match in case, the count must be
    // a whole number from 0 up, and liked must be a boolean.
    for (std::string_view bad :
         {R"({"id":"IDEA_1","likeCount":0,"viewer":{"liked":false}})",
          R"({"id":"idea_1","likeCount":-1,"viewer":{"liked":false}})",
          R"({"id":"idea_1","likeCount":1.5,"viewer":{"liked":false}})",
          R"({"id":"idea_1","likeCount":1,"viewer":{"liked":"no"}})", R"({"id":"idea_1","likeCount":1})", "[]"}) {
        auto refused = read_viewer_state(parse(bad), "idea_1");
        // Has to stop the test, because error() may only be called on a refused result.
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error(), Problem::invalid_response);
    }
}

TEST(IdeaAnswers, ChangesAndLikes) {
    // The last argument is the deleted state the caller expects. The answer must agree with it,
    // carry the same id and have a revision of at least 1, so 0 and a missing revision are both
    // refused.
    EXPECT_TRUE(is_idea_change(parse(R"({"id":"i","revision":1,"deleted":false})"), "i", false));
    EXPECT_FALSE(is_idea_change(parse(R"({"id":"i","revision":0,"deleted":false})"), "i", false));
    EXPECT_FALSE(is_idea_change(parse(R"({"id":"i","revision":2,"deleted":false})"), "i", true));
    EXPECT_FALSE(is_idea_change(parse(R"({"id":"j","revision":2,"deleted":true})"), "i", true));
    EXPECT_FALSE(is_idea_change(parse(R"({"id":"i","deleted":true})"), "i", true));
    // The second argument is the liked state that was asked for. An answer with the opposite state
    // gives no total, even though its number is readable.
    EXPECT_EQ(read_like_total(parse(R"({"total":3,"liked":true})"), true), 3u);
    EXPECT_EQ(read_like_total(parse(R"({"total":3,"liked":false})"), true), std::nullopt);
    EXPECT_EQ(read_like_total(parse(R"({"liked":true})"), true), std::nullopt);
}

// The address has to be an absolute https one without a user name or password, the method exactly
// "PUT" in capitals, and the image id free of blanks.
TEST(UploadSlot, Rules) {
    // Left without its closing brace, so that each case can add its headers and then close the
    // object.
    const std::string good_head = R"({"imageId":"img_1","uploadUrl":"https://media.test/up/1?sig=a","method":"PUT")";
    struct Case {
        std::string answer;
        bool good;
    };
    // Missing and null headers both count as none. Names that steer the connection or carry
    // credentials are refused whatever their case, as "COOKIE" shows, and so is a name with an
    // underscore. A value may hold a tab but not a carriage return, a zero byte or 0x7f. One
    // refused header spoils the whole slot. The last two cases are too long: a value of 2049 bytes
    // and a name of 65.
    const Case cases[] = {
        {good_head + "}", true},
        {good_head + R"(,"headers":null})", true},
        {good_head + R"(,"headers":{"Content-Type":"image/png","x-amz-acl":"private"}})", true},
        {R"({"imageId":"img_1","uploadUrl":"http://media.test/up","method":"PUT"})", false},
        {R"({"imageId":"img_1","uploadUrl":"https://user@media.test/up","method":"PUT"})", false},
        {R"({"imageId":"img_1","uploadUrl":"https://:pw@media.test/up","method":"PUT"})", false},
        {R"({"imageId":"img_1","uploadUrl":"/up","method":"PUT"})", false},
        {R"({"imageId":"img_1","uploadUrl":"https://media.test/up","method":"POST"})", false},
        {R"({"imageId":"img_1","uploadUrl":"https://media.test/up","method":"put"})", false},
        {R"({"imageId":"img 1","uploadUrl":"https://media.test/up","method":"PUT"})", false},
        {good_head + R"(,"headers":{"Authorization":"x"}})", false},
        {good_head + R"(,"headers":{"COOKIE":"x"}})", false},
        {good_head + R"(,"headers":{"Host":"x"}})", false},
        {good_head + R"(,"headers":{"Transfer-Encoding":"chunked"}})", false},
        {good_head + R"(,"headers":{"Content-Length":"1"}})", false},
        {good_head + R"(,"headers":{"Connection":"close"}})", false},
        {good_head + R"(,"headers":{"Proxy-Authorization":"x"}})", false},
        {good_head + R"(,"headers":{"Expect":"100-continue"}})", false},
        {good_head + R"(,"headers":{"x-a":"a\u0000b"}})", false},
        {good_head + R"(,"headers":{"x-a":"a\rb"}})", false},
        {good_head + R"(,"headers":{"x-a":"a\u007fb"}})", false},
        {good_head + R"(,"headers":{"x-a":"a\tb"}})", true},
        {good_head + R"(,"headers":{"x_a":"a"}})", false},
        {good_head + R"(,"headers":{"x-a":5}})", false},
        {good_head + R"(,"headers":{"x-a":")" + std::string(2049, 'v') + R"("}})", false},
        {good_head + R"(,"headers":{")" + std::string(65, 'h') + R"(":"v"}})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_upload_slot(parse(c.answer)).has_value(), c.good) << c.answer;
}

TEST(UploadSlot, TheFirstTwelveHeadersByName) {
    std::string headers;
    // Thirteen names; the last by name breaks the rules and is never looked at.
    for (char c = 'a'; c <= 'l'; ++c) headers += std::string(",\"x-") + c + "\":\"" + c + "\"";
    // The pieces join so that the JSON text holds a backslash and an n, which the parser turns
    // into a real newline at the end of the value.
    headers += R"(,"x-z":"bad)"
               "\\n"
               R"(")";
    // substr(1) drops the comma in front of the first header, since each entry was added with one.
    auto slot = read_upload_slot(parse(R"({"imageId":"img_1","uploadUrl":"https://m.test/u","method":"PUT",)"
                                       R"("headers":{)" +
                                       headers.substr(1) + "}}"));
    ASSERT_TRUE(slot);
    // Twelve of the thirteen are kept, and the bad one is left out without the slot being refused.
    // Were it checked before the cut, the slot would fail as in the table above.
    ASSERT_EQ(slot->headers.size(), 12u);
    EXPECT_EQ(slot->headers.front().first, "x-a");
    EXPECT_EQ(slot->headers.back().first, "x-l");
}

}  // namespace
}  // namespace vantor::ideas
