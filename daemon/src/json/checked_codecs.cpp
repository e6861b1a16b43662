#include "json/checked_codecs.h"

#include "json/source.h"

namespace vantor::json {

namespace {

struct DirectDialect {
    Dialect held_dialect;
};

// The caller's source under a dialect that takes no {} for a unit enum: the
// codec decides that by dialect, while here it depends on where the value stands.
class DirectSource final : private DirectDialect, public Source {
public:
    explicit DirectSource(Source& inner)
        : DirectDialect{without_empty_objects(inner.dialect())},
          Source(held_dialect, inner.refuse_unknown_keys()),
          inner_(inner) {}

    Result<Kind> peek() override { return inner_.peek(); }
    Status take_null() override { return inner_.take_null(); }
    Result<bool> take_bool() override { return inner_.take_bool(); }
    Result<Number> take_number() override { return inner_.take_number(); }
    bool take_plain_unsigned(std::uint64_t& out) override { return inner_.take_plain_unsigned(out); }
    Status take_string(std::string& out) override { return inner_.take_string(out); }
    Result<bool> take_text(std::string& out) override { return inner_.take_text(out); }
    Status take_secret(std::string& out) override { return inner_.take_secret(out); }
    Status skip() override { return inner_.skip(); }
    Status begin_array() override { return inner_.begin_array(); }
    Result<bool> next_element() override { return inner_.next_element(); }
    Status begin_object() override { return inner_.begin_object(); }
    Result<bool> next_member(std::string& key) override { return inner_.next_member(key); }
    Result<bool> next_key(std::string_view& key, std::string& scratch, std::string_view expected = {}) override {
        return inner_.next_key(key, scratch, expected);
    }
    Result<Value> take_value() override { return inner_.take_value(); }
    std::optional<std::size_t> container_size() override { return inner_.container_size(); }
    std::optional<std::size_t> known_size() override { return inner_.known_size(); }
    TextSource* text_source() override { return inner_.text_source(); }
    Error error(std::string message) override { return inner_.error(std::move(message)); }

private:
    static Dialect without_empty_objects(Dialect dialect) {
        dialect.unit_enum_empty_object = false;
        return dialect;
    }

    Source& inner_;
};

}  // namespace

Status read_direct_enum(Source& source, const EnumSpec& spec, std::size_t& index) {
    DirectSource direct(source);
    return codecs::read_enum_index(direct, spec, index);
}

Status read_checked_secret(Source& source, SecretText& text, bool (*check)(std::string_view),
                           std::string_view message) {
    if (auto ok = codec_of<SecretText>().read(source, &text); !ok) return ok;
    if (!check(text.view())) {
        text.clear();
        return std::unexpected(source.error(std::string(message)));
    }
    return {};
}

}  // namespace vantor::json
