/*
 * Maps a party reference to a JSON object with the keys partyId and version, refusing any other
 * key.
 */
#include "protocol/party_ref.h"

namespace vantor::protocol {

using namespace json;

const RecordSpec& json_record(Tag<PartyRef>) {
    static const RecordSpec spec = record<PartyRef>(
        "PartyRef", UnknownKeys::refuse,
        {field<&PartyRef::party_id>("partyId"), field<&PartyRef::version>("version")});
    return spec;
}

}  // namespace vantor::protocol
