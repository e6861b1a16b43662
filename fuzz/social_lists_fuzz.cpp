// The social service's friend-code groups and blocked-player filters over
// outside text. First byte even: the rest is a code cut into groups of
// (byte / 2) % 8 + 1 characters; the groups rejoin to the input, every group
// but the last holds n characters and the last 1 to n. Odd: the rest is
// lines, the first (byte / 2) % 8 of them blocked ids and the others the
// ids of requests and conversations; both filters leave exactly the entries
// whose id is not blocked, in their order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "social/lookups.h"
#include "text/utf8.h"

namespace {

using namespace vantor;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "social_lists_fuzz: %s\n", what);
    std::abort();
}

std::size_t characters_in(std::string_view text) {
    std::size_t count = 0;
    text::for_each_character(text, [&](char32_t, std::string_view) {
        ++count;
        return true;
    });
    return count;
}

void groups(std::string_view code, std::size_t n) {
    const auto cut = social::friend_code_groups(code, n);
    std::string joined;
    for (const auto& group : cut) joined += group;
    check(joined == code, "the groups do not rejoin to the input");
    const std::size_t total = characters_in(code);
    check(cut.size() == (total + n - 1) / n, "the wrong number of groups");
    for (std::size_t i = 0; i < cut.size(); ++i) {
        const std::size_t in_group = characters_in(cut[i]);
        if (i + 1 < cut.size()) {
            check(in_group == n, "a group before the last is not full");
        } else {
            check(in_group >= 1 && in_group <= n, "the last group is empty or too long");
        }
    }
}

void filters(std::string_view text, std::size_t blocked_lines) {
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        lines.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    std::vector<social::BlockedPlayer> blocked;
    std::set<std::string> blocked_ids;
    std::vector<social::FriendRequest> requests;
    std::vector<social::Conversation> conversations;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < blocked_lines) {
            blocked.push_back(social::BlockedPlayer{social::Player{lines[i], "Name", {}}, {}});
            blocked_ids.insert(lines[i]);
            continue;
        }
        requests.push_back(
            social::FriendRequest{social::Player{lines[i], "Name", {}}, social::Direction::incoming, {}});
        conversations.push_back(social::Conversation{social::Player{lines[i], "Name", {}}, {}, 0, 0});
    }
    for (const auto& request : requests)
        if (!blocked_ids.contains(request.player.id)) expected.push_back(request.player.id);
    social::drop_blocked_requests(requests, blocked);
    social::drop_blocked_conversations(conversations, blocked);
    check(requests.size() == expected.size(), "the requests left are not the unblocked ones");
    check(conversations.size() == expected.size(), "the conversations left are not the unblocked ones");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        check(requests[i].player.id == expected[i], "a request out of order, blocked or lost");
        check(conversations[i].player.id == expected[i], "a conversation out of order, blocked or lost");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode % 2 == 0) {
        groups(rest, (mode / 2) % 8 + 1);
    } else {
        filters(rest, (mode / 2) % 8);
    }
    return 0;
}
