/*
 * Holds the checks on both sides of an onboarding exchange. Before anything is sent, the action is
 * tested against its size, version and date limits; afterwards the profile and age answers are
 * turned into typed values, and a failed status into a problem code. Nothing here keeps state, and
 * only reading today's date touches the system: callers pass that date in, so the birthday rule
 * depends on its arguments alone.
 */
#include "onboarding/checks.h"

#include <chrono>
#include <ctime>

#include "text/checks.h"
#include "text/identifiers.h"

namespace vantor::onboarding {

namespace {

// Equal to the largest signed 64-bit value; a greater expected version is refused before sending.
constexpr std::uint64_t kMaxVersion = 9'223'372'036'854'775'807ULL;

// Signs and spaces are refused, and empty text gives 0. There is no overflow check, so the text
// must stay short; the birthday fields have at most four digits.
std::optional<unsigned> digits(std::string_view text) {
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

bool is_display_name(std::string_view name) {
    return text::count_characters(name) <= 64 && !text::is_blank(name) && !text::contains_control_character(name);
}

}  // namespace

Date local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, so 124 and 0 become January 2024.
    return Date{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)};
}

bool is_birthday(std::string_view text, Date today) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const auto year = digits(text.substr(0, 4)), month = digits(text.substr(5, 2)), day = digits(text.substr(8, 2));
    if (!year || !month || !day) return false;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month),
                                           std::chrono::day(*day)};
    // Digits alone do not make a date: "2023-02-29" gets this far and fails here, while
    // "2024-02-29" passes.
    if (!date.ok()) return false;
    const std::chrono::year_month_day now{std::chrono::year(today.year), std::chrono::month(today.month),
                                          std::chrono::day(today.day)};
    return date <= now;
}

// Handles are measured in bytes and display names in characters, so a name of 64 multi-byte
// characters still fits.
bool action_is_valid(const Action& action, Date today) {
    if (const auto* birthday = std::get_if<SaveBirthday>(&action)) return is_birthday(birthday->birthday, today);
    if (const auto* setup = std::get_if<SetupProfile>(&action))
        return setup->handle.size() <= 24 && text::count_characters(setup->display_name) <= 64 &&
               setup->expected_version <= kMaxVersion;
    if (const auto* update = std::get_if<UpdateProfile>(&action))
        return !text::is_blank(update->display_name) && text::count_characters(update->display_name) <= 64 &&
               update->expected_version <= kMaxVersion;
    return true;
}

std::expected<Profile, Problem> read_profile(const json::Value& answer) {
    auto read = json::read_borrowed<Profile>(answer);
    if (!read) return std::unexpected(Problem::invalid_response);
    const Profile& profile = *read;
    // Equal flags mean a contradiction: a handle although set-up is still needed, or no handle
    // although it is done.
    if (profile.handle.has_value() == profile.needs_profile_setup) return std::unexpected(Problem::invalid_response);
    if (!is_display_name(profile.display_name)) return std::unexpected(Problem::invalid_response);
    if (profile.handle &&
        (profile.handle->empty() || profile.handle->size() > 24 || text::contains_control_character(*profile.handle)))
        return std::unexpected(Problem::invalid_response);
    // The local reference is const, so the move goes through the result itself; moving from the
    // reference would copy.
    return std::move(*read);
}

std::expected<std::optional<AgeBand>, Problem> read_age_band(const json::Value& answer) {
    const json::Value* band = answer.kind() == json::Kind::object ? answer.find("ageBand") : nullptr;
    // An answer that is not an object also lands here and counts as no age band.
    if (!band || band->is_null()) return std::optional<AgeBand>();
    if (band->kind() == json::Kind::string) {
        const std::string& text = band->as_string();
        if (text == "child") return AgeBand::child;
        if (text == "teen") return AgeBand::teen;
        if (text == "adult") return AgeBand::adult;
    }
    return std::unexpected(Problem::invalid_response);
}

// The code matters only for 400 and 409. The four named conflicts keep their own problem; an
// unknown conflict code, like any status not listed, becomes unavailable.
Problem problem_from_status(std::uint16_t status, std::string_view code) {
    switch (status) {
    case 400: return code == "invalid_request" ? Problem::invalid_request : Problem::unavailable;
    case 401: return Problem::sign_in_required;
    case 403: return Problem::forbidden;
    case 409:
        if (code == "handle_taken") return Problem::handle_taken;
        if (code == "handle_locked") return Problem::handle_locked;
        if (code == "version_conflict") return Problem::version_conflict;
        if (code == "age_declaration_locked") return Problem::age_declaration_locked;
        return Problem::unavailable;
    default: return Problem::unavailable;
    }
}

}  // namespace vantor::onboarding
