/*
 * Describes the stored purchase to the JSON codec under snake_case keys, unlike the camelCase of
 * the platform's records; unknown keys are skipped.
 */
#include "game_purchase/purchase_file.h"

namespace vantor::game_purchase {

using namespace json;

const RecordSpec& json_record(Tag<Record>) {
    static const RecordSpec spec =
        record<Record>("Record", UnknownKeys::skip,
                       {field<&Record::version>("version"), field<&Record::player>("player"),
                        field<&Record::game>("game"), field<&Record::purchase_id>("purchase_id")});
    return spec;
}

}  // namespace vantor::game_purchase
