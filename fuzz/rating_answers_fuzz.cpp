// The rating, standing, leaderboard and ranking readers on platform answers
// in JSON form; the first byte picks the reader. An accepted answer keeps
// the reader's bounds and is written as the game's message.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/core/ratings.h"
#include "host/wire/rating_answers.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "rating_answers_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Guards both the selector byte and size - 1, which would wrap at size 0.
    if (size < 1) return 0;
    using namespace vantor;
    using namespace vantor::host;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto answer = json::parse_tree(text);
    if (!answer) return 0;
    switch (data[0] % 5) {
    case 0: {
        // A refusal passes; what the reader accepts must also encode, or the run aborts.
        auto read = core::read_standing_answer(*answer, "duo");
        if (read) check(wire::encode_rating_answer("get_standing", *read).has_value(), "standing message");
        break;
    }
    case 1: {
        auto read = core::read_leaderboard_answer(*answer, "duo");
        if (read) {
            // Fifty entries pass and 51 abort.
            check(read->find("entries")->as_array().size() <= 50, "entries bound");
            check(wire::encode_rating_answer("get_leaderboard", *read).has_value(), "leaderboard message");
        }
        break;
    }
    default: {
        static constexpr std::string_view kViews[] = {"rating", "standing", "leaderboard"};
        static constexpr std::string_view kNames[] = {"get_ranking", "get_ranking_standing", "get_ranking_leaderboard"};
        // Remainders 2, 3 and 4 become 0, 1 and 2. Byte 8 gives 3, so view 1: "standing" with
        // "get_ranking_standing". Both arrays must therefore keep the same order.
        const std::size_t view = data[0] % 5 - 2;
        // The check's result is only tested, so the parsed answer itself is encoded, unlike the
        // cases above, which encode what their reader returned.
        if (core::check_ranking_answer(*answer, "season-1", kViews[view], "usr_me"))
            check(wire::encode_rating_answer(kNames[view], *answer).has_value(), "ranking message");
        break;
    }
    }
    (void)wire::encode_rating_answer("get_rating", *answer);
    // Runs after whichever case was picked, even on an answer its reader refused, so the encoder
    // also meets trees of any shape; a failure to encode is allowed here.
    return 0;
}
