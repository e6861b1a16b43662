// The page's command arguments: any JSON the page may send under a key is
// read by the reader the first byte picks, in the web-view dialect, and
// gives a value or a complaint, never a crash; a colour that reads has its
// channels between 0 and 1.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/records.h"
#include "ideas/records.h"
#include "json/value.h"
#include "library/records.h"
#include "mods/records.h"
#include "native/commands/args.h"
#include "native/commands/theme.h"

namespace {

using namespace vantor;

template <typename T>
void read_as(const json::Value& value) {
    T out{};
    if (auto error = ui::commands::detail::read_erased(value, json::codec_of<T>(), &out))
        (void)ui::commands::argument_error("desktop_fuzz", "key", error->message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto value = json::parse_content(text);
    if (!value) return 0;
    switch (data[0] % 9) {
    case 0: {
        auto colour = ui::commands::read_colour(*value);
        for (double c : colour ? std::initializer_list<double>{colour->red, colour->green, colour->blue, colour->alpha}
                               : std::initializer_list<double>{})
            if (!(c >= 0 && c <= 1)) std::abort();
        break;
    }
    case 1: read_as<catalog::CommentsQuery>(*value); break;
    case 2: read_as<ui::commands::Changes>(*value); break;
    case 3: read_as<ideas::IdeasQuery>(*value); break;
    case 4: read_as<library::Management>(*value); break;
    case 5: read_as<mods::Action>(*value); break;
    case 6: read_as<library::DownloadAction>(*value); break;
    case 7: read_as<std::optional<catalog::Shelf>>(*value); break;
    default: read_as<std::optional<std::string>>(*value); break;
    }
    return 0;
}
