// Ideas, the idea board, onboarding, settings and referrals as a desktop
// client meets them: the real daemon signed in on the platform stand-in,
// asked over its socket, the platform's answers scripted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/value.h"
#include "tests/support/eventually.h"
#include "tests/support/live_daemon.h"
#include "tests/support/peer_script.h"
#include "tests/support/platform_standin.h"
#include "tests/support/temp_dir.h"

namespace vantor {
namespace {

using testing::LiveDaemon;
using testing::PlatformStandIn;
using testing::TempDir;

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// Encodes three bytes at a time as four characters of six bits: "Man" is 0x4D616E, which splits
// into 19, 22, 5 and 46 and gives "TWFu".
std::string base64_of(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as an addition because the size is unsigned: size() - 2 would wrap round for an
    // input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char matter for bytes from 0x80 up, such as the first byte of
        // kPng. As a signed char it would be negative and its sign bits would spill over the other
        // two bytes.
        const auto v = static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) << 16 |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                             static_cast<unsigned char>(bytes[i + 2]));
        for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    // One or two bytes are left over. The absent ones count as zero bits and are marked by
    // padding: "M" becomes "TQ==" and "Ma" becomes "TWE=".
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

// The eight-byte signature that opens a PNG file. With one more byte behind it the daemon takes it
// as a PNG, so the tests need no real picture.
const std::string kPng("\x89PNG\r\n\x1a\n", 8);

// Starting and signing in a daemon once for the whole suite is why the members are static. A test
// must not count on a fresh daemon, and must leave no command running when it ends.
class PlayerFeatures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new PlatformStandIn();
        home_ = new TempDir();
        daemon_ = new LiveDaemon(*standin_, home_->path() / "data");
        // The session has to be in place before start_signed_in. Its user id goes into the
        // commands built below, because the daemon refuses a command for another player.
        player_ = daemon_->seed_session().user_id;
        ASSERT_TRUE(daemon_->start_signed_in());
        std::ifstream in(standin_->endpoints_file());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        media_ = json::parse_tree(text).value().find("creator_media_origin")->as_string();
    }
    static void TearDownTestSuite() {
        delete daemon_;
        delete home_;
        delete standin_;
    }
    // Clears the log and the scripts a test left unused. A leftover entry would otherwise answer a
    // request of the next test.
    void SetUp() override { standin_->reset(); }

    // Entries for one path are used up in the order they were added, whatever the method: with two
    // for /v1/ideas/idea_1, a PATCH takes the first and the read after it the second. A path
    // ending in * also matches longer paths.
    static void script(std::string_view path, int status, std::string_view body, int times = 1) {
        standin_->script(R"({"path": )" + quote(path) + R"(, "status": )" + std::to_string(status) + R"(, "body": )" +
                         quote(body) + R"(, "times": )" + std::to_string(times) + "}");
    }
    static json::Value ask(const std::string& command) { return daemon_->request(command); }
    static json::Value log() { return json::parse_tree(standin_->log()).value(); }
    // What the idea, onboarding and referral commands sent: the social
    // service's own refreshes and presence run beside them for the
    // signed-in player.
    static json::Array own() {
        // Not const, so that the entries can be moved out instead of copied.
        json::Value all = log();
        json::Array out;
        for (auto& entry : all.as_array())
            if (!entry.find("path")->as_string().starts_with("/v1/social/")) out.push_back(std::move(entry));
        return out;
    }
    // The requests the commands sent, with their method and path.
    static std::vector<std::string> seen() {
        std::vector<std::string> out;
        // The path is given without its query; tests that care about the query look at raw_query.
        for (const auto& entry : own())
            out.push_back(entry.find("method")->as_string() + " " + entry.find("path")->as_string());
        return out;
    }
    static std::vector<json::Value> entries(std::string_view path) {
        std::vector<json::Value> out;
        // Searches the whole log and not own(), because the notification preferences live under
        // /v1/social/ and would be filtered out there. The path must match exactly.
        const json::Value all = log();
        for (const auto& entry : all.as_array())
            if (entry.find("path")->as_string() == path) out.push_back(entry);
        return out;
    }
    // The logged names are lowered but the wanted name is not, so callers pass it in lower case.
    // An absent header gives nullopt, which a header with an empty value does not.
    static std::optional<std::string> header(const json::Value& entry, std::string_view name) {
        for (const auto& pair : entry.find("headers")->as_array()) {
            std::string got = pair.as_array()[0].as_string();
            // tolower is undefined for negative values other than EOF, hence the cast to unsigned
            // char first.
            for (auto& c : got) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (got == name) return pair.as_array()[1].as_string();
        }
        return std::nullopt;
    }
    // The log keeps bodies as hex, so binary ones such as an uploaded image can be compared byte
    // by byte.
    static std::string body_of(const json::Value& entry) {
        return testing::from_hex(entry.find("body_hex")->as_string());
    }
    // The rejection's problem, or empty for any other answer.
    static std::string problem(const json::Value& answer) {
        // Needs a state that ends in "_rejected" beside the problem. The result is also empty for
        // an answer of an unexpected shape, so tests of success look for the expected member as
        // well.
        const json::Value* state = answer.kind() == json::Kind::object ? answer.find("state") : nullptr;
        const json::Value* found = answer.kind() == json::Kind::object ? answer.find("problem") : nullptr;
        if (!state || !found || !state->as_string().ends_with("_rejected")) return "";
        return found->as_string();
    }
    // The action is spliced in as JSON text, while player and idea id are quoted here. This lets a
    // test send an ill-formed idea id without breaking the command around it.
    static std::string idea(std::string_view action, std::string_view id = "idea_1") {
        return R"({"idea":{"player_id":)" + quote(player_) + R"(,"idea_id":)" + quote(id) + R"(,"action":)" +
               std::string(action) + "}}";
    }
    static std::string board(std::string_view action) {
        return R"({"idea_board":{"player_id":)" + quote(player_) + R"(,"action":)" + std::string(action) + "}}";
    }
    static std::string command(std::string_view name, std::string_view action) {
        return "{" + quote(name) + R"(:{"player_id":)" + quote(player_) + R"(,"action":)" + std::string(action) + "}}";
    }

    static PlatformStandIn* standin_;
    static TempDir* home_;
    static LiveDaemon* daemon_;
    static std::string player_;
    static std::string media_;
};

PlatformStandIn* PlayerFeatures::standin_ = nullptr;
TempDir* PlayerFeatures::home_ = nullptr;
LiveDaemon* PlayerFeatures::daemon_ = nullptr;
std::string PlayerFeatures::player_;
std::string PlayerFeatures::media_;

// The daemon's snapshot has another shape: likeCount 5 becomes likes 5, and liked moves out of
// viewer to the top while the revision moves in.
constexpr std::string_view kIdea = R"({"id":"idea_1","likeCount":5,"revision":3,"viewer":{"liked":true,)"
                                   R"("ownClaimId":"claim_9","canClaim":false,"canEdit":true,"canDelete":true}})";

// ---- idea ----

TEST_F(PlayerFeatures, IdeaReadAndChangesReadBack) {
    script("/v1/ideas/idea_1", 200, kIdea);
    auto answer = ask(idea(R"({"kind":"read"})"));
    const json::Value* snapshot = answer.find("idea");
    ASSERT_NE(snapshot, nullptr) << json::to_text(answer);
    // Comparing the whole text also fixes the order of the members and shows that nothing else is
    // passed on.
    EXPECT_EQ(json::to_text(*snapshot),
              R"({"playerId":)" + quote(player_) +
                  R"(,"ideaId":"idea_1","liked":true,"likes":5,"viewer":{"ownClaimId":"claim_9","canClaim":false,)"
                  R"("canEdit":true,"canDelete":true,"revision":3}})");
    EXPECT_EQ(seen(), std::vector<std::string>{"GET /v1/ideas/idea_1"});
    const auto get = entries("/v1/ideas/idea_1").front();
    EXPECT_EQ(header(get, "idempotency-key"), std::nullopt);
    EXPECT_EQ(header(get, "content-type"), std::nullopt);
    EXPECT_TRUE(header(get, "authorization").value_or("").starts_with("Bearer "));

    // An edit with neither title nor body: the revision alone, then the read.
    standin_->reset();
    // The first entry answers the PATCH, the second the read that follows it. The PATCH answer
    // holds no likes or viewer, so the snapshot has to come from the read.
    script("/v1/ideas/idea_1", 200, R"({"id":"idea_1","revision":4,"deleted":false})");
    script("/v1/ideas/idea_1", 200, kIdea);
    answer = ask(idea(R"({"kind":"edit","expectedRevision":3,"key":"edit-key-0123456789"})"));
    ASSERT_NE(answer.find("idea"), nullptr) << json::to_text(answer);
    const auto edit = entries("/v1/ideas/idea_1");
    ASSERT_EQ(edit.size(), 2u);
    EXPECT_EQ(edit[0].find("method")->as_string(), "PATCH");
    EXPECT_EQ(body_of(edit[0]), R"({"expectedRevision":3})");
    EXPECT_EQ(header(edit[0], "idempotency-key"), "edit-key-0123456789");

    // Trimmed texts, members in byte order.
    standin_->reset();
    script("/v1/ideas/idea_1", 200, R"({"id":"idea_1","revision":4,"deleted":false})");
    script("/v1/ideas/idea_1", 200, kIdea);
    // The title loses the blanks around it. The empty body is still sent, because it asks for an
    // empty text, whereas a body left out, as above, asks for no change. The revision is 2^63 - 1,
    // which a detour through a double would round to 2^63.
    answer = ask(idea(R"({"kind":"edit","title":" New title\n","body":"","expectedRevision":9223372036854775807,)"
                      R"("key":"edit-key-0123456789"})"));
    ASSERT_NE(answer.find("idea"), nullptr) << json::to_text(answer);
    EXPECT_EQ(body_of(entries("/v1/ideas/idea_1")[0]),
              R"({"body":"","expectedRevision":9223372036854775807,"title":"New title"})");
}

TEST_F(PlayerFeatures, IdeaLikeIsOnePutAndDeleteOneDelete) {
    script("/v1/ideas/idea_1/like", 200, R"({"total":6,"liked":true})");
    auto answer = ask(idea(R"({"kind":"like","liked":true})"));
    ASSERT_NE(answer.find("idea"), nullptr) << json::to_text(answer);
    // The total of 6 comes from the answer to the PUT. No read follows, so viewer is null.
    EXPECT_EQ(json::to_text(*answer.find("idea")),
              R"({"playerId":)" + quote(player_) + R"(,"ideaId":"idea_1","liked":true,"likes":6,"viewer":null})");
    EXPECT_EQ(seen(), std::vector<std::string>{"PUT /v1/ideas/idea_1/like"});
    const auto put = entries("/v1/ideas/idea_1/like").front();
    EXPECT_EQ(body_of(put), R"({"liked":true})");
    // The command has no key member, so the daemon makes one itself, 43 characters long.
    EXPECT_EQ(header(put, "idempotency-key").value_or("").size(), 43u);

    standin_->reset();
    script("/v1/ideas/idea_1", 200, R"({"id":"idea_1","revision":5,"deleted":true})");
    answer = ask(idea(R"({"kind":"delete","key":"delete-key-0123456789"})"));
    ASSERT_NE(answer.find("idea"), nullptr) << json::to_text(answer);
    // Liked false and likes 0 stand for the deleted idea; nothing is read back, as the single
    // DELETE below confirms.
    EXPECT_EQ(json::to_text(*answer.find("idea")),
              R"({"playerId":)" + quote(player_) + R"(,"ideaId":"idea_1","liked":false,"likes":0,"viewer":null})");
    EXPECT_EQ(seen(), std::vector<std::string>{"DELETE /v1/ideas/idea_1"});
}

TEST_F(PlayerFeatures, KeylessRequestsNeverShareAKey) {
    std::set<std::string> keys;
    for (const char* action :
         {R"({"kind":"claim"})", R"({"kind":"claim","gameId":"g1:a.b_c-d"})",
          R"({"kind":"release","claimId":"claim_9"})", R"({"kind":"link","claimId":"claim_9","gameId":"game_1"})",
          R"({"kind":"delete_comment","commentId":"c_1"})"}) {
        standin_->reset();
        // The star entry answers the change, whose path differs from action to action. It is added
        // first and lasts for one request, so the GET after it falls to the second entry.
        script("/v1/ideas/idea_1*", 201, "{}");
        script("/v1/ideas/idea_1", 200, kIdea);
        auto answer = ask(idea(action));
        ASSERT_NE(answer.find("idea"), nullptr) << action << json::to_text(answer);
        const auto requests = own();
        ASSERT_EQ(requests.size(), 2u) << action;
        // A request without the header would add an empty string. The set must end with five
        // different keys for the five actions and no empty one; a repeated key could make the
        // platform take one action for a retry of another.
        keys.insert(header(requests[0], "idempotency-key").value_or(""));
        EXPECT_EQ(requests[1].find("method")->as_string(), "GET");
    }
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_FALSE(keys.contains(""));
}

TEST_F(PlayerFeatures, IdeaProblems) {
    struct Case {
        const char* what;
        std::string action;
        int status;  // of the first answer; 0: nothing may be sent
        std::string body;
        const char* expected;
    };
    // An error code nested under "error" is passed on if known, while a bare string there gives
    // the general conflict. A 204 does not count as success for a comment. An answer that
    // contradicts the request, such as liked false after asking for true, is an invalid_response.
    // The cases with status 0 fail the daemon's own checks: the key k12345678901234 has 15
    // characters, and the comment is blank once trimmed.
    const Case cases[] = {
        {"201 succeeds", R"({"kind":"comment","body":" hi ","key":"comment-key-012345"})", 201, "{}", ""},
        {"204", R"({"kind":"comment","body":"hi","key":"comment-key-012345"})", 204, "", "unavailable"},
        {"claim limit", R"({"kind":"claim"})", 409, R"({"error":{"code":"claim_limit"}})", "claim_limit"},
        {"top-level error", R"({"kind":"claim"})", 409, R"({"error":"idea_claimed"})", "conflict"},
        {"linked", R"({"kind":"link","claimId":"c1","gameId":"g1"})", 409,
         R"({"error":{"code":"game_already_linked"}})", "game_already_linked"},
        {"daily", R"({"kind":"claim"})", 429, R"({"error":{"code":"daily_limit"}})", "daily_limit"},
        {"like mismatch", R"({"kind":"like","liked":true})", 200, R"({"total":3,"liked":false})", "invalid_response"},
        {"revision 0", R"({"kind":"edit","expectedRevision":1,"key":"edit-key-0123456789"})", 200,
         R"({"id":"idea_1","revision":0,"deleted":false})", "invalid_response"},
        {"key of 15", R"({"kind":"comment","body":"hi","key":"k12345678901234"})", 0, "", "invalid_request"},
        {"blank comment", R"({"kind":"comment","body":" \n ","key":"comment-key-012345"})", 0, "", "invalid_request"},
        {"revision 0 asked", R"({"kind":"edit","expectedRevision":0,"key":"edit-key-0123456789"})", 0, "",
         "invalid_request"},
        {"game id with slash", R"({"kind":"claim","gameId":"a/b"})", 0, "", "invalid_request"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        if (c.status) {
            script("/v1/ideas/idea_1*", c.status, c.body);
        }
        // Serves the read that follows a successful change. For a refused change it stays unused
        // until the next reset.
        script("/v1/ideas/idea_1", 200, kIdea);
        auto answer = ask(idea(c.action));
        EXPECT_EQ(problem(answer), c.expected) << c.what << ": " << json::to_text(answer);
        if (!c.status) {
            EXPECT_TRUE(seen().empty()) << c.what;
        }
    }
    // An idea id may not contain a dot, although a game id may, as in g1:a.b_c-d above.
    auto answer = ask(idea(R"({"kind":"read"})", "idea.1"));
    EXPECT_EQ(problem(answer), "invalid_request");
    // Written out in full because idea() fills in the signed-in player.
    answer = ask(R"({"idea":{"player_id":"someone","idea_id":"idea_1","action":{"kind":"read"}}})");
    EXPECT_EQ(problem(answer), "sign_in_required");
}

// ---- idea_board ----

std::string slot(std::string_view url, std::string_view extra = "") {
    return R"({"imageId":"img_1","uploadUrl":)" + quote(url) + R"(,"method":"PUT")" + std::string(extra) + "}";
}

TEST_F(PlayerFeatures, BoardPostAndRefusals) {
    script("/v1/ideas", 201, R"({"id":"idea_new"})");
    auto answer =
        ask(board(R"({"kind":"post","title":" A title ","body":"Body ","tags":["Co-op "," puzzle","Rock & Roll"],)"
                  R"("imageIds":[],"key":"post-key-0123456789"})"));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    EXPECT_EQ(answer.find("reply")->find("ideaId")->as_string(), "idea_new");
    const auto post = entries("/v1/ideas").front();
    // The tags in the form the idea reader keeps.
    EXPECT_EQ(body_of(post), R"({"body":"Body","tags":["co-op","puzzle","rock-roll"],"title":"A title"})");
    EXPECT_EQ(header(post, "idempotency-key"), "post-key-0123456789");

    struct Case {
        const char* what;
        std::string action;
    };
    // Tags are compared in their final form: "Co-op" and "co op" both become co-op and count as a
    // duplicate. The nine image bytes encode to twelve characters, so cutting to eleven leaves an
    // incomplete last group. The jpeg case carries a PNG signature, so the declared type is
    // checked against the data. Nothing may be sent in these cases, not even the request for a
    // slot.
    const Case refused[] = {
        {"tags in case", R"({"kind":"post","title":"t","body":"","tags":["Puzzle","puzzle"],"imageIds":[],)"
                         R"("key":"post-key-0123456789"})"},
        {"tags by space", R"({"kind":"post","title":"t","body":"","tags":["puzzle","puzzle "],"imageIds":[],)"
                          R"("key":"post-key-0123456789"})"},
        {"tags one for the reader", R"({"kind":"post","title":"t","body":"","tags":["Co-op","co op"],"imageIds":[],)"
                                    R"("key":"post-key-0123456789"})"},
        {"gif", R"({"kind":"image","contentType":"image/gif","data":")" + base64_of(kPng + "x") + "\"}"},
        {"unpadded",
         R"({"kind":"image","contentType":"image/png","data":")" + base64_of(kPng + "x").substr(0, 11) + "\"}"},
        {"png as jpeg", R"({"kind":"image","contentType":"image/jpeg","data":")" + base64_of(kPng + "x") + "\"}"},
        {"five images", R"({"kind":"post","title":"t","body":"","tags":[],"imageIds":["a","b","c","d","e"],)"
                        R"("key":"post-key-0123456789"})"},
    };
    for (const auto& c : refused) {
        standin_->reset();
        EXPECT_EQ(problem(ask(board(c.action))), "invalid_request") << c.what;
        EXPECT_TRUE(seen().empty()) << c.what;
    }
}

// The post page's categories as the player chose them; the idea read back
// from the platform keeps every one of them.
TEST_F(PlayerFeatures, PostedCategoriesReadBackAsTags) {
    auto answer = ask(board(R"({"kind":"post","title":"Tag read-back","body":"","tags":["Action","Co-op"],)"
                            R"("imageIds":[],"key":"post-key-tags-0123456789"})"));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    const std::string id = answer.find("reply")->find("ideaId")->as_string();
    answer = daemon_->request(R"({"ideas":{"query":{"kind":"one","id":)" + quote(id) + "}}}");
    const json::Value* reply = answer.find("reply");
    ASSERT_NE(reply, nullptr) << json::to_text(answer);
    EXPECT_EQ(json::to_text(*reply->find("idea")->find("tags")), R"(["action","co-op"])");
}

TEST_F(PlayerFeatures, BoardImageUploadsToTheSlot) {
    std::string image = kPng;
    // 5,242,880 bytes are 5 * 1024 * 1024, the largest size accepted. The resize keeps the
    // signature at the front and fills the rest with 'p'.
    image.resize(5'242'880, 'p');
    const std::string upload = media_ + "/uploads/img_1?sig=abc";
    script("/v1/ideas/images", 200, slot(upload, R"(,"headers":{"Content-Type":"image/png","x-upload-token":"t1"})"));
    script("/uploads/img_1", 200, "");
    auto answer = ask(board(R"({"kind":"image","contentType":"image/png","data":")" + base64_of(image) + "\"}"));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    EXPECT_EQ(answer.find("reply")->find("imageId")->as_string(), "img_1");
    const auto slot_request = entries("/v1/ideas/images").front();
    // The length is that of the decoded image, not of the longer base64 text in the command.
    EXPECT_EQ(body_of(slot_request), R"({"byteLength":5242880,"contentType":"image/png"})");
    EXPECT_EQ(header(slot_request, "idempotency-key").value_or("").size(), 43u);
    const auto put = entries("/uploads/img_1").front();
    EXPECT_EQ(put.find("method")->as_string(), "PUT");
    // The query of the upload address must go out unchanged, since the address was issued together
    // with it.
    EXPECT_EQ(put.find("raw_query")->as_string(), "sig=abc");
    EXPECT_EQ(body_of(put), image);
    EXPECT_EQ(header(put, "x-upload-token"), "t1");
    // The upload address comes out of an answer, so the player's bearer token and the key stay
    // behind. Only the headers named by the slot go with the image.
    EXPECT_EQ(header(put, "authorization"), std::nullopt);
    EXPECT_EQ(header(put, "idempotency-key"), std::nullopt);

    standin_->reset();
    // One byte over the limit is refused before a slot is asked for.
    image.push_back('p');
    EXPECT_EQ(problem(ask(board(R"({"kind":"image","contentType":"image/png","data":")" + base64_of(image) + "\"}"))),
              "invalid_request");
    EXPECT_TRUE(seen().empty());
}

TEST_F(PlayerFeatures, BoardSlotRefusalsUploadNothing) {
    const std::string small = R"({"kind":"image","contentType":"image/png","data":")" + base64_of(kPng + "x") + "\"}";
    const std::string upload = media_ + "/uploads/img_1";
    // The address without its scheme, from which the cases build an http address and one with a
    // user name in it.
    const std::string https_host = upload.substr(std::string("https://").size());
    struct Case {
        const char* what;
        int status;
        std::string answer;
        const char* expected;
        // Whether the image is sent at all. In the last case the slot is sound and it is the
        // upload that fails, so one PUT is expected.
        bool uploads;
    };
    // The slot's answer is checked in full before the image leaves: scheme, user name, method, and
    // the names and values of the headers. A refusal of the slot itself keeps its meaning,
    // images_unavailable for 404 and rate_limited for 429.
    const Case cases[] = {
        {"http", 200, slot("http://" + https_host), "invalid_response", false},
        {"user name", 200, slot("https://me@" + https_host), "invalid_response", false},
        {"POST", 200, R"({"imageId":"img_1","uploadUrl":)" + quote(upload) + R"(,"method":"POST"})", "invalid_response",
         false},
        {"Authorization", 200, slot(upload, R"(,"headers":{"Authorization":"x"})"), "invalid_response", false},
        {"Transfer-Encoding", 200, slot(upload, R"(,"headers":{"Transfer-Encoding":"chunked"})"), "invalid_response",
         false},
        {"NUL", 200, slot(upload, R"(,"headers":{"x-a":"a\u0000b"})"), "invalid_response", false},
        {"slot 404", 404, "{}", "images_unavailable", false},
        {"slot 429", 429, "{}", "rate_limited", false},
        {"upload 403", 200, slot(upload), "unavailable", true},
    };
    for (const auto& c : cases) {
        standin_->reset();
        script("/v1/ideas/images", c.status, c.answer);
        script("/uploads/img_1", 403, "");
        EXPECT_EQ(problem(ask(board(small))), c.expected) << c.what;
        EXPECT_EQ(entries("/uploads/img_1").size(), c.uploads ? 1u : 0u) << c.what;
    }

    // Thirteen headers: the first twelve by name go.
    standin_->reset();
    std::string headers;
    // Runs from m down to a, so the headers arrive in reverse order. Taking the first twelve as
    // they came would drop x-a; taking them by name drops x-m, which the checks at the end tell
    // apart.
    for (char c = 'm'; c >= 'a'; --c) headers += std::string(",\"x-") + c + "\":\"" + c + "\"";
    // Each header was added with a comma in front, and substr(1) removes the first one.
    script("/v1/ideas/images", 200, slot(upload, R"(,"headers":{)" + headers.substr(1) + "}"));
    script("/uploads/img_1", 204, "");
    auto answer = ask(board(small));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    const auto put = entries("/uploads/img_1").front();
    EXPECT_EQ(header(put, "x-a"), "a");
    EXPECT_EQ(header(put, "x-l"), "l");
    EXPECT_EQ(header(put, "x-m"), std::nullopt);
}

TEST_F(PlayerFeatures, BoardListsAndCandidates) {
    const std::string idea_item =
        R"({"id":"idea_1","title":"T","body":"B","tags":[],"likeCount":1,"createdAt":"2026-01-02T03:04:05Z",)"
        R"("status":"open","activeClaimCount":0,"madeCount":0,"commentCount":0})";
    // Of the three entries only the active claim is kept; the lost one and the bare 5 are skipped
    // without spoiling the page. An empty nextCursor means no further page and comes out as null.
    script("/v1/me/idea-claims", 200,
           R"({"items":[{"claim":{"state":"active","deadlineAt":"2026-02-01T00:00:00Z"},"idea":)" + idea_item +
               R"(},{"claim":{"state":"lost","deadlineAt":"x"},"idea":)" + idea_item + R"(},5],"nextCursor":""})");
    auto answer = ask(board(R"({"kind":"mine","list":"claims","cursor":"c 1"})"));
    const json::Value* reply = answer.find("reply");
    ASSERT_NE(reply, nullptr) << json::to_text(answer);
    ASSERT_EQ(reply->find("items")->as_array().size(), 1u) << json::to_text(answer);
    EXPECT_EQ(reply->find("items")->as_array()[0].find("claim")->find("state")->as_string(), "active");
    EXPECT_TRUE(reply->find("nextCursor")->is_null());
    // The cursor "c 1" is form-encoded, so its blank becomes a plus sign.
    EXPECT_EQ(entries("/v1/me/idea-claims").front().find("raw_query")->as_string(), "cursor=c+1");

    standin_->reset();
    std::string many;
    // 51 entries are too many for one page. The whole answer is then refused instead of being cut
    // short.
    for (int i = 0; i < 51; ++i) many += (i ? "," : "") + idea_item;
    script("/v1/me/idea-likes", 200, R"({"items":[)" + many + "]}");
    EXPECT_EQ(problem(ask(board(R"({"kind":"mine","list":"likes"})"))), "invalid_response");

    standin_->reset();
    script("/v1/me/idea-link-candidates", 200, R"({"items":[]})");
    answer = ask(board(R"({"kind":"candidates","ideaId":"idea_1"})"));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    EXPECT_TRUE(answer.find("reply")->find("games")->as_array().empty());
    EXPECT_EQ(entries("/v1/me/idea-link-candidates").front().find("raw_query")->as_string(), "ideaId=idea_1");
}

// ---- onboarding ----

constexpr std::string_view kProfile = R"({"handle":"nova","displayName":"Nova","version":2,"needsProfileSetup":false})";

TEST_F(PlayerFeatures, OnboardingUpdateShowsOnTheAccount) {
    // The PATCH is answered with an empty object, so the new name and version can only come from
    // the read that takes the second entry.
    script("/v1/identity/me/profile", 200, "{}");
    script("/v1/identity/me/profile", 200,
           R"({"handle":"nova","displayName":"Nova Prime","version":3,"needsProfileSetup":false})");
    script("/v1/identity/me/age-declaration", 200, R"({"ageBand":"adult"})");
    auto answer =
        ask(command("onboarding", R"({"kind":"update_profile","displayName":"Nova Prime","expectedVersion":2})"));
    const json::Value* snapshot = answer.find("onboarding");
    ASSERT_NE(snapshot, nullptr) << json::to_text(answer);
    EXPECT_EQ(snapshot->find("profile")->find("displayName")->as_string(), "Nova Prime");
    EXPECT_EQ(snapshot->find("ageBand")->as_string(), "adult");
    const auto patch = entries("/v1/identity/me/profile").front();
    EXPECT_EQ(patch.find("method")->as_string(), "PATCH");
    EXPECT_EQ(body_of(patch), R"({"displayName":"Nova Prime","expectedVersion":2})");
    // The account follows the changed profile at once, without a new sign-in.
    auto account = ask(R"("account_watch")");
    const json::Value* player = account.find("account")->find("player");
    ASSERT_NE(player, nullptr) << json::to_text(account);
    EXPECT_EQ(player->find("name")->as_string(), "Nova Prime");
    EXPECT_EQ(player->find("handle")->as_string(), "nova");
}

TEST_F(PlayerFeatures, OnboardingProblems) {
    struct Case {
        const char* what;
        std::string action;
        int status;  // of the change; 0: nothing may be sent
        std::string body;
        const char* expected;
    };
    // Dates must exist and be written with two-digit months and days. 9223372036854775808 is 2^63,
    // one more than a signed 64-bit number holds. A 409 is read by its code: a known one is passed
    // on, an unknown one gives unavailable, and an empty body is an invalid_response.
    const Case cases[] = {
        {"30 February", R"({"kind":"save_birthday","birthday":"2000-02-30"})", 0, "", "invalid_request"},
        {"short form", R"({"kind":"save_birthday","birthday":"2000-2-3"})", 0, "", "invalid_request"},
        {"blank name", R"({"kind":"update_profile","displayName":"  ","expectedVersion":1})", 0, "", "invalid_request"},
        {"version 2^63", R"({"kind":"update_profile","displayName":"N","expectedVersion":9223372036854775808})", 0, "",
         "invalid_request"},
        {"handle taken", R"({"kind":"setup_profile","handle":"nova","displayName":"N","expectedVersion":1})", 409,
         R"({"error":{"code":"handle_taken"}})", "handle_taken"},
        {"409 without body", R"({"kind":"setup_profile","handle":"nova","displayName":"N","expectedVersion":1})", 409,
         "", "invalid_response"},
        {"409 other", R"({"kind":"setup_profile","handle":"nova","displayName":"N","expectedVersion":1})", 409,
         R"({"error":{"code":"other"}})", "unavailable"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        if (c.status) {
            // The star covers the profile and the age declaration alike, so the cases need not say
            // which of the two their change goes to.
            script("/v1/identity/me/*", c.status, c.body);
        }
        EXPECT_EQ(problem(ask(command("onboarding", c.action))), c.expected) << c.what;
        if (!c.status) {
            EXPECT_TRUE(seen().empty()) << c.what;
        }
    }
    standin_->reset();
    // A null handle contradicts needsProfileSetup being false, so the answer is not accepted as a
    // profile.
    script("/v1/identity/me/profile", 200,
           R"({"handle":null,"displayName":"N","version":1,"needsProfileSetup":false})");
    EXPECT_EQ(problem(ask(command("onboarding", R"({"kind":"read"})"))), "invalid_response");
}

TEST_F(PlayerFeatures, OnboardingOneAtATime) {
    // Sent directly because script() has no delay. The two seconds keep the first read waiting
    // while the second is asked.
    standin_->call(
        "POST", "/script",
        R"({"path": "/v1/identity/me/profile", "status": 200, "delay_ms": 2000, "body": )" + quote(kProfile) + "}");
    script("/v1/identity/me/age-declaration", 200, "{}");
    auto first = std::async(std::launch::async, [] { return ask(command("onboarding", R"({"kind":"read"})")); });
    // The first holds the lock once its request is at the platform.
    ASSERT_TRUE(
        testing::eventually([] { return standin_->log().find("/v1/identity/me/profile") != std::string::npos; }));
    // The second command is turned away at once and not queued. The first still finishes normally,
    // and an age declaration without a band gives a null ageBand.
    EXPECT_EQ(problem(ask(command("onboarding", R"({"kind":"read"})"))), "busy");
    auto answer = first.get();
    ASSERT_NE(answer.find("onboarding"), nullptr) << json::to_text(answer);
    EXPECT_TRUE(answer.find("onboarding")->find("ageBand")->is_null());
}

// The birthday against the daemon's own local date, far east and far west
// of UTC; `date` tells the test what day it is there.
TEST(OnboardingBirthday, AgainstTheLocalDate) {
    // The signs in these names are reversed: Etc/GMT-14 is 14 hours ahead of UTC and Etc/GMT+11 is
    // 11 hours behind. With 25 hours between them, the two zones never share a date, so a daemon
    // that used the UTC date would be wrong in at least one of them.
    for (const char* zone : {"Etc/GMT-14", "Etc/GMT+11"}) {
        PlatformStandIn standin;
        TempDir home;
        ::setenv("TZ", zone, 1);
        // TZ is set before the daemon is created and removed after it has started. The shell
        // commands below therefore name the zone themselves.
        LiveDaemon daemon(standin, home.path() / "data");
        const std::string player = daemon.seed_session().user_id;
        ASSERT_TRUE(daemon.start_signed_in());
        ::unsetenv("TZ");
        const std::string prefix = "TZ=" + std::string(zone) + " date ";
        const std::string today = testing::shell_output(prefix + "+%F");
        const std::string tomorrow = testing::shell_output(prefix + "-d tomorrow +%F");
        auto ask_birthday = [&](const std::string& day) {
            return daemon.request(R"({"onboarding":{"player_id":)" + quote(player) +
                                  R"(,"action":{"kind":"save_birthday","birthday":)" + quote(day) + "}}}");
        };
        // Tomorrow is refused without a script, because the daemon decides this alone. Today is
        // still a valid birthday, so the limit lies exactly between the two days.
        const std::string refused = ask_birthday(tomorrow).find("problem")->as_string();
        EXPECT_EQ(refused, "invalid_request") << zone;
        standin.script(R"({"path": "/v1/identity/me/profile", "status": 200, "body": )" + quote(kProfile) + "}");
        // Two answers for this path: one for saving the birthday, one for reading the declaration
        // back.
        standin.script(R"({"path": "/v1/identity/me/age-declaration", "status": 200, "body": "{}", "times": 2})");
        auto answer = ask_birthday(today);
        EXPECT_NE(answer.find("onboarding"), nullptr) << zone << json::to_text(answer);
    }
}

// ---- settings ----

TEST_F(PlayerFeatures, SettingsPreferences) {
    script("/v1/identity/me/preferences", 200, R"({"language":"en-us","contentRegion":"europe","version":8})");
    auto answer = ask(command(
        "settings", R"({"kind":"save_preferences","language":"en-us","contentRegion":"europe","expectedVersion":7})"));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    // The version is the 8 from the platform's answer, not the 7 that was sent as expected.
    EXPECT_EQ(answer.find("reply")->find("version")->as_number().u, 8u);
    EXPECT_EQ(body_of(entries("/v1/identity/me/preferences").front()),
              R"({"language":"en-us","contentRegion":"europe","expectedVersion":7})");

    // Language and region have to be in lower case already; the daemon refuses en-US and Europe
    // instead of converting them. The third action has a version of 2^63, and the last a key with
    // a dot in it.
    for (const char* action :
         {R"({"kind":"save_preferences","language":"en-US","contentRegion":"europe","expectedVersion":7})",
          R"({"kind":"save_preferences","language":"en","contentRegion":"Europe","expectedVersion":7})",
          R"({"kind":"save_preferences","language":"en","contentRegion":"","expectedVersion":9223372036854775808})",
          R"({"kind":"set_idea_email","enabled":true,"key":"k.12345678901234"})"}) {
        standin_->reset();
        EXPECT_EQ(problem(ask(command("settings", action))), "invalid_request") << action;
        EXPECT_TRUE(seen().empty()) << action;
    }
    standin_->reset();
    // The region is checked in answers as well, so a value the daemon does not know is not handed
    // to the client.
    script("/v1/identity/me/preferences", 200, R"({"language":"en","contentRegion":"antarctica","version":1})");
    EXPECT_EQ(problem(ask(command("settings", R"({"kind":"preferences"})"))), "invalid_response");
}

TEST_F(PlayerFeatures, SettingsIdeaEmail) {
    constexpr std::string_view kPath = "/v1/social/notification-preferences";
    // The setting is changed by reading first and writing after: the first entry answers the read,
    // the second the write.
    script(kPath, 200,
           R"({"revision":4,"ideaUpdatesEmail":false,"friendRequestPush":true,"friendAcceptedPush":false,)"
           R"("commentReplyPush":true})");
    script(kPath, 200, R"({"revision":5,"ideaUpdatesEmail":true})");
    auto answer = ask(command("settings", R"({"kind":"set_idea_email","enabled":true,"key":"email-key-0123456"})"));
    ASSERT_NE(answer.find("reply"), nullptr) << json::to_text(answer);
    EXPECT_TRUE(answer.find("reply")->find("enabled")->as_bool());
    const auto calls = entries(kPath);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(header(calls[0], "idempotency-key"), std::nullopt);
    EXPECT_EQ(header(calls[1], "idempotency-key"), "email-key-0123456");
    // The write repeats the three push settings as they were read and sends revision 4 as the
    // expected one. Only ideaUpdatesEmail differs, so the player's other choices are kept.
    EXPECT_EQ(body_of(calls[1]), R"({"ideaUpdatesEmail":true,"expectedRevision":4,"friendRequestPush":true,)"
                                 R"("friendAcceptedPush":false,"commentReplyPush":true})");

    standin_->reset();
    // commentReplyPush is absent. The daemon would have to make up a value to write it back, so it
    // stops after the read, and the log holds one request.
    script(kPath, 200,
           R"({"revision":4,"ideaUpdatesEmail":false,"friendRequestPush":true,"friendAcceptedPush":false})");
    EXPECT_EQ(
        problem(ask(command("settings", R"({"kind":"set_idea_email","enabled":true,"key":"email-key-0123456"})"))),
        "invalid_response");
    EXPECT_EQ(entries(kPath).size(), 1u);

    standin_->reset();
    script(kPath, 200,
           R"({"revision":4,"ideaUpdatesEmail":false,"friendRequestPush":true,"friendAcceptedPush":false,)"
           R"("commentReplyPush":true})");
    // The settings changed between read and write. The daemon reports the conflict and does not
    // try again by itself.
    script(kPath, 409, "{}");
    EXPECT_EQ(
        problem(ask(command("settings", R"({"kind":"set_idea_email","enabled":true,"key":"email-key-0123456"})"))),
        "version_conflict");
}

// ---- referrals ----

TEST_F(PlayerFeatures, ReferralInvitations) {
    constexpr std::string_view kProgress =
        R"({"handle":"nova","inviteUrl":"https://vantor.games/r/nova","referredCount":2,"goal":5,)"
        R"("invitationsRemainingToday":3,"stamp":{"state":"pending"}})";
    struct Case {
        int status;
        const char* expected;  // "" for a snapshot
        bool already;
    };
    // The status alone tells the outcomes apart: 200 means the friend had already been invited,
    // 202 that the invitation is new. A 201 is neither and is not taken as success.
    for (const Case& c : {Case{200, "", true}, Case{202, "", false}, Case{201, "unavailable", false}}) {
        standin_->reset();
        script("/v1/referrals/invitations", c.status, R"({"email":"Friend@Example.test"})");
        script("/v1/referrals/me", 200, kProgress);
        // The blanks around the address are removed, but its capital letters are kept.
        auto answer = ask(command("referrals", R"({"kind":"invite","email":"  Friend@Example.test "})"));
        EXPECT_EQ(problem(answer), c.expected) << c.status;
        // The expected problem is not empty, so there is no snapshot to look into.
        if (*c.expected) continue;
        const json::Value* invitation = answer.find("referrals")->find("invitation");
        EXPECT_EQ(invitation->find("alreadyInvited")->as_bool(), c.already) << c.status;
        const auto sent = entries("/v1/referrals/invitations").front();
        EXPECT_EQ(body_of(sent), R"({"email":"Friend@Example.test"})");
        EXPECT_EQ(header(sent, "idempotency-key"), std::nullopt);
    }
    standin_->reset();
    // Two @ signs are refused by the daemon itself, before anything is sent.
    EXPECT_EQ(problem(ask(command("referrals", R"({"kind":"invite","email":"a@b@c"})"))), "invalid_email");
    EXPECT_TRUE(seen().empty());
    script("/v1/referrals/me", 200,
           R"({"referredCount":0,"goal":0,"invitationsRemainingToday":0,"stamp":{"state":"locked"}})");
    EXPECT_EQ(problem(ask(command("referrals", R"({"kind":"read"})"))), "invalid_response");
}

// ---- the stand-in's own services, unscripted ----

// A new player's way through, each answer from the stand-in's state: the
// birthday and profile, the preferences, an image posted with an idea, a
// like and a claim, the lists, and two invitations of one friend.
TEST(PlayerFeaturesFlow, OnTheStandInsOwnServices) {
    PlatformStandIn standin;
    TempDir home;
    LiveDaemon daemon(standin, home.path() / "data");
    const std::string player = daemon.seed_session().user_id;
    ASSERT_TRUE(daemon.start_signed_in());
    // The rest of the command is given as members, not as one action, because the idea command has
    // an idea_id beside its action.
    auto ask = [&](std::string_view name, const std::string& rest) {
        return daemon.request("{" + quote(name) + R"(:{"player_id":)" + quote(player) + "," + rest + "}}");
    };
    // Throws with the answer's text when the member is absent, so the failure shows what came
    // instead of ending in a null pointer. The reference points into the answer and is no longer
    // valid once that variable is assigned again.
    auto ok = [](const json::Value& answer, std::string_view member) -> const json::Value& {
        const json::Value* found = answer.find(member);
        if (!found) throw std::runtime_error(json::to_text(answer));
        return *found;
    };

    json::Value answer = ask("onboarding", R"("action":{"kind":"save_birthday","birthday":"2000-01-01"})");
    EXPECT_EQ(ok(answer, "onboarding").find("ageBand")->as_string(), "adult");
    answer = ask("onboarding",
                 R"("action":{"kind":"setup_profile","handle":"nova_x","displayName":"Nova","expectedVersion":1})");
    EXPECT_EQ(ok(answer, "onboarding").find("profile")->find("handle")->as_string(), "nova_x");
    // The setup above was made against version 1 and moved the profile on, so expecting 1 again
    // has to conflict.
    answer = ask("onboarding", R"("action":{"kind":"update_profile","displayName":"Nova","expectedVersion":1})");
    EXPECT_EQ(ok(answer, "problem").as_string(), "version_conflict");

    answer =
        ask("settings",
            R"("action":{"kind":"save_preferences","language":"pt-br","contentRegion":"europe","expectedVersion":1})");
    // The new player's preferences start at version 1, and the save raises them to 2.
    EXPECT_EQ(ok(answer, "reply").find("version")->as_number().u, 2u);
    answer = ask("settings", R"("action":{"kind":"set_idea_email","enabled":false,"key":"email-key-0123456"})");
    EXPECT_FALSE(ok(answer, "reply").find("enabled")->as_bool());

    const std::string png = base64_of(kPng + std::string(1000, 'p'));
    answer = ask("idea_board", R"("action":{"kind":"image","contentType":"image/png","data":")" + png + "\"}");
    // Copied into a string because the answer is overwritten by the post that uses the id.
    const std::string image = ok(answer, "reply").find("imageId")->as_string();
    answer =
        ask("idea_board", R"("action":{"kind":"post","title":"Sky gardens","body":"Tend islands.","tags":["garden"],)"
                          R"("imageIds":[)" +
                              quote(image) + R"(],"key":"post-key-0123456789"})");
    const std::string idea = ok(answer, "reply").find("ideaId")->as_string();
    auto idea_action = [&](const std::string& action) {
        return ask("idea", R"("idea_id":)" + quote(idea) + R"(,"action":)" + action);
    };
    answer = idea_action(R"({"kind":"like","liked":true})");
    EXPECT_EQ(ok(answer, "idea").find("likes")->as_number().u, 1u);
    answer = idea_action(R"({"kind":"claim"})");
    // The first claim is read back with an id of its own. The second one is refused, and comparing
    // its whole text fixes the version number and the order of the members too.
    EXPECT_EQ(ok(answer, "idea").find("viewer")->find("ownClaimId")->kind(), json::Kind::string);
    answer = idea_action(R"({"kind":"claim"})");
    EXPECT_EQ(json::to_text(answer), R"({"state":"idea_rejected","version":16,"problem":"already_claimed"})");

    answer = ask("idea_board", R"("action":{"kind":"mine","list":"claims"})");
    // The claim and the like made above must each show up as one entry in their own list.
    ASSERT_EQ(ok(answer, "reply").find("items")->as_array().size(), 1u);
    answer = ask("idea_board", R"("action":{"kind":"mine","list":"likes"})");
    ASSERT_EQ(ok(answer, "reply").find("items")->as_array().size(), 1u);

    // The same friend is invited twice, and only the second answer says already invited. The
    // handle in both is the one chosen in the profile step, so the services share one player.
    for (bool again : {false, true}) {
        answer = ask("referrals", R"("action":{"kind":"invite","email":"friend@example.test"})");
        const json::Value& snapshot = ok(answer, "referrals");
        EXPECT_EQ(snapshot.find("invitation")->find("alreadyInvited")->as_bool(), again);
        EXPECT_EQ(snapshot.find("handle")->as_string(), "nova_x");
    }
}

}  // namespace
}  // namespace vantor
