// The platform's web records and the purchase files, each read from the
// text of one input and from the value tree of the same input: the first
// byte picks the record. Where no key repeats and no number is past a
// double's range, both roads accept alike and read the same record; a
// record that reads is written and reads back the same.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/web_records.h"
#include "catalog/web_records.h"
#include "front_page/web_records.h"
#include "game_page/web_records.h"
#include "game_purchase/purchase_file.h"
#include "ideas/web_records.h"
#include "item_purchase/purchase_file.h"
#include "json/codec.h"
#include "json/value.h"
#include "onboarding/records.h"
#include "private_version/records.h"
#include "referrals/web_records.h"
#include "sparks/purchase_file.h"

namespace {

using namespace vantor;

void check(bool ok, const char* what, const char* record) {
    if (ok) return;
    std::fprintf(stderr, "web_records_fuzz: %s: %s\n", record, what);
    std::abort();
}

struct Shape {
    bool repeats = false;        // an object holds one key twice
    bool infinite = false;       // a number past a double's range
    bool negative_zero = false;  // -0, which only a tree reads as a signed 0
};

void survey(const json::Value& value, Shape& shape) {
    switch (value.kind()) {
    case json::Kind::number:
        if (!std::isfinite(std::strtod(value.as_number().text.c_str(), nullptr))) shape.infinite = true;
        if (value.as_number().text == "-0") shape.negative_zero = true;
        break;
    case json::Kind::array:
        for (const auto& element : value.as_array()) survey(element, shape);
        break;
    case json::Kind::object: {
        std::vector<std::string_view> keys;
        for (const auto& member : value.as_object()) {
            keys.push_back(member.key);
            survey(member.value, shape);
        }
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) shape.repeats = true;
        break;
    }
    default: break;
    }
}

// The record's text, with the members of every free value in one order.
template <typename T>
std::string normal(const T& record) {
    auto tree = json::parse_tree(json::to_json(record));
    return tree ? json::to_text(*tree) : std::string("unreadable");
}

template <typename T>
void both_roads(std::string_view text, const char* name) {
    auto from_text = json::read_text<T>(text);
    auto tree = json::parse_tree(text);
    json::Result<T> from_tree = tree ? json::read_value<T>(std::move(*tree)) : std::unexpected(tree.error());

    if (from_text) {
        const std::string written = json::to_json(*from_text);
        auto again = json::read_text<T>(written);
        check(again.has_value(), "a written record does not read back", name);
        check(json::to_json(*again) == written, "a written record reads back as another", name);
    } else {
        check(!from_text.error().message.empty(), "a refusal without a message", name);
    }

    auto content = json::parse_content(text);
    if (!content) {
        check(!from_text && !from_tree, "a record read from a text that does not parse", name);
        return;
    }
    Shape shape;
    survey(*content, shape);
    if (shape.repeats) return;
    if (shape.infinite || shape.negative_zero) {
        // The two differences: a tree gives infinity where text refuses, and
        // reads -0 as a signed 0 where the records' text refuses it.
        check(!from_text || from_tree, "the tree refuses what the text reads", name);
        return;
    }
    check(from_text.has_value() == from_tree.has_value(), "the roads disagree on accepting", name);
    if (from_text) check(normal(*from_text) == normal(*from_tree), "the roads read different records", name);
}

using Reader = void (*)(std::string_view);

#define VANTOR_WEB_RECORDS(X)       \
    X(store::StoreGame)             \
    X(store::RawItemPage)           \
    X(std::vector<store::Variant>)  \
    X(catalog::LikeState)           \
    X(catalog::PlayTotal)           \
    X(catalog::StoreListing)        \
    X(catalog::ListingPage)         \
    X(catalog::UpdatePage)          \
    X(catalog::UpdateDetail)        \
    X(catalog::CommentPage)         \
    X(ideas::RawIdea)               \
    X(ideas::RawIdeaPage)           \
    X(ideas::RawComment)            \
    X(ideas::RawClaim)              \
    X(front_page::RawPage)          \
    X(game_page::LikeState)         \
    X(referrals::Progress)          \
    X(onboarding::Profile)          \
    X(item_purchase::CheckoutQuote) \
    X(auth::Envelope)               \
    X(auth::Issued)                 \
    X(auth::Identity)               \
    X(private_version::Version)     \
    X(item_purchase::Record)        \
    X(sparks::Record)               \
    X(std::optional<game_purchase::Record>)

#define VANTOR_READER(T) [](std::string_view text) { both_roads<T>(text, #T); },
constexpr Reader kReaders[] = {VANTOR_WEB_RECORDS(VANTOR_READER)};
#undef VANTOR_READER

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    kReaders[data[0] % std::size(kReaders)](text);
    return 0;
}
