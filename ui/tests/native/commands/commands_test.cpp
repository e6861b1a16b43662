// The page's commands through the real bridge: a page invokes them as the
// frontend does, the frontend's own client and error reading run in that
// page, and the daemon on the other side is the real one, or a scripted
// peer on the same socket where a test needs an answer the daemon cannot
// give today (a page, silence, a slow image).

#include <gtk/gtk.h>

#include "catalog/records.h"
#include "command_support.h"
#include "game_page/records.h"
#include "idea/records.h"
#include "native/daemon_link/daemon_process.h"
#include "native/quit/quit.h"
#include "native/update/updates.h"
#include "passport/records.h"
#include "purchases/records.h"

namespace vantor::ui::commands {
namespace {

// The frontend's reading of a failure the page received.
std::string frontend_code(std::string_view name, std::string_view args) {
    // The result is JSON text, so a code arrives with its quotes, as in "\"invalid_args\"". A
    // command that unexpectedly succeeds gives "resolved", which no expected code equals.
    return run("return window.vantorNative.invoke(" + quoted(name) + ", " + std::string(args) +
               ").then(() => 'resolved', e => window.probe.normalizeNativeError(" + quoted(name) + ", e).code);");
}

TEST(Commands, NamesOutsideTheRegistryAndBadArgumentsAreRefusedBeforeAnyRequest) {
    auto dir = fresh_dir("refusals");
    // Never answers, but records whatever reaches it; the empty list at the end of the test is the
    // proof that nothing was sent.
    ScriptedPeer peer(dir, [](const std::string&) { return std::nullopt; });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    // Near misses of a command's name: a capital letter, a trailing space, nothing after the
    // prefix, two letters after it, and 21 letters after it.
    const std::string_view names[] = {"desktop_Catalog", "desktop_catalog ", "desktop_", "desktop_ab",
                                      "desktop_abcdefghijklmnopqrstu"};
    for (auto name : names) {
        const auto answer = invoke(name);
        EXPECT_NE(answer.find("\"err\""), std::string::npos) << name << ": " << answer;
        EXPECT_EQ(frontend_code(name, "{}"), "\"command_refused\"") << name;
    }
    // The framework's own text for a name it let through to an empty dispatcher.
    framework::Invocation unknown{
        "desktop_Catalog", json::Object{}, "main", "main", "", 0, {}, framework::Responder(nullptr), &app()};
    // Called directly, past the bridge's own checks, dispatch answers false for a name it does not
    // have.
    EXPECT_FALSE(dispatch(program().context, unknown));
    // ... which the frontend reads, in any case, as the access check's refusal.
    for (auto text : {"Command desktop_Catalog not found", "command desktop_Catalog not found"})
        EXPECT_EQ(run("return window.probe.normalizeNativeError('desktop_Catalog', " + quoted(text) + ").code;"),
                  "\"command_refused\"")
            << text;

    // Each row gives the argument that the error must name. A fault deeper down is reported under
    // the top-level argument: an unknown "page" inside query is an error of `query`, and an
    // unknown "theme" inside changes one of `changes`.
    const struct {
        std::string_view name, args, key;
    } bad[] = {
        {"desktop_catalog", R"({"shelf": "cheap"})", "shelf"},
        {"desktop_catalog", R"({"cursor": 5})", "cursor"},
        {"desktop_game_detail", R"({})", "game"},
        {"desktop_game_comments", R"({"game": "g", "query": {"sort": "top", "page": 2}})", "query"},
        {"desktop_game_comments", R"({"game": "g", "query": []})", "query"},
        {"desktop_ideas", R"({"query": {"kind": "all"}})", "query"},
        {"desktop_install", R"({"gameId": "g", "title": "T", "artwork": 7})", "artwork"},
        {"desktop_download", R"({"gameId": "g", "action": "explode"})", "action"},
        {"desktop_remix", R"({"gameId": "g"})", "playerId"},
        {"desktop_preferences", R"({"changes": {"openAtLogin": true, "theme": "dark"}})", "changes"},
        {"desktop_set_theme", R"({"theme": "dark", "background": "#ffff"})", "background"},
        {"desktop_set_theme", R"({"theme": 1, "background": "#fff"})", "theme"},
        {"desktop_analytics", R"({"event": "x", "properties": [1]})", "properties"},
        {"desktop_open_website", R"({})", "destination"},
    };
    for (const auto& c : bad) {
        const auto answer = invoke(c.name, c.args);
        // Only the text up to the colon is compared; the reason that follows it is left open.
        const std::string prefix =
            "{\"err\":\"invalid args `" + std::string(c.key) + "` for command `" + std::string(c.name) + "`: ";
        EXPECT_TRUE(answer.starts_with(prefix)) << c.name << " " << c.args << ": " << answer;
        EXPECT_EQ(frontend_code(c.name, c.args), "\"invalid_args\"") << c.name << " " << c.args;
    }
    // The first body is read only when the check fails, and then the list has one, so front() is
    // not called on an empty list.
    EXPECT_TRUE(peer.bodies().empty()) << peer.bodies().front();
}

// Uses no redirect: the commands work on the program's default directory, and the connection is to
// the real daemon there.
TEST(Commands, TheFrontendsClientConnectsThroughTheRealDaemon) {
    page();
    // A snapshot whose connection equals the last one seen is skipped, since the client may report
    // several snapshots in one state. The result is the sequence of changes.
    const auto states = run(R"(
        const seen = [];
        const client = new window.probe.DesktopClient();
        client.subscribe((snapshot) => {
          if (seen[seen.length - 1] !== snapshot.connection) seen.push(snapshot.connection);
        });
        await client.reconnect();
        return seen;
    )",
                            60);
    EXPECT_EQ(states, R"(["connecting","connected"])");
    // The statuses themselves, in order, on a channel of the page's own.
    const auto statuses = run(R"(
        const states = [];
        const id = window.vantorNative.registerCallback((frame) => { if (frame.message) states.push(frame.message.state); });
        const answer = await window.vantorNative.invoke('desktop_connect', { onStatus: { $channel: id } });
        await new Promise((r) => setTimeout(r, 300));
        return { answer, states };
    )",
                              60);
    // The web-game state's own first: after its reset, and with the account it is handed.
    EXPECT_TRUE(same_json(
        statuses,
        R"({"answer":null,"states":["web_games","connecting","web_games","connected","social","game_checkout"]})"));
}

// Failures reach the page in two styles: most reads answer a sentence of their own, whatever went
// wrong, while the remix answers a short code. The peer picks its answer by the command's name in
// the request body.
TEST(Commands, CatalogueReadsAnswerPagesOrTheirSentences) {
    auto dir = fresh_dir("catalogue");
    ScriptedPeer peer(dir, [](const std::string& body) -> std::optional<std::string> {
        // The quotes are part of the search, so only the exact name matches and not a longer one
        // that contains it.
        if (body.find("\"catalog\"") != std::string::npos) return ScriptedPeer::frame(protocol::response::Catalog{});
        if (body.find("\"game_updates\"") != std::string::npos)
            return ScriptedPeer::frame(protocol::rejected_answer(protocol::RejectedCode::catalog_unavailable));
        // The opening brace ties the match to a command's key and keeps a "mod" elsewhere in a
        // body from being taken for it.
        if (body.find("{\"mod\"") != std::string::npos)
            return ScriptedPeer::frame(protocol::response::ModRejected{.message = ""});
        if (body.find("\"remix\"") != std::string::npos)
            return ScriptedPeer::frame(protocol::response::GamePageRejected{.problem = game_page::Problem::not_found});
        // The right answer for the artwork read and the wrong one for each command not matched
        // above; those must then answer with their own failure sentence.
        return ScriptedPeer::frame(protocol::response::Artwork{.data = "data:image/png;base64,AA=="});
    });
    {
        DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
        // The peer's catalog answer is a default one, so the page must receive the JSON of an
        // empty page.
        EXPECT_TRUE(same_json(invoke("desktop_catalog"), ok(json::to_json(catalog::Page{}))));
        EXPECT_TRUE(
            same_json(invoke("desktop_catalog", R"({"shelf": "under_ten"})"), ok(json::to_json(catalog::Page{}))));
        EXPECT_EQ(invoke("desktop_artwork", R"({"path": "/a.png"})"), ok("\"data:image/png;base64,AA==\""));
        // Not the state it waits for: an artwork answer to a detail read.
        EXPECT_EQ(invoke("desktop_game_detail", R"({"game": "g"})"), err("This game’s page couldn’t load."));
        // The daemon's catalog_unavailable code does not show here: the updates read turns it into
        // its own sentence.
        EXPECT_EQ(invoke("desktop_game_updates", R"({"game": "g"})"),
                  err("Updates couldn’t load right now. Try again in a moment."));
        EXPECT_EQ(invoke("desktop_remix", R"({"playerId": "p", "gameId": "g"})"), err("not_found"));
        // The query is given as an array, whose places stand for sort, cursor and parent. The
        // request checked below carries them as a named object.
        EXPECT_EQ(invoke("desktop_game_comments", R"({"game": "g", "query": ["new", null, "c-1"]})"),
                  err("Comments couldn’t load."));
        EXPECT_EQ(invoke("desktop_store_items"), err("The shop can’t load right now."));
        EXPECT_EQ(invoke("desktop_ideas", R"({"query": {"kind": "one", "id": "i"}})"),
                  err("Ideas couldn’t load. Try again in a moment."));
        // The daemon's own message, even an empty one.
        EXPECT_EQ(invoke("desktop_mod", R"({"action": {"kind": "check"}})"), err(""));
    }
    const auto bodies = peer.bodies();
    // One request for each of the ten calls above, in order, so an index below names its call: 3
    // is the detail read, 6 the comments, 7 the shop items. The assertion stops the test before a
    // missing entry could be read.
    ASSERT_EQ(bodies.size(), 10u);
    // The command closes right after the cursor, so a shelf the page did not give is left out,
    // while a missing cursor is sent as null.
    EXPECT_NE(bodies[0].find(R"("command":{"catalog":{"cursor":null}})"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[1].find(R"("shelf":"under_ten")"), std::string::npos) << bodies[1];
    // A detail read without a player leaves the key out altogether.
    EXPECT_EQ(bodies[3].find("player_id"), std::string::npos) << bodies[3];
    EXPECT_NE(bodies[6].find(R"("query":{"sort":"new","cursor":null,"parent":"c-1"})"), std::string::npos) << bodies[6];
    EXPECT_EQ(bodies[7].find("\"game\""), std::string::npos) << bodies[7];

    // With no directory to connect in, the catalogue and the artwork answer a sentence that says
    // so, but the remix keeps to its code.
    DataDirFor none(no_directory());
    EXPECT_EQ(invoke("desktop_catalog"), err("Application directory unavailable"));
    EXPECT_EQ(invoke("desktop_artwork", R"({"path": "/a.png"})"), err("Application directory unavailable"));
    EXPECT_EQ(invoke("desktop_remix", R"({"playerId": "p", "gameId": "g"})"), err("unavailable"));
    // All four permits are back, also the one for the artwork read that failed for want of a
    // directory.
    EXPECT_EQ(program().context.artwork_permits->available(), 4u);
}

TEST(Commands, StoreCommandsForwardOneRequestAndAnswerPayloadsOrProblems) {
    auto dir = fresh_dir("store");
    ScriptedPeer peer(dir, [](const std::string& body) -> std::optional<std::string> {
        namespace rs = protocol::response;
        if (body.find("\"passport\"") != std::string::npos)
            return ScriptedPeer::frame(
                rs::Passport{.passport = passport::Page{.player_id = "p", .items = {}, .next_cursor = std::nullopt}});
        // An answer without any content, which the page receives as null.
        if (body.find("\"store_events\"") != std::string::npos) return ScriptedPeer::frame(rs::StoreEvents{});
        if (body.find("\"discovery\"") != std::string::npos)
            return ScriptedPeer::frame(rs::Discovery{
                .discovery = game_page::Discovery{.player_id = "p", .queue_id = std::nullopt, .game_ids = {}}});
        if (body.find("\"saved_games\"") != std::string::npos)
            return ScriptedPeer::frame(rs::GamePageRejected{.problem = game_page::Problem::sign_in_required});
        if (body.find("\"front_page\"") != std::string::npos)
            return ScriptedPeer::frame(rs::GamePageRejected{.problem = game_page::Problem::rate_limited});
        // Not the state a game page waits for.
        return ScriptedPeer::frame(rs::StoreEvents{});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    EXPECT_TRUE(same_json(invoke("desktop_passport", R"({"playerId": "p"})"),
                          ok(R"({"playerId":"p","items":[],"nextCursor":null})")));
    EXPECT_EQ(invoke("desktop_store_events", R"({"events": []})"), ok("null"));
    EXPECT_TRUE(same_json(invoke("desktop_discovery", R"({"playerId": "p", "action": {"kind": "start"}})"),
                          ok(R"({"playerId":"p","queueId":null,"gameIds":[]})")));
    // A problem from the daemon becomes the page's error under the same name, here and for the
    // front page.
    EXPECT_EQ(invoke("desktop_saved_games", R"({"playerId": "p"})"), err("sign_in_required"));
    EXPECT_EQ(invoke("desktop_front_page", R"({})"), err("rate_limited"));
    // The peer answers this with a store_events response; an answer of the wrong kind gives the
    // general "unavailable".
    EXPECT_EQ(invoke("desktop_game_page", R"({"playerId": "p", "gameId": "g", "action": {"kind": "read"}})"),
              err("unavailable"));
    auto bodies = peer.bodies();
    ASSERT_EQ(bodies.size(), 6u);
    // Arguments the page leaves out, such as the cursor here and the player in the next two
    // checks, are written as null.
    EXPECT_NE(bodies[0].find(R"({"passport":{"player_id":"p","cursor":null}})"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[1].find(R"({"store_events":{"player_id":null,"events":[]}})"), std::string::npos) << bodies[1];
    EXPECT_NE(bodies[4].find(R"({"front_page":{"player_id":null}})"), std::string::npos) << bodies[4];

    // Events the protocol cannot carry are refused unsent; a request above
    // the command's limit is not written.
    for (std::string_view events :
         {R"([{"action":"view","gameId":"g","surface":"browse","position":65536}])", R"([["view","g"]])"}) {
        // The first list has a position of 65536, one more than 16 bits can hold; the second has
        // an event in array form with just two elements. Both are refused as a fault of `events`.
        const auto answer = invoke("desktop_store_events", R"({"events": )" + std::string(events) + "}");
        EXPECT_TRUE(answer.starts_with("{\"err\":\"invalid args `events`")) << answer;
    }
    // Each event is 148 characters, or 149 with its comma or the opening bracket, so the loop
    // stops after 222 events at 33,078 characters. That is above the 32,768 bytes a common request
    // may have.
    std::string many = "[";
    const std::string padded = R"({"action":"view","gameId":")" + std::string(100, 'g') + R"(","surface":"browse"})";
    while (many.size() < 33000) many += (many.size() > 1 ? "," : "") + padded;
    many += "]";
    EXPECT_EQ(invoke("desktop_store_events", R"({"events": )" + many + "}"), err("unavailable"));
    // Still the six from before: neither the two malformed lists nor the oversized one got to the
    // peer.
    EXPECT_EQ(peer.bodies().size(), 6u);
}

TEST(Commands, SignedInStoreCommandsAnswerFromTheLiveDaemon) {
    // The page's own connection starts the program's daemon; no one is
    // signed in to it.
    page();
    // The calls below need a daemon to answer them, and the client's reconnect returns once it has
    // tried to connect.
    run(R"(
        const client = new window.probe.DesktopClient();
        await client.reconnect();
        return true;
    )",
        60);
    const struct {
        std::string_view name, args;
    } calls[] = {
        {"desktop_passport", R"({"playerId": "p"})"},
        {"desktop_saved_games", R"({"playerId": "p"})"},
        {"desktop_discovery", R"({"playerId": "p", "action": {"kind": "start"}})"},
        {"desktop_game_page", R"({"playerId": "p", "gameId": "g", "action": {"kind": "read"}})"},
        {"desktop_front_page", R"({"playerId": "p"})"},
        {"desktop_store_events",
         R"({"playerId": "p", "events": [{"action": "view", "gameId": "g", "surface": "browse"}]})"},
    };
    // The daemon is the one that refuses: with no one signed in, each of these store commands
    // comes back with the same code.
    for (const auto& c : calls) EXPECT_EQ(invoke(c.name, c.args), err("sign_in_required")) << c.name;
    // The daemon's own check comes before any session work.
    EXPECT_EQ(invoke("desktop_passport", R"({"playerId": "p", "cursor": ""})"), err("invalid_request"));
    // An empty list passes the bridge, as the scripted peer's test shows by getting it, so the
    // refusal here is the daemon's.
    EXPECT_EQ(invoke("desktop_store_events", R"({"playerId": "p", "events": []})"), err("invalid_request"));
}

TEST(Commands, PlayerFeatureCommandsAnswerFromTheLiveDaemon) {
    page();
    run(R"(
        const client = new window.probe.DesktopClient();
        await client.reconnect();
        return true;
    )",
        60);
    // One well-formed request for each feature, so that the missing sign-in is the only reason
    // left to refuse it.
    const struct {
        std::string_view name, args;
    } calls[] = {
        {"desktop_idea", R"({"playerId": "p", "ideaId": "idea_1", "action": {"kind": "read"}})"},
        {"desktop_idea_board", R"({"playerId": "p", "action": {"kind": "mine", "list": "likes"}})"},
        {"desktop_onboarding", R"({"playerId": "p", "action": {"kind": "read"}})"},
        {"desktop_settings", R"({"playerId": "p", "action": {"kind": "preferences"}})"},
        {"desktop_referrals", R"({"playerId": "p", "action": {"kind": "read"}})"},
    };
    for (const auto& c : calls) EXPECT_EQ(invoke(c.name, c.args), err("sign_in_required")) << c.name;
    // The daemon's own checks come before any session work.
    EXPECT_EQ(invoke("desktop_idea_board",
                     R"({"playerId": "p", "action": {"kind": "image", "contentType": "image/gif", "data": "AAAA"}})"),
              err("invalid_request"));
    // The address has two at signs. The referral check has a code of its own for that, where the
    // idea board's answers the general invalid_request.
    EXPECT_EQ(invoke("desktop_referrals", R"({"playerId": "p", "action": {"kind": "invite", "email": "a@b@c"}})"),
              err("invalid_email"));
}

// An image request up to its own limit is written whole; a post one byte
// over the common limit is not written at all.
TEST(Commands, IdeaBoardRequestsKeepTheirLimits) {
    auto dir = fresh_dir("board");
    // Every request gets the same image reply, the posts too; this test looks at sizes, and the
    // command passes on whichever idea reply comes.
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> {
        return ScriptedPeer::frame(
            protocol::response::IdeaBoard{.reply = idea::reply::Image{.player_id = "p", .image_id = "img_1"}});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    // The argument is JavaScript and not JSON: the page builds the data itself with repeat(), so
    // the script stays short even for seven million characters.
    auto image = [](std::size_t n) {
        return R"({"playerId": "p", "action": {"kind": "image", "contentType": "image/png", "data": 'A'.repeat()" +
               std::to_string(n) + ")}}";
    };
    EXPECT_TRUE(
        same_json(invoke("desktop_idea_board", image(4)), ok(R"({"kind":"image","playerId":"p","imageId":"img_1"})")));
    ASSERT_EQ(peer.bodies().size(), 1u);
    // The body's size apart from its four data characters. Each further "A" adds exactly one byte,
    // so image(n) makes a body of overhead + n bytes.
    const std::size_t overhead = peer.bodies()[0].size() - 4;
    // Lands exactly on the limit of 7,344,128 bytes and must pass. The wait is raised from 40 to
    // 120 seconds for a request of this size.
    EXPECT_TRUE(same_json(invoke("desktop_idea_board", image(7'344'128 - overhead), 120),
                          ok(R"({"kind":"image","playerId":"p","imageId":"img_1"})")));
    ASSERT_EQ(peer.bodies().size(), 2u);
    EXPECT_EQ(peer.bodies()[1].size(), 7'344'128u);
    // One byte more is refused. Had it been written, the count after the next post would be four
    // and not three.
    EXPECT_EQ(invoke("desktop_idea_board", image(7'344'129 - overhead), 120), err("unavailable"));

    // A post goes by the common limit of 32,768 bytes, although it uses the same command as the
    // image.
    auto post = [](std::size_t n) {
        return R"({"playerId": "p", "action": {"kind": "post", "title": "t", "body": 'b'.repeat()" + std::to_string(n) +
               R"(), "tags": [], "imageIds": [], "key": "post-key-0123456789"}})";
    };
    EXPECT_TRUE(
        same_json(invoke("desktop_idea_board", post(1)), ok(R"({"kind":"image","playerId":"p","imageId":"img_1"})")));
    ASSERT_EQ(peer.bodies().size(), 3u);
    // Measured again, as a post has other fields; its body text was one character long, so one is
    // taken off.
    const std::size_t post_overhead = peer.bodies()[2].size() - 1;
    // Makes a body of 32,769 bytes, one over the limit; the unchanged count below shows that it
    // was never sent.
    EXPECT_EQ(invoke("desktop_idea_board", post(32'769 - post_overhead)), err("unavailable"));
    EXPECT_EQ(peer.bodies().size(), 3u);
}

TEST(Commands, ASilentDaemonGetsTheSentenceAtTheDeadline) {
    auto dir = fresh_dir("silent");
    // An answer of nullopt holds the connection open without a byte until the peer is destroyed,
    // so the command meets silence and not a closed connection.
    ScriptedPeer peer(dir, [](const std::string&) { return std::nullopt; });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(invoke("desktop_catalog"), err("Could not load Vantor's games. Try again."));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the command really waited for its 12 seconds and did not fail
    // early; the upper one leaves 8 seconds for a slow machine.
    EXPECT_GE(waited, 12s);
    EXPECT_LT(waited, 20s);
    // The mod's own deadline is two seconds.
    const auto mod_start = std::chrono::steady_clock::now();
    EXPECT_EQ(invoke("desktop_mod", R"({"action": {"kind": "status"}})"),
              err("Quillrock could not be reached. Try again."));
    const auto mod_waited = std::chrono::steady_clock::now() - mod_start;
    EXPECT_GE(mod_waited, 2s);
    EXPECT_LT(mod_waited, 8s);
}

TEST(Commands, SixArtworkReadsKeepAtMostFourAtTheDaemon) {
    auto dir = fresh_dir("artwork");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> {
        // Holding each answer back for 400 ms makes the reads overlap; answered at once, they
        // might never be four at a time and the limit would go untested.
        std::this_thread::sleep_for(400ms);
        return ScriptedPeer::frame(protocol::response::Artwork{.data = "data:image/png;base64,AA=="});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    // Five game artworks and one passport artwork are asked for together: the two commands share
    // the same four permits.
    const auto answers = run(R"(
        const calls = [];
        for (let i = 0; i < 5; i++) calls.push(window.vantorNative.invoke('desktop_artwork', { path: '/' + i }));
        calls.push(window.vantorNative.invoke('desktop_passport_artwork', { url: 'https://m/x', digest: 'd' }));
        return (await Promise.all(calls)).every((d) => d.startsWith('data:'));
    )");
    EXPECT_EQ(answers, "true");
    EXPECT_EQ(peer.bodies().size(), 6u);
    // Exactly four, so the limit is both kept and reached. The peer counts a request out before it
    // sends the answer, so the one that takes over a permit is not counted as a fifth.
    EXPECT_EQ(peer.most_at_once(), 4);
    // A call's permit goes back after its answer is handed to the page.
    EXPECT_TRUE(test::pump_until([] { return program().context.artwork_permits->available() == 4u; }, 10));
    EXPECT_EQ(program().context.artwork_permits->available(), 4u);
}

// The one mapped dialog, if any.
GtkDialog* open_dialog() {
    // GTK's list of top-level windows also has ones that are not on screen, hence the test for
    // mapped. Should several dialogs be mapped, the last in the list is returned; with none the
    // result is null.
    GtkDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) found = GTK_DIALOG(w->data);
    // Frees the list alone; the widgets in it still belong to GTK.
    g_list_free(all);
    return found;
}

bool dialog_open() { return open_dialog() != nullptr; }

TEST(Commands, DiagnosticsFolderIsMadeAndOpenedAndACancelledExportWritesNothing) {
    page();
    // Throws away what earlier tests opened, so the comparison below sees this test's folder
    // alone.
    program().take_opened();
    const auto dir = desktop_dir::default_desktop_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(invoke("desktop_open_diagnostics"), ok("null"));
    EXPECT_TRUE(fs::is_directory(*dir / "diagnostics"));
    EXPECT_EQ(program().take_opened(), std::vector<std::string>{(*dir / "diagnostics").string()});

    std::optional<std::string> exported;
    // Not run through invoke(), which would wait for the answer: the command is pending until its
    // dialog is closed, and this test has to close it.
    page().evaluate(
        "return window.vantorNative.invoke('desktop_export_diagnostics', {}).then(v => ({ok: v}), e => ({err: e}));",
        [&](std::expected<std::string, std::string> r) { exported = r ? *r : r.error(); });
    GtkDialog* dialog = nullptr;
    // Asserted, as the pointer found here is used in the lines below.
    ASSERT_TRUE(test::pump_until([&] { return (dialog = open_dialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Export Vantor Games diagnostics");
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(test::pump_until([&] { return exported.has_value(); }));
    // A cancelled export is an ordinary answer, false, and not an error.
    EXPECT_EQ(*exported, ok("false"));

    DataDirFor none(no_directory());
    EXPECT_EQ(invoke("desktop_open_diagnostics"), err("Application directory unavailable"));
    // Fails before any dialog opens; with one open, this call would wait for an answer nobody
    // gives.
    EXPECT_EQ(invoke("desktop_export_diagnostics"), err("Application directory unavailable"));
}

TEST(Commands, LibraryCommandsAnswerProblemCodes) {
    // The real daemon, signed out: it refuses every library change.
    page();
    // The channel's callback ignores the statuses. What counts is that the daemon is connected, so
    // that the refusals below are its own.
    EXPECT_EQ(invoke("desktop_connect", "{onStatus: {$channel: window.vantorNative.registerCallback(() => {})}}", 60),
              ok("null"));
    EXPECT_EQ(invoke("desktop_install", R"({"gameId": "g", "title": "T"})"), err("sign_in_required"));
    EXPECT_EQ(invoke("desktop_download", R"({"gameId": "g", "action": "pause"})"), err("sign_in_required"));
    EXPECT_EQ(invoke("desktop_manage_library", R"({"action": {"kind": "move_library", "directory": "/tmp/x"}})"),
              err("invalid_release"));
    {
        auto dir = fresh_dir("nobody");
        // Nobody listens in this directory, so the connection itself fails: the install answers a
        // code, the mod a sentence.
        DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
        EXPECT_EQ(invoke("desktop_install", R"({"gameId": "g", "title": "T", "artwork": null})"),
                  err("delivery_unavailable"));
        EXPECT_EQ(invoke("desktop_mod", R"({"action": {"kind": "status"}})"),
                  err("Quillrock could not be reached. Try again."));
    }
    {
        DataDirFor none(no_directory());
        // Having no directory at all gives a different code from having no daemon in it.
        EXPECT_EQ(invoke("desktop_download", R"({"gameId": "g", "action": "play"})"), err("storage_unavailable"));
    }

    // The folder picker, cancelled: nothing is asked of the daemon.
    std::optional<std::string> moved;
    // Evaluated without waiting, since the command does not answer until the folder picker is
    // closed below.
    page().evaluate(
        "return window.vantorNative.invoke('desktop_move_library', {}).then(v => ({ok: v}), e => ({err: e}));",
        [&](std::expected<std::string, std::string> r) { moved = r ? *r : r.error(); });
    GtkDialog* dialog = nullptr;
    ASSERT_TRUE(test::pump_until([&] { return (dialog = open_dialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Move Vantor games to…");
    gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(test::pump_until([&] { return moved.has_value(); }));
    // A cancelled move answers null, where a cancelled export answers false.
    EXPECT_EQ(*moved, ok("null"));
}

TEST(Commands, PurchaseCommandsReachTheDaemon) {
    // The real daemon, signed out: its own refusals come back as the codes.
    page();
    EXPECT_EQ(invoke("desktop_connect", "{onStatus: {$channel: window.vantorNative.registerCallback(() => {})}}", 60),
              ok("null"));
    EXPECT_EQ(invoke("desktop_item_purchase", R"({"playerId": "p", "action": {"kind": "read"}})"),
              err("sign_in_required"));
    // Nobody is signed in here either, yet the code is invalid_request: this argument is refused
    // before the sign-in matters. The purchases cursor below behaves the same way.
    EXPECT_EQ(invoke("desktop_bundle_price", R"({"playerId": "p", "gameId": "g", "key": "Starter"})"),
              err("invalid_request"));
    EXPECT_EQ(invoke("desktop_owned_items", R"({"playerId": "p", "gameId": "g"})"), err("sign_in_required"));
    EXPECT_EQ(invoke("desktop_purchases", R"({"playerId": "p", "action": {"kind": "page", "cursor": "v2"}})"),
              err("invalid_request"));

    // Another feature's refusal is not the item store's problem.
    auto dir = fresh_dir("purchases");
    ScriptedPeer peer(dir, [](const std::string&) -> std::optional<std::string> {
        // A refusal that belongs to purchases. The owned-items command does not take it as its own
        // and answers "unavailable", while the purchases command passes on "forbidden".
        return ScriptedPeer::frame(protocol::response::PurchasesRejected{.problem = purchases::Problem::forbidden});
    });
    DataDirFor redirect([dir] { return platform::IoResult<fs::path>(dir); });
    EXPECT_EQ(invoke("desktop_owned_items", R"({"playerId": "p", "gameId": "g"})"), err("unavailable"));
    EXPECT_EQ(invoke("desktop_purchases", R"({"playerId": "p", "action": {"kind": "refund", "commandId": "c"}})"),
              err("forbidden"));
}

TEST(Commands, PreferencesWriteAndRemoveTheLoginEntry) {
    page();
    EXPECT_EQ(invoke("desktop_connect", "{onStatus: {$channel: window.vantorNative.registerCallback(() => {})}}", 60),
              ok("null"));
    // Where the desktop looks for programs to start at login. The variable has to be set for the
    // test run, as its value goes straight into the path.
    const fs::path entry = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" / "Vantor.desktop";
    EXPECT_TRUE(same_json(invoke("desktop_preferences"),
                          ok(R"({"openAtLogin":false,"notifications":false,"trayShown":false})")));
    // A null change means leave as it is; it does not mean false, and the answer is the same as
    // for a plain read.
    EXPECT_TRUE(same_json(invoke("desktop_preferences", R"({"changes": {"openAtLogin": null, "notifications": null}})"),
                          ok(R"({"openAtLogin":false,"notifications":false,"trayShown":false})")));
    EXPECT_TRUE(same_json(invoke("desktop_preferences", R"({"changes": {"openAtLogin": true}})"),
                          ok(R"({"openAtLogin":true,"notifications":false,"trayShown":false})")));
    ASSERT_TRUE(fs::exists(entry));
    // Named as everything else names the program.
    std::ostringstream written;
    written << std::ifstream(entry).rdbuf();
    // The line breaks on both sides make this match a whole line, so a longer name or another key
    // that ends in Name would not pass.
    EXPECT_NE(written.str().find("\nName=Vantor Games\n"), std::string::npos) << written.str();
    const std::string validate = "desktop-file-validate '" + entry.string() + "'";
    // The system's own checker has to accept the entry; it must be installed for this to pass.
    EXPECT_EQ(std::system(validate.c_str()), 0);
    // Both changes in array form: the login entry goes, the library keeps
    // the notification preference.
    EXPECT_TRUE(same_json(invoke("desktop_preferences", R"({"changes": [false, true]})"),
                          ok(R"({"openAtLogin":false,"notifications":true,"trayShown":false})")));
    EXPECT_FALSE(fs::exists(entry));
    // Read again without changes, to show that both values were kept and not merely echoed.
    EXPECT_TRUE(same_json(invoke("desktop_preferences"),
                          ok(R"({"openAtLogin":false,"notifications":true,"trayShown":false})")));
    // A tray that shows the icon is told to the page's words.
    program().desktop->tray_shown = true;
    EXPECT_TRUE(
        same_json(invoke("desktop_preferences"), ok(R"({"openAtLogin":false,"notifications":true,"trayShown":true})")));
    // The program object is shared by the tests, so the flag is put back for those that follow.
    program().desktop->tray_shown = false;
    {
        DataDirFor none(no_directory());
        EXPECT_EQ(invoke("desktop_preferences", R"({"changes": {"openAtLogin": true}})"),
                  err("Application directory unavailable"));
        // The refused change must not have left a login entry behind.
        EXPECT_FALSE(fs::exists(entry));
    }
}

TEST(Commands, DestinationsGoToTheOpenerAndBadOnesAnswerTheObject) {
    page();
    // The list of opened addresses is shared and must start empty, as it is compared by count and
    // position.
    program().take_opened();
    EXPECT_EQ(invoke("desktop_open_website", R"({"destination": "games"})"), ok("null"));
    // A destination can be a plain word or an object with a single key; both forms reach the
    // opener.
    EXPECT_EQ(invoke("desktop_open_website", R"({"destination": {"mod": {}}})"), ok("null"));
    const auto opened = program().take_opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].ends_with("/games")) << opened[0];
    EXPECT_TRUE(opened[1].ends_with("/mods")) << opened[1];
    // A jam needs more than its bare name: without the object that carries its slug, it is no
    // valid destination.
    const auto refused = invoke("desktop_open_website", R"({"destination": "jam"})");
    auto read = json::parse_content(refused);
    ASSERT_TRUE(read) << refused;
    const json::Value* object = read->find("err");
    ASSERT_TRUE(object && object->kind() == json::Kind::object) << refused;
    // The error is an object with exactly code, message and reason, where most commands answer a
    // plain text.
    EXPECT_EQ(object->as_object().size(), 3u) << refused;
    EXPECT_EQ(object->find("code")->as_string(), "invalid_args");
    EXPECT_EQ(object->find("message")->as_string(), "This page isn’t available");
    EXPECT_TRUE(object->find("reason")->as_string().starts_with("destination: ")) << refused;
    EXPECT_EQ(frontend_code("desktop_open_website", R"({"destination": "jam"})"), "\"invalid_args\"");
    // Well formed but with a slug that is not accepted, so this fails later than the bare word did
    // and answers a plain sentence.
    EXPECT_EQ(invoke("desktop_open_website", R"({"destination": {"jam": {"slug": "Upper"}}})"),
              err("This jam page isn’t available"));
    // Neither refused destination got as far as the opener.
    EXPECT_TRUE(program().take_opened().empty());
}

TEST(Commands, InlineCommandsActOnTheCallingWindow) {
    auto& view = page();
    auto& window = view.window();
    // The virtual display has no window manager to grant full screen: two
    // toggles answer and leave the window as it was.
    const bool was = window.is_fullscreen();
    EXPECT_EQ(invoke("desktop_toggle_fullscreen"), ok("null"));
    EXPECT_EQ(invoke("desktop_toggle_fullscreen"), ok("null"));
    // The condition is never true, so this simply runs the main loop for 0.3 seconds and lets a
    // late change of the window's state arrive.
    test::pump_until([] { return false; }, 0.3);
    EXPECT_EQ(window.is_fullscreen(), was);
    // The forms the command accepts: a theme in capitals, null, empty or left out, and a colour as
    // three or eight hex digits, as an array of three numbers, or as an object with alpha.
    for (auto args : {R"({"theme": "DARK", "background": "#000"})", R"({"theme": null, "background": [1, 2, 3]})",
                      R"({"background": {"red": 1, "green": 2, "blue": 3, "alpha": 4}})",
                      R"({"theme": "", "background": "#01020304"})"})
        EXPECT_EQ(invoke("desktop_set_theme", args), ok("null")) << args;
    EXPECT_EQ(invoke("desktop_game_link", R"({"game": ""})"), err("This game page isn’t available"));
    // Null stands for no link waiting, and is not a failure.
    EXPECT_EQ(invoke("desktop_take_link"), ok("null"));
    EXPECT_TRUE(same_json(invoke("desktop_analytics_preference"), ok(R"({"eligible":false,"share":false})")));
    // Text that is no envelope is accepted without an error, so reporting an error cannot itself
    // fail in the page here.
    EXPECT_EQ(invoke("desktop_report_error", R"({"envelope": "not an envelope"})"), ok("null"));
}

// Each setting of the toolkit's preference reloads its style sheets for every
// window, so only a change sets it: a page names its theme at every start.
TEST(Commands, AThemeAlreadyShownLeavesTheToolkitsPreferenceAlone) {
    page();
    GtkSettings* settings = gtk_settings_get_default();
    int notified = 0;
    // The unary plus turns the lambda into the plain function pointer a GTK signal needs. As it
    // can capture nothing, the counter is passed as the signal's data.
    const gulong handler = g_signal_connect(
        settings, "notify::gtk-application-prefer-dark-theme",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }), &notified);
    const auto set = [](std::string_view theme) {
        return invoke("desktop_set_theme", R"({"theme": ")" + std::string(theme) + R"(", "background": "#000"})");
    };
    const auto prefers_dark = [settings] {
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        return dark == TRUE;
    };
    // Brings the toolkit to a known state. This may or may not notify, depending on the theme
    // before it, so the count is taken afterwards as the base.
    ASSERT_EQ(set("light"), ok("null"));
    const int at_light = notified;
    EXPECT_EQ(set("light"), ok("null"));
    EXPECT_EQ(notified, at_light);
    EXPECT_EQ(set("dark"), ok("null"));
    EXPECT_TRUE(prefers_dark());
    // One change, one notification; the repeat below must not add another.
    EXPECT_EQ(notified, at_light + 1);
    EXPECT_EQ(set("dark"), ok("null"));
    EXPECT_EQ(notified, at_light + 1);
    EXPECT_EQ(set("light"), ok("null"));
    EXPECT_FALSE(prefers_dark());
    EXPECT_EQ(notified, at_light + 2);
    // The handler holds a pointer to the local counter and has to go before the test returns,
    // since the settings object outlives it.
    g_signal_handler_disconnect(settings, handler);
}

TEST(Commands, QuitRequestsAnsweredByThePageOpenNoDialog) {
    auto& desktop = *program().desktop;
    page();
    EXPECT_EQ(invoke("desktop_quit_shown"), ok("null"));
    // The command raises the shown count to the number of requests so far, so nothing is left open
    // from earlier tests.
    EXPECT_EQ(desktop.quit_shown.load(), desktop.quit_requested.load());
    const auto before = desktop.quit_requested.load();
    request_quit(app());
    request_quit(app());
    // A single answer covers both requests: the count rises by two and not by one.
    EXPECT_EQ(invoke("desktop_quit_shown"), ok("null"));
    EXPECT_EQ(desktop.quit_shown.load(), before + 2);
    EXPECT_EQ(invoke("desktop_quit_shown"), ok("null"));
    EXPECT_EQ(desktop.quit_shown.load(), before + 2) << "never raised past the requests";
    // Past both requests' two seconds: neither opened the native dialog.
    test::pump_until([] { return dialog_open(); }, 3);
    // The wait before this ends early if a dialog appears, so a failure shows at once; otherwise
    // it lasts three seconds, longer than the two after which a dialog would open.
    EXPECT_FALSE(dialog_open());
    EXPECT_FALSE(desktop.main_page.not_responding.is_open());
}

// A check on demand that fails (this test build names no feed) answers
// "unavailable", so the page says that it failed; no update is known after it.
TEST(Commands, AFailedUpdateRetryAnswersUnavailable) {
    page();
    // Added only when the program has no update state yet, so an existing one is not replaced.
    if (app().state<update::Updates>() == nullptr) app().manage(std::make_shared<update::Updates>());
    EXPECT_EQ(invoke("desktop_update", R"({"action": "status"})"), ok("null"));
    EXPECT_EQ(invoke("desktop_update", R"({"action": "retry"})"), err("unavailable"));
    EXPECT_EQ(invoke("desktop_update", R"({"action": "status"})"), ok("null"));
    // With no update known there is nothing to restart into, and the page gets the same code as
    // for the failed check.
    EXPECT_EQ(invoke("desktop_update", R"({"action": "restart"})"), err("unavailable"));
}

// The page's own files asked after by their paths: missing are those the
// page server does not answer with the asset of that very path (the page it
// falls back to is no such file), also one a test empties in the running
// program, whose import by the page then fails too; and how the program was
// installed: this one runs from its build tree.
TEST(Commands, UpdateFilesNamesThePagesFilesTheProgramLacksAndHowItWasInstalled) {
    page();
    // The answer's missing paths and install kind, as texts.
    using Files = std::pair<std::string, std::string>;
    // An answer without the two expected parts is returned whole as the first text, so a failed
    // comparison prints what the command really said.
    const auto files = [](std::string_view paths) -> Files {
        const auto answer = json::parse_content(
            invoke("desktop_update", R"({"action": "files", "paths": )" + std::string(paths) + "}"));
        const json::Value* ok = answer ? answer->find("ok") : nullptr;
        if (!ok || !ok->find("missing") || !ok->find("install")) return {answer ? json::to_text(*answer) : "", ""};
        return {json::to_text(*ok->find("missing")), json::to_text(*ok->find("install"))};
    };
    const auto overlay = fresh_dir("asset-overlay");
    fs::create_directories(overlay / "assets");
    // Creates the file with no content, which the command has to report as missing although it
    // exists.
    std::ofstream(overlay / "assets" / "api.js").close();
    // Set in this very process, where the program under test runs too, so it takes effect without
    // a restart.
    ASSERT_EQ(setenv("VANTOR_TEST_ASSET_OVERLAY", overlay.c_str(), 1), 0);
    // The first two paths are served as asked. The others are reported in the order given: the
    // emptied file, one that does not exist, and a path without its leading slash, although the
    // file it means is there.
    EXPECT_EQ(files(R"(["/index.html", "/assets/index.js", "/assets/api.js", "/assets/gone-1.js", "assets/index.js"])"),
              Files(R"(["/assets/api.js","/assets/gone-1.js","assets/index.js"])", R"("build_tree")"));
    // The query makes this a new address for the page, so a copy of the module loaded earlier
    // cannot stand in for the emptied one.
    EXPECT_EQ(run("return import('/assets/api.js?attempt=1').then(() => 'loaded', () => 'failed');"), "\"failed\"");
    ASSERT_EQ(unsetenv("VANTOR_TEST_ASSET_OVERLAY"), 0);
    fs::remove_all(overlay);
    // With the overlay gone the same path is found again, so the earlier answer was not
    // remembered.
    EXPECT_EQ(files(R"(["/assets/api.js"])"), Files("[]", R"("build_tree")"));

    // 65 paths, each valid by itself, so the length of the list is what gets refused. The other
    // two requests leave the paths out or give a number; all three errors must name `paths`.
    std::string many = R"({"action": "files", "paths": [)";
    for (int i = 0; i < 65; ++i) many += std::string(i ? ", " : "") + "\"/assets/index.js\"";
    many += "]}";
    for (std::string_view args : {std::string_view(many), std::string_view(R"({"action": "files"})"),
                                  std::string_view(R"({"action": "files", "paths": [1]})")})
        EXPECT_TRUE(invoke("desktop_update", args)
                        .starts_with("{\"err\":\"invalid args `paths` for command `desktop_update`: "))
            << args;
}

// Last: the quit sequence lets the daemon go and ends the main loop.
TEST(Commands, QuitRunsTheQuitSequence) {
    auto& desktop = *program().desktop;
    page();
    std::shared_ptr<const ExitFlag> exited;
    {
        // The daemon may be replaced or dropped by another thread, so it is read under its mutex.
        // The shared exit flag is copied out and stays valid once the quit sequence has let the
        // daemon go.
        std::lock_guard lock(desktop.daemon_mutex);
        if (desktop.daemon) exited = desktop.daemon->exited();
    }
    ASSERT_TRUE(exited) << "the earlier tests connected our own daemon";
    // The script returns without waiting for the command, as the quit ends the main loop that an
    // answer would need.
    page().evaluate("window.vantorNative.invoke('desktop_quit', {}); return true;", [](auto) {});
    ASSERT_TRUE(test::pump_until([&] { return desktop.quitting.load(); }));
    // Waits on the copied flag, up to 10 seconds, for the daemon's process itself to end and not
    // just for the connection to close.
    EXPECT_TRUE(exited->wait_for(10s)) << "the daemon ends when its input closes";
}

}  // namespace
}  // namespace vantor::ui::commands
