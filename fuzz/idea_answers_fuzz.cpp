// The idea commands' readers of outside input, picked by the first byte: the
// idea and change answers, the upload slot, an image's base64 with its
// signature check, and the board's two list answers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/catalog.h"
#include "ideas/board_reads.h"
#include "ideas/checks.h"

namespace {

// A broken rule ends the process, so later checks may rely on what earlier ones established.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "idea_answers_fuzz: %s\n", what);
    std::abort();
}

// Built on first use and kept for the life of the process, so every input shares one catalogue.
// The result is dereferenced without a test, so these fixed bases must be ones that for_bases
// accepts.
const vantor::catalog::PublicCatalog& catalog() {
    static const auto client = *vantor::catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/",
                                                                          "https://m.test/", nullptr);
    return client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ideas = vantor::ideas;
    if (size < 2) return 0;
    // The second byte is a parameter of the picked reader: an image type, a flag or a choice of
    // list. Readers that need none ignore it.
    const std::uint8_t pick = data[0] % 6;
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    // This pick is handled before the parse below because its body is base64 text, not JSON.
    if (pick == 3) {
        constexpr std::string_view kTypes[] = {"image/png", "image/jpeg", "image/webp", "image/gif"};
        const std::string_view type = kTypes[data[1] % 4];
        auto raw = ideas::decode_strict_base64(body, ideas::kMaxImageBytes);
        // Four characters carry three bytes, less one for each padding sign: eight characters
        // ending in two signs give 8 / 4 * 3 - 2 = 4 bytes. The longer ending is tested first,
        // since such text also ends with a single sign.
        if (raw)
            check(raw->size() == body.size() / 4 * 3 - (body.ends_with("==")  ? 2
                                                        : body.ends_with("=") ? 1
                                                                              : 0),
                  "a decoded size that is not the text's");
        auto image = ideas::decode_image(type, body);
        if (image) {
            // An accepted image must hold the same bytes as the plain decoding. The reverse is not
            // required: text may decode and still be refused as an image, for example for a
            // signature of another type.
            check(raw && *raw == *image, "an image that decodes otherwise");
            check(!image->empty() && ideas::has_image_signature(type, *image), "an image without its signature");
        }
        return 0;
    }
    auto value = vantor::json::parse_tree(body);
    if (!value) return 0;
    switch (pick) {
    case 0: {
        auto state = ideas::read_viewer_state(*value, "idea_1");
        if (state && state->own_claim_id) check(!state->own_claim_id->empty(), "an empty own claim");
        break;
    }
    // Either outcome is fine here; the call is made to show that no parsed value crashes it.
    case 1: (void)ideas::is_idea_change(*value, "idea_1", data[1] & 1); break;
    case 2: {
        auto slot = ideas::read_upload_slot(*value);
        if (!slot) break;
        check(slot->headers.size() <= ideas::kMaxSlotHeaders, "more than twelve headers");
        // Equal neighbours pass this test; only a header that sorts before the one ahead of it
        // fails.
        check(std::ranges::is_sorted(slot->headers), "headers out of order");
        check(!slot->image_id.empty() && !slot->upload_url.empty(), "a slot without its id or address");
        break;
    }
    case 4: {
        // The low bit of the second byte chooses which list the answer is read as, so the same
        // body can be tried as both.
        auto page = ideas::read_mine_answer(
            *value, data[1] & 1 ? vantor::idea::BoardList::claims : vantor::idea::BoardList::likes, catalog());
        if (page) check(page->items.size() <= ideas::kMaxBoardItems, "a list over 50");
        break;
    }
    case 5: {
        auto games = ideas::read_candidates_answer(*value, catalog());
        if (games) check(games->size() <= ideas::kMaxBoardItems, "a list over 50");
        break;
    }
    default: break;
    }
    return 0;
}
