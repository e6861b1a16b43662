/*
 * Codecs for members with special rules about null, each working on a plain standard type through
 * an untyped pointer. They settle the null case themselves or leave it to the codec they delegate
 * to, and reuse the usual codecs for the rest.
 */
#include "json/member_rules.h"

#include "json/source.h"

namespace vantor::json::codecs {

const Codec& present_text() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            // The string codec reads straight into the emplaced string, with no null branch before
            // it. The optional is engaged before the reading, so it holds a string even when that
            // fails.
            return text().read(source, &static_cast<std::optional<std::string>*>(out)->emplace());
        },
        [](std::string& out, const void* in) { codec_of<std::optional<std::string>>().write(out, in); },
        [](const void* in) { return !static_cast<const std::optional<std::string>*>(in)->has_value(); },
        [](const void* in) { return !static_cast<const std::optional<std::string>*>(in)->has_value(); }};
    return codec;
}

const Codec& text_list_or_null() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            auto& list = *static_cast<std::vector<std::string>*>(out);
            if (*kind == Kind::null) {
                // Drops whatever the list held before, so null gives an empty list even over a
                // filled one.
                list.clear();
                return source.take_null();
            }
            return codec_of<std::vector<std::string>>().read(source, out);
        },
        [](std::string& out, const void* in) { codec_of<std::vector<std::string>>().write(out, in); },
        [](const void*) { return false; },
        [](const void* in) { return static_cast<const std::vector<std::string>*>(in)->empty(); }};
    return codec;
}

// Values are not judged by their content: `false`, `0` and `""` all give true. Written as `true`
// or `null`, the flag reads back the same.
const Codec& presence_flag() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto kind = source.peek();
            if (!kind) return std::unexpected(kind.error());
            *static_cast<bool*>(out) = *kind != Kind::null;
            // Both branches consume the value, which peek alone does not, so the source can go on
            // to the next member.
            return *kind == Kind::null ? source.take_null() : source.skip();
        },
        [](std::string& out, const void* in) { out += *static_cast<const bool*>(in) ? "true" : "null"; },
        [](const void* in) { return !*static_cast<const bool*>(in); },
        [](const void* in) { return !*static_cast<const bool*>(in); }};
    return codec;
}

}  // namespace vantor::json::codecs
