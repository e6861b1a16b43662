/*
 * Pins the rules for relative paths with tables of names: which ones is_safe_relative_path takes,
 * how the two component checks differ, and what normalize_archive_entry makes of an archive's
 * entry names. An entry ends as a cleaned path, a skip or a rejection. Each cleaned path is fed
 * back to both functions, so the archive rules cannot become looser than the path rules. long_path
 * supplies names that sit on the length limit and one byte past it.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/records.h"

namespace vantor::paths {
namespace {

// A path of `bytes` bytes made of components of at most 255 bytes.
std::string long_path(std::size_t bytes) {
    // The fewest components that can hold the length: p components of 255 bytes with p - 1 slashes
    // reach 256p - 1 bytes, so p is (bytes + 1) / 256 rounded up. For 1024 and for 1025 that gives
    // 5.
    const std::size_t parts = (bytes + 1 + 255) / 256;
    // The slashes count towards the length: 1024 bytes in 5 parts leave 1020 letters.
    const std::size_t letters = bytes - (parts - 1);
    std::string path;
    for (std::size_t i = 0; i < parts; ++i) {
        if (i > 0) path += '/';
        // The remainder goes to the first parts, one letter each: 1021 letters become 205, 204,
        // 204, 204 and 204. No part nears 255, so the total length alone is on trial.
        path += std::string(letters / parts + (i < letters % parts ? 1 : 0), 'p');
    }
    return path;
}

TEST(RelativePaths, SafeRelativePaths) {
    // The rows at the limit prove nothing if the helper is off by one, so its lengths are checked
    // first.
    ASSERT_EQ(long_path(1024).size(), 1024u);
    ASSERT_EQ(long_path(1025).size(), 1025u);
    // Device names match in any letter case and up to the first dot, so Con.txt and nul.tar.gz
    // fail while CONSOLE, COM10 and auxiliary.txt pass. U+0085 and U+009F are control characters,
    // U+00A0 is not. The text with a NUL needs its explicit length, and the split literal keeps
    // the b out of the hex escape before it.
    const std::vector<std::pair<std::string, bool>> paths = {
        {"bin/game.exe", true},
        {"game.exe", true},
        {"Game Folder/game.exe", true},
        {".hidden", true},
        {"Spiel/\u00dcbung.pak", true},
        {"\u00e9t\u00e9/jeu", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"lpt", true},
        {"auxiliary.txt", true},
        {std::string(255, 'c'), true},
        {std::string(256, 'c'), false},
        {long_path(1024), true},
        {long_path(1025), false},
        {"", false},
        {"/bin/game.exe", false},
        {"bin/", false},
        {"bin//game.exe", false},
        {"bin\\game.exe", false},
        {"bin/../game.exe", false},
        {"./game.exe", false},
        {"..", false},
        {"C:/game.exe", false},
        {"bin/aux.dll", false},
        {"con", false},
        {"Con.txt", false},
        {"nul.tar.gz", false},
        {"com0", false},
        {"LPT9.log", false},
        {"lpt1", false},
        {"Com9.log", false},
        {"dir/Nul.tar.gz", false},
        {"a/..", false},
        {"Game.", false},
        {"Game ", false},
        {"a/b./c", false},
        {"a<b", false},
        {"a>b", false},
        {"a\"b", false},
        {"a*b", false},
        {"a?b", false},
        {"a|b", false},
        {"a\tb", false},
        {"a\x1f", false},
        {"a\x7f", false},
        {"Spiel/\u0085bung", false},
        {"a\u009fb", false},
        {"a\u00a0b", true},
        {std::string("a\0b", 3), false},
        {"caf\xc3", false},  // ill-formed UTF-8
        {"a\xc0\xaf"
         "b",
         false},  // an overlong '/'
    };
    for (const auto& [path, safe] : paths) EXPECT_EQ(is_safe_relative_path(path), safe) << path;
}

TEST(RelativePaths, ComponentRulesApart) {
    // A trailing dot or a device stem is a Windows matter; a colon or a
    // control character makes no plain component.
    EXPECT_TRUE(is_plain_component("Game."));
    EXPECT_FALSE(is_windows_safe_name("Game."));
    EXPECT_TRUE(is_plain_component("CON"));
    EXPECT_FALSE(is_windows_safe_name("CON"));
    // The checks disagree in both directions, so neither replaces the other: the Windows check
    // lets this colon through.
    EXPECT_FALSE(is_plain_component("C:"));
    EXPECT_TRUE(is_windows_safe_name("C:"));
    EXPECT_FALSE(is_plain_component("."));
    EXPECT_FALSE(is_plain_component(""));
    EXPECT_TRUE(is_windows_safe_name(".hidden"));
}

// One archive name and what must become of it. path is compared for accepted entries alone, so the
// other rows leave it empty.
struct Entry {
    std::string name;
    enum { accepted, skipped, rejected } outcome;
    std::string path = {};
};

TEST(RelativePaths, ArchiveEntries) {
    // Backslashes count as slashes, and leading ./ and trailing slashes are dropped before the
    // length is judged, so a path of 1024 bytes plus a slash still passes. A dot or an empty
    // component in the middle is rejected, not repaired.
    const std::vector<Entry> entries = {
        {"Game/Data/level.pak", Entry::accepted, "Game/Data/level.pak"},
        {"Game\\Data\\level.pak", Entry::accepted, "Game/Data/level.pak"},
        {"././Game/x", Entry::accepted, "Game/x"},
        {"Game/", Entry::accepted, "Game"},
        {"Game\\\\", Entry::accepted, "Game"},
        {"Game/.DS_Store2", Entry::accepted, "Game/.DS_Store2"},
        {"Game/.git", Entry::accepted, "Game/.git"},
        {"Game/_x", Entry::accepted, "Game/_x"},
        {"Game/a._b", Entry::accepted, "Game/a._b"},
        {"Spiel/\u00dcbung.pak", Entry::accepted, "Spiel/\u00dcbung.pak"},
        {long_path(1024), Entry::accepted, long_path(1024)},
        {long_path(1024) + "/", Entry::accepted, long_path(1024)},
        {"./", Entry::skipped},
        {".", Entry::skipped},
        {"", Entry::skipped},
        {"/", Entry::skipped},
        {"./.", Entry::skipped},
        {"__MACOSX/Game/._x", Entry::skipped},
        {"__MACOSX/", Entry::skipped},
        {"Game/__MACOSX/y", Entry::skipped},
        {"Game/.DS_Store", Entry::skipped},
        {"Game\\.DS_Store", Entry::skipped},
        {"Game/._icon", Entry::skipped},
        {"._", Entry::skipped},
        // Metadata is dropped before the name is judged.
        {"../__MACOSX/x", Entry::skipped},
        {"/etc/x", Entry::rejected},
        {"\\etc\\x", Entry::rejected},
        {".//x", Entry::rejected},
        {"../x", Entry::rejected},
        {"Game/../../x", Entry::rejected},
        {"a/./b", Entry::rejected},
        {"a//b", Entry::rejected},
        {"..", Entry::rejected},
        {"_", Entry::accepted, "_"},
        {"C:/x", Entry::rejected},
        {"C:\\x", Entry::rejected},
        {"Game/con.txt", Entry::rejected},
        {"Game/x.", Entry::rejected},
        {"Game/x ", Entry::rejected},
        {"Game/x?", Entry::rejected},
        {"Game/a\nb", Entry::rejected},
        {"Game/" + std::string(256, 'n'), Entry::rejected},
        {long_path(1025), Entry::rejected},
        {"Game/caf\xc3", Entry::rejected},
    };
    for (const auto& entry : entries) {
        // Two layers: the outer one holds a path result or an error, and an empty inner one means
        // the entry is to be skipped.
        auto result = normalize_archive_entry(entry.name);
        switch (entry.outcome) {
        case Entry::accepted:
            // Both layers must hold a value before the double dereference below. A failure here
            // ends the whole test, so later entries are not tried.
            ASSERT_TRUE(result.has_value() && result->has_value()) << entry.name;
            EXPECT_EQ(**result, entry.path) << entry.name;
            break;
        case Entry::skipped:
            ASSERT_TRUE(result.has_value()) << entry.name;
            EXPECT_FALSE(result->has_value()) << entry.name;
            break;
        case Entry::rejected:
            ASSERT_FALSE(result.has_value()) << entry.name;
            EXPECT_EQ(result.error(), library::Problem::archive_rejected) << entry.name;
            break;
        }
        // What an archive may name is what the library may join.
        if (result && *result) {
            EXPECT_TRUE(is_safe_relative_path(**result)) << entry.name;
            // Normalizing a cleaned path again must change nothing.
            auto again = normalize_archive_entry(**result);
            EXPECT_TRUE(again && *again == *result) << entry.name;
        }
    }
}

}  // namespace
}  // namespace vantor::paths
