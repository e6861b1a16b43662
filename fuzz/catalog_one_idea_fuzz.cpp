// One idea's answer as the catalogue reads it: the idea converted, its
// claims that are shown, and the games made from its shipped claims.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/checks.h"
#include "catalog/idea_games.h"
#include "catalog/idea_records.h"
#include "json/codec.h"

namespace {

// A broken rule prints its message and aborts, which the fuzzer reports as a crash and keeps the
// input for.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "catalog_one_idea_fuzz: %s\n", what);
    std::abort();
}

const vantor::catalog::PublicCatalog& catalog() {
    // Built on the first call and reused for every later input. The result is dereferenced
    // untested, so the three bases must stay ones that for_bases accepts.
    static const auto client = *vantor::catalog::PublicCatalog::for_bases("https://api.test/", "https://cdn.test/",
                                                                          "https://m.test/", nullptr);
    return client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace catalog_ns = vantor::catalog;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto raw = vantor::json::read_text<vantor::ideas::RawIdea>(body);
    // Refusing the bytes is a valid outcome, here and after the conversion; the checks bind only
    // an idea that was accepted.
    if (!raw) return 0;
    auto converted = catalog_ns::idea_from_raw(catalog().api_base(), std::move(*raw));
    if (!converted) return 0;
    check(catalog_ns::is_valid_id(converted->first.id), "an idea with a bad id");
    // This has to come before read_claims, which is handed converted->second by move.
    auto claims = catalog_ns::idea_claims(converted->second);
    check(claims.size() <= 50, "more than 50 claims");
    for (const auto& claim : claims) {
        check(claim.state == "active" || claim.state == "expired", "a claim of another state");
        check(catalog_ns::is_valid_id(claim.id), "a claim with a bad id");
    }
    auto read = vantor::ideas::read_claims(std::move(converted->second));
    // The size is checked here because the loop below moves the list away.
    check(read.size() <= 50, "more than 50 claims read");
    for (const auto& game : vantor::ideas::made_games_from_claims(catalog(), std::move(read)))
        check(catalog_ns::is_valid_id(game.id), "a made game with a bad id");
    return 0;
}
