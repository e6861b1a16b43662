#pragma once

// The compact JSON writer: no white space between tokens. Strings are escaped
// as JSON.stringify escapes them: \" \\ \b \t \n \f \r, every other control
// character as \u00xx (lower-case hex); '/', U+007F and all non-ASCII text
// pass through as UTF-8. The output is always UTF-8: write_string turns each
// ill-formed sequence (each maximal invalid subpart) into U+FFFD, for text
// the system does not own (labels, links, names from the system);
// write_exact_string writes nothing and returns false instead, for text that
// must not change on its way.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::json {

void write_string(std::string& out, std::string_view text);
[[nodiscard]] bool write_exact_string(std::string& out, std::string_view text);
void write_u64(std::string& out, std::uint64_t value);
void write_i64(std::string& out, std::int64_t value);
// The shortest text that reads back as the same double, as JavaScript writes
// it; a value that is not finite is written as null, as JSON.stringify does.
void write_double(std::string& out, double value);

}  // namespace vantor::json
