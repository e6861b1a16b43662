/*
 * Runs a table of byte strings through to_utf8_lossy and compares each result with the exact bytes
 * expected, EF BF BD being U+FFFD.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace vantor::text {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // The number of marks depends on how far a sequence could still be valid: E2 82 begins a real
    // three-byte character and gives one, while A0 cannot follow ED, so ED A0 80 gives three.
    // Split literals keep a following b or A out of the hex escape.
    for (auto c : {
             Case{"plain /home/p", "plain /home/p"},
             Case{"caf\xC3\xA9 \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xF0\x9F\x8E\xAE"},  // kept as is
             Case{"a\xFF"
                  "b",
                  "a\xEF\xBF\xBD"
                  "b"},
             Case{"\xC3", "\xEF\xBF\xBD"},      // cut short
             Case{"\xE2\x82", "\xEF\xBF\xBD"},  // one subpart
             Case{"\xE2\x82"
                  "A",
                  "\xEF\xBF\xBD"
                  "A"},
             Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
             Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
             Case{"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
             Case{"\xF0\x9F\x8E", "\xEF\xBF\xBD"},
         }) {
        EXPECT_EQ(to_utf8_lossy(c.in), c.out);
    }
}

}  // namespace
}  // namespace vantor::text
