/*
 * Maps the platform's lineup JSON onto RawPage and RawRow. Keys the records do not name are
 * skipped, so additions by the platform do not fail the read.
 */
#include "front_page/web_records.h"

namespace vantor::front_page {

using namespace json;

// An absent tag leaves the optional empty, and read_front_page then skips its key check.
const RecordSpec& json_record(Tag<RawRow>) {
    static const RecordSpec spec =
        record<RawRow>("RawRow", UnknownKeys::skip,
                       {field<&RawRow::key>("key"), field<&RawRow::kind>("kind"), field<&RawRow::title>("title"),
                        field<&RawRow::tag>("tag", Presence::defaulted), field<&RawRow::items>("items")});
    return spec;
}

const RecordSpec& json_record(Tag<RawPage>) {
    static const RecordSpec spec = record<RawPage>(
        "RawPage", UnknownKeys::skip,
        {field<&RawPage::lineup_id>("lineupId"), field<&RawPage::served_id>("servedId", Presence::defaulted),
         field<&RawPage::platform>("platform"), field<&RawPage::rows>("rows")});
    return spec;
}

}  // namespace vantor::front_page
