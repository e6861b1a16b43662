// The record of an earlier daemon's games, as a file planted in the data
// directory could make it, and the /proc stat lines its entries are proven
// by: no more entries than the text holds, never a number below 2, and
// what is read reads back the same once written again.
//
// Input: the record's text; its first line names the boot "b" when it is to
// be read at all. The same bytes are read as a stat line, a status text and
// /proc/loadavg.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/proc_stat.h"
#include "game/session_record.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "session_record_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = vantor::game::session_record_entries(text, "b");
    // Each entry takes at least two numbers and their separators.
    check(read.entries.size() * 4 <= text.size(), "more entries than the text holds");
    std::string again = "boot b\n";
    for (const auto& entry : read.entries) {
        check(entry.pid > 1, "a number below 2");
        again += std::to_string(entry.pid) + " " + std::to_string(entry.start_time);
        if (entry.pid_namespace)
            again +=
                " " + std::to_string(entry.pid_namespace->device) + " " + std::to_string(entry.pid_namespace->inode);
        if (entry.of_game) again += " of " + std::to_string(*entry.of_game);
        check(!entry.pid_namespace || !entry.of_game, "a namespace's process of a game");
        again += "\n";
    }
    const auto reread = vantor::game::session_record_entries(again, "b");
    check(reread.entries == read.entries && !reread.cut, "the entries do not read back");
    if (!text.starts_with("boot b\n")) check(read.entries.empty() && !read.cut, "another boot's entries were read");

    if (const auto session = vantor::game::session_from_stat(text)) check(*session > 0, "a session below 1");
    (void)vantor::game::start_time_from_stat(text);
    // The same bytes as a status text and as /proc/loadavg.
    (void)vantor::game::stopped_or_traced(text);
    (void)vantor::game::status_numbers(text, "Uid");
    (void)vantor::game::last_pid_made(text);
    return 0;
}
