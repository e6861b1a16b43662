#include "host/launch_settings.h"

namespace vantor::host {

namespace {

bool ascii_letter_or_digit(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}
bool lower_letter_or_digit(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }
bool build_separator(char ch) { return ch == '-' || ch == '.' || ch == '_'; }

bool check_game_id(std::string_view id) {
    if (id.empty() || id.size() > 160 || !ascii_letter_or_digit(id.front())) return false;
    for (char ch : id) {
        if (!ascii_letter_or_digit(ch) && ch != '-' && ch != '.' && ch != ':' && ch != '_') return false;
    }
    return true;
}

bool check_build_id(std::string_view id) {
    if (id.empty() || id.size() > 64 || !lower_letter_or_digit(id.front()) || !lower_letter_or_digit(id.back()))
        return false;
    bool after_separator = false;
    for (char ch : id) {
        const bool separator = build_separator(ch);
        if (!separator && !lower_letter_or_digit(ch)) return false;
        if (separator && after_separator) return false;
        after_separator = separator;
    }
    return true;
}

}  // namespace

bool check_launch_ids(std::string_view game_id, std::string_view build_id) {
    return check_game_id(game_id) && check_build_id(build_id);
}

std::optional<LaunchSettings> LaunchSettings::make(std::string_view game_id, std::string_view build_id, bool hosted) {
    if (!check_launch_ids(game_id, build_id)) return std::nullopt;
    return LaunchSettings{std::string(game_id), std::string(build_id), hosted};
}

}  // namespace vantor::host
