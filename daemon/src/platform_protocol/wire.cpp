#include "platform_protocol/wire.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/try.h"

namespace vantor::proto {

namespace pb = google::protobuf;

// The generated parser reads keys and lengths in at most 5 bytes and fails
// on longer (padded) encodings; the walk refuses them first, so the parser
// never refuses what the walk let through.
inline constexpr int kMaxKeyOrLengthBytes = 5;

enum WireType : std::uint8_t { kVarint = 0, kFixed64 = 1, kLength = 2, kStartGroup = 3, kEndGroup = 4, kFixed32 = 5 };

// What a one-byte key (field numbers 1 to 15) asks of the walk when it names
// a known field in its own wire type; anything else takes the full path.
enum class Step : std::uint8_t { full, varint, fixed64, fixed32, bytes, string, message };

struct FieldRule {
    std::uint8_t wire = 0;
    bool known = false;
    bool packable = false;                // repeated numbers arrive packed or not
    bool utf8 = false;                    // a string the parser checks
    const MessageTable* child = nullptr;  // a message or group field
};

class MessageTable {
public:
    const FieldRule* find(std::uint32_t number) const {
        if (number < dense_.size()) return dense_[number].known ? &dense_[number] : nullptr;
        auto at = std::lower_bound(sparse_.begin(), sparse_.end(), number,
                                   [](const auto& entry, std::uint32_t n) { return entry.first < n; });
        return at != sparse_.end() && at->first == number ? &at->second : nullptr;
    }
    Step step(std::uint8_t key) const { return steps_[key]; }

private:
    friend class Registry;
    // Every message of the package has small field numbers; a table indexed
    // by number then costs one load per field.
    static constexpr std::uint32_t kDenseLimit = 256;
    std::vector<FieldRule> dense_;
    std::vector<std::pair<std::uint32_t, FieldRule>> sparse_;
    std::array<Step, 128> steps_{};
};

namespace {

std::uint8_t wire_type_of(const pb::FieldDescriptor& field) {
    switch (field.type()) {
    case pb::FieldDescriptor::TYPE_DOUBLE:
    case pb::FieldDescriptor::TYPE_FIXED64:
    case pb::FieldDescriptor::TYPE_SFIXED64: return kFixed64;
    case pb::FieldDescriptor::TYPE_FLOAT:
    case pb::FieldDescriptor::TYPE_FIXED32:
    case pb::FieldDescriptor::TYPE_SFIXED32: return kFixed32;
    case pb::FieldDescriptor::TYPE_STRING:
    case pb::FieldDescriptor::TYPE_BYTES:
    case pb::FieldDescriptor::TYPE_MESSAGE: return kLength;
    case pb::FieldDescriptor::TYPE_GROUP: return kStartGroup;
    default: return kVarint;
    }
}

}  // namespace

// Tables live as long as the process, one per message type, built the first
// time a decoder of that type (or of a message holding it) runs.
class Registry {
public:
    static Registry& instance() {
        static Registry registry;
        return registry;
    }

    const MessageTable& table(const pb::Descriptor& message) {
        std::lock_guard lock(mutex_);
        return build(message);
    }

private:
    // Decode errors are never logged, and libprotobuf logs a string field
    // that is not UTF-8 (with its field name).
    Registry() { pb::SetLogHandler(nullptr); }

    MessageTable& build(const pb::Descriptor& message) {
        if (auto found = tables_.find(&message); found != tables_.end()) return *found->second;
        auto& table = *tables_.emplace(&message, std::make_unique<MessageTable>()).first->second;
        const bool proto3 = message.file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3;
        for (int i = 0; i < message.field_count(); ++i) {
            const pb::FieldDescriptor& field = *message.field(i);
            FieldRule rule;
            rule.known = true;
            rule.wire = wire_type_of(field);
            rule.packable = field.is_packable();
            rule.utf8 = proto3 && field.type() == pb::FieldDescriptor::TYPE_STRING;
            // Built after the entry exists, so a message that holds itself ends.
            if (field.message_type() != nullptr) rule.child = &build(*field.message_type());
            const auto number = static_cast<std::uint32_t>(field.number());
            if (number < MessageTable::kDenseLimit) {
                if (table.dense_.size() <= number) table.dense_.resize(number + 1);
                table.dense_[number] = rule;
            } else {
                table.sparse_.emplace_back(number, rule);
            }
        }
        std::sort(table.sparse_.begin(), table.sparse_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::uint32_t key = 8; key < 128; ++key) {
            const FieldRule* rule = table.find(key >> 3);
            if (rule == nullptr || rule->wire != (key & 7)) continue;
            switch (rule->wire) {
            case kVarint: table.steps_[key] = Step::varint; break;
            case kFixed64: table.steps_[key] = Step::fixed64; break;
            case kFixed32: table.steps_[key] = Step::fixed32; break;
            case kLength:
                table.steps_[key] = rule->child != nullptr ? Step::message : rule->utf8 ? Step::string : Step::bytes;
                break;
            default: break;
            }
        }
        return table;
    }

    std::mutex mutex_;
    std::map<const pb::Descriptor*, std::unique_ptr<MessageTable>> tables_;
};

const MessageTable& table_of(const pb::Descriptor& message) { return Registry::instance().table(message); }

namespace {

template <typename T>
using Result = std::expected<T, DecodeError>;

// One pass over a body. Reads are bounded by the end of the whole body, and a
// nested message is checked against its declared length once its fields are
// read, so an overrun shows as "delimited length exceeded" as the standard
// readers report it.
class Walker {
public:
    Walker(Bytes body, bool check_utf8) : at_(body.data()), end_(body.data() + body.size()), check_utf8_(check_utf8) {}

    DecodeResult message(const MessageTable* table, const std::uint8_t* limit, int budget) {
        while (at_ < limit) {
            if (table != nullptr && *at_ < 0x80) {
                const std::uint8_t byte = *at_;
                switch (table->step(byte)) {
                case Step::full: break;
                case Step::varint:
                    ++at_;
                    VANTOR_TRY(varint());
                    continue;
                case Step::fixed64:
                    ++at_;
                    VANTOR_TRY(fixed(8));
                    continue;
                case Step::fixed32:
                    ++at_;
                    VANTOR_TRY(fixed(4));
                    continue;
                case Step::bytes:
                    ++at_;
                    at_ += VANTOR_TRY(length());
                    continue;
                case Step::string:
                    ++at_;
                    VANTOR_TRY(string());
                    continue;
                case Step::message:
                    if (budget == 0) return std::unexpected(DecodeError::recursion_limit);
                    ++at_;
                    VANTOR_TRY(nested(table->find(byte >> 3)->child, budget));
                    continue;
                }
            }
            const auto [number, wire] = VANTOR_TRY(key());
            if (wire == kEndGroup) return std::unexpected(DecodeError::unexpected_end_group);
            VANTOR_TRY(field(table, number, wire, budget));
        }
        if (at_ != limit) return std::unexpected(DecodeError::delimited_length_exceeded);
        return {};
    }

    const std::uint8_t* end() const { return end_; }
    bool saw_unknown() const { return saw_unknown_; }

private:
    struct Key {
        std::uint32_t number;
        std::uint8_t wire;
    };

    Result<std::uint64_t> varint(int max_bytes = 10) {
        // Most keys, lengths and numbers take one byte.
        if (at_ != end_ && *at_ < 0x80) return *at_++;
        std::uint64_t value = 0;
        for (int i = 0; i < max_bytes; ++i) {
            if (at_ == end_) return std::unexpected(DecodeError::invalid_varint);
            const std::uint8_t byte = *at_++;
            value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
            if (byte < 0x80) return value;
        }
        return std::unexpected(DecodeError::invalid_varint);
    }

    Result<Key> key() {
        const std::uint8_t* start = at_;
        const std::uint64_t value = VANTOR_TRY(varint());
        if (value > UINT32_MAX || at_ - start > kMaxKeyOrLengthBytes) return std::unexpected(DecodeError::invalid_key);
        const auto wire = static_cast<std::uint8_t>(value & 7);
        if (wire > kFixed32) return std::unexpected(DecodeError::invalid_wire_type);
        const auto number = static_cast<std::uint32_t>(value >> 3);
        if (number == 0) return std::unexpected(DecodeError::invalid_tag);
        return Key{number, wire};
    }

    // The length of a length-delimited value, which must fit what is left.
    Result<std::size_t> length() {
        const std::uint64_t value = VANTOR_TRY(varint(kMaxKeyOrLengthBytes));
        if (value > static_cast<std::uint64_t>(end_ - at_)) return std::unexpected(DecodeError::buffer_underflow);
        return static_cast<std::size_t>(value);
    }

    DecodeResult fixed(std::size_t width) {
        if (static_cast<std::size_t>(end_ - at_) < width) return std::unexpected(DecodeError::buffer_underflow);
        at_ += width;
        return {};
    }

    DecodeResult field(const MessageTable* table, std::uint32_t number, std::uint8_t wire, int budget) {
        const FieldRule* rule = table != nullptr ? table->find(number) : nullptr;
        if (rule == nullptr) return skip(number, wire, budget);
        if (wire != rule->wire) {
            if (wire == kLength && rule->packable) return packed(rule->wire);
            return std::unexpected(DecodeError::wrong_wire_type);
        }
        switch (wire) {
        case kVarint: VANTOR_TRY(varint()); return {};
        case kFixed64: return fixed(8);
        case kFixed32: return fixed(4);
        case kStartGroup:
            if (budget == 0) return std::unexpected(DecodeError::recursion_limit);
            return group(rule->child, number, budget - 1);
        default: break;
        }
        if (rule->child != nullptr) {
            if (budget == 0) return std::unexpected(DecodeError::recursion_limit);
            return nested(rule->child, budget);
        }
        if (rule->utf8) return string();
        at_ += VANTOR_TRY(length());
        return {};
    }

    DecodeResult nested(const MessageTable* table, int budget) {
        const std::size_t size = VANTOR_TRY(length());
        return message(table, at_ + size, budget - 1);
    }

    DecodeResult string() {
        const std::size_t size = VANTOR_TRY(length());
        if (check_utf8_ &&
            !pb::internal::IsStructurallyValidUTF8(reinterpret_cast<const char*>(at_), static_cast<int>(size))) {
            return std::unexpected(DecodeError::invalid_string);
        }
        at_ += size;
        return {};
    }

    DecodeResult packed(std::uint8_t element_wire) {
        const std::size_t size = VANTOR_TRY(length());
        const std::uint8_t* limit = at_ + size;
        while (at_ < limit) {
            if (element_wire == kVarint)
                VANTOR_TRY(varint());
            else
                VANTOR_TRY(fixed(element_wire == kFixed64 ? 8 : 4));
        }
        if (at_ != limit) return std::unexpected(DecodeError::delimited_length_exceeded);
        return {};
    }

    // Fields up to the end-group key of `number`; a group may hold a table's
    // fields (a known group) or none (an unknown one).
    DecodeResult group(const MessageTable* table, std::uint32_t number, int budget) {
        for (;;) {
            const auto [inner, wire] = VANTOR_TRY(key());
            if (wire == kEndGroup) {
                if (inner != number) return std::unexpected(DecodeError::unexpected_end_group);
                return {};
            }
            VANTOR_TRY(field(table, inner, wire, budget));
        }
    }

    // Skipping a field costs nothing, but is refused once the budget is
    // spent: a group's fields are one level down.
    DecodeResult skip(std::uint32_t number, std::uint8_t wire, int budget) {
        if (budget == 0) return std::unexpected(DecodeError::recursion_limit);
        saw_unknown_ = true;
        switch (wire) {
        case kVarint: VANTOR_TRY(varint()); return {};
        case kFixed64: return fixed(8);
        case kFixed32: return fixed(4);
        case kStartGroup: return group(nullptr, number, budget - 1);
        default: break;
        }
        at_ += VANTOR_TRY(length());
        return {};
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool check_utf8_;
    bool saw_unknown_ = false;
};

}  // namespace

namespace {

// Every byte the text owns zeroed, past its end too: an earlier, longer
// value of a repeated field may have left bytes there. An empty text may
// be the shared default and is left alone.
void wipe_owned(const std::string& stored) {
    if (stored.empty()) return;
    std::string& text = const_cast<std::string&>(stored);
    text.resize(text.capacity());
    volatile char* at = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) at[i] = 0;
    text.clear();
}

void wipe_unknown_whole(pb::UnknownFieldSet& fields) {
    for (int i = 0; i < fields.field_count(); ++i) {
        pb::UnknownField* field = fields.mutable_field(i);
        if (field->type() == pb::UnknownField::TYPE_LENGTH_DELIMITED)
            wipe_owned(*field->mutable_length_delimited());
        else if (field->type() == pb::UnknownField::TYPE_GROUP)
            wipe_unknown_whole(*field->mutable_group());
    }
}

enum class Texts : bool { unknown_only, all };

// The message's unknown fields zeroed, and with `Texts::all` its known texts
// too, nested messages included: what a parse that failed part-way left, a
// message that held private content, or (unknown only) fields of a newer
// version that platform answers may carry private content in.
void wipe_fields(pb::Message& message, Texts texts) {
    const pb::Reflection* reflection = message.GetReflection();
    wipe_unknown_whole(*reflection->MutableUnknownFields(&message));
    const pb::Descriptor* descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const pb::FieldDescriptor* field = descriptor->field(i);
        if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING && texts == Texts::all) {
            std::string scratch;
            if (field->is_repeated()) {
                for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                    wipe_owned(reflection->GetRepeatedStringReference(message, field, j, &scratch));
            } else if (reflection->HasField(message, field) || !field->has_presence()) {
                wipe_owned(reflection->GetStringReference(message, field, &scratch));
            }
        } else if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                    wipe_fields(*reflection->MutableRepeatedMessage(&message, field, j), texts);
            } else if (reflection->HasField(message, field)) {
                wipe_fields(*reflection->MutableMessage(&message, field), texts);
            }
        }
    }
}

}  // namespace

DecodeResult decode_into(Bytes body, const MessageTable& table, pb::Message& out) {
    Walker walk(body, false);
    VANTOR_TRY(walk.message(&table, walk.end(), kRecursionBudget));
    if (body.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(DecodeError::unreadable);
    if (!out.ParseFromArray(body.data(), static_cast<int>(body.size()))) {
        // Clear keeps the texts' storage for reuse: zeroed first.
        wipe_message(out);
        // The walk leaves only UTF-8 to the parser; find out whether that was it.
        Walker strings(body, true);
        if (auto again = strings.message(&table, strings.end(), kRecursionBudget); !again) return again;
        return std::unexpected(DecodeError::unreadable);
    }
    if (walk.saw_unknown()) {
        wipe_fields(out, Texts::unknown_only);
        out.DiscardUnknownFields();
    }
    return {};
}

DecodeResult scan_fields(Bytes body) {
    Walker walk(body, false);
    return walk.message(nullptr, walk.end(), kRecursionBudget);
}

void encode_append(const pb::Message& message, std::vector<std::uint8_t>& out) {
    // libprotobuf would log a string that is not UTF-8 here too.
    Registry::instance();
    const std::size_t size = message.ByteSizeLong();
    const std::size_t start = out.size();
    out.reserve(start + size);
    out.resize(start + size);
    message.SerializeWithCachedSizesToArray(out.data() + start);
}

std::vector<std::uint8_t> encode(const pb::Message& message) {
    std::vector<std::uint8_t> out;
    encode_append(message, out);
    return out;
}

void wipe_message(pb::Message& message) {
    wipe_fields(message, Texts::all);
    message.Clear();
}

std::string_view describe(DecodeError error) {
    switch (error) {
    case DecodeError::invalid_tag: return "invalid tag value: 0";
    case DecodeError::invalid_key: return "invalid key value";
    case DecodeError::invalid_wire_type: return "invalid wire type value";
    case DecodeError::wrong_wire_type: return "invalid wire type";
    case DecodeError::invalid_varint: return "invalid varint";
    case DecodeError::buffer_underflow: return "buffer underflow";
    case DecodeError::delimited_length_exceeded: return "delimited length exceeded";
    case DecodeError::unexpected_end_group: return "unexpected end group tag";
    case DecodeError::recursion_limit: return "recursion limit reached";
    case DecodeError::invalid_string: return "invalid string value: data is not UTF-8 encoded";
    case DecodeError::unreadable: return "unreadable message";
    }
    return "unreadable message";
}

}  // namespace vantor::proto
