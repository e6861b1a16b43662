// A game's comment page answer. A page that reads holds at most 10 comments
// of this game with short times; only visible comments show an author and a
// body, and only a comment with a body is marked edited.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/comments.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "catalog_comment_page_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto page = vantor::catalog::read_comment_page(body, "game_1");
    if (!page) {
        check(page.error().message() == "invalid public catalog response", "a failure of another kind");
        return 0;
    }
    check(page->items.size() <= 10, "more than 10 comments");
    check(page->total < (std::uint64_t{1} << 53), "total");
    check(!page->next_cursor || (!page->next_cursor->empty() && page->next_cursor->size() <= 2048), "cursor");
    for (const auto& comment : page->items) {
        check(comment.created_at.size() <= 64, "long time");
        check(!comment.edited || comment.body.has_value(), "edited without a body");
        check(comment.author.has_value() || !comment.body.has_value(), "a body without an author");
        check(!comment.body || comment.body->find('\r') == std::string::npos, "a carriage return in a body");
    }
    return 0;
}
