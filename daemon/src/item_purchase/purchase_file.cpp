#include "item_purchase/purchase_file.h"

namespace vantor::item_purchase {

using namespace json;

namespace {

// The selection as the file keeps it: a key this build does not know (one a
// newer build wrote) is skipped, so the player's file stays readable. The
// desktop record itself still refuses unknown keys.
const RecordSpec& saved_in_file() {
    static const RecordSpec spec = [] {
        RecordSpec s = json_record(Tag<Saved>{});
        s.unknown = UnknownKeys::skip;
        return s;
    }();
    return spec;
}

const Codec& saved_in_file_codec() {
    static const Codec codec{[](Source& source, void* out) { return read_record(source, saved_in_file(), out); },
                             [](std::string& out, const void* in) { write_record(out, saved_in_file(), in); },
                             [](const void*) { return false; }, [](const void*) { return false; }};
    return codec;
}

const Codec& optional_saved_codec() { return optional_with<Saved, &saved_in_file_codec>(); }

}  // namespace

const RecordSpec& json_record(Tag<Decision>) {
    static const RecordSpec spec =
        record<Decision>("Decision", kRefuse,
                         {field<&Decision::action>("action"), field<&Decision::version>("version"),
                          field<&Decision::resolved>("resolved", Presence::defaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<Record>) {
    static const RecordSpec spec = record<Record>(
        "Record", UnknownKeys::skip,
        {field<&Record::version>("version"), field<&Record::player>("player"),
         with_codec(field<&Record::saved>("saved"), &optional_saved_codec), field<&Record::created>("created"),
         field<&Record::decision>("decision", Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

}  // namespace vantor::item_purchase
