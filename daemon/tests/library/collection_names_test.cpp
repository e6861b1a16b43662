#include "library/collection_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::library {
namespace {

TEST(CollectionNames, TrimmedByUnicodeWhiteSpace) {
    EXPECT_EQ(trim_collection_names({"  Puzzles ", "Puzzles", "\tPuzzles", "   ", ""}),
              (std::vector<std::string>{"Puzzles", "Puzzles", "Puzzles", "", ""}));
    // No-break, ideographic and line separators, next line; the inner text
    // and a zero-width space (not White_Space) stay.
    EXPECT_EQ(
        trim_collection_names({"\u00A0\u3000Co op\u2028\u0085", "\u200BX\u200B", "\u2003\u205F\u202Fa b\v\f\r\n"}),
        (std::vector<std::string>{"Co op", "\u200BX\u200B", "a b"}));
}

}  // namespace
}  // namespace vantor::library
