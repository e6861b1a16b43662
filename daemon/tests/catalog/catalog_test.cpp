// The catalogue client and its reads against the platform stand-in over TLS.

#include "catalog/catalog.h"

#include "catalog_fixture.h"

namespace vantor::catalog {
namespace {

TEST_F(CatalogTest, FetchTable) {
    struct Case {
        const char* what;
        std::string script;
        std::optional<platform::ErrorKind> kind;  // none: success
        std::string message = "invalid public catalog response";
    };
    const std::string p = "/v1/t";
    const Case cases[] = {
        {"charset", json_answer(p, 200, "application/json; charset=utf-8"), std::nullopt},
        {"spaces", json_answer(p, 200, " application/json  ;x=y"), std::nullopt},
        {"capitals", json_answer(p, 200, "APPLICATION/JSON"), platform::ErrorKind::InvalidData},
        {"problem", json_answer(p, 200, "application/problem+json"), platform::ErrorKind::InvalidData},
        {"plain", json_answer(p, 200, "text/plain"), platform::ErrorKind::InvalidData},
        {"none", R"({"path":"/v1/t","status":200,"body":"{}","headers":[["Content-Type",""]]})",
         platform::ErrorKind::InvalidData},
        {"400", json_answer(p, 400, "application/json"), platform::ErrorKind::Unsupported,
         "public catalog refused the request"},
        {"302", R"({"path":"/v1/t","status":302,"headers":[["Location","/v1/u"],["Content-Type","application/json"]]})",
         platform::ErrorKind::InvalidData},
        {"404", json_answer(p, 404, "application/json"), platform::ErrorKind::InvalidData},
        {"500", json_answer(p, 500, "application/json"), platform::ErrorKind::InvalidData},
        {"limit", R"({"path":"/v1/t","headers":[["Content-Type","application/json"]],"body_size":1048576})",
         std::nullopt},
        {"limit+1", R"({"path":"/v1/t","headers":[["Content-Type","application/json"]],"body_size":1048577})",
         platform::ErrorKind::InvalidData},
        {"limit chunked",
         R"({"path":"/v1/t","headers":[["Content-Type","application/json"]],"body_size":1048576,"chunked":true})",
         std::nullopt},
        {"limit+1 chunked",
         R"({"path":"/v1/t","headers":[["Content-Type","application/json"]],"body_size":1048577,"chunked":true})",
         platform::ErrorKind::InvalidData},
        {"cut off",
         R"({"path":"/v1/t","headers":[["Content-Type","application/json"]],"body_size":1000,"cut_after":10})",
         platform::ErrorKind::InvalidData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script(c.script);
        auto fetched = fetch_json(catalog_, api() + p);
        if (!c.kind) {
            ASSERT_TRUE(fetched) << fetched.error().message();
            EXPECT_EQ(fetched->content_type, "application/json");
        } else {
            ASSERT_FALSE(fetched);
            EXPECT_EQ(fetched.error().kind(), *c.kind);
            EXPECT_EQ(fetched.error().message(), c.message);
        }
    }
    EXPECT_EQ(fetch_json(catalog_, api() + "/v1/store/games")->body.size() > 100, true);

    // What every request carries, and what it does not.
    const auto entry = log().as_array().back();
    EXPECT_EQ(header(entry, "user-agent"), "VantorDesktop/1.0.14");
    EXPECT_EQ(header(entry, "accept"), "*/*");
    EXPECT_EQ(header(entry, "accept-encoding"), std::nullopt);
    EXPECT_EQ(header(entry, "authorization"), std::nullopt);
    EXPECT_EQ(header(entry, "x-vantor-desktop-policy"), std::nullopt);
}

TEST_F(CatalogTest, ProxiesCertificatesAndTokens) {
    // A proxy variable pointing nowhere is not used.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        ::setenv(name, "http://127.0.0.1:9", 1);
    auto through = fetch_json(catalog_, api() + "/v1/store/games");
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(name);
    EXPECT_TRUE(through);

    // A certificate from a CA the system does not know.
    auto strict = *PublicCatalog::for_bases(api() + "/", cdn_ + "/", media_ + "/", PublicCatalog::make_client(""));
    auto refused = fetch_json(strict, api() + "/v1/store/games");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), platform::ErrorKind::Other);
    EXPECT_EQ(refused.error().message(), "public catalog unavailable");

    // A token only ever goes to the API origin.
    standin_->reset();
    const PublicCatalog signed_in = catalog_.with_access_token("tok-1");
    EXPECT_FALSE(catalog_.has_access_token());
    auto to_cdn = fetch_json(signed_in, cdn_ + "/v1/store/games");
    ASSERT_FALSE(to_cdn);
    EXPECT_EQ(to_cdn.error().message(), "invalid public catalog response");
    EXPECT_EQ(logged(), 0u);
    EXPECT_TRUE(fetch_json(catalog_, cdn_ + "/v1/store/games"));
    EXPECT_TRUE(fetch_json(signed_in, api() + "/v1/store/games"));
    EXPECT_EQ(header(log().as_array().back(), "authorization"), "Bearer tok-1");

    // An image read never carries it.
    script(R"({"path":"/v1/img","headers":[["Content-Type","image/png"]],"body":"png"})");
    auto picture = run(signed_in.fetch_resource(api() + "/v1/img", 4'194'304, true));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->content_type, "image/png");
    EXPECT_EQ(header(log().as_array().back(), "authorization"), std::nullopt);
    script(json_answer("/v1/img", 200, "application/json"));
    EXPECT_FALSE(run(signed_in.fetch_resource(api() + "/v1/img", 4'194'304, true)));
}

TEST_F(CatalogTest, SilentServerIsUnavailableAfterTenSeconds) {
    script(R"({"path":"/v1/slow","delay_ms":12000,"headers":[["Content-Type","application/json"]],"body":"{}"})");
    const auto start = std::chrono::steady_clock::now();
    auto fetched = fetch_json(catalog_, api() + "/v1/slow");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().message(), "public catalog unavailable");
    EXPECT_GE(took, 9500ms);
    EXPECT_LT(took, 11900ms);
}

TEST_F(CatalogTest, ShelfQueries) {
    struct Case {
        std::optional<std::string> cursor;
        std::optional<Shelf> shelf;
        std::string query;
    };
    const std::string base = "limit=50&includeImageVariants=true";
    const Case cases[] = {
        {std::nullopt, std::nullopt, base},
        {"", std::nullopt, base},
        {std::string(2048, 'c'), std::nullopt, base + "&cursor=" + std::string(2048, 'c')},
        {"ab&c=", Shelf::in_development, base + "&cursor=ab%26c%3D&shelf=in_development"},
        {std::nullopt, Shelf::discounted, base + "&platform=windows&price=discounted"},
        {std::nullopt, Shelf::under_ten, base + "&platform=windows&priceBelow=1000"},
    };
    for (const auto& c : cases) {
        standin_->reset();
        auto page = run(catalog_.catalog(c.cursor, c.shelf));
        ASSERT_TRUE(page) << c.query;
        auto entries = log().as_array();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].find("path")->as_string(), "/v1/store/games");
        EXPECT_EQ(entries[0].find("query")->as_string(), c.query);
    }
    standin_->reset();
    EXPECT_FALSE(run(catalog_.catalog(std::string(2049, 'c'), std::nullopt)));
    EXPECT_EQ(logged(), 0u);

    // A refused in-development shelf is empty; a refused discount shelf fails.
    script(json_answer("/v1/store/games", 400, "application/json"));
    EXPECT_EQ(*run(catalog_.catalog(std::nullopt, Shelf::in_development)), Page{});
    script(json_answer("/v1/store/games", 400, "application/json"));
    auto refused = run(catalog_.catalog(std::nullopt, Shelf::discounted));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_refused_request(refused.error()));
    script(json_answer("/v1/store/games", 500, "application/json"));
    EXPECT_FALSE(run(catalog_.catalog(std::nullopt, Shelf::in_development)));

    // One game not in development empties the whole in-development page.
    std::string items;
    for (int i = 0; i < 50; ++i) {
        items +=
            std::string(i ? "," : "") + R"({"gameId":"game_)" + std::to_string(i) +
            R"(","name":"G","subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"a","media":[],"inDevelopment":)" +
            (i == 7 ? "false" : "true") + "}";
    }
    const std::string body = R"({"items":[)" + items + R"(],"nextCursor":"n"})";
    auto scripted = [&] {
        std::string escaped;
        for (char ch : body) escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        script(R"({"path":"/v1/store/games","headers":[["Content-Type","application/json"]],"body":")" + escaped +
               R"("})");
    };
    scripted();
    EXPECT_EQ(*run(catalog_.catalog(std::nullopt, Shelf::in_development)), Page{});
    scripted();
    EXPECT_EQ(run(catalog_.catalog(std::nullopt, std::nullopt))->items.size(), 50u);
}

// ---- Game detail ----

std::string record(const std::string& id, const std::string& more = "") {
    return R"({"gameId":")" + id +
           R"(","name":"Sample Game","subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"free","media":[])" +
           more + "}";
}

TEST_F(CatalogTest, DetailFromTheStandIn) {
    auto detail = run(catalog_.game_detail("game_sample"));
    ASSERT_TRUE(detail) << detail.error().message();
    EXPECT_EQ(detail->game.id, "game_sample");
    EXPECT_EQ(detail->likes, 12u);
    EXPECT_EQ(detail->plays, (Plays{345, "2026-01-01T00:00:00Z"}));
    EXPECT_EQ(detail->credits, (Credits{"Local Studio", "Vantor", std::nullopt}));
    EXPECT_EQ(detail->rating, (Rating{73, 40, std::nullopt}));
    EXPECT_EQ(detail->more_from, (MoreFrom{"Local Studio", {"game_orbit"}}));
    EXPECT_FALSE(detail->web_playable);
    ASSERT_EQ(detail->updates.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(detail->updates[i], (Update{"act_" + n, "release", "2025-02-0" + n + "T09:00:00Z", "Update " + n,
                                              "# Update " + n + "\n\nEverything that changed."}));
    }
    ASSERT_TRUE(detail->comments);
    EXPECT_EQ(detail->comments->total, 3u);
    EXPECT_EQ(detail->comments->items.size(), 3u);
    auto asked = paths();
    std::ranges::sort(asked);
    const std::string game = "/v1/store/games/game_sample";
    EXPECT_EQ(asked, (std::vector<std::string>{game, game + "/comments", game + "/likes", game + "/play-total",
                                               game + "/updates", game + "/updates/act_1", game + "/updates/act_2",
                                               game + "/updates/act_3", game + "/updates/act_4", "/v1/store/listings",
                                               "/v1/store/listings/game_sample"}));
    const json::Value entries = log();
    for (const auto& entry : entries.as_array()) {
        const std::string& path = entry.find("path")->as_string();
        const std::string& query = entry.find("query")->as_string();
        if (path == game) {
            EXPECT_EQ(query, "includeImageVariants=true");
        } else if (path == game + "/updates") {
            EXPECT_EQ(query, "limit=4");
        } else if (path == game + "/comments") {
            EXPECT_EQ(query, "limit=10&sort=new");
        }
    }
}

TEST_F(CatalogTest, DetailGameTexts) {
    EXPECT_FALSE(run(catalog_.game_detail(std::string(129, 'g'))));
    EXPECT_FALSE(run(catalog_.game_detail("a/b")));
    EXPECT_EQ(logged(), 0u);
    EXPECT_FALSE(run(catalog_.game_detail(std::string(128, 'g'))));  // asked, and not found
    EXPECT_EQ(paths(), std::vector<std::string>{"/v1/store/games/" + std::string(128, 'g')});

    standin_->reset();
    answer_json("/v1/store/games/game_samplf", record("game_sample"));
    EXPECT_FALSE(run(catalog_.game_detail("game_samplf")));
    EXPECT_EQ(logged(), 1u);

    // A slug names the game; the parts are asked about its id.
    standin_->reset();
    answer_json("/v1/store/games/sample-game", record("game_sample"));
    auto by_slug = run(catalog_.game_detail("sample-game"));
    ASSERT_TRUE(by_slug);
    EXPECT_EQ(by_slug->likes, 12u);
    EXPECT_EQ(logged(), 11u);
    EXPECT_EQ(std::ranges::count(paths(), std::string("/v1/store/games/game_sample/comments")), 1);
}

TEST_F(CatalogTest, DetailPartsFallBack) {
    struct Case {
        const char* what;
        std::function<void()> scripts;
        std::function<void(const Detail&)> check;
    };
    const std::string listing = "/v1/store/listings/game_sample";
    auto listing_with = [](const std::string& rest) {
        return R"({"game":{"gameId":"game_sample","name":"Sample Game"})" + rest + "}";
    };
    const Case cases[] = {
        {"likes 500", [] { script(json_answer("/v1/store/games/game_sample/likes", 500, "application/json")); },
         [](const Detail& d) {
             EXPECT_EQ(d.likes, std::nullopt);
             EXPECT_EQ(d.plays, (Plays{345, "2026-01-01T00:00:00Z"}));
         }},
        {"no total", [] { answer_json("/v1/store/games/game_sample/play-total", R"({"status":"available"})"); },
         [](const Detail& d) { EXPECT_EQ(d.plays, std::nullopt); }},
        {"unavailable",
         [] { answer_json("/v1/store/games/game_sample/play-total", R"({"status":"unavailable","total":3})"); },
         [](const Detail& d) { EXPECT_EQ(d.plays, std::nullopt); }},
        {"other status",
         [] { answer_json("/v1/store/games/game_sample/play-total", R"({"status":"soon","total":3})"); },
         [](const Detail& d) {
             EXPECT_EQ(d.plays, std::nullopt);
             EXPECT_EQ(d.likes, 12u);
         }},
        {"total 2^53",
         [] {
             answer_json("/v1/store/games/game_sample/play-total",
                         R"({"status":"available","total":9007199254740992})");
         },
         [](const Detail& d) { EXPECT_EQ(d.plays, std::nullopt); }},
        {"long start",
         [] {
             answer_json("/v1/store/games/game_sample/play-total",
                         R"({"status":"available","total":3,"collectionStart":")" + std::string(65, '2') + "\"}");
         },
         [](const Detail& d) {
             EXPECT_EQ(d.plays, (Plays{3, std::nullopt}));
         }},
        {"listing of another game",
         [&] { answer_json(listing, R"({"game":{"gameId":"game_orbit"},"playRequiresPurchase":true})"); },
         [](const Detail& d) {
             EXPECT_FALSE(d.web_playable);
             EXPECT_EQ(d.more_from, std::nullopt);
         }},
        {"purchase needed", [&] { answer_json(listing, listing_with(R"(,"playRequiresPurchase":true)")); },
         [](const Detail& d) {
             EXPECT_TRUE(d.web_playable);
             EXPECT_EQ(d.more_from, std::nullopt);  // no developer
         }},
        {"purchase as text", [&] { answer_json(listing, listing_with(R"(,"playRequiresPurchase":"yes")")); },
         [](const Detail& d) { EXPECT_FALSE(d.web_playable); }},
        {"no handle", [&] { answer_json(listing, listing_with(R"(,"developer":{"name":"Studio","handle":"a b"})")); },
         [](const Detail& d) { EXPECT_EQ(d.more_from, std::nullopt); }},
        {"handle of nobody",
         [&] { answer_json(listing, listing_with(R"(,"developer":{"name":"Studio","handle":"nobody"})")); },
         [](const Detail& d) {
             EXPECT_EQ(d.more_from, (MoreFrom{"Studio", {}}));
         }},
        {"thirty games",
         [&] {
             std::string items;
             auto item = [](const std::string& id) {
                 return R"({"game":{"gameId":")" + id +
                        R"("},"developer":{"name":"Local Studio","handle":"local-studio"}})";
             };
             items = item("game_sample") + "," + item("game_0") + "," + item("game_0");
             for (int i = 1; i < 28; ++i) items += "," + item("game_" + std::to_string(i));
             answer_json("/v1/store/listings", R"({"items":[)" + items + "]}");
         },
         [](const Detail& d) {
             ASSERT_TRUE(d.more_from);
             std::vector<std::string> want;
             for (int i = 0; i < 12; ++i) want.push_back("game_" + std::to_string(i));
             EXPECT_EQ(d.more_from->games, want);
         }},
        {"listing page 500", [] { script(json_answer("/v1/store/listings", 500, "application/json")); },
         [](const Detail& d) { EXPECT_EQ(d.more_from, std::nullopt); }},
        {"listing 404", [&] { script(json_answer(listing, 404, "application/json")); },
         [](const Detail& d) {
             EXPECT_FALSE(d.web_playable);
             EXPECT_EQ(d.more_from, std::nullopt);
         }},
        {"blank developer",
         [] {
             answer_json("/v1/store/games/game_sample",
                         record("game_sample", R"(,"credits":{"developer":"  ","publisher":"Vantor"})"));
         },
         [](const Detail& d) { EXPECT_EQ(d.credits, std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin_->reset();
        c.scripts();
        auto detail = run(catalog_.game_detail("game_sample"));
        ASSERT_TRUE(detail) << detail.error().message();
        c.check(*detail);
    }
}

// ---- The signed-in read and the handler ----

class SignedInTest : public CatalogTest {
protected:
    Read<Detail> detail_for(std::optional<std::string> player) {
        auto answer = run(handle_catalog_request(protocol::command::GameDetail{"game_sample", std::move(player)},
                                                 catalog_, sessions_, library_));
        if (!answer) return std::unexpected(answer.error());
        return std::get<protocol::response::GameDetail>(*answer).detail;
    }
    // The signed-in store record answers with its own title, late.
    void slow_signed_record() {
        answer_json(
            "/v1/store/games/game_sample",
            R"({"gameId":"game_sample","name":"Signed","subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"a","media":[]})",
            R"(,"delay_ms":2000)");
    }
    std::vector<std::optional<std::string>> bearers() {
        std::vector<std::optional<std::string>> out;
        const json::Value entries = log();
        for (const auto& entry : entries.as_array()) out.push_back(header(entry, "authorization"));
        return out;
    }
    TestSessions sessions_;
    LibraryRefresh library_;
};

TEST_F(SignedInTest, WhoseSessionIsUsed) {
    // Nobody signed in, or another player: anonymous.
    EXPECT_EQ(detail_for("usr_1")->game.title, "Sample Game");
    sessions_.sign_in("usr_2", "tok-2");
    EXPECT_EQ(detail_for("usr_1")->game.title, "Sample Game");
    EXPECT_EQ(detail_for(std::nullopt)->game.title, "Sample Game");
    for (const auto& bearer : bearers()) EXPECT_EQ(bearer, std::nullopt);

    standin_->reset();
    std::optional<std::string> refreshed;
    library_.game = [&](const Game& game) { refreshed = game.id; };
    ASSERT_TRUE(detail_for("usr_2"));
    EXPECT_EQ(refreshed, "game_sample");
    auto all = bearers();
    ASSERT_EQ(all.size(), 11u);
    for (const auto& bearer : all) EXPECT_EQ(bearer, "Bearer tok-2");
}

TEST_F(SignedInTest, ASessionThatEndsDuringTheReadGivesTheAnonymousAnswer) {
    struct Case {
        const char* what;
        std::chrono::milliseconds valid;
        std::function<void(TestSessions&)> during;
    };
    const Case cases[] = {
        {"sign-out", 60s, [](TestSessions& s) { s.sign_out(); }},
        {"gate closed", 60s, [](TestSessions& s) { s.held->gate.close(); }},
        {"token expiry", 800ms, [](TestSessions&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin_->reset();
        sessions_.sign_in("usr_1", "tok-1", c.valid);
        slow_signed_record();
        // Wide margins: the first request must go out signed on a loaded machine.
        after(400ms, [&] { c.during(sessions_); });
        auto detail = detail_for("usr_1");
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->game.title, "Sample Game");
        auto all = bearers();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front(), "Bearer tok-1");
        EXPECT_EQ(all.back(), std::nullopt);
        sessions_.sign_out();
    }
}

TEST_F(SignedInTest, ASignedInRefusalIsTheAnswer) {
    sessions_.sign_in("usr_1", "tok-1");
    script(json_answer("/v1/store/games/game_sample", 400, "application/json"));
    auto refused = detail_for("usr_1");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_refused_request(refused.error()));
    EXPECT_EQ(logged(), 1u);
    script(json_answer("/v1/store/games/game_sample", 400, "application/json"));
    auto rejected =
        run(race_catalog_request(protocol::command::GameDetail{"game_sample", "usr_1"}, catalog_, sessions_, library_));
    EXPECT_TRUE(std::holds_alternative<protocol::response::Rejected>(rejected));
    EXPECT_EQ(logged(), 2u);
}

TEST_F(SignedInTest, HandlerAnswers) {
    std::optional<std::size_t> refreshed;
    library_.page = [&](const Page& page) { refreshed = page.items.size(); };
    auto page = run(handle_catalog_request(protocol::command::Catalog{}, catalog_, sessions_, library_));
    ASSERT_TRUE(page);
    EXPECT_EQ(std::get<protocol::response::Catalog>(*page).page.items.size(), 2u);
    EXPECT_EQ(refreshed, 2u);
    // A path that names no picture is refused as the catalogue's failure.
    auto artwork = run(race_catalog_request(protocol::command::Artwork{"/v1/x"}, catalog_, sessions_, library_));
    EXPECT_TRUE(std::holds_alternative<protocol::response::Rejected>(artwork));
    script(json_answer("/v1/store/games", 500, "application/json"));
    auto failed = run(race_catalog_request(protocol::command::Catalog{}, catalog_, sessions_, library_));
    ASSERT_TRUE(std::holds_alternative<protocol::response::Rejected>(failed));
    EXPECT_EQ(std::get<protocol::response::Rejected>(failed).code, protocol::RejectedCode::catalog_unavailable);
}

TEST_F(SignedInTest, WhichReadsCarryTheToken) {
    sessions_.sign_in("usr_1", "tok-1");
    const std::string me = "/v1/me/store/games/game_sample/publications/p/images/i/variants/512";
    struct Case {
        const char* what;
        protocol::Command command;
        std::string_view state;
        std::optional<std::string> bearer;  // of every request
    };
    using namespace protocol::command;
    const Case cases[] = {
        {"item list: the player plays no part", StoreItems{std::nullopt, std::nullopt, "usr_1"}, "store_items",
         std::nullopt},
        {"a game's items", StoreItems{std::nullopt, "game_sample", "usr_1"}, "store_items", "Bearer tok-1"},
        {"comments", GameComments{"game_sample", {}, "usr_1"}, "game_comments", "Bearer tok-1"},
        {"comments of another player", GameComments{"game_sample", {}, "usr_2"}, "game_comments", std::nullopt},
        {"updates", GameUpdates{"game_sample", std::nullopt, "usr_1"}, "game_updates", "Bearer tok-1"},
        {"the player's own picture", Artwork{me}, "artwork", "Bearer tok-1"},
        {"a public picture", Artwork{"/v1/store/games/game_sample/publications/p/images/i/variants/512"}, "artwork",
         std::nullopt},
        {"ideas", Ideas{ideas::List{}}, "ideas", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin_->reset();
        auto answer = run(race_catalog_request(c.command, catalog_, sessions_, library_));
        EXPECT_EQ(protocol::response_state(answer), c.state);
        const auto all = bearers();
        ASSERT_FALSE(all.empty());
        for (const auto& bearer : all) EXPECT_EQ(bearer, c.bearer);
    }
    // Signed out, the player's own picture is refused without a request.
    sessions_.sign_out();
    standin_->reset();
    auto refused = run(race_catalog_request(Artwork{me}, catalog_, sessions_, library_));
    EXPECT_EQ(protocol::response_state(refused), "rejected");
    EXPECT_EQ(logged(), 0u);
}

}  // namespace
}  // namespace vantor::catalog
