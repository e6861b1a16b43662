/*
 * Maps command names from the page to the functions that carry them out. The table is ordered by
 * name length, and an index computed at compile time tells where each length begins, so a lookup
 * compares only names of the same length. A static assertion stops the build when the table breaks
 * the order the index relies on. Dispatch finds the row, moves the invocation into a Call and runs
 * the body, either as a spawned task or before returning, as the row's kind decides.
 */
#include "native/commands/registry.h"

#include <utility>

#include "framework/application.h"
#include "native/commands/bodies.h"
#include "native/commands/call.h"

namespace vantor::ui::commands {

namespace {

// A new row belongs among the names of its own length, and kCommandCount has to grow with it.
// Within one length the order is free.
constexpr std::array<Row, kCommandCount> kRows{{
    Row{"desktop_mod", Kind::async, &bodies::mod},
    Row{"desktop_quit", Kind::async, &bodies::quit},
    Row{"desktop_idea", Kind::async, &bodies::idea},
    Row{"desktop_remix", Kind::async, &bodies::remix},
    Row{"desktop_ideas", Kind::async, &bodies::ideas},
    Row{"desktop_sparks", Kind::async, &bodies::sparks},
    Row{"desktop_social", Kind::async, &bodies::social},
    Row{"desktop_update", Kind::async, &bodies::update},
    Row{"desktop_connect", Kind::async, &bodies::connect},
    Row{"desktop_catalog", Kind::async, &bodies::catalog},
    Row{"desktop_artwork", Kind::async, &bodies::artwork},
    Row{"desktop_sign_in", Kind::async, &bodies::sign_in},
    Row{"desktop_sign_up", Kind::async, &bodies::sign_up},
    Row{"desktop_install", Kind::async, &bodies::install},
    Row{"desktop_settings", Kind::async, &bodies::settings},
    Row{"desktop_passport", Kind::async, &bodies::passport},
    Row{"desktop_sign_out", Kind::async, &bodies::sign_out},
    Row{"desktop_download", Kind::async, &bodies::download},
    Row{"desktop_set_theme", Kind::inline_, &bodies::set_theme},
    Row{"desktop_game_link", Kind::sync, &bodies::game_link},
    Row{"desktop_game_page", Kind::async, &bodies::game_page},
    Row{"desktop_discovery", Kind::async, &bodies::discovery},
    Row{"desktop_referrals", Kind::async, &bodies::referrals},
    Row{"desktop_purchases", Kind::async, &bodies::purchases},
    Row{"desktop_assistant", Kind::async, &bodies::assistant},
    Row{"desktop_take_link", Kind::sync, &bodies::take_link},
    Row{"desktop_analytics", Kind::sync, &bodies::analytics},
    Row{"desktop_quit_shown", Kind::inline_, &bodies::quit_shown},
    Row{"desktop_idea_board", Kind::async, &bodies::idea_board},
    Row{"desktop_front_page", Kind::async, &bodies::front_page},
    Row{"desktop_onboarding", Kind::async, &bodies::onboarding},
    Row{"desktop_game_detail", Kind::async, &bodies::game_detail},
    Row{"desktop_store_items", Kind::async, &bodies::store_items},
    Row{"desktop_saved_games", Kind::async, &bodies::saved_games},
    Row{"desktop_owned_items", Kind::async, &bodies::owned_items},
    Row{"desktop_preferences", Kind::async, &bodies::preferences},
    Row{"desktop_open_website", Kind::inline_, &bodies::open_website},
    Row{"desktop_game_updates", Kind::async, &bodies::game_updates},
    Row{"desktop_store_events", Kind::async, &bodies::store_events},
    Row{"desktop_bundle_price", Kind::async, &bodies::bundle_price},
    Row{"desktop_move_library", Kind::async, &bodies::move_library},
    Row{"desktop_private_join", Kind::async, &bodies::private_join},
    Row{"desktop_report_error", Kind::sync, &bodies::report_error},
    Row{"desktop_play_web_game", Kind::async, &bodies::play_web_game},
    Row{"desktop_stop_web_game", Kind::async, &bodies::stop_web_game},
    Row{"desktop_game_comments", Kind::async, &bodies::game_comments},
    Row{"desktop_item_purchase", Kind::async, &bodies::item_purchase},
    Row{"desktop_game_checkout", Kind::async, &bodies::game_checkout},
    Row{"desktop_game_purchase", Kind::async, &bodies::game_purchase},
    Row{"desktop_private_close", Kind::sync, &bodies::private_close},
    Row{"desktop_reset_password", Kind::async, &bodies::reset_password},
    Row{"desktop_cancel_sign_in", Kind::async, &bodies::cancel_sign_in},
    Row{"desktop_checkout_state", Kind::async, &bodies::checkout_state},
    Row{"desktop_checkout_mount", Kind::async, &bodies::checkout_mount},
    Row{"desktop_checkout_close", Kind::async, &bodies::checkout_close},
    Row{"desktop_manage_library", Kind::async, &bodies::manage_library},
    Row{"desktop_assistant_turn", Kind::async, &bodies::assistant_turn},
    Row{"desktop_assistant_stop", Kind::sync, &bodies::assistant_stop},
    Row{"desktop_web_game_window", Kind::sync, &bodies::web_game_window},
    Row{"desktop_private_install", Kind::async, &bodies::private_install},
    Row{"desktop_purchase_message", Kind::async, &bodies::purchase_message},
    Row{"desktop_passport_artwork", Kind::async, &bodies::passport_artwork},
    Row{"desktop_password_sign_in", Kind::async, &bodies::password_sign_in},
    Row{"desktop_checkout_browser", Kind::async, &bodies::checkout_browser},
    Row{"desktop_private_download", Kind::async, &bodies::private_download},
    Row{"desktop_open_diagnostics", Kind::sync, &bodies::open_diagnostics},
    Row{"desktop_toggle_fullscreen", Kind::inline_, &bodies::toggle_fullscreen},
    Row{"desktop_export_diagnostics", Kind::async, &bodies::export_diagnostics},
    Row{"desktop_sign_out_everywhere", Kind::async, &bodies::sign_out_everywhere},
    Row{"desktop_analytics_preference", Kind::inline_, &bodies::analytics_preference},
}};

// One entry for each length from shortest to longest, and one more that marks the end of the last:
// lengths 11 to 13 would need 13 - 11 + 2 = 4.
constexpr std::size_t kBuckets = kLongestName - kShortestName + 2;

// Where each length's names begin in kRows; the next length's start ends them.
constexpr std::array<std::uint8_t, kBuckets> bucket_starts() {
    // A byte holds row numbers up to 255. A larger count would wrap in the cast below, and the
    // last check in well_formed would then fail the build.
    std::array<std::uint8_t, kBuckets> starts{};
    std::size_t row = 0;
    // `row` only moves forward, which is why the table must be sorted. The first row is the only
    // name of 11 characters, and two of 12 follow, so length 12 starts at row 1 and length 13 at
    // row 3. The extra round past the longest name stores the row count.
    for (std::size_t length = kShortestName; length <= kLongestName + 1; ++length) {
        while (row < kRows.size() && kRows[row].name.size() < length) ++row;
        starts[length - kShortestName] = static_cast<std::uint8_t>(row);
    }
    return starts;
}
constexpr auto kStarts = bucket_starts();

constexpr bool well_formed() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const auto& name = kRows[i].name;
        if (!name.starts_with("desktop_") || name.size() < kShortestName || name.size() > kLongestName) return false;
        // A shorter name after a longer one would land in the wrong bucket, where find would miss
        // it.
        if (i > 0 && kRows[i - 1].name.size() > name.size()) return false;
        // find returns the first match, so the body of a repeated name could never run.
        for (std::size_t j = 0; j < i; ++j)
            if (kRows[j].name == name) return false;
    }
    // The distance between two starts is the number of names of that length, and so the most
    // comparisons one lookup can make.
    for (std::size_t b = 0; b + 1 < kBuckets; ++b)
        if (kStarts[b + 1] - kStarts[b] > 9) return false;
    // The closing entry must equal the row count, or rows at the end would be out of reach.
    return kStarts[kBuckets - 1] == kRows.size();
}
static_assert(well_formed(), "names by length, unique, at most nine of one length");

void run(const Row& row, Call& call) { row.body(call); }

}  // namespace

const std::array<Row, kCommandCount>& rows() { return kRows; }

// Null when the name is unknown. A result points into the constant table, so it stays valid for
// the whole run.
const Row* find(std::string_view name) noexcept {
    // Checked before the subtraction, which would wrap around for a shorter name; a longer one
    // would index past kStarts.
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    const std::size_t bucket = name.size() - kShortestName;
    // For "desktop_idea", 12 characters, this compares rows 1 and 2 and returns the second of
    // them.
    for (std::size_t i = kStarts[bucket]; i < kStarts[bucket + 1]; ++i) {
        if (kRows[i].name == name) return &kRows[i];
    }
    return nullptr;
}

// The result tells only whether the name is known, not whether the command succeeded; that goes
// through the call. On false the invocation has not been moved from, so the caller can still use
// it.
bool dispatch(Context& context, framework::Invocation& invocation) {
    const Row* row = find(invocation.command);
    if (!row) return false;
    if (row->kind == Kind::async) {
        // The task may run after this function has returned, so it shares ownership of the Call.
        // The name comes from the row, as the invocation has been moved by then.
        auto call = std::make_shared<Call>(Call{context, std::move(invocation), row->name});
        context.spawn([row, call] { run(*row, *call); });
    } else {
        // The other kinds, sync and inline_, are treated alike here: the body finishes on the
        // caller's thread, so the Call can live on the stack.
        Call call{context, std::move(invocation), row->name};
        run(*row, call);
    }
    return true;
}

}  // namespace vantor::ui::commands
