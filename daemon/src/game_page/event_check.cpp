/*
 * Decides whether one store event is well formed, without any I/O. It checks lengths and
 * characters first, then which fields may appear together, and the first broken rule ends the
 * check.
 */
#include "game_page/event_check.h"

#include <algorithm>

namespace vantor::store_events {

namespace {

bool visible_ascii(std::string_view text, std::size_t min, std::size_t max) {
    return text.size() >= min && text.size() <= max &&
           std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_list_name(std::string_view list) {
    return !list.empty() && list.size() <= 128 && alnum(list.front()) &&
           std::ranges::all_of(list, [](char c) { return alnum(c) || c == '-' || c == '.' || c == ':' || c == '_'; });
}

}  // namespace

bool is_valid_event(const Event& event) {
    if (!visible_ascii(event.game_id, 1, 128)) return false;
    // Absent is fine; 999 is the last position accepted, so 1000 is refused.
    if (event.position && *event.position > 999) return false;
    if (event.list && (event.surface == Surface::front_page || !is_list_name(*event.list))) return false;
    // A served id needs a row and the front page, and this branch then decides alone: the action
    // is not looked at.
    if (event.served_id) {
        return event.row && event.surface == Surface::front_page && event.served_id->starts_with("fps_") &&
               visible_ascii(*event.served_id, 4, 128) && visible_ascii(*event.row, 1, 128);
    }
    // Without a served id, a row, an impression or an open from the front page is refused.
    if (event.row || event.action == EventAction::impression) return false;
    return event.action != EventAction::open || event.surface != Surface::front_page;
}

}  // namespace vantor::store_events
