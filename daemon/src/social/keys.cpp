/*
 * Builds a label by appending length-prefixed arguments to its first word, so blanks or colons
 * inside an argument cannot shift the boundaries.
 * MutationLabel("read").text("p1").maybe(std::nullopt) gives "read 2:p1 -".
 */
#include "social/keys.h"

namespace vantor::social {

// " <length>:<bytes>" for a text, " -" for none.
MutationLabel& MutationLabel::text(std::string_view argument) {
    text_ += ' ';
    text_ += std::to_string(argument.size());
    text_ += ':';
    text_ += argument;
    return *this;
}

MutationLabel& MutationLabel::maybe(const std::optional<std::string>& argument) {
    if (!argument) {
        text_ += " -";
        return *this;
    }
    return text(std::string_view(*argument));
}

// number(12) and text("12") both append " 2:12"; the argument's position has to tell them apart.
MutationLabel& MutationLabel::number(std::uint64_t argument) { return text(std::to_string(argument)); }

MutationLabel& MutationLabel::flag(bool argument) { return text(argument ? "true" : "false"); }

bool is_transient(Problem problem) {
    return problem == Problem::rate_limited || problem == Problem::unavailable || problem == Problem::invalid_response;
}

}  // namespace vantor::social
