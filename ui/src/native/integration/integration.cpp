/*
 * Decides which system notifications to show by comparing new state with what was remembered.
 * Library snapshots are compared with the previous one; social notices are checked against the ids
 * already recorded for the player. The three mutexes guard separate state, and the social path
 * also reads the notification preference from the last library snapshot. Until note_library has
 * run once, notify_social therefore records ids but shows nothing.
 */
#include "native/integration/integration.h"

#include "social/records.h"

namespace vantor::ui::integration {

void Integration::note_library(const library::Snapshot& snapshot, const Notify& notify) {
    std::lock_guard lock(library_mutex_);
    const auto& last = last_library_;
    // The first snapshot and the first one after a change of player only set the baseline, so
    // games installed long ago are not announced.
    if (snapshot.preferences.notifications && last && snapshot.player_id && last->player_id &&
        *snapshot.player_id == *last->player_id) {
        for (const auto& item : snapshot.items) {
            if (!item.installed) continue;
            // A game absent from the last snapshot is not announced even if installed now; it must
            // have been listed there as not installed.
            for (const auto& before : last->items) {
                // Not installed before, whatever its status: a reader that
                // missed the steps between sees queued go straight to complete.
                if (before.game_id == item.game_id && before.private_release_id == item.private_release_id &&
                    !before.installed) {
                    if (notify) notify(item.title + " is ready to play", kPlayBody);
                    break;
                }
            }
        }
    }
    // Stored even when notifications are off, so turning them on later does not announce earlier
    // installs.
    last_library_ = snapshot;
}

bool Integration::note_social(const social::Snapshot& snapshot) {
    std::lock_guard lock(inbox_mutex_);
    auto key = std::tuple(snapshot.player_id, snapshot.inbox_unread, snapshot.inbox_revision);
    // An empty key differs from every tuple, so the first call returns true.
    if (inbox_key_ == key) return false;
    inbox_key_ = std::move(key);
    return true;
}

// Every id is recorded, shown or not: notices seen while the window had the
// focus, or present when the player signed in, are never announced later.
std::vector<std::string> social_notices(NoticeState& state, const std::string& player,
                                        const std::vector<social::Notice>& list, bool suppress) {
    if (state.player != player) {
        state.player = player;
        state.shown.clear();
        suppress = true;
    }
    std::vector<std::string> texts;
    for (const auto& notice : list) {
        if (!state.shown.insert(notice.id).second) continue;
        if (suppress || notice.read) continue;
        const std::string name = notice.player ? notice.player->display_name : "A player";
        if (std::holds_alternative<social::subject::DirectMessage>(notice.subject)) {
            texts.push_back(name + " sent you a message");
        } else if (std::holds_alternative<social::subject::PartyInvite>(notice.subject)) {
            if (notice.game && notice.game->title)
                texts.push_back(name + " invited you to play " + *notice.game->title);
            else
                texts.push_back(name + " invited you to their party");
        }
    }
    return texts;
}

void Integration::notify_social(const std::optional<std::string>& player, const SocialSource& source,
                                const Notify& notify) {
    // Held through the fetch and the notify calls, so neither may call notify_social again.
    std::lock_guard lock(notices_mutex_);
    if (!player) {
        notices_ = {};
        return;
    }
    auto list = source.fetch ? source.fetch(*player) : std::nullopt;
    // A failed fetch leaves the recorded ids as they were, and the next successful one catches up.
    if (!list) return;
    const bool focused = source.main_focused && source.main_focused();
    auto texts = social_notices(notices_, *player, *list, focused);
    bool enabled = false;
    {
        std::lock_guard library_lock(library_mutex_);
        enabled = last_library_ && last_library_->preferences.notifications;
    }
    // Checked after social_notices has recorded the ids, so notices that arrive while
    // notifications are off stay unannounced.
    if (!enabled || !notify) return;
    for (const auto& text : texts) notify(text, kAnswerBody);
}

}  // namespace vantor::ui::integration
