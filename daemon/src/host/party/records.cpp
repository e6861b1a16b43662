#include "host/party/records.h"

#include "json/text_map.h"

namespace vantor::party {

using namespace json;

const RecordSpec& json_record(Tag<Search>) {
    static const RecordSpec spec = record<Search>("Search", kRefuse, {field<&Search::queue>("queue")});
    return spec;
}

const RecordSpec& json_record(Tag<Member>) {
    static const RecordSpec spec = record<Member>(
        "Member", kRefuse,
        {field<&Member::user_id>("userId"), field<&Member::display_name>("displayName"),
         field<&Member::is_leader>("isLeader"), field<&Member::in_game>("inGame"), field<&Member::data>("data")});
    return spec;
}

const RecordSpec& json_record(Tag<Snapshot>) {
    static const RecordSpec spec =
        record<Snapshot>("Snapshot", kRefuse,
                         {field<&Snapshot::in_party>("inParty"), field<&Snapshot::version>("version"),
                          field<&Snapshot::member_limit>("memberLimit"), field<&Snapshot::members>("members"),
                          field<&Snapshot::data>("data"), field<&Snapshot::search>("search", Presence::defaulted)});
    return spec;
}

}  // namespace vantor::party
