/*
 * Pins down how management requests, download preferences and download actions are read from JSON
 * and written back, down to the wording of the errors. expect_reads gives texts that must yield
 * one value, expect_outcomes pairs a refused text with its message, and expect_written fixes the
 * exact text of a value. Reading judges shape and type, so empty names and a relative directory
 * pass here.
 */
#include "library/records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/action_cases.h"

namespace vantor::library {
namespace {

using namespace testing;
using namespace management;

// The tail of the unknown-field message, with the keys in the order in which the array form takes
// its elements.
const std::string kPreferenceKeys =
    "expected one of `notifications`, `bytesPerSecond`, `pauseWhilePlaying`, `scheduleStart`, `scheduleEnd`, "
    "`pauseUpdates`";

TEST(Management, UnitVariants) {
    // A variant without fields ignores extra keys, and the kind may stand anywhere in the object.
    // In the array form it stands first, with nothing after it.
    expect_reads(Management{CheckUpdates{}}, {R"({"kind":"check_updates"})", R"({"kind":"check_updates","x":1})"});
    expect_reads(Management{ClearCache{}}, {R"(["clear_cache"])"});
    expect_reads(Management{RefreshStorage{}}, {R"({"game_id":"g","kind":"refresh_storage"})"});
    // The length counts the elements after the kind, so one extra string gives 1.
    EXPECT_EQ(outcome<Management>(R"(["clear_cache","x"])"), "invalid length 1, expected 0 elements in sequence");
}

TEST(Management, StructVariants) {
    // The mode may be a bare name or an object with that name as its single key, holding null or
    // an empty object.
    expect_reads(Management{SetUpdateMode{"g", UpdateMode::on_play}},
                 {R"({"kind":"set_update_mode","game_id":"g","mode":"on_play"})",
                  R"({"kind":"set_update_mode","game_id":"g","mode":{"on_play":{}}})",
                  R"(["set_update_mode","g",{"on_play":null}])"});
    expect_reads(Management{SetUpdateMode{"g", UpdateMode::automatic}},
                 {R"({"kind":"set_update_mode","game_id":"g","mode":{"automatic":null}})"});
    expect_reads(Management{Organize{"g", true, {}}},
                 {R"({"kind":"organize","game_id":"g","favorite":true,"collections":[]})"});
    expect_reads(Management{Organize{"", false, {"a", ""}}}, {R"(["organize","",false,["a",""]])"});
    expect_reads(Management{ChooseProgram{"", ""}}, {R"({"kind":"choose_program","game_id":"","program":""})"});
    expect_reads(Management{MoveLibrary{"relative/not checked"}},
                 {R"({"kind":"move_library","directory":"relative/not checked"})"});
    // Unlike the variants without fields, these refuse a key they do not know, so gameId in place
    // of game_id is reported as unknown and not as missing. Lengths again leave out the kind:
    // organize with two values is length 2 of 3. A null list is not taken for an empty one.
    expect_outcomes<Management>({
        {R"({"kind":"set_update_mode","gameId":"g","mode":"on_play"})",
         "unknown field `gameId`, expected `game_id` or `mode`"},
        {R"({"kind":"set_update_mode","mode":"on_play"})", "missing field `game_id`"},
        {R"({"kind":"set_update_mode","game_id":"g","mode":"On_play"})",
         "unknown variant `On_play`, expected `automatic` or `on_play`"},
        {R"({"kind":"set_update_mode","game_id":"g","mode":"manual"})",
         "unknown variant `manual`, expected `automatic` or `on_play`"},
        {R"({"kind":"set_update_mode","game_id":"g","mode":{"on_play":[]}})", "invalid type: sequence, expected unit"},
        {R"({"kind":"organize","game_id":"g","favorite":true,"collections":null})",
         "invalid type: null, expected a sequence"},
        {R"({"kind":"organize","game_id":"g","favorite":true,"collections":[1]})",
         "invalid type: integer `1`, expected a string"},
        {R"({"kind":"organize","game_id":"g","favorite":1,"collections":[]})",
         "invalid type: integer `1`, expected a boolean"},
        {R"(["organize","g",true])", "invalid length 2, expected struct variant Management::Organize with 3 elements"},
        {R"(["choose_program","g","p","x"])", "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind":"move_library","directory":null})", "invalid type: null, expected a string"},
        {R"({"kind":"move_library"})", "missing field `directory`"},
        {R"({"kind":"preferences"})", "missing field `preferences`"},
        {R"({"kind":"preferences","preferences":null})", "invalid type: null, expected struct Preferences"},
        {R"({"kind":"check"})",
         "unknown variant `check`, expected one of `check_updates`, `preferences`, "
         "`organize`, `set_update_mode`, `choose_program`, `refresh_storage`, `clear_cache`, "
         "`move_library`"},
    });
}

TEST(DownloadPreferences, DefaultsAndLimits) {
    using library::Preferences;
    // notifications and pauseUpdates are false when the object leaves them out, while
    // bytesPerSecond and pauseWhilePlaying are required. The array form can drop pauseUpdates at
    // its end, but position keeps notifications from being dropped at the front.
    const Preferences partial{false, 1, true, 2, 3, false};
    expect_reads(partial, {R"({"bytesPerSecond":1,"pauseWhilePlaying":true,"scheduleStart":2,"scheduleEnd":3})",
                           R"([false,1,true,2,3])", R"([false,1,true,2,3,false])"});
    // The largest u64 and u16 values are read as they stand, and the keys may come in reverse
    // order.
    const Preferences full{true, std::numeric_limits<std::uint64_t>::max(), false, 65535, 1440, true};
    expect_reads(full, {R"({"pauseUpdates":true,"scheduleEnd":1440,"scheduleStart":65535,"pauseWhilePlaying":false,)"
                        R"("bytesPerSecond":18446744073709551615,"notifications":true})"});
    expect_reads(
        Management{management::Preferences{partial}},
        {R"({"kind":"preferences","preferences":[false,1,true,2,3]})",
         R"(["preferences",{"bytesPerSecond":1,"pauseWhilePlaying":true,"scheduleStart":2,"scheduleEnd":3}])"});
    // A key left out can fall back to a default, but an explicit null does not. The empty array is
    // reported as length 1: notifications takes its default, so the second element is the first
    // one missed. A repeated key is refused at once, before the keys that are still missing are
    // looked at.
    expect_outcomes<Preferences>({
        {R"({"bytesPerSecond":1,"scheduleStart":2,"scheduleEnd":3})", "missing field `pauseWhilePlaying`"},
        {R"({})", "missing field `bytesPerSecond`"},
        {R"({"extra":1,"bytesPerSecond":1,"pauseWhilePlaying":true,"scheduleStart":2,"scheduleEnd":3})",
         "unknown field `extra`, " + kPreferenceKeys},
        {R"({"Notifications":true,"bytesPerSecond":1,"pauseWhilePlaying":true,"scheduleStart":2,"scheduleEnd":3})",
         "unknown field `Notifications`, " + kPreferenceKeys},
        {R"({"notifications":null,"bytesPerSecond":1,"pauseWhilePlaying":true,"scheduleStart":2,"scheduleEnd":3})",
         "invalid type: null, expected a boolean"},
        {R"({"bytesPerSecond":1,"bytesPerSecond":1})", "duplicate field `bytesPerSecond`"},
        {R"([false,-1,true,2,3])", "invalid value: integer `-1`, expected u64"},
        {R"([false,1.5,true,2,3])", "invalid type: floating point `1.5`, expected u64"},
        {R"([false,"1",true,2,3])", "invalid type: string \"1\", expected u64"},
        {R"([false,1,true,65536,3])", "invalid value: integer `65536`, expected u16"},
        {R"([false,1,true,2,-1])", "invalid value: integer `-1`, expected u16"},
        {R"([])", "invalid length 1, expected struct Preferences with 6 elements"},
        {R"([true])", "invalid length 1, expected struct Preferences with 6 elements"},
        {R"([true,0,false,0])", "invalid length 4, expected struct Preferences with 6 elements"},
        {R"([true,0,false,0,0,true,1])", "invalid length 7, expected 6 elements in sequence"},
        {R"(null)", "invalid type: null, expected struct Preferences"},
    });
}

TEST(DownloadAction, ReadStraightFromTheText) {
    EXPECT_EQ(json::read_text<DownloadAction>(R"("prioritize")", kRequest).value(), DownloadAction::prioritize);
    // The numbers are fixed here as well as the names: counting from pause as 0, stop is 6 and
    // prioritize 9. A new action put ahead of them would fail this test.
    EXPECT_EQ(static_cast<int>(DownloadAction::prioritize), 9);
    EXPECT_EQ(json::read_text<DownloadAction>(R"({"stop":null})", kRequest).value(), DownloadAction::stop);
    EXPECT_EQ(static_cast<int>(DownloadAction::stop), 6);
    // Read straight from text, the action takes null inside the object but not an empty object,
    // which the update mode above accepts. Names are compared with their case, and a bare number
    // is no name.
    expect_outcomes<DownloadAction>({
        {R"({"stop":{}})", "invalid type: map, expected unit"},
        {R"("PRIORITIZE")",
         "unknown variant `PRIORITIZE`, expected one of `pause`, `resume`, `retry`, `cancel`, "
         "`repair`, `play`, `stop`, `update`, `uninstall`, `prioritize`"},
        {R"(9)", "invalid type: integer `9`, expected string or map"},
        {"", "EOF while parsing a value"},
    });
}

TEST(Management, ClientsWriteEveryKey) {
    const library::Preferences preferences{true, 5, false, 60, 120, false};
    expect_written(Management{CheckUpdates{}}, R"({"kind":"check_updates"})");
    // pauseUpdates is at its default here and is still written.
    expect_written(Management{management::Preferences{preferences}},
                   R"({"kind":"preferences","preferences":{"notifications":true,"bytesPerSecond":5,)"
                   R"("pauseWhilePlaying":false,"scheduleStart":60,"scheduleEnd":120,"pauseUpdates":false}})");
    expect_written(Management{Organize{"g", false, {}}},
                   R"({"kind":"organize","game_id":"g","favorite":false,"collections":[]})");
    expect_written(Management{Organize{"g", true, {"a", "b"}}},
                   R"({"kind":"organize","game_id":"g","favorite":true,"collections":["a","b"]})");
    expect_written(Management{SetUpdateMode{"g", UpdateMode::on_play}},
                   R"({"kind":"set_update_mode","game_id":"g","mode":"on_play"})");
    expect_written(Management{ChooseProgram{"g", "p.exe"}},
                   R"({"kind":"choose_program","game_id":"g","program":"p.exe"})");
    expect_written(Management{RefreshStorage{}}, R"({"kind":"refresh_storage"})");
    expect_written(Management{ClearCache{}}, R"({"kind":"clear_cache"})");
    // The quotes in the directory name have to come out escaped.
    expect_written(Management{MoveLibrary{"/home/p/Games \"x\""}},
                   R"({"kind":"move_library","directory":"/home/p/Games \"x\""})");
    // Goes through the ten actions by number, 0 to 9, and sends each through text and back. The
    // bound has to grow with the list.
    for (std::size_t i = 0; i < 10; ++i) {
        const auto action = static_cast<DownloadAction>(i);
        EXPECT_EQ(json::read_text<DownloadAction>(json::to_json(action), kRequest).value(), action);
    }
}

}  // namespace
}  // namespace vantor::library
