/*
 * Maps the page and row structs to their JSON keys for the codec, which selects a mapping by
 * overload on Tag. Both specs are function-local statics, built on the first call and then
 * returned by reference for the program's life.
 */
#include "front_page/records.h"

namespace vantor::front_page {

using namespace json;

const RecordSpec& json_record(Tag<Row>) {
    static const RecordSpec spec =
        record<Row>("Row", UnknownKeys::skip,
                    {field<&Row::key>("key"), field<&Row::kind>("kind"), field<&Row::title>("title"),
                     field<&Row::tag>("tag"), field<&Row::items>("items")});
    return spec;
}

const RecordSpec& json_record(Tag<FrontPage>) {
    static const RecordSpec spec =
        record<FrontPage>("FrontPage", UnknownKeys::skip,
                          {field<&FrontPage::lineup_id>("lineupId"), field<&FrontPage::served_id>("servedId"),
                           field<&FrontPage::platform>("platform"), field<&FrontPage::rows>("rows")});
    return spec;
}

}  // namespace vantor::front_page
