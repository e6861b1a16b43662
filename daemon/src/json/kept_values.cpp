/*
 * Checks and carries JSON values that are kept rather than interpreted. Numbers enter NumberText
 * through the grammar check, an integer's decimal form or a source's number token, and are written
 * back as that text. TreeValue passes what it is given through make_tree, both on construction and
 * on reading, so equal content compares and writes alike whatever its key order.
 */
#include "json/kept_values.h"

#include "json/source.h"
#include "json/writer.h"

namespace vantor::json {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(std::string_view t) {
    // A single cursor shared by all the steps below; each part of the grammar moves it forward.
    std::size_t i = 0;
    // Takes a run of digits and fails on an empty one, which refuses `-`, `1.` and `1e`.
    auto digits = [&] {
        std::size_t start = i;
        while (i < t.size() && digit(t[i])) ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // A leading zero stands alone: for `01` the cursor stops at 1, no later part matches, and the
    // final length check refuses the text.
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

}  // namespace

std::optional<NumberText> NumberText::parse(std::string_view text) {
    if (!json_number(text)) return std::nullopt;
    return NumberText(std::string(text));
}

// No grammar check is needed: std::to_string gives an optional minus and digits without leading
// zeros.
NumberText NumberText::from_i64(std::int64_t value) { return NumberText(std::to_string(value)); }

TreeValue::TreeValue(Value value) : value_(std::move(value)) { make_tree(value_); }

const Codec& CodecFor<NumberText>::get() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 auto kind = source.peek();
                                 if (!kind) return std::unexpected(kind.error());
                                 // The kind is settled before take_number, since a ValueSource
                                 // goes straight to the held number without checking. A quoted
                                 // number such as `"100"` is refused here.
                                 if (*kind != Kind::number) return codecs::refuse_type(source, "a JSON number");
                                 auto n = source.take_number();
                                 if (!n) return std::unexpected(n.error());
                                 // Copied at once, because the source keeps the number's text
                                 // valid only until its next call.
                                 static_cast<NumberText*>(out)->text_ = std::string(n->text);
                                 return {};
                             },
                             [](std::string& out, const void* in) { out += static_cast<const NumberText*>(in)->text_; },
                             [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

const Codec& CodecFor<TreeValue>::get() {
    static const Codec codec{
        [](Source& source, void* out) -> Status {
            auto v = source.take_value();
            if (!v) return std::unexpected(v.error());
            auto& tree = *static_cast<TreeValue*>(out);
            // Replaced only once the whole value was read, so a failed reading leaves the earlier
            // tree in place.
            tree.value_ = std::move(*v);
            make_tree(tree.value_);
            return {};
        },
        [](std::string& out, const void* in) { write_value(out, static_cast<const TreeValue*>(in)->value_); },
        [](const void* in) { return static_cast<const TreeValue*>(in)->value_.is_null(); },
        [](const void* in) { return static_cast<const TreeValue*>(in)->value_.is_null(); }};
    return codec;
}

}  // namespace vantor::json
