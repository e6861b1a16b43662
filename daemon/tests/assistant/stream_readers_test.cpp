// The assistant service's stream events, turns, blocks and threads as the
// daemon reads them.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "assistant/stream_records.h"
#include "catalog/catalog.h"

namespace vantor::assistant {
namespace {

const std::string kThread = "sth_0123456789ABCDEFGHJKMNPQRS";
// Differs from kThread in the last character only, so it is a valid id that belongs to another
// thread.
const std::string kOtherThread = "sth_0123456789ABCDEFGHJKMNPQRT";
const std::string kTurn = "sat_0123456789ABCDEFGHJKMNPQRS";

// Members are initialised in the order declared, so catalog has to stay above context, which is
// built from it.
struct Fixture {
    catalog::PublicCatalog catalog =
        *catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/", "https://media.test/", nullptr);
    StoreContext context{catalog, "https://web.test/create?prompt="};
};

// Built on first use, then shared by every test; const keeps one test from changing it for the
// next.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// Parses test input. A failure is reported and a default value returned, so the calling test
// carries on.
json::Value tree(std::string_view text) {
    auto value = json::parse_tree(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

std::string game(std::string_view id) {
    return R"({"gameId":")" + std::string(id) +
           R"(","name":"G","subtitle":"","description":"","tags":[],"supportedPlatforms":[],"accessModel":"free","media":[]})";
}

// The outer id and the id inside the game record are separate arguments, so that a test can make
// them disagree. The reason goes in unescaped: a caller writes "\\n" to get a JSON line break.
std::string pick(std::string_view id, std::string_view record_id, std::string_view why = "fun") {
    return R"({"gameId":")" + std::string(id) + R"(","game":)" + game(record_id) + R"(,"why":")" + std::string(why) +
           "\"}";
}

// Builds a turn record around raw JSON. A comma follows the extra members, so they must not be
// empty or end with one. The default message and text are padded to show trimming, and the second
// default action is not an object.
std::string turn(std::string_view thread, std::string_view extra = R"("outcome":"answered")",
                 std::string_view reply = R"({"text":" hi ","blocks":[],"actions":[{"b":1,"a":2},"x"]})",
                 std::string_view created = "2026-01-02T03:04:05Z") {
    return R"({"threadId":")" + std::string(thread) + R"(","turnId":")" + kTurn +
           R"(","message":" question ","createdAt":")" + std::string(created) + "\"," + std::string(extra) +
           R"(,"reply":)" + std::string(reply) + "}";
}

// Goes straight to the event reader without the stream decoder, so data here may be anything, even
// text that isn't JSON.
StreamRead read(std::string_view name, std::string_view data) {
    return read_stream_event(StreamEvent{std::string(name), std::string(data)}, fixture().context);
}

// "event", "skip" or "refused".
std::string outcome(const StreamRead& r) {
    if (std::holds_alternative<TurnEvent>(r)) return "event";
    return std::holds_alternative<Skip>(r) ? "skip" : "refused";
}

TEST(StreamEvents, WhatPassesWhatIsSkippedWhatIsRefused) {
    struct Case {
        const char* name;
        std::string data;
        const char* expected;
    };
    // An unknown event name is skipped before its data is parsed, which is why "message" with "not
    // json" passes quietly while "text" with the same data is refused. For an action, a missing or
    // non-object payload is skipped, but a bad index is refused: 3 is out of range and 1.0 is not
    // written as an integer. The second start event uses a thread id as its turn id.
    const Case cases[] = {
        {"start", R"({"threadId":")" + kThread + R"(","turnId":")" + kTurn + R"(","replay":false})", "event"},
        {"start", R"({"threadId":")" + kThread + R"(","turnId":")" + kThread + R"(","replay":false})", "refused"},
        {"start", R"({"threadId":")" + kThread + R"(","turnId":")" + kTurn + R"("})", "refused"},
        {"text", R"({"text":")" + std::string(2000, 'a') + "\"}", "event"},
        {"text", R"({"text":")" + std::string(2001, 'a') + "\"}", "refused"},
        {"text", R"({"text":5})", "refused"},
        {"tool", R"({"id":"t-1","name":"search","status":"done","label":"L"})", "event"},
        {"tool", R"({"id":"t 1","name":"search","status":"done","label":"L"})", "refused"},
        {"tool", R"({"id":"t-1","name":"search","status":"waiting","label":"L"})", "refused"},
        {"tool", R"({"id":"t-1","name":"search","status":"done"})", "refused"},
        {"blocks", R"({"blocks":[]})", "event"},
        {"blocks", R"({"blocks":{}})", "refused"},
        {"action", R"({"index":1,"action":{"k":"v"}})", "event"},
        {"action", R"({"index":1,"action":"v"})", "skip"},
        {"action", R"({"index":1})", "skip"},
        {"action", R"({"index":3,"action":{}})", "refused"},
        {"action", R"({"index":1.0,"action":{}})", "refused"},
        {"done", turn(kThread), "event"},
        {"done", turn(kThread, R"("outcome":"answered")", "{}", "yesterday"), "refused"},
        {"error", R"({"error":{"code":"x"}})", "event"},
        {"error", R"({"error":{}})", "refused"},
        {"message", "not json", "skip"},
        {"ping", "{}", "skip"},
        {"text", "not json", "refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read(c.name, c.data)), c.expected) << c.name << " " << c.data;
}

// Tool names and error codes that don't fit are replaced, not refused, so the event still gets
// through.
TEST(StreamEvents, CleanedFields) {
    auto tool = std::get<TurnEvent>(
        read("tool", R"({"id":"t","name":"Search","status":"running","label":"a\nb)" + std::string(70, 'c') + "\"}"));
    const auto& t = std::get<event::Tool>(tool);
    // A capital letter is enough to lose the name; further down, so is a length of 41.
    EXPECT_EQ(t.name, "unknown");
    // The label has 73 characters. Its line break becomes a space and it is cut to 60: "a b" and
    // 57 of the 70 c's.
    EXPECT_EQ(t.label, "a b" + std::string(57, 'c'));
    auto long_name = std::get<TurnEvent>(
        read("tool", R"({"id":"t","name":")" + std::string(41, 'a') + R"(","status":"error","label":""})"));
    EXPECT_EQ(std::get<event::Tool>(long_name).name, "unknown");

    // Streamed text keeps its outer spaces, since they may separate words of neighbouring pieces.
    auto text = std::get<TurnEvent>(read("text", R"({"text":"  spaced  "})"));
    EXPECT_EQ(std::get<event::Text>(text).text, "  spaced  ");

    // Code and reason are judged apart: a malformed code falls back while its valid reason stays,
    // and an unknown reason is dropped. A well-formed code such as quota_gone is kept as it is.
    const std::pair<std::string, event::Error> errors[] = {
        {R"({"error":{"code":"Bad","reason":"daily_cap"}})", {"assistant_unavailable", "daily_cap"}},
        {R"({"error":{"code":"bad-code","reason":"other"}})", {"assistant_unavailable", std::nullopt}},
        {R"({"error":{"code":"quota_gone","reason":"provider"}})", {"quota_gone", "provider"}},
    };
    for (const auto& [data, expected] : errors)
        EXPECT_EQ(std::get<event::Error>(std::get<TurnEvent>(read("error", data))), expected) << data;
}

TEST(TurnRecords, Rules) {
    const auto& ctx = fixture().context;
    auto answered = read_turn_record(tree(turn(kThread)), ctx);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->message, "question");
    EXPECT_EQ(answered->reply.text, "hi");
    ASSERT_EQ(answered->reply.actions.size(), 2u);
    // The null holds the place, so the actions keep the positions they were sent with.
    EXPECT_EQ(answered->reply.actions[1].value(), json::Value(nullptr)) << "a non-object action is null";
    EXPECT_EQ(answered->reply.actions[0].value(), tree(R"({"b":1,"a":2})"));

    // A refused turn loses its actions even when some were sent, and its reply may lack "blocks".
    // The first unreadable record below shows that an answered turn may not.
    auto refused =
        read_turn_record(tree(turn(kThread, R"("outcome":"refused")", R"({"text":"no","actions":[{}]})")), ctx);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->reply.blocks.empty());
    EXPECT_TRUE(refused->reply.actions.empty());

    // One rule is broken in each. The long timestamp is otherwise well formed: 20 bytes, 44 zeros
    // and "Z" make 65.
    const std::string unreadable[] = {
        turn(kThread, R"("outcome":"answered")", R"({"text":"no","actions":[]})"),
        turn(kThread, R"("outcome":"answered")", R"({"text":"t","blocks":[],"actions":[1,2,3,4]})"),
        turn(kThread, R"("outcome":"maybe")"),
        turn(kThread, R"("outcome":"answered")", R"({"text":"t","blocks":[],"actions":[]})", "2026-01-02"),
        turn(kThread, R"("outcome":"answered")", R"({"text":"t","blocks":[],"actions":[]})",
             "2026-01-02T03:04:05." + std::string(44, '0') + "Z"),  // 65 bytes
        turn("sth_short"),
    };
    for (const auto& text : unreadable) EXPECT_FALSE(read_turn_record(tree(text), ctx)) << text;

    // In a stored turn, text that is too long is cut: 600 to 500 for the message and 1300 to 1200
    // for the reply. A text event that is too long is refused instead.
    const std::string long_message = std::string(R"({"threadId":")") + kThread + R"(","turnId":")" + kTurn +
                                     R"(","message":")" + std::string(600, 'm') +
                                     R"(","createdAt":"2026-01-02T03:04:05Z","outcome":"answered","reply":{"text":")" +
                                     std::string(1300, 't') + R"(","blocks":[],"actions":[]}})";
    auto cut = read_turn_record(tree(long_message), ctx);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->message.size(), 500u);
    EXPECT_EQ(cut->reply.text.size(), 1200u);
}

TEST(ReplyBlocks, Rules) {
    const auto& ctx = fixture().context;
    auto games = [](std::string picks) { return R"({"type":"games","games":[)" + picks + "]}"; };
    auto create = [](std::string prompt, std::string href) {
        return R"({"type":"create","create":{"prompt":")" + prompt + R"(","href":")" + href + "\"}}";
    };
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += (i ? "," : "") + pick("game_" + std::to_string(i), "game_" + std::to_string(i));

    // Four elements leave two blocks. In the first games element, game_a with the record of game_b
    // is dropped, the next pick is kept, and the third repeats game_a. The dropped pick does not
    // use up the id. The second games and the second create element go because a block of that
    // type is already there.
    auto blocks = read_reply_blocks(
        tree(
            "[" +
            games(pick("game_a", "game_b") + "," + pick("game_a", "game_a", "x\\ny") + "," + pick("game_a", "game_a")) +
            "," + games(pick("game_c", "game_c")) + "," + create(" p ", "https://web.test/create?prompt=p") + "," +
            create("q", "https://web.test/create?prompt=q") + "]"),
        ctx);
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 2u);
    const auto& picks = std::get<block::Games>((*blocks)[0]).items;
    ASSERT_EQ(picks.size(), 1u) << "a mismatched id and a second pick of the same game are left out";
    EXPECT_EQ(picks[0].game.id, "game_a");
    EXPECT_EQ(picks[0].why, "x y");
    EXPECT_EQ(std::get<block::Create>((*blocks)[1]).prompt, "p");

    // Eight valid, distinct picks are cut to the first six.
    EXPECT_EQ(std::get<block::Games>((*read_reply_blocks(tree("[" + games(eight) + "]"), ctx))[0]).items.size(), 6u);

    // Eight empty objects push the two valid games elements to places nine and ten. Elements that
    // give no block still use up the allowance.
    std::string tenth = "[";
    for (int i = 0; i < 8; ++i) tenth += "{},";
    tenth += games(pick("game_a", "game_a")) + "," + games(pick("game_b", "game_b")) + "]";
    EXPECT_TRUE(read_reply_blocks(tree(tenth), ctx)->empty()) << "only the first eight elements are looked at";

    // An element that yields no block is left out and the read itself succeeds: an empty prompt, a
    // link that doesn't start with the configured address, no picks, or a type not read here. Only
    // a value that isn't an array fails.
    const std::string no_block[] = {
        create("", "https://web.test/create?prompt="),
        create("p", "https://elsewhere.test/create?prompt=p"),
        create("p", "https://web.test/creat"),
        games(""),
        R"({"type":"items","items":[{"gameId":"game_a","itemId":"item_1","item":{}}]})",
    };
    for (const auto& element : no_block)
        EXPECT_TRUE(read_reply_blocks(tree("[" + element + "]"), ctx)->empty()) << element;
    EXPECT_FALSE(read_reply_blocks(tree("{}"), ctx));
}

TEST(ThreadRecords, OwnTurnsOnlyAndAtMost200) {
    const auto& ctx = fixture().context;
    // Of the three turns, one belongs to another thread and one has an unknown outcome. Both are
    // dropped without spoiling the thread.
    auto thread = read_thread_record(tree(R"({"threadId":")" + kThread + R"(","turns":[)" + turn(kThread) + "," +
                                          turn(kOtherThread) + "," + turn(kThread, R"("outcome":"odd")") + "]}"),
                                     ctx);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->thread_id, kThread);
    EXPECT_EQ(thread->turns.size(), 1u);

    // Every turn has the same turn id, so a result of 200 also shows that repeated ids are not
    // merged.
    auto many = [&](int n) {
        std::string list;
        for (int i = 0; i < n; ++i) list += (i ? "," : "") + turn(kThread);
        return tree(R"({"threadId":")" + kThread + R"(","turns":[)" + list + "]}");
    };
    EXPECT_EQ(read_thread_record(many(200), ctx)->turns.size(), 200u);
    // One turn too many refuses the whole thread; the list is not cut to 200.
    EXPECT_FALSE(read_thread_record(many(201), ctx));
    EXPECT_FALSE(read_thread_record(tree(R"({"threadId":"sth_x","turns":[]})"), ctx));
    EXPECT_FALSE(read_thread_record(tree(R"({"threadId":")" + kThread + R"("})"), ctx));
}

}  // namespace
}  // namespace vantor::assistant
