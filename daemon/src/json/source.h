#pragma once

// Where the record reader takes its values from: JSON text read in one pass,
// or a value already held in memory. The reader sees one current value at a
// time and consumes it.

#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/text_reader.h"
#include "json/value.h"

namespace vantor::json {

class TextSource;

class Source {
public:
    Source(const Dialect& dialect, bool refuse_unknown_keys)
        : dialect_(&dialect), refuse_unknown_(refuse_unknown_keys) {}
    virtual ~Source() = default;

    const Dialect& dialect() const { return *dialect_; }
    bool refuse_unknown_keys() const { return refuse_unknown_; }

    virtual Result<Kind> peek() = 0;
    virtual Status take_null() = 0;
    virtual Result<bool> take_bool() = 0;
    // The number's text stays valid until the next call.
    virtual Result<Number> take_number() = 0;
    // The current value when it is a plain unsigned integer that costs
    // nothing to value (true, consumed); false, nothing consumed, otherwise,
    // when take_number decides.
    virtual bool take_plain_unsigned(std::uint64_t&) { return false; }
    virtual Status take_string(std::string& out) = 0;
    // The current value into `out` when it is a string (true); false, with
    // nothing consumed, when it is of another kind.
    virtual Result<bool> take_text(std::string& out) {
        auto kind = peek();
        if (!kind) return std::unexpected(kind.error());
        if (*kind != Kind::string) return false;
        if (auto ok = take_string(out); !ok) return std::unexpected(ok.error());
        return true;
    }
    // A string that must leave no copy behind: `out` is empty and is filled
    // without growing past the string's size.
    virtual Status take_secret(std::string& out) { return take_string(out); }
    virtual Status skip() = 0;
    virtual Status begin_array() = 0;
    virtual Result<bool> next_element() = 0;
    virtual Status begin_object() = 0;
    virtual Result<bool> next_member(std::string& key) = 0;
    // The same with the key as a view, valid until the next call; `scratch`
    // holds it when it must be decoded. `expected`, the key that usually
    // comes next, is a hint only: a plain name of its own bytes. When the
    // key is that name, `key` may view `expected` itself.
    virtual Result<bool> next_key(std::string_view& key, std::string& scratch, std::string_view expected = {}) {
        (void)expected;
        auto more = next_member(scratch);
        key = scratch;
        return more;
    }
    // The current value whole, in content form.
    virtual Result<Value> take_value() = 0;
    // How many elements or members the current array or object holds, when
    // that is known before reading it.
    virtual std::optional<std::size_t> container_size() { return std::nullopt; }
    // The same when it costs nothing to know: for reserving room only.
    virtual std::optional<std::size_t> known_size() { return std::nullopt; }
    // The text source underneath, when the values come from text.
    virtual TextSource* text_source() { return nullptr; }
    // An error here: with the text position where there is one.
    virtual Error error(std::string message) = 0;

private:
    const Dialect* dialect_;
    bool refuse_unknown_;
};

class TextSource final : public Source {
public:
    TextSource(TextReader& reader, const Dialect& dialect, bool refuse_unknown)
        : Source(dialect, refuse_unknown), reader_(reader) {}

    Result<Kind> peek() override { return reader_.peek(); }
    Status take_null() override { return reader_.read_null(); }
    Result<bool> take_bool() override { return reader_.read_bool(); }
    Result<Number> take_number() override { return reader_.read_number(); }
    bool take_plain_unsigned(std::uint64_t& out) override { return reader_.read_plain_unsigned(out); }
    Status take_string(std::string& out) override { return reader_.read_string(out); }
    Result<bool> take_text(std::string& out) override { return reader_.read_text(out); }
    Status skip() override { return reader_.skip_value(); }
    Status begin_array() override { return reader_.begin_array(); }
    Result<bool> next_element() override { return reader_.next_element(); }
    Status begin_object() override { return reader_.begin_object(); }
    Result<bool> next_member(std::string& key) override { return reader_.next_member(key); }
    Result<bool> next_key(std::string_view& key, std::string& scratch, std::string_view expected = {}) override {
        return reader_.next_key(key, scratch, expected);
    }
    Result<Value> take_value() override { return read_value(reader_); }
    std::optional<std::size_t> container_size() override;
    TextSource* text_source() override { return this; }
    Error error(std::string message) override { return reader_.error(std::move(message)); }

    TextReader& reader() { return reader_; }

    // While a tagged record is read again from its text, the values read as
    // they would from a value held in memory: the size of a container is
    // known before it is read. Counted, as tagged records nest.
    class Replay {
    public:
        explicit Replay(TextSource& source) : source_(source) { ++source_.replaying_; }
        ~Replay() { --source_.replaying_; }
        Replay(const Replay&) = delete;
        Replay& operator=(const Replay&) = delete;

    private:
        TextSource& source_;
    };

private:
    TextReader& reader_;
    unsigned replaying_ = 0;
};

class ValueSource final : public Source {
public:
    ValueSource(Value& root, const Dialect& dialect, bool refuse_unknown)
        : Source(dialect, refuse_unknown), current_(&root) {}
    // Reads the value without consuming it: its texts are copied, not
    // moved, so that a failed reading leaves it whole for another.
    struct Borrow {};
    ValueSource(const Value& root, const Dialect& dialect, bool refuse_unknown, Borrow)
        : Source(dialect, refuse_unknown), current_(const_cast<Value*>(&root)), borrow_(true) {}

    Result<Kind> peek() override { return current_->kind(); }
    Status take_null() override { return {}; }
    Result<bool> take_bool() override { return current_->as_bool(); }
    Result<Number> take_number() override {
        const NumberValue& n = current_->as_number();
        return Number{n.text, n.cls, n.u, n.i};
    }
    Status take_string(std::string& out) override {
        if (borrow_)
            out = current_->as_string();
        else
            out = std::move(current_->as_string());
        return {};
    }
    Status take_secret(std::string& out) override {
        std::string& held = current_->as_string();
        out.reserve(held.size());
        out.append(held);
        if (!borrow_) wipe_json_value(*current_);
        return {};
    }
    Status skip() override { return {}; }
    Status begin_array() override {
        stack_.push_back({current_, 0});
        return {};
    }
    Result<bool> next_element() override {
        Frame& top = stack_.back();
        Array& array = top.container->as_array();
        if (top.index >= array.size()) {
            stack_.pop_back();
            return false;
        }
        current_ = &array[top.index++];
        return true;
    }
    Status begin_object() override {
        stack_.push_back({current_, 0});
        return {};
    }
    Result<bool> next_member(std::string& key) override {
        Frame& top = stack_.back();
        Object& object = top.container->as_object();
        if (top.index >= object.size()) {
            stack_.pop_back();
            return false;
        }
        Member& member = object[top.index++];
        if (borrow_)
            key = member.key;
        else
            key = std::move(member.key);
        current_ = &member.value;
        return true;
    }
    Result<Value> take_value() override {
        if (borrow_) return Value(*current_);
        return std::move(*current_);
    }
    std::optional<std::size_t> container_size() override {
        if (current_->kind() == Kind::array) return current_->as_array().size();
        if (current_->kind() == Kind::object) return current_->as_object().size();
        return std::nullopt;
    }
    std::optional<std::size_t> known_size() override { return container_size(); }
    Error error(std::string message) override { return Error{std::move(message)}; }

private:
    struct Frame {
        Value* container;
        std::size_t index;
    };
    Value* current_;
    std::vector<Frame> stack_;
    bool borrow_ = false;
};

}  // namespace vantor::json
