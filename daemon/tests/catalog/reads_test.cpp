// The catalogue's comment, update, store-item, item-list, idea and picture
// reads against the platform stand-in, each checked in its request log.

#include <iterator>

#include "catalog/catalog.h"
#include "catalog_fixture.h"
#include "tests/support/temp_dir.h"

namespace vantor::catalog {
namespace {

class ReadsTest : public CatalogTest {
protected:
    // One logged request: its path, query as sent and bearer credential.
    struct Asked {
        std::string path;
        // Kept undecoded, so that the tests can tell "%2F" and "+" from the characters they stand
        // for.
        std::string query;
        // The whole header value, "Bearer " included; nullopt when the request carried none.
        std::optional<std::string> bearer;
        std::optional<std::string> accept;
        bool operator==(const Asked&) const = default;
    };
    // The logged requests in log order. Requests sent together may be logged in any order, so
    // tests of such reads compare only the entries whose place is fixed.
    static std::vector<Asked> asked() {
        std::vector<Asked> out;
        // Held in a local so that the array the loop walks outlives the loop.
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            out.push_back({entry.find("path")->as_string(), entry.find("raw_query")->as_string(),
                           header(entry, "authorization"), header(entry, "accept")});
        }
        return out;
    }
    // Scripts an answer with a binary body. The script is JSON text, so the bytes travel as hex.
    // The path and type go in unescaped and must hold no quote or backslash; `extra` is pasted
    // before the closing brace and must start with a comma.
    static void answer_body(const std::string& path, const std::string& type, const std::string& hex,
                            const std::string& extra = "") {
        script(R"({"path":")" + path + R"(","headers":[["Content-Type",")" + type + R"("]],"body_hex":")" + hex + "\"" +
               extra + "}");
    }
    // The maximum number of requests that were in flight at once.
    static std::size_t most_in_flight() {
        // Each finished request gives +1 at its start and -1 at its end, and the highest running
        // sum is the answer. Spans 0 to 2 and 1 to 3 give the sums 1, 2, 1, 0, so 2.
        std::vector<std::pair<double, int>> events;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) {
            const json::Value* end = entry.find("end");
            // A request with no end yet is left out whole: its +1 alone would raise the sum for
            // good.
            if (!end) continue;
            events.emplace_back(std::stod(entry.find("time")->as_number().text), +1);
            events.emplace_back(std::stod(end->as_number().text), -1);
        }
        // Pairs sort by time and then by step, and -1 comes before +1, so two requests back to
        // back do not count as overlapping.
        std::ranges::sort(events);  // an end before a start at the same instant
        int now = 0, most = 0;
        for (const auto& [at, step] : events) most = std::max(most, now += step);
        return static_cast<std::size_t>(most);
    }
    // Checks both kind and message, so that an InvalidData error raised for another reason does
    // not pass as a refused answer.
    static bool is_invalid(const platform::IoError& error) {
        return error.kind() == platform::ErrorKind::InvalidData && error.message() == "invalid public catalog response";
    }
    // A separate client with the token; catalog_ itself stays anonymous, so one test can use both.
    PublicCatalog signed_in() const { return catalog_.with_access_token("tok-7"); }
};

std::string hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Read as unsigned, since a byte above 0x7F in a signed char would shift to a negative index.
    // 0xAF gives index 10 and then 15, so "af".
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// One visible comment with the id comment_<n>. The game is a parameter so that a page can carry a
// comment that belongs to another game.
std::string comment_json(const std::string& game, int n) {
    return R"({"id":"comment_)" + std::to_string(n) + R"(","gameId":")" + game +
           R"(","state":"visible","authorDisplayName":"P","bodyMarkdown":"Hi","score":1,"replyCount":0,"createdAt":"2025-01-01T10:00:00Z","revision":1})";
}
// A page of `count` comments numbered from 0, whose total equals the count. `more` is pasted after
// the total and must start with a comma, as the cursor cases do.
std::string comment_page(int count, const std::string& game = "game_sample", const std::string& more = "") {
    std::string items;
    for (int i = 0; i < count; ++i) items += (i ? "," : "") + comment_json(game, i);
    return R"({"items":[)" + items + R"(],"total":)" + std::to_string(count) + more + "}";
}

// ---- Comments ----

TEST_F(ReadsTest, CommentPagesAndReplies) {
    auto page = run(catalog_.game_comments_page("game_sample", CommentsQuery{}));
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(page->total, 3u);
    ASSERT_EQ(page->items.size(), 3u);
    EXPECT_EQ(page->items[0].author, "Player 1");
    EXPECT_TRUE(page->items[0].edited);
    // An item whose second and third fields come out as nullopt still keeps its place in the page.
    EXPECT_EQ(page->items[2],
              (GameComment{"comment_3", std::nullopt, std::nullopt, 3, 0, "2025-01-03T10:00:00Z", false}));
    EXPECT_EQ(page->next_cursor, "comments_2");

    standin_->reset();
    // A parent comment turns the read into one of its replies, under a longer path. The cursor is
    // form-encoded: "c/1 2" is sent as "c%2F1+2".
    const CommentsQuery replies{CommentSort::top, "c/1 2", "comment_9"};
    auto answer = run(signed_in().game_comments_page("game_sample", replies));
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->items.size(), 1u);
    EXPECT_EQ(asked(), (std::vector<Asked>{{"/v1/store/games/game_sample/comments/comment_9/replies",
                                            "cursor=c%2F1+2&limit=10&sort=top", "Bearer tok-7", "*/*"}}));
}

// Puts one scripted page at a time before the client. A page breaking a rule is refused whole: one
// comment of another game fails it, and is not just left out.
TEST_F(ReadsTest, CommentPageAnswers) {
    struct Case {
        const char* what;
        std::string body;
        bool ok;
    };
    // The page may hold the 10 comments asked for and no more, a cursor 2048 bytes, and a total
    // 2^53 - 1, the last integer before doubles start to skip some.
    const Case cases[] = {
        {"ten", comment_page(10), true},
        {"eleven", comment_page(11), false},
        {"another game's comment", comment_page(2, "game_orbit"), false},
        {"cursor 2048", comment_page(1, "game_sample", R"(,"nextCursor":")" + std::string(2048, 'c') + "\""), true},
        {"cursor 2049", comment_page(1, "game_sample", R"(,"nextCursor":")" + std::string(2049, 'c') + "\""), false},
        {"total 2^53", R"({"items":[],"total":9007199254740992})", false},
        {"total 2^53 - 1", R"({"items":[],"total":9007199254740991})", true},
        {"empty cursor", comment_page(1, "game_sample", R"(,"nextCursor":"")"), true},
        {"text after the value", comment_page(1) + " x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the script of the case before, so that each body is the only answer for the path.
        standin_->reset();
        answer_json("/v1/store/games/game_sample/comments", c.body);
        auto page = run(catalog_.game_comments_page("game_sample", CommentsQuery{}));
        EXPECT_EQ(page.has_value(), c.ok);
        if (!page) {
            EXPECT_TRUE(is_invalid(page.error()));
        } else if (std::string_view(c.what) == "empty cursor") {
            // The page is accepted either way here, so the cursor needs its own check: an empty
            // one must come out as none, since the comments read refuses "" as a cursor.
            EXPECT_EQ(page->next_cursor, std::nullopt);
        }
    }
}

// Bad arguments fail in the client. An empty cursor is refused by the comment and update-history
// reads, while the store-item and idea reads take it as no cursor, as later tests show.
TEST_F(ReadsTest, CommandFormsRefuseBeforeAnyRequest) {
    // One byte over the 2048 that a comment page may hand out as its next cursor.
    const std::string long_cursor(2049, 'c');
    // The lambdas capture by reference and run in the loop below, while long_cursor and the
    // fixture are still alive.
    std::vector<std::pair<const char*, std::function<bool()>>> cases{
        {"comments: bad game", [&] { return !run(catalog_.game_comments_page("a/b", CommentsQuery{})); }},
        {"comments: empty cursor",
         [&] {
             return !run(catalog_.game_comments_page("game_sample", CommentsQuery{CommentSort::new_, "", {}}));
         }},
        {"comments: long cursor",
         [&] {
             return !run(catalog_.game_comments_page("game_sample", CommentsQuery{CommentSort::new_, long_cursor, {}}));
         }},
        {"comments: bad parent",
         [&] {
             return !run(catalog_.game_comments_page("game_sample", CommentsQuery{CommentSort::new_, {}, "c 1"}));
         }},
        {"updates: bad game", [&] { return !run(catalog_.game_update_history("", std::nullopt)); }},
        {"updates: empty cursor", [&] { return !run(catalog_.game_update_history("game_sample", "")); }},
        {"updates: long cursor", [&] { return !run(catalog_.game_update_history("game_sample", long_cursor)); }},
        {"store items: bad game", [&] { return !run(catalog_.game_store_items("-game", std::nullopt)); }},
        {"store items: long cursor", [&] { return !run(catalog_.game_store_items("game_sample", long_cursor)); }},
        {"item list: long cursor", [&] { return !run(catalog_.store_items(long_cursor)); }},
        {"ideas: long cursor",
         [&] {
             return !run(catalog_.ideas(ideas::List{ideas::IdeaSort::top, std::nullopt, long_cursor}));
         }},
        {"one idea: bad id", [&] { return !run(catalog_.ideas(ideas::One{"idea/1"})); }},
    };
    for (const auto& [what, refused] : cases) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(refused());
    }
    // A request that went out and failed would satisfy the loop as well; only the empty log shows
    // that the refusals came first.
    EXPECT_EQ(logged(), 0u);
}

// ---- Updates ----

std::string update_json(int n, bool note = true) {
    std::string out =
        R"({"activationId":"act_)" + std::to_string(n) + R"(","reason":"release","activatedAt":"2025-02-01T09:00:00Z")";
    if (note) out += R"(,"releaseNote":{"title":"Short )" + std::to_string(n) + R"(","markdown":"short"})";
    return out + "}";
}

TEST_F(ReadsTest, UpdatesWithTheirNotes) {
    // 25 entries with the command's limit of 20: 20 updates, 20 notes.
    std::string items;
    for (int i = 0; i < 25; ++i) items += (i ? "," : "") + update_json(i);
    // A next cursor of 2049 bytes does not fail this page, unlike a comment page.
    answer_json("/v1/store/games/game_sample/updates",
                R"({"items":[)" + items + R"(],"nextCursor":")" + std::string(2049, 'n') + "\"}");
    auto history = run(catalog_.game_update_history("game_sample", "u 2"));
    ASSERT_TRUE(history) << history.error().message();
    ASSERT_EQ(history->items.size(), 20u);
    EXPECT_EQ(history->next_cursor, std::nullopt) << "an over-long cursor is dropped, not a failure";
    const auto all = asked();
    // One request for the page and one for each of the 20 updates kept; the five cut off cost
    // none.
    ASSERT_EQ(all.size(), 21u);
    // Only the page's request has a fixed place in the log, because the notes are asked for
    // together.
    EXPECT_EQ(all[0], (Asked{"/v1/store/games/game_sample/updates", "limit=20&cursor=u+2", std::nullopt, "*/*"}));
    // The updates keep the page's order, whichever note comes back first.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(history->items[i].id, "act_" + std::to_string(i));
    // The page said "Short 19", so this title can only come from the update's own note read.
    EXPECT_EQ(history->items[19].title, "Update 19");

    // Notes: one arrives late, one fails, one is long, one update has none.
    // Every answer waits a second, so the notes' overlap shows in the log,
    // however busy the machine is.
    standin_->reset();
    standin_->call("POST", "/delay", R"({"ms":1000})");
    // Five entries, of which the last has a space in its id: it is left out by itself and the
    // other four stay.
    answer_json("/v1/store/games/game_sample/updates",
                R"({"items":[)" + update_json(1) + "," + update_json(2) + "," + update_json(3) + "," +
                    update_json(4, false) + R"(,{"activationId":"bad id","reason":"r","activatedAt":"t"}]})");
    // This note has a title but no markdown, so its update ends with the note's title and no text.
    answer_json("/v1/store/games/game_sample/updates/act_1", R"({"releaseNote":{"title":"Late"}})",
                R"(,"delay_ms":300)");
    // A note that fails leaves the update in the list, with the page's "Short 2" as its title. The
    // page's own "short" text is not used in its place, so the markdown is nullopt.
    script(json_answer("/v1/store/games/game_sample/updates/act_2", 500, "application/json"));
    answer_json("/v1/store/games/game_sample/updates/act_3",
                R"({"releaseNote":{"title":"Long","markdown":"  )" + std::string(25'000, 'm') + R"(  "}})");
    auto notes = run(signed_in().game_updates("game_sample", std::nullopt, 20));
    ASSERT_TRUE(notes) << notes.error().message();
    ASSERT_EQ(notes->items.size(), 4u);
    EXPECT_EQ(notes->items[0], (Update{"act_1", "release", "2025-02-01T09:00:00Z", "Late", std::nullopt}));
    EXPECT_EQ(notes->items[1], (Update{"act_2", "release", "2025-02-01T09:00:00Z", "Short 2", std::nullopt}));
    // The spaces are trimmed before the cut to 20,000. Cutting first would spend two places on the
    // leading spaces and leave 19,998 letters.
    EXPECT_EQ(notes->items[2].markdown, std::string(20'000, 'm'));
    EXPECT_EQ(notes->items[3], (Update{"act_4", "release", "2025-02-01T09:00:00Z", std::nullopt, std::nullopt}));
    const auto requests = asked();
    // The page and the notes of act_1, act_2 and act_3; act_4 has none and the entry with the bad
    // id is gone.
    ASSERT_EQ(requests.size(), 4u) << "no request for an update without a note";
    for (const auto& request : requests) EXPECT_EQ(request.bearer, "Bearer tok-7");
    EXPECT_EQ(requests[0].query, "limit=20");
    // The three notes were asked for together: all before the late one ended.
    EXPECT_EQ(most_in_flight(), 3u);
}

// Notes may fail one by one, but the page itself may not: without it there is no list to give.
TEST_F(ReadsTest, AFailedUpdatePageFails) {
    script(json_answer("/v1/store/games/game_sample/updates", 500, "application/json"));
    auto history = run(catalog_.game_update_history("game_sample", std::nullopt));
    ASSERT_FALSE(history);
    EXPECT_TRUE(is_invalid(history.error()));
    // The status is fine this time, but items is an object where an array is needed.
    answer_json("/v1/store/games/game_sample/updates", R"({"items":{}})");
    EXPECT_FALSE(run(catalog_.game_update_history("game_sample", std::nullopt)));
}

// ---- Store items ----

class StoreItemsTest : public ReadsTest {
protected:
    static void SetUpTestSuite() {
        ReadsTest::SetUpTestSuite();
        pages_ = new testing::TempDir();
        const std::string command = "/usr/bin/python3 " + std::string(VANTOR_SOURCE_DIR) +
                                    "/tests/platform/store_fixtures.py " + std::string(VANTOR_SOURCE_DIR) +
                                    "/daemon/src/platform_protocol " + pages_->path().string() + " " + api() + " " +
                                    cdn_;
        // The pages must exist before any test runs, so a failing script fails the suite's set-up.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Undoes the set-up in reverse order; deleting pages_ ends the directory's lifetime.
    static void TearDownTestSuite() {
        delete pages_;
        ReadsTest::TearDownTestSuite();
    }
    static std::string page(const std::string& name) {
        // Opened as binary so that the protobuf bytes arrive unchanged.
        std::ifstream in(pages_->path() / "pages" / (name + ".pb"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Static because the suite's set-up has no test object, and a pointer so that the set-up and
    // tear-down decide how long the directory lives.
    static testing::TempDir* pages_;
};
testing::TempDir* StoreItemsTest::pages_ = nullptr;

TEST_F(StoreItemsTest, AGamesStoreItems) {
    // The empty cursor counts as none: the query checked below has no cursor parameter.
    auto page = run(catalog_.game_store_items("game_sample", ""));
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(page->items.size(), 2u);
    EXPECT_EQ(page->bundles.size(), 1u);
    EXPECT_EQ(page->next_cursor, "cursor_2");
    const std::string query = "limit=50&includeBackgroundColor=true&includeImageVariants=true&includeBundles=true";
    EXPECT_EQ(asked(),
              (std::vector<Asked>{{"/v1/games/game_sample/store/items", query, std::nullopt, "application/protobuf"}}));

    standin_->reset();
    ASSERT_TRUE(run(signed_in().game_store_items("game_sample", "next one")));
    EXPECT_EQ(asked(), (std::vector<Asked>{{"/v1/games/game_sample/store/items", query + "&cursor=next+one",
                                            "Bearer tok-7", "application/protobuf"}}));
}

TEST_F(StoreItemsTest, PagesThatFailDecodingOrAnyRule) {
    const std::string path = "/v1/games/game_alpha/store/items";
    // The page that must pass comes first. It shows that the path and media type are right, so the
    // refusals below come from the pages themselves.
    answer_body(path, "application/protobuf", hex(page("sound")));
    auto sound = run(catalog_.game_store_items("game_alpha", std::nullopt));
    ASSERT_TRUE(sound) << sound.error().message();
    EXPECT_EQ(sound->items[0].image,
              "/v1/games/game_alpha/store/items/item_sword/publications/pub_1/images/img_1/variants/512");

    // Each name is a page from the fixture script. One is not protobuf at all; the others go
    // against a rule on content, such as 51 items where 50 are asked for. One bad item fails the
    // whole page.
    std::vector<std::string> broken{"not_protobuf", "other_game",           "repeated_item",    "cursor_with_space",
                                    "cursor_2049",  "name_with_tab",        "no_price",         "media_user_part",
                                    "items_51",     "bundle_quantities_70", "section_key_upper"};
    for (const auto& name : broken) {
        SCOPED_TRACE(name);
        answer_body(path, "application/protobuf", hex(page(name)));
        auto refused = run(catalog_.game_store_items("game_alpha", std::nullopt));
        ASSERT_FALSE(refused);
        EXPECT_TRUE(is_invalid(refused.error()));
    }
    // The right bytes under another media type.
    answer_body(path, "application/json", hex(page("sound")));
    // Sound bytes are not enough: the answer's Content-Type is checked too.
    EXPECT_FALSE(run(catalog_.game_store_items("game_alpha", std::nullopt)));
    // An empty next cursor gives none.
    answer_body(path, "application/protobuf", hex(page("empty")));
    auto empty = run(catalog_.game_store_items("game_alpha", std::nullopt));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->next_cursor, std::nullopt);
}

// The list across all games is JSON, unlike the items of one game, and its query does not ask for
// bundles.
TEST_F(ReadsTest, TheItemListAcrossGames) {
    auto page = run(signed_in().store_items(""));
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_EQ(page->items.size(), 2u);
    EXPECT_TRUE(page->bundles.empty());
    EXPECT_EQ(page->next_cursor, std::nullopt);
    EXPECT_EQ(page->items[0].game_title, "Sample Game");
    EXPECT_EQ(page->items[0].image,
              "/v1/games/game_sample/store/items/item_lantern/publications/pub_1/images/img_1/variants/512");
    const auto all = asked();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].path, "/v1/store/items");
    EXPECT_EQ(all[0].query, "limit=50&includeBackgroundColor=true&includeImageVariants=true");

    standin_->reset();
    std::string items;
    const std::string entry =
        R"({"item":{"itemId":"i","gameId":"g","name":"n","description":"","media":[],"price":{"sparksAmount":1}}})";
    // 51 entries, one more than the limit the query asks for.
    for (int i = 0; i < 51; ++i) items += (i ? "," : "") + entry;
    answer_json("/v1/store/items", R"({"items":[)" + items + "]}");
    EXPECT_FALSE(run(catalog_.store_items("c")));
    // The request went out although its answer was refused; the cursor comes last in the query.
    EXPECT_EQ(asked()[0].query, "limit=50&includeBackgroundColor=true&includeImageVariants=true&cursor=c");
    answer_json("/v1/store/items", "not json");
    EXPECT_FALSE(run(catalog_.store_items(std::nullopt)));
}

// ---- Ideas ----

TEST_F(ReadsTest, IdeaLists) {
    auto reply = run(catalog_.ideas(ideas::List{ideas::IdeaSort::new_, ideas::IdeaStatus::being_made, "i 2"}));
    ASSERT_TRUE(reply) << reply.error().message();
    // std::get throws if the reply holds another kind than a page, which would fail the test.
    const auto& page = std::get<ideas::reply::Page>(*reply);
    ASSERT_EQ(page.items.size(), 1u) << "the malformed entry is left out";
    EXPECT_EQ(page.items[0].id, "idea_gardens");
    EXPECT_EQ(page.next_cursor, "ideas_2");
    EXPECT_EQ(
        asked(),
        (std::vector<Asked>{{"/v1/ideas", "sort=new&limit=20&status=being_made&cursor=i+2", std::nullopt, "*/*"}}));

    standin_->reset();
    ASSERT_TRUE(run(catalog_.ideas(ideas::List{ideas::IdeaSort::top, std::nullopt, ""})));
    // Without a status and with an empty cursor, neither parameter is sent at all.
    EXPECT_EQ(asked()[0].query, "sort=top&limit=20");

    std::string items;
    // A malformed entry is otherwise only left out, so it is the number of entries that fails this
    // page.
    for (int i = 0; i < 51; ++i) items += (i ? "," : "") + std::string("{}");
    answer_json("/v1/ideas", R"({"items":[)" + items + "]}");
    EXPECT_FALSE(run(catalog_.ideas(ideas::List{})));
}

// Follows one idea through its two reads and the sorting of its claims into made games and open
// claims.
TEST_F(ReadsTest, OneIdeaWithCommentsClaimsAndMadeGames) {
    const std::string game = R"({"gameId":"game_made","name":"Made","subtitle":"","description":"","tags":[],)"
                             R"("supportedPlatforms":[],"accessModel":"free","media":[]})";
    // Three claims with three fates: the shipped one gives its game to `made`, the active one
    // stays a claim, and the one whose id is a number is dropped. The name " Bo " comes out
    // trimmed.
    answer_json("/v1/ideas/idea_1",
                R"({"id":"idea_1","title":"Sky farms","body":"b","tags":[],"likeCount":1,"createdAt":"2025-01-01",)"
                R"("status":"made","activeClaimCount":0,"madeCount":1,"commentCount":0,"deleted":false,"images":[],)"
                R"("claims":[{"id":"claim_s","state":"shipped","claimedAt":"a","deadlineAt":"b","game":)" +
                    game +
                    R"(},{"id":"claim_a","state":"active","claimedAt":"2025-01-02","deadlineAt":"2025-02-02",)"
                    R"("claimant":{"displayName":" Bo "}},{"id":5}]})");
    auto reply = run(signed_in().ideas(ideas::One{"idea_1"}));
    ASSERT_TRUE(reply) << reply.error().message();
    const auto& one = std::get<ideas::reply::One>(*reply);
    EXPECT_EQ(one.idea.title, "Sky farms");
    ASSERT_EQ(one.made.size(), 1u);
    EXPECT_EQ(one.made[0].id, "game_made");
    EXPECT_EQ(one.claims, (std::vector<ideas::IdeaClaim>{{"claim_a", "active", "2025-01-02", "2025-02-02", "Bo"}}));
    // The comments are not in the answer above; they come from the second read.
    ASSERT_EQ(one.comments.size(), 1u);
    EXPECT_EQ(one.comments[0].author_id, "player_bo");
    // The idea first, then its comments.
    const auto all = asked();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (Asked{"/v1/ideas/idea_1", "", "Bearer tok-7", "*/*"}));
    EXPECT_EQ(all[1], (Asked{"/v1/ideas/idea_1/comments", "", "Bearer tok-7", "*/*"}));
    // The first request ends before the second starts, so the reads really run in turn and are not
    // just logged in that order.
    EXPECT_LE(std::stod(log().as_array()[0].find("end")->as_number().text),
              std::stod(log().as_array()[1].find("time")->as_number().text));

    // Comments that fail leave the idea without them.
    standin_->reset();
    // Comments are an extra: when their read fails, the idea and its claims are still given.
    script(json_answer("/v1/ideas/idea_gardens/comments", 500, "application/json"));
    auto without = run(catalog_.ideas(ideas::One{"idea_gardens"}));
    ASSERT_TRUE(without);
    EXPECT_TRUE(std::get<ideas::reply::One>(*without).comments.empty());
    EXPECT_EQ(std::get<ideas::reply::One>(*without).claims.size(), 1u);

    // An answer about another idea fails, and its comments are not asked for.
    standin_->reset();
    // The id in the answer must be the one asked for. Because the comments wait for this check, a
    // single request is logged.
    answer_json("/v1/ideas/idea_2",
                R"({"id":"idea_3","title":"t","body":"","tags":[],"likeCount":1,"createdAt":"x","status":"open",)"
                R"("activeClaimCount":0,"madeCount":0,"commentCount":0,"deleted":false,"images":[],"claims":[]})");
    EXPECT_FALSE(run(catalog_.ideas(ideas::One{"idea_2"})));
    EXPECT_EQ(logged(), 1u);
}

// ---- Pictures ----

std::string decoded_body(const std::string& data_url) {
    testing::TempDir dir;
    const auto file = dir.path() / "url";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(file) << data_url.substr(data_url.find(',') + 1);
    return testing::shell_output("base64 -d " + testing::shell_quote(file.string()) + " | od -An -tx1 | tr -d ' \\n'");
}

// The form of the path decides where a picture is read and whether the token goes along: only the
// /v1/me path carries it.
TEST_F(ReadsTest, ArtworkByImageReference) {
    const std::string game_image = "/v1/store/games/game_sample/publications/pub_1/images/img_1/variants/512";
    const std::string me_image = "/v1/me/games/game_sample/store/items/item_1/publications/p/images/i/variants/512";
    const std::string idea_image = "/v1/ideas/idea_gardens/images/img_1";

    auto jpeg = run(catalog_.artwork(game_image));
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    // Checks the start of the encoded bytes as well as the media type in front of them.
    EXPECT_TRUE(jpeg->starts_with("data:image/jpeg;base64,/9j/"));
    // From the CDN origin, without a credential even on a signed-in copy.
    auto webp = run(signed_in().artwork(idea_image));
    ASSERT_TRUE(webp);
    EXPECT_TRUE(webp->starts_with("data:image/webp;base64,"));
    auto png = run(signed_in().artwork(me_image));
    ASSERT_TRUE(png) << png.error().message();
    EXPECT_TRUE(png->starts_with("data:image/png;base64,iVBOR"));
    EXPECT_EQ(asked(), (std::vector<Asked>{{game_image, "", std::nullopt, "*/*"},
                                           {idea_image, "", std::nullopt, "*/*"},
                                           {me_image, "", "Bearer tok-7", "*/*"}}));
    // The body of the PNG, byte for byte, as curl fetched it.
    const std::string fetched =
        testing::shell_output("curl -s --cacert " + testing::shell_quote(standin_->ca_bundle()) + " " +
                              testing::shell_quote(api() + me_image) + " | od -An -tx1 | tr -d ' \\n'");
    EXPECT_EQ(decoded_body(*png), fetched);

    // Drops the curl request and the three reads, so that the count of 0 below covers the two
    // refusals alone.
    standin_->reset();
    // catalog_ has no token, so the client refuses this path itself, with an error that differs
    // from the one for a path of no known form.
    auto anonymous = run(catalog_.artwork(me_image));
    ASSERT_FALSE(anonymous);
    EXPECT_EQ(anonymous.error().kind(), platform::ErrorKind::PermissionDenied);
    EXPECT_EQ(anonymous.error().message(), "sign in to see this image");
    auto shapeless = run(catalog_.artwork("/v1/games/game_sample/readme"));
    ASSERT_FALSE(shapeless);
    EXPECT_TRUE(is_invalid(shapeless.error()));
    EXPECT_EQ(logged(), 0u);

    // Size caps: 1 MiB for a 512 variant, 4 MiB for 1920 and idea images.
    const std::string two_mib = R"(,"body_size":2097152)";
    const std::string big512 = "/v1/store/games/game_sample/publications/pub_1/images/big/variants/512";
    const std::string big1920 = "/v1/store/games/game_sample/publications/pub_1/images/big/variants/1920";
    const std::string big_idea = "/v1/ideas/idea_gardens/images/big";
    for (const auto& path : {big512, big1920, big_idea})
        script(R"({"path":")" + path + R"(","headers":[["Content-Type","image/png"]])" + two_mib + "}");
    EXPECT_FALSE(run(catalog_.artwork(big512)));
    EXPECT_TRUE(run(catalog_.artwork(big1920)));
    EXPECT_TRUE(run(catalog_.artwork(big_idea)));
}

TEST_F(ReadsTest, PassportPictures) {
    testing::TempDir dir;
    const auto fixture = dir.path() / "badge.png";
    // The picture and its digest come from curl and sha256sum, so the expected values do not
    // depend on the client under test.
    testing::shell_output("curl -s --cacert " + testing::shell_quote(standin_->ca_bundle()) + " -o " +
                          testing::shell_quote(fixture.string()) + " " +
                          testing::shell_quote(cdn_ + "/passport/b.png"));
    const std::string digest =
        testing::shell_output("sha256sum " + testing::shell_quote(fixture.string()) + " | cut -d' ' -f1");
    // If the download left no file, the pipeline would print nothing and the cases below would run
    // with an empty digest.
    ASSERT_EQ(digest.size(), 64u);
    // Removes curl's own request from the log before the requests are counted.
    standin_->reset();

    std::string upper = digest;
    std::ranges::transform(upper, upper.begin(), ::toupper);
    const std::string good = cdn_ + "/passport/b.png";
    // The CDN origin without its scheme, so that user information can be put in front of the host.
    const std::string host = cdn_.substr(std::string("https://").size());
    struct Case {
        const char* what;
        std::string url;
        std::string digest;
    };
    // Every case must be refused by its URL or digest alone. The path of 1025 bytes is the slash
    // and 1024 letters.
    const Case refused[] = {
        {"another host", "https://cdn.example/passport/b.png", digest},
        {"the creator-media origin", media_ + "/passport/b.png", digest},
        {"a query", good + "?x=1", digest},
        {"a fragment", good + "#x", digest},
        {"user information", "https://u:p@" + host + "/passport/b.png", digest},
        {"a path of 1025 bytes", cdn_ + "/" + std::string(1024, 'p'), digest},
        {"an upper-case digest", good, upper},
        {"a short digest", good, digest.substr(1)},
        {"not a URL", "passport/b.png", digest},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        auto read = run(catalog_.passport_artwork(c.url, c.digest));
        ASSERT_FALSE(read);
        EXPECT_TRUE(is_invalid(read.error()));
    }
    EXPECT_EQ(logged(), 0u);
    // A path of 1024 bytes is asked for (and not found).
    EXPECT_FALSE(run(catalog_.passport_artwork(cdn_ + "/" + std::string(1023, 'p'), digest)));
    EXPECT_EQ(logged(), 1u);

    std::string other = digest;
    // Changes one digit and keeps 64 lower-case hex digits, so the digest passes the check of its
    // form and fails only against the picture's bytes.
    other[0] = other[0] == '0' ? '1' : '0';
    EXPECT_FALSE(run(catalog_.passport_artwork(good, other)));

    standin_->reset();
    auto url = run(signed_in().passport_artwork(good, digest));
    ASSERT_TRUE(url) << url.error().message();
    EXPECT_TRUE(url->starts_with("data:image/png;base64,"));
    const auto decoded = dir.path() / "decoded.png";
    // Written through an unnamed stream, which is closed before base64 reads the file.
    std::ofstream(dir.path() / "url") << url->substr(url->find(',') + 1);
    testing::shell_output("base64 -d " + testing::shell_quote((dir.path() / "url").string()) + " > " +
                          testing::shell_quote(decoded.string()));
    // cmp is silent and succeeds only on equal files, so "same" is printed for a match and nothing
    // otherwise.
    EXPECT_EQ(testing::shell_output("cmp -s " + testing::shell_quote(decoded.string()) + " " +
                                    testing::shell_quote(fixture.string()) + " && echo same"),
              "same");
    EXPECT_EQ(testing::shell_output("sha256sum " + testing::shell_quote(decoded.string()) + " | cut -d' ' -f1"),
              digest);
    // A signed-in client still sends no token for a passport picture.
    EXPECT_EQ(asked(), (std::vector<Asked>{{"/passport/b.png", "", std::nullopt, "*/*"}}));
}

// ---- The fan-out of a game's page ----

TEST_F(ReadsTest, GameDetailHasAtMostNineRequestsInFlight) {
    // Every answer waits a second: parts sent together overlap in the log
    // however busy the machine is.
    standin_->call("POST", "/delay", R"({"ms":1000})");
    auto detail = run(catalog_.game_detail("game_sample"));
    ASSERT_TRUE(detail) << detail.error().message();
    EXPECT_EQ(detail->updates.size(), 4u);
    ASSERT_TRUE(detail->comments);
    // Seven requests, plus one note for each of the four updates. The next test sees the seven
    // alone, when the update page fails.
    EXPECT_EQ(logged(), 11u);
    const std::size_t most = most_in_flight();
    // The cap must hold at the busiest moment; the lower bound after it catches parts that run one
    // after another.
    EXPECT_LE(most, 9u);
    EXPECT_GE(most, 6u) << "the five parts run together";
}

TEST_F(ReadsTest, DetailPartsOfUpdatesAndCommentsFallBack) {
    script(json_answer("/v1/store/games/game_sample/updates", 500, "application/json"));
    // Comments of another game make the page invalid, so this part fails by its content while the
    // updates fail by their status.
    answer_json("/v1/store/games/game_sample/comments", comment_page(2, "game_orbit"));
    auto detail = run(catalog_.game_detail("game_sample"));
    ASSERT_TRUE(detail) << detail.error().message();
    EXPECT_TRUE(detail->updates.empty());
    // Failed comments give nullopt, not an empty page, whereas failed updates give an empty list.
    EXPECT_EQ(detail->comments, std::nullopt);
    // The rest of the detail is still filled in when these two parts fail.
    EXPECT_EQ(detail->likes, 12u);
    EXPECT_EQ(logged(), 7u) << "no note without an update page";
}

}  // namespace
}  // namespace vantor::catalog
