// The player event records' validity tests: tokens, join stages, ratings,
// inventories, leaves and snapshots, and the leave times beside Python's
// datetime.fromisoformat.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/model/event_checks.h"
#include "host/model/player_events.h"
#include "host/model/player_snapshot.h"
#include "tests/support/temp_dir.h"

namespace vantor::model {
namespace {

// The length bound is inclusive: 256 characters pass and 257 fail. An underscore may stand inside
// a token, as in "9_a", but may not open one, and the slash, hyphen, colon and dot are taken as
// inner characters.
TEST(EventChecks, EventTokensAreBoundedAndStartWithALetterOrDigit) {
    EXPECT_TRUE(is_event_token(std::string(256, 'a')));
    EXPECT_FALSE(is_event_token(std::string(257, 'a')));
    EXPECT_TRUE(is_event_token("ranked/eu-west:2.v1"));
    EXPECT_TRUE(is_event_token("9_a"));
    // Most of these break one rule apiece: a wrong first character, a space, a tab, a character
    // outside ASCII, or a sign that is not in the token set. The failing text is streamed so that
    // a failure names it.
    for (const char* bad : {"", "_a", "-a", "a b", "a\tb", "é", "a#b"}) EXPECT_FALSE(is_event_token(bad)) << bad;
    EXPECT_TRUE(is_channel_close_reason("admission_replaced"));
    // Close reasons are compared as written: one capital or one trailing space is enough to
    // refuse, so nothing trims or folds case before the check.
    EXPECT_FALSE(is_channel_close_reason("Closed"));
    EXPECT_FALSE(is_channel_close_reason("closed "));
}

TEST(EventChecks, VisibleStringsCarryTheirLabelInTheProblem) {
    // '!' is the lowest visible ASCII character, so this value sits on both edges at once: the
    // lowest character allowed and the full length of 160.
    const json::Value ok(std::string(160, '!'));
    EXPECT_EQ(require_visible_string("leave identity", &ok, 160).value(), std::string(160, '!'));
    const json::Value too_long(std::string(161, 'a'));
    // The first argument opens the message, which is how a log tells which member was bad. The
    // status is 502 because the value came from upstream, not from the game's request.
    const auto problem = require_visible_string("leave identity", &too_long, 160);
    ASSERT_FALSE(problem);
    EXPECT_EQ(problem.error().status, 502);
    EXPECT_EQ(problem.error().code, "upstream_invalid");
    EXPECT_EQ(problem.error().message, "leave identity was invalid");
    const json::Value number = json::Value::from_u64(1);
    EXPECT_FALSE(require_visible_string("x", &number, 10));
    // A null pointer stands for a member that is not there and must come back as a problem, not be
    // dereferenced. A JSON number is refused too, and is not turned into text.
    EXPECT_FALSE(require_visible_string("x", nullptr, 10));
    // The overload for plain text keeps the same rules. A space is not a visible character, so "a
    // b" fails although it is well under the limit of 10.
    EXPECT_FALSE(require_visible_string("x", std::string_view("a b"), 10));
    EXPECT_FALSE(require_visible_string("x", std::string_view(""), 10));
}

// A reservation that passes as it stands. The cases below copy it and spoil one field, so a
// refusal can be put down to that field.
PlayerJoinReservation reservation() { return {"w1", "s1", "", "eu", 1, 1}; }
PlayerJoinAcceptance acceptance() { return {"p1", 1, 1, "pending"}; }

// Builds the smallest record that its kind needs. Version 1 is the lowest one accepted, as the
// "version 0" case shows.
PlayerJoinStatus join(std::string kind, std::string stage) {
    PlayerJoinStatus s;
    s.join_operation_id = "op1";
    s.target_kind = std::move(kind);
    s.stage = std::move(stage);
    s.version = 1;
    // Reads s.target_kind and not kind, which has been moved from by now. A queue join needs a
    // queue name and a world join must not carry one, so the name is set for this kind alone.
    if (s.target_kind == "queue") s.queue = "ranked";
    return s;
}

// The stage and the target kind together decide which nested records may be present. A ready join
// needs its reservation, an expired one may not keep it, and a start or an acceptance belongs to
// queue joins in one stage.
TEST(EventChecks, JoinStagesTakeTheirNestedRecords) {
    struct Case {
        const char* name;
        PlayerJoinStatus status;
        bool valid;
    };
    // Takes the status by value, changes that copy and returns it, so a whole case fits in one
    // expression and no case sees the change of another.
    auto with = [](PlayerJoinStatus s, auto change) {
        change(s);
        return s;
    };
    const std::vector<Case> cases{
        {"resolving", join("world", "resolving"), true},
        {"ready without reservation", join("world", "ready"), false},
        {"ready", with(join("world", "ready"), [](auto& s) { s.reservation = reservation(); }), true},
        {"expired with reservation", with(join("world", "expired"), [](auto& s) { s.reservation = reservation(); }),
         false},
        {"acceptance for a world",
         with(join("world", "acceptance_required"),
              [](auto& s) {
                  // The same two records pass in the next case, where the kind is queue. What is
                  // refused here is a world asking for acceptance, not the records.
                  s.acceptance = acceptance();
                  s.reservation = reservation();
              }),
         false},
        {"acceptance for a queue",
         with(join("queue", "acceptance_required"),
              [](auto& s) {
                  s.acceptance = acceptance();
                  s.reservation = reservation();
              }),
         true},
        {"start while reserving a queue",
         with(join("queue", "reserving"),
              [](auto& s) {
                  // A start is taken when the kind is queue and the stage is reserving. The two
                  // cases after this one change the kind and then the stage, and both are refused
                  // with the same start.
                  s.start = PlayerJoinStart{1, "eu", "retry"};
              }),
         true},
        {"start while reserving a world",
         with(join("world", "reserving"),
              [](auto& s) {
                  s.start = PlayerJoinStart{1, "eu", "retry"};
              }),
         false},
        {"start while resolving",
         with(join("queue", "resolving"),
              [](auto& s) {
                  s.start = PlayerJoinStart{1, "eu", "retry"};
              }),
         false},
        {"start of attempt 0",
         with(join("queue", "reserving"),
              [](auto& s) {
                  // Attempts count from 1, so 0 is refused even in the kind and stage that take a
                  // start.
                  s.start = PlayerJoinStart{0, "eu", "retry"};
              }),
         false},
        {"failed",
         with(join("invite", "failed"),
              [](auto& s) {
                  s.failure = PlayerJoinFailure{"full", false};
              }),
         true},
        {"failed with a bad code",
         with(join("invite", "failed"),
              [](auto& s) {
                  // The failure code follows the token rule of a letter or digit first, so "-x"
                  // fails where "full" passes.
                  s.failure = PlayerJoinFailure{"-x", true};
              }),
         false},
        {"queue without its name", with(join("queue", "resolving"), [](auto& s) { s.queue.clear(); }), false},
        {"world with a queue", with(join("world", "resolving"), [](auto& s) { s.queue = "q"; }), false},
        {"unknown kind", join("party", "resolving"), false},
        {"unknown stage", join("world", "Ready"), false},
        {"version 0", with(join("world", "cancelled"), [](auto& s) { s.version = 0; }), false},
        {"empty match id", with(join("follow", "ready"), [](auto& s) { s.reservation = reservation(); }), true},
        {"grant version 0",
         with(join("follow", "ready"),
              [](auto& s) {
                  s.reservation = reservation();
                  // The case before this one passes with the untouched reservation for the same
                  // kind and stage, which leaves the zero grant version as the sole reason for the
                  // refusal.
                  s.reservation->grant_version = 0;
              }),
         false},
        {"bad match id",
         with(join("portal", "ready"),
              [](auto& s) {
                  s.reservation = reservation();
                  // The match id is checked as a token when it is given, and a token may not start
                  // with an underscore.
                  s.reservation->match_id = "_m";
              }),
         false},
        {"declined decision",
         with(join("queue", "acceptance_required"),
              [](auto& s) {
                  s.acceptance = acceptance();
                  // Differs from the accepted queue case in the decision alone: while the stage
                  // still asks for acceptance, "pending" passes and "declined" contradicts it.
                  s.acceptance->decision = "declined";
                  s.reservation = reservation();
              }),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayerJoinStatus::is_valid(c.status), c.valid) << c.name;
}

// A change that adds up: 1490 - 1500 = -10, the games and the version each go up by one, and the
// commit time is 1, the lowest accepted.
AccountRatingCommitted rating_change() {
    return {"m1", "s1", "sess1", "ranked", "elo", {1500, 10, 4}, {1490, 11, 5}, -10, 1};
}

TEST(EventChecks, RatingChangesMustAddUp) {
    EXPECT_TRUE(AccountRatingCommitted::is_valid(rating_change()));
    // Starts from a fresh valid change on each call, so the edits below do not pile up.
    auto changed = [](auto change) {
        auto r = rating_change();
        change(r);
        return AccountRatingCommitted::is_valid(r);
    };
    // The delta is after minus before, sign included: with 1500 going to 1490, both 10 and -9 are
    // refused.
    EXPECT_FALSE(changed([](auto& r) { r.delta = 10; }));
    EXPECT_FALSE(changed([](auto& r) { r.delta = -9; }));
    // Games may stand still but not fall, while the version must rise. The rise may be of any
    // size: from the low starting version straight to 900 is accepted.
    EXPECT_TRUE(changed([](auto& r) { r.after.games = r.before.games; }));
    EXPECT_FALSE(changed([](auto& r) { r.after.games = r.before.games - 1; }));
    EXPECT_FALSE(changed([](auto& r) { r.after.version = r.before.version; }));
    // The version after is still higher here, so the refusal comes from the negative number itself
    // and not from the order of the two.
    EXPECT_FALSE(changed([](auto& r) { r.before.version = -1; }));
    EXPECT_TRUE(changed([](auto& r) { r.after.version = 900; }));
    EXPECT_FALSE(changed([](auto& r) {
        // The true difference is 1 + 2^63, beyond the largest int64. Signed overflow is undefined
        // in C++, so the check has to notice this case without relying on a plain subtraction.
        r.before.value = INT64_MIN;
        r.after.value = 1;
        r.delta = 1;  // whatever it says, the difference overflows
    }));
    EXPECT_FALSE(changed([](auto& r) { r.committed_at_unix_msec = 0; }));
    EXPECT_TRUE(changed([](auto& r) { r.committed_at_unix_msec = 1; }));
    EXPECT_TRUE(changed([](auto& r) { r.queue = std::string(256, 'q'); }));
    EXPECT_FALSE(changed([](auto& r) { r.queue = std::string(257, 'q'); }));
    EXPECT_FALSE(changed([](auto& r) { r.system = "-elo"; }));
}

// A revision may use the whole unsigned 64-bit range above 0, unlike a leave's connection
// generation, which stops at 2^53 - 1. The name follows the token rule, so the space in "bag bag"
// is refused.
TEST(EventChecks, InventoryRevisionsNeedAVersion) {
    EXPECT_FALSE(PlayerInventoryRevision::is_valid({"bag", 0}));
    EXPECT_TRUE(PlayerInventoryRevision::is_valid({"bag", UINT64_MAX}));
    EXPECT_FALSE(PlayerInventoryRevision::is_valid({"bag bag", 1}));
}

// The inner braces fill the receipt, whose last member is the acceptance time. The completion time
// and the proof follow outside it. Both times are parameters because their order is what most
// callers test.
PlayerLeaveCompletion leave(std::string accepted, std::string completed) {
    return {{"op1", "sess1", 7, std::move(accepted)}, std::move(completed), "world_retired"};
}

TEST(EventChecks, LeavesCompleteNoEarlierThanAccepted) {
    // Equal times pass: completion may fall on the very instant of acceptance.
    EXPECT_TRUE(PlayerLeaveCompletion::is_valid(leave("2024-05-01T08:30:00Z", "2024-05-01T08:30:00Z")));
    // 10:00 at +02:00 is 08:00 UTC, half an hour before completion. Comparing the texts or the
    // local hours would wrongly refuse it.
    EXPECT_TRUE(PlayerLeaveCompletion::is_valid(leave("2024-05-01T10:00:00+02:00", "2024-05-01T08:30:00Z")));
    // Acceptance is one nanosecond later than completion. Cut to microseconds the two would be
    // equal and pass, so the comparison must keep all nine digits.
    EXPECT_FALSE(PlayerLeaveCompletion::is_valid(leave("2024-05-01T08:30:00.000000001Z", "2024-05-01T08:30:00Z")));
    EXPECT_FALSE(PlayerLeaveCompletion::is_valid(leave("2024-05-01T08:30:01Z", "2024-05-01T08:30:00Z")));
    EXPECT_FALSE(PlayerLeaveCompletion::is_valid(leave("yesterday", "2024-05-01T08:30:00Z")));
    auto changed = [](auto change) {
        auto l = leave("2024-05-01T08:30:00Z", "2024-05-01T09:00:00Z");
        change(l);
        return PlayerLeaveCompletion::is_valid(l);
    };
    // The change that does nothing proves the base leave valid. Without it, the refusals below
    // could come from a broken base.
    EXPECT_TRUE(changed([](auto&) {}));
    // '~' is the highest visible ASCII character, tried here at the full length of 160; one more
    // character is refused.
    EXPECT_TRUE(changed([](auto& l) { l.receipt.operation_id = std::string(160, '~'); }));
    EXPECT_FALSE(changed([](auto& l) { l.receipt.operation_id = std::string(161, 'a'); }));
    EXPECT_FALSE(changed([](auto& l) { l.receipt.session_id = "a b"; }));
    // 9007199254740991 is 2^53 - 1, the largest integer for which a double still tells it from its
    // neighbours. The next one is refused, and so is 0.
    EXPECT_TRUE(changed([](auto& l) { l.receipt.connection_generation = 9007199254740991; }));
    EXPECT_FALSE(changed([](auto& l) { l.receipt.connection_generation = 9007199254740992; }));
    EXPECT_FALSE(changed([](auto& l) { l.receipt.connection_generation = 0; }));
    // These five and the "world_retired" of the base leave are the accepted proofs tried here. The
    // match is exact: a capital letter or a trailing space is refused.
    for (const char* proof :
         {"already_ended", "runtime_fenced", "runtime_removed", "complete_roster", "never_participated"})
        EXPECT_TRUE(changed([&](auto& l) { l.proof = proof; })) << proof;
    EXPECT_FALSE(changed([](auto& l) { l.proof = "World_retired"; }));
    EXPECT_FALSE(changed([](auto& l) { l.proof = "world_retired "; }));
}

// The leave's times are read as the upstream answers' are: an offset of
// hours alone, a week without its day and a fraction of the minutes all
// count, against the same instant written plainly.
TEST(EventChecks, LeaveTimesTakeEveryFormOfTheUpstreamReader) {
    // 10:30:30 at +02 is 08:30:30 UTC; week 18 without a day means its Monday; 08:30.5 is 30
    // seconds past 08:30. The hour fraction .508333333 gives 1829.9999988 seconds, just under 30
    // minutes 30, so it is no later than completion. The two refused times lie 1 and 30 seconds
    // after it.
    struct Case {
        std::string accepted;
        bool valid;  // completed at 2024-04-29T08:30:30Z, the Monday of week 18
    } cases[] = {
        {"2024-04-29T10:30:30+02", true},   {"2024-W18T08:30:30Z", true},      {"2024-W18T08:30.5Z", true},
        {"2024-04-29T08.508333333Z", true}, {"2024-04-29T08:30:31+00", false}, {"2024-W18T08:31Z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerLeaveCompletion::is_valid(leave(c.accepted, "2024-04-29T08:30:30Z")), c.valid) << c.accepted;
}

TEST(EventChecks, SnapshotsAreBoundedAndKeyedOnce) {
    PlayerSnapshot s;
    // The comma joins both expressions into one loop body. The ids become "op10" to "op115", all
    // different, so the snapshot is full at 16 joins with no id repeated.
    for (int i = 0; i < 16; ++i)
        s.joins.push_back(join("world", "resolving")), s.joins.back().join_operation_id += std::to_string(i);
    EXPECT_TRUE(PlayerSnapshot::is_valid(s));
    // The 17th join keeps the bare id "op1", which none of the others has, so the count is what
    // refuses it.
    s.joins.push_back(join("world", "resolving"));
    EXPECT_FALSE(PlayerSnapshot::is_valid(s));
    s.joins.resize(2);
    // Two joins are far below the bound, so this refusal comes from the shared id alone.
    s.joins[1].join_operation_id = s.joins[0].join_operation_id;
    EXPECT_FALSE(PlayerSnapshot::is_valid(s));
    s.joins.resize(1);
    // The two ratings differ in system but share "ranked", and the snapshot takes one of them. The
    // system is therefore not part of the key.
    s.ratings = {{"ranked", "elo", {1, 0, 0}}, {"ranked", "glicko", {1, 0, 0}}};
    EXPECT_FALSE(PlayerSnapshot::is_valid(s));
    s.ratings.resize(1);
    EXPECT_TRUE(PlayerSnapshot::is_valid(s));
    s.ratings[0].current.games = -1;
    EXPECT_FALSE(PlayerSnapshot::is_valid(s));
    // Replaces the whole rating, which also clears the -1 games set above. A rating's value may be
    // negative, unlike its games.
    s.ratings[0].current = {-5, 0, 0};
    EXPECT_TRUE(PlayerSnapshot::is_valid(s));
    // The revisions differ but the name is the same, and the name is the key.
    s.inventories = {{"bag", 1}, {"bag", 2}};
    EXPECT_FALSE(PlayerSnapshot::is_valid(s));
    // Cutting back to one inventory removes the duplicate, so the blank purchase is the one fault
    // left in the snapshot.
    s.inventories.resize(1);
    s.purchases.push_back({});
    EXPECT_FALSE(PlayerSnapshot::is_valid(s));
}

// Each time text beside what Python's datetime.fromisoformat makes of it:
// an aware instant as UTC seconds and microseconds, else "refused".
TEST(EventChecks, TimesAgreeWithPythonFromisoformat) {
    // No expected results are written here; they come from the Python interpreter at run time, so
    // a new text needs nothing but its own entry. A text must not contain a line break, since the
    // texts travel one to a line.
    std::vector<std::string> texts{
        "2024-05-01T08:30:00Z",
        "2024-05-01T08:30:00+02:00",
        "2024-05-01T08:30:00-0530",
        "20240501T083000Z",
        "20240501T0830Z",
        "2024-05-01T08Z",
        "2024-05-01 08:30:00.5+01:00",
        "2024-05-01T08:30:00,25Z",
        "2024-05-01T08:30:00.123456789Z",
        "2024-W18-3T10:00:00Z",
        "2024W183T10:00:00Z",
        "2020-W53-7T00:00Z",
        "2021-W53-1T00:00Z",
        "2024-02-29T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "2024-05-01T23:59:60Z",
        "2024-05-01T24:00:00Z",
        "2024-05-01T08:30:00",
        "2024-05-01T08:30:00+01:00:30",
        "2024-05-01T08:30:00+010030",
        "2024-05-01T08:30:00z",
        "2024-05-01T08:30:00+24:00",
        "2024-13-01T00:00:00Z",
        "2024-05-1T00:00:00Z",
        "2024-05-01T8:30:00Z",
        "2024-05-01T08:30:0Z",
        "2024-05-01T08:30:00Z ",
        "0001-01-01T00:00:00Z",
        "9999-12-31T23:59:59.999999Z",
        "2024-05-01\xc3\xa9"
        "08:30:00Z",
        "1970-01-01T00:00:00-00:01",
        "2024-W00-1T00:00Z",
        "2024-W18-8T00:00Z",
        "2024-05-01T08:30+0100",
        "2024-05-01T0830:00Z",
        "2024-05-01T08:3000Z",
    };
    const testing::TempDir peer;  // the peer's files go with it
    const std::string path = (peer.path() / "event_times.txt").string();
    {
        // The inner block closes the stream, and so flushes the file, before Python opens it.
        std::ofstream out(path);
        for (const auto& t : texts) out << t << '\n';
    }
    // Dropping the last piece of the split removes what follows the final line break and leaves
    // trailing spaces in the texts. Each text prints exactly one line, refused or not. For 08:30
    // at +02:00 on 2024-05-01 the line is "19844 23400 0": days since 1970, seconds into the UTC
    // day, microseconds.
    const std::string script =
        "import sys, datetime\n"
        "for line in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
        "    try:\n"
        "        d = datetime.datetime.fromisoformat(line)\n"
        "    except ValueError:\n"
        "        print('refused'); continue\n"
        "    if d.tzinfo is None: print('refused'); continue\n"
        "    u = d - d.utcoffset()\n"
        "    days = (u.replace(tzinfo=None).date() - datetime.date(1970, 1, 1)).days\n"
        "    print(days, u.hour * 3600 + u.minute * 60 + u.second, u.microsecond)\n";
    const std::string script_path = (peer.path() / "event_times.py").string();
    // The temporary stream is destroyed at the end of this statement, which closes the script
    // before the shell starts it.
    std::ofstream(script_path) << script;
    std::FILE* pipe = ::popen((std::string(VANTOR_PYTHON) + " " + script_path + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads until the pipe is empty, by byte count, since the buffer is not ended by a null.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // A script that died on an error exits with a nonzero status. Stopping here keeps its cut-off
    // output from being compared text by text.
    ASSERT_EQ(::pclose(pipe), 0);
    std::istringstream lines(output);
    // Texts and output lines are walked in step, which holds because the script prints one line
    // for each text.
    for (const auto& text : texts) {
        std::string expected;
        std::getline(lines, expected);
        const auto ours = parse_time_text("t", text);
        std::string got = "refused";
        // Python keeps microseconds and drops further digits, so the nanoseconds are divided by
        // 1000: .123456789 is 123456 on both sides.
        if (ours)
            got = std::to_string(ours->day) + " " + std::to_string(ours->second) + " " +
                  std::to_string(ours->nanosecond / 1000);
        EXPECT_EQ(got, expected) << text;
    }
}

// Where Python is laxer than a fraction of at least one digit; an offset
// of hours alone is one of the forms read.
TEST(EventChecks, TimesRefuseWhatPythonForgives) {
    EXPECT_FALSE(parse_time_text("t", "2024-05-01T08:30:00.Z"));
    // 08:30 at +01 is 07:30 UTC, so both texts must give the same result.
    EXPECT_EQ(parse_time_text("t", "2024-05-01T08:30:00+01"), parse_time_text("t", "2024-05-01T07:30:00Z"));
}

TEST(EventChecks, TimesAreAtMost64Characters) {
    const std::string base = "2024-05-01T08:30:00.";
    const std::string tail = "Z";
    // The base has 20 characters and the tail 1, so 43 ones make exactly 64. Digits past the ninth
    // are no reason to refuse; the next check adds one more digit, 65 in all, and fails on length.
    const std::string fits = base + std::string(64 - base.size() - tail.size(), '1') + tail;
    EXPECT_TRUE(parse_time_text("t", fits));
    EXPECT_FALSE(parse_time_text("t", base + std::string(65 - base.size() - tail.size(), '1') + tail));
    const json::Value number = json::Value::from_u64(1);
    // A value that is not a string gives the same labelled message as bad text would.
    EXPECT_EQ(parse_time_value("leave acceptance time", &number).error().message, "leave acceptance time was invalid");
}

}  // namespace
}  // namespace vantor::model
