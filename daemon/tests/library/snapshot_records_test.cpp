// The library snapshot and its records as the daemon writes them and the
// clients read them, and the rules the daemon fills them by.

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "library/records.h"
#include "tests/support/record_cases.h"

// These tests pin the exact JSON of the library's records, field by field and in order, and the
// rules for the values that go into them. Each record is written and compared with a literal text,
// then read back, or a sound text is changed in one place with replace_first and the reader's
// exact message is checked. Crash records come from wait statuses of real shell children started
// by run, which passes this process's environment on through environ. The download window and the
// history pruning are tested on plain values, with times chosen just on either side of each limit.
extern char** environ;

namespace vantor::library {
namespace {

using namespace testing;

// The smallest item the full-item test builds on. Fields not set here keep their defaults, and
// kPublicItem spells those defaults out, so a changed default shows up as a changed text.
Item public_item() {
    Item item;
    item.game_id = "g1";
    item.title = "Game";
    item.status = Status::queued;
    item.total = 10;
    item.launch = LaunchPhase::idle;
    item.waiting = WaitReason::schedule;
    item.collections = {"fav"};
    item.priority = -1;
    return item;
}

// The text holds 19 keys. An empty artwork or problem is written as null, while the two private
// keys, crash, space and programs are left out altogether when they hold nothing; these 5 make up
// the 24 elements the array form asks for.
constexpr std::string_view kPublicItem =
    R"({"gameId":"g1","title":"Game","artwork":null,"status":"queued","received":0,"total":10,"installedSize":0,)"
    R"("launch":"idle","bytesPerSecond":0,"waiting":"schedule","problem":null,"installed":false,)"
    R"("updateAvailable":false,"updateMode":"automatic","lastPlayed":0,"playSeconds":0,"favorite":false,)"
    R"("collections":["fav"],"priority":-1})";

TEST(LibraryItem, LeftOutKeysAndTheFullItem) {
    expect_round_trip(public_item(), kPublicItem);
    // The reading side is looser than the writing side: a missing artwork, a null private id or
    // crash, an empty program list and the unknown key note all give the same item as the exact
    // text.
    expect_response_reads(public_item(),
                          {replace_first(std::string(kPublicItem), R"("artwork":null,)",
                                         R"("privateReleaseId":null,"note":"x","crash":null,"programs":[],)")});

    // Fills the five parts that public_item leaves out, to fix where they stand in the text: the
    // private keys between gameId and title, the others between problem and installed.
    Item full = public_item();
    full.private_release_id = "rel";
    full.private_version_label = "Beta";
    full.problem = Problem::choose_program;
    full.crash = Crash{"signal 11", std::nullopt, 11, true, "/logs/crash.log", "out"};
    full.space = Space{5, 4, "/dev/sda1"};
    full.programs = {"a.exe", "b.exe"};
    const std::string text = json::to_json(full);
    EXPECT_EQ(text,
              R"({"gameId":"g1","privateReleaseId":"rel","privateVersionLabel":"Beta","title":"Game",)"
              R"("artwork":null,"status":"queued","received":0,"total":10,"installedSize":0,"launch":"idle",)"
              R"("bytesPerSecond":0,"waiting":"schedule","problem":"choose_program","crash":{"status":"signal 11",)"
              R"("code":null,"signal":11,"starting":true,"log":"/logs/crash.log","output":"out"},)"
              R"("space":{"neededBytes":5,"availableBytes":4,"disk":"/dev/sda1"},"programs":["a.exe","b.exe"],)"
              R"("installed":false,"updateAvailable":false,"updateMode":"automatic","lastPlayed":0,)"
              R"("playSeconds":0,"favorite":false,"collections":["fav"],"priority":-1})");
    auto back = json::read_text<Item>(text, kResponse);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, full);

    // Each text has one fault. A program list may be missing or empty but not null, collections
    // must be there, received is unsigned, and priority is refused at 9223372036854775808, one
    // above the largest signed 64-bit value. An array is read by position, so one element is too
    // short.
    expect_response_outcomes<Item>({
        {replace_first(std::string(kPublicItem), R"("artwork":null,)", R"("programs":null,)"),
         "invalid type: null, expected a sequence"},
        {replace_first(std::string(kPublicItem), R"("collections":["fav"],)", ""), "missing field `collections`"},
        {replace_first(std::string(kPublicItem), R"("received":0)", R"("received":-1)"),
         "invalid value: integer `-1`, expected u64"},
        {replace_first(std::string(kPublicItem), R"("priority":-1)", R"("priority":9223372036854775808)"),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {replace_first(std::string(kPublicItem), R"("status":"queued")", R"("status":"installed")"),
         "unknown variant `installed`, expected one of `not_installed`, `queued`, `downloading`, `verifying`, "
         "`paused`, `failed`, `complete`"},
        {R"(["g1"])", "invalid length 1, expected struct Item with 24 elements"},
    });
}

// The schedule is in minutes after midnight: 1320 is 22:00 and 360 is 6:00.
const std::string kPreferences =
    R"({"notifications":false,"bytesPerSecond":0,"pauseWhilePlaying":true,"scheduleStart":1320,"scheduleEnd":360,)"
    R"("pauseUpdates":false})";
const std::string kStorage = R"({"usedBytes":1,"availableBytes":2,"reclaimableBytes":3,"location":"/games"})";
// Built from the two strings above, which must stay defined before it: strings at namespace scope
// in one source file are constructed in the order of their definitions.
const std::string kSnapshot = R"({"revision":7,"playerId":null,"target":null,"items":[],"updates":[],"preferences":)" +
                              kPreferences + R"(,"storage":)" + kStorage +
                              R"(,"checkingUpdates":false,"movingStorage":false,"managementProblem":null})";

TEST(LibrarySnapshot, AnExtraKeyFailsPreferencesButNotStorage) {
    EXPECT_EQ(reread<Snapshot>(kSnapshot), kSnapshot);
    // The unknown key is dropped on reading, so the text written again is the original one.
    EXPECT_EQ(reread<Snapshot>(replace_first(kSnapshot, R"("usedBytes")", R"("note":"x","usedBytes")")), kSnapshot);
    EXPECT_EQ(reread<Snapshot>(replace_first(kSnapshot, R"("bytesPerSecond")", R"("note":"x","bytesPerSecond")")),
              "refused: unknown field `note`, expected one of `notifications`, `bytesPerSecond`, "
              "`pauseWhilePlaying`, `scheduleStart`, `scheduleEnd`, `pauseUpdates`");
    // playerId, target and managementProblem may be missing. They are read as empty and written
    // again as null, which gives the whole of kSnapshot.
    EXPECT_EQ(reread<Snapshot>(R"({"revision":7,"items":[],"updates":[],"preferences":)" + kPreferences +
                               R"(,"storage":)" + kStorage + R"(,"checkingUpdates":false,"movingStorage":false})"),
              kSnapshot);
    EXPECT_EQ(reread<Snapshot>(replace_first(kSnapshot, R"("items":[],)", "")), "refused: missing field `items`");
    // By position nothing can be left out: the array has nine values and lacks only
    // managementProblem, which the object form above may omit, and is still refused.
    EXPECT_EQ(reread<Snapshot>(R"([7,null,null,[],[],[false,0,true,1320,360,false],[1,2,3,"/games"],false,false])"),
              "refused: invalid length 9, expected struct Snapshot with 10 elements");
    EXPECT_EQ(reread<Snapshot>(replace_first(kSnapshot, R"("target":null)", R"("target":"windows-amd64")")),
              replace_first(kSnapshot, R"("target":null)", R"("target":"windows-amd64")"));
    // The message lists every accepted target, so only its start is compared; a target added at
    // the end of the list does not break the test.
    EXPECT_TRUE(reread<Snapshot>(replace_first(kSnapshot, R"("target":null)", R"("target":"linux-amd64")"))
                    .starts_with("refused: unknown variant `linux-amd64`, expected one of `macos-arm64`"));
}

// Space and UpdateRecord refuse a key they don't know, whereas Storage drops it. A record moved
// from one behaviour to the other changes which texts its readers accept.
TEST(LibraryRecords, SpaceAndUpdateRecordRefuseUnknownKeys) {
    EXPECT_EQ(reread<Space>(R"({"neededBytes":1,"availableBytes":2,"disk":"d","total":3})"),
              "refused: unknown field `total`, expected one of `neededBytes`, `availableBytes`, `disk`");
    EXPECT_EQ(reread<Storage>(R"({"usedBytes":1,"availableBytes":2,"reclaimableBytes":3,"location":"l","total":3})"),
              R"({"usedBytes":1,"availableBytes":2,"reclaimableBytes":3,"location":"l"})");
    // updatedAt is negative on purpose: it is a signed time and must survive the round trip, while
    // a negative size is refused below.
    const std::string record = R"({"gameId":"g","title":"t","artwork":null,"updatedAt":-5,"trigger":"play","size":9})";
    EXPECT_EQ(reread<UpdateRecord>(replace_first(record, R"("artwork":null,)", "")), record);
    EXPECT_TRUE(reread<UpdateRecord>(replace_first(record, R"("size":9)", R"("size":-9)"))
                    .starts_with("refused: invalid value"));
    // on_play is a value of UpdateMode; the trigger of a recorded update is called play, and the
    // two spellings are not interchangeable.
    EXPECT_EQ(reread<UpdateRecord>(replace_first(record, R"("play")", R"("on_play")")),
              "refused: unknown variant `on_play`, expected one of `automatic`, `play`, `manual`");
    EXPECT_TRUE(
        reread<UpdateRecord>(replace_first(record, "{", R"({"x":1,)")).starts_with("refused: unknown field `x`"));
}

TEST(LibraryRecords, TextThatIsNotUtf8) {
    // Disk and folder names carry U+FFFD; a crash log that is not UTF-8 is no path.
    EXPECT_EQ(json::to_json(Space{1, 2, "disk\xFF"}),
              "{\"neededBytes\":1,\"availableBytes\":2,\"disk\":\"disk\xEF\xBF\xBD\"}");
    // The byte C3 opens a two-byte sequence, but the bracket after it can't continue one. Only the
    // broken byte is replaced and the bracket is kept.
    EXPECT_EQ(
        json::to_json(Storage{1, 2, 3, "/home/\xC3(games"}),
        "{\"usedBytes\":1,\"availableBytes\":2,\"reclaimableBytes\":3,\"location\":\"/home/\xEF\xBF\xBD(games\"}");
    // Both log and output hold the byte FF, and they are treated differently: the output gets the
    // replacement character, while the log becomes null, since a path with a replaced byte would
    // name another file.
    Crash crash{"exit code 1", 1, std::nullopt, true, std::filesystem::path("/logs/crash-\xFF.log"), "x\xFF"};
    const std::string text = json::to_json(crash);
    EXPECT_EQ(text,
              "{\"status\":\"exit code 1\",\"code\":1,\"signal\":null,\"starting\":true,\"log\":null,"
              "\"output\":\"x\xEF\xBF\xBD\"}");
    auto back = json::read_text<Crash>(text, kResponse);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->log, std::nullopt);
    Item item = public_item();
    item.problem = Problem::launch_failed;
    item.crash = crash;
    Snapshot snapshot;
    snapshot.items = {item};
    // One crash with broken bytes must not make the whole snapshot unreadable, so the written text
    // goes through the reader again inside an item.
    EXPECT_TRUE(json::read_text<Snapshot>(json::to_json(snapshot), kResponse).has_value());
}

TEST(LibraryRecords, CrashReading) {
    // code, signal and log may be missing and an unknown key is ignored, but output is required
    // even when it is empty. The exit code is a signed 32-bit value, so 2147483648 is one too
    // large.
    expect_response_outcomes<Crash>({
        {R"({"status":"s","starting":false,"output":"","x":[1]})", "ok"},
        {R"({"status":"s","starting":false})", "missing field `output`"},
        {R"({"status":"s","code":2147483648,"starting":false,"output":""})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"(["s",null,null,false,null])", "invalid length 5, expected struct Crash with 6 elements"},
    });
}

// The wait status of a real child running the shell command.
int run(const char* command) {
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command, nullptr};
    // posix_spawn returns an error number and does not set a status, so -1 stands for a child that
    // never started. The cast is needed because its signature takes pointers to non-const
    // characters.
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only that case is repeated, so
    // another error can't loop for ever.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(CrashRecord, FromRealChildren) {
    using std::chrono::milliseconds;
    // Ten seconds of running still counts as starting. The exit code fills code and leaves signal
    // null.
    auto exited = crash_record(run("exit 1"), milliseconds(10'000), std::nullopt, "bye");
    ASSERT_TRUE(exited.has_value());
    EXPECT_EQ(json::to_json(*exited),
              R"({"status":"exit code 1","code":1,"signal":null,"starting":true,"log":null,"output":"bye"})");

    // $$ is the shell's own process id, so the shell itself dies of the signal and the wait status
    // carries a signal, not an exit code. At 29,999 ms this is the last millisecond that counts as
    // starting; the run of 30,000 ms below no longer does.
    auto killed = crash_record(run("kill -SEGV $$"), milliseconds(29'999), "/logs/g.log", "");
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(json::to_json(*killed),
              R"({"status":"signal 11","code":null,"signal":11,"starting":true,"log":"/logs/g.log","output":""})");

    // A clean exit gives no record, however short the run was.
    EXPECT_EQ(crash_record(run("exit 0"), milliseconds(5), std::nullopt, ""), std::nullopt);
    auto late = crash_record(run("exit 3"), milliseconds(30'000), std::nullopt, "");
    ASSERT_TRUE(late.has_value());
    EXPECT_FALSE(late->starting);
    EXPECT_EQ(late->status, "exit code 3");
}

TEST(CrashRecord, TextsAndLogNames) {
    EXPECT_EQ(exit_code_text(0), "exit code 0");
    // A negative code is printed as the hexadecimal form of the same 32 bits, so -1 reads
    // FFFFFFFF; the codes 0, 1 and 3 in these tests stay decimal.
    EXPECT_EQ(exit_code_text(static_cast<std::int32_t>(0xC0000005u)), "exit code 0xC0000005");
    EXPECT_EQ(exit_code_text(-1), "exit code 0xFFFFFFFF");
    EXPECT_EQ(crash_log_name("game_1-a", 1700000000000), "crash-game_1-a-1700000000000.log");
    // Replacement goes byte by byte: the two bytes of the accented letter give two underscores,
    // then the slashes, the dots and the FF byte give five. No path separator is left, so the name
    // stays within one folder.
    EXPECT_EQ(crash_log_name("j\xC3\xA9u/../\xFF", 5), "crash-j__u_____-5.log");
}

TEST(DownloadWindow, AcrossMidnightAndEmpty) {
    // The start lies after the end, so the window runs over midnight, from 22:00 to 6:00. The
    // start minute belongs to it and the end minute does not: 1320 runs, 359 runs, 360 does not.
    const Preferences night{false, 0, false, 1320, 360, false};
    struct Case {
        int hour, minute;
        bool runs;
    };
    for (auto c : std::vector<Case>{{23, 30, true},
                                    {5, 59, true},
                                    {22, 0, true},
                                    {0, 0, true},
                                    {6, 0, false},
                                    {12, 0, false},
                                    {21, 59, false}}) {
        EXPECT_EQ(in_download_window(night, static_cast<std::uint16_t>(c.hour * 60 + c.minute)), c.runs)
            << c.hour << ":" << c.minute;
    }
    // The same two times swapped give a plain daytime window, with 720 inside and 1380 outside.
    const Preferences day{false, 0, false, 360, 1320, false};
    EXPECT_TRUE(in_download_window(day, 12 * 60));
    EXPECT_FALSE(in_download_window(day, 23 * 60));
    // Equal start and end mean the whole day, not an empty window: the first minute, one in the
    // middle and the last one, 1439, all run.
    for (std::uint16_t minute : {0, 719, 1439})
        EXPECT_TRUE(in_download_window(Preferences{false, 0, false, 7, 7, false}, minute));
}

TEST(UpdateHistory, ThirtyDaysAndThirtyRecords) {
    constexpr std::int64_t kDay = 86'400'000;
    constexpr std::int64_t now = 1'700'000'000'000;
    std::vector<UpdateRecord> history;
    history.push_back(UpdateRecord{"old", "t", std::nullopt, now - 31 * kDay, UpdateTrigger::manual, 1});
    // Exactly 30 days old is still kept; the record of 31 days is dropped.
    history.push_back(UpdateRecord{"edge", "t", std::nullopt, now - 30 * kDay, UpdateTrigger::manual, 1});
    prune_update_history(history, now);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].game_id, "edge");

    history.clear();
    // Forty records an hour apart span 39 hours, far below 30 days, so here only the limit of 30
    // records can drop any.
    for (int i = 0; i < 40; ++i) {
        history.push_back(
            UpdateRecord{"g" + std::to_string(i), "t", std::nullopt, now - i * 3'600'000, UpdateTrigger::automatic, 1});
    }
    // Puts the oldest record, g39, first and the newest, g0, last. Pruning must order by time
    // before it cuts, or g39 would stay and g0 would be lost.
    std::swap(history.front(), history.back());
    prune_update_history(history, now);
    ASSERT_EQ(history.size(), 30u);
    EXPECT_EQ(history.front().game_id, "g0");
    EXPECT_EQ(history.back().game_id, "g29");
    // The history comes out newest first, with no two records of the same time here.
    for (std::size_t i = 1; i < history.size(); ++i) EXPECT_GT(history[i - 1].updated_at, history[i].updated_at);
}

TEST(MoveLibrary, OnlyAUtf8DirectoryIsSent) {
    EXPECT_TRUE(sendable(Management{management::MoveLibrary{"/home/ann/Spiele \xC3\xBC"}}));
    // The byte FF can't occur in UTF-8, so this folder could not be sent as text without naming a
    // different one.
    EXPECT_FALSE(sendable(Management{management::MoveLibrary{"/home/ann/\xFF"}}));
    EXPECT_TRUE(sendable(Management{management::ClearCache{}}));
}

TEST(LibraryEnums, LastValues) {
    // The inner quotes belong to the JSON: a single enum value is a string and a whole document by
    // itself.
    EXPECT_EQ(reread<Problem>(R"("launch_failed")"), R"("launch_failed")");
    EXPECT_EQ(reread<UpdateMode>(R"("on_play")"), R"("on_play")");
}

}  // namespace
}  // namespace vantor::library
