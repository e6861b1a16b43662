#include "item_purchase/purchase_file.h"

namespace vantor::item_purchase {

using namespace json;

const RecordSpec& json_record(Tag<Decision>) {
    static const RecordSpec spec =
        record<Decision>("Decision", kRefuse,
                         {field<&Decision::action>("action"), field<&Decision::version>("version"),
                          field<&Decision::resolved>("resolved", Presence::defaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<Record>) {
    static const RecordSpec spec =
        record<Record>("Record", UnknownKeys::skip,
                       {field<&Record::version>("version"), field<&Record::player>("player"),
                        field<&Record::saved>("saved"), field<&Record::created>("created"),
                        field<&Record::decision>("decision", Presence::defaulted, Write::omit_when_absent)});
    return spec;
}

}  // namespace vantor::item_purchase
