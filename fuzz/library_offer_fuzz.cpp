// The release answer's reader: any body reads as one of the three offers or
// is refused as invalid_release; an offer that reads is written to a text
// that reads back to the same offer; the checks judge any offer that reads.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "library/journal.h"
#include "library/release_check.h"

namespace {

using namespace vantor::library;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "library_offer_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto offer = read_offer(body);
    if (!offer) {
        check(offer.error() == Problem::invalid_release, "a refusal other than invalid_release");
        return 0;
    }
    auto again = read_offer(offer_text(*offer));
    check(again.has_value(), "a written offer does not read back");
    check(*again == *offer, "a written offer reads back to another offer");

    const Installation installation = installation_of(*offer);
    (void)installation.download_bytes();
    auto fine = check_offered_program(*offer, "game-1", kClientTarget, &installation);
    check(fine != Problem::release_changed, "an offer differs from its own installation");
    (void)check_offered_program(*offer, "game-1", std::nullopt);
    (void)accept_release({"game-1", std::nullopt, nullptr}, *offer);
    (void)accept_release({"game-1", "rel_1", &installation}, *offer);

    Record record;
    record.game_id = "game-1";
    record.receipt = installation;
    (void)recheck_installations(record);
    return 0;
}
