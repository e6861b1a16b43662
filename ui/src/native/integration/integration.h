#pragma once

// System notifications: a game that finished installing, and new direct
// messages and party invitations while the main window is not focused. The
// state remembers what was seen so that each is announced once.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "library/records.h"

namespace vantor::social {
struct Snapshot;
struct Notice;
}  // namespace vantor::social

namespace vantor::ui::integration {

inline constexpr std::string_view kAnswerBody = "Open Vantor Games to answer.";
inline constexpr std::string_view kPlayBody = "Open Vantor Games to play.";
inline constexpr std::string_view kPermissionFailed = "Could not enable notifications";
inline constexpr std::string_view kPermissionRefused =
    "Allow notifications for Vantor in your system settings, then try again.";

// Shows one notification; failures are dropped.
using Notify = std::function<void(std::string_view title, std::string_view body)>;

struct NoticeState {
    std::optional<std::string> player;
    std::set<std::string> shown;
};

// The texts to announce of a page of notifications (see the .cpp).
std::vector<std::string> social_notices(NoticeState& state, const std::string& player,
                                        const std::vector<social::Notice>& list, bool suppress);

class Integration {
public:
    // Announces games that finished installing since the last snapshot of
    // the same player, when notifications are on; keeps the snapshot.
    void note_library(const library::Snapshot& snapshot, const Notify& notify);
    // True when the inbox changed: the caller then runs notify_social with
    // the snapshot's player.
    bool note_social(const social::Snapshot& snapshot);

    struct SocialSource {
        // The first page of the player's notifications, or none.
        std::function<std::optional<std::vector<social::Notice>>(const std::string& player)> fetch;
        std::function<bool()> main_focused;
    };
    // One task at a time, in the order they start.
    void notify_social(const std::optional<std::string>& player, const SocialSource& source, const Notify& notify);

private:
    std::mutex library_mutex_;
    std::optional<library::Snapshot> last_library_;
    std::mutex inbox_mutex_;
    std::optional<std::tuple<std::optional<std::string>, std::uint32_t, std::uint64_t>> inbox_key_;
    std::mutex notices_mutex_;
    NoticeState notices_;
};

}  // namespace vantor::ui::integration
