/*
 * Judges an email address and a password by their text alone and keeps nothing between calls. The
 * address is trimmed first, then goes from a size check to the full scan of has_space_or_control,
 * and each failed step gives the same problem. Both password checks share one byte limit.
 */
#include "auth/sign_in_checks.h"

#include <algorithm>

#include "text/identifiers.h"
#include "text/utf8.h"

namespace vantor::auth {

using account::Problem;

namespace {

constexpr std::size_t kPasswordBytes = 72;

// White space or a control character anywhere; ill-formed UTF-8 counts too.
bool has_space_or_control(std::string_view text) {
    if (!text::is_valid_utf8(text) || text::contains_control_character(text)) return true;
    // The text is known to be well-formed here, so the loop can step by whole characters, not
    // single bytes.
    for (std::size_t i = 0; i < text.size();) {
        auto length = static_cast<std::size_t>(text::sequence_length(text, i));
        // One character: blank when it is white space.
        if (text::is_blank(text.substr(i, length))) return true;
        i += length;
    }
    return false;
}

}  // namespace

std::expected<std::string_view, Problem> validate_email(std::string_view email) {
    std::string_view trimmed = text::trim_white_space(email);
    if (trimmed.size() < 3 || trimmed.size() > 254) return std::unexpected(Problem::invalid_email);
    auto at = trimmed.find('@');
    if (at == std::string_view::npos || at == 0) return std::unexpected(Problem::invalid_email);
    // Only a dot after the first "@" counts: in "a.b@c" the "@" is at 3 and the search from 4
    // finds none, so the address is refused.
    if (trimmed.find('.', at + 1) == std::string_view::npos) return std::unexpected(Problem::invalid_email);
    if (has_space_or_control(trimmed)) return std::unexpected(Problem::invalid_email);
    // A view, not a copy: the caller's text must outlive it.
    return trimmed;
}

bool is_sign_in_password(std::string_view password) { return !password.empty() && password.size() <= kPasswordBytes; }

std::expected<void, Problem> check_new_password(std::string_view password) {
    // Characters of well-formed UTF-8: the bytes that start one.
    auto characters = std::count_if(password.begin(), password.end(),
                                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    // The upper limit counts bytes, the lower one characters: 25 characters of three bytes each
    // are enough characters, but their 75 bytes exceed 72.
    if (password.size() > kPasswordBytes || characters < 10) return std::unexpected(Problem::weak_password);
    return {};
}

}  // namespace vantor::auth
