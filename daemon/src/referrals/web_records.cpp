/*
 * Lists the JSON keys from which Progress is read, skipping keys it doesn't know.
 */
#include "referrals/web_records.h"

namespace vantor::referrals {

using namespace json;

// Covers the shape alone; read_progress then checks the values, such as the goal's range and the
// handle's form.
const RecordSpec& json_record(Tag<Progress>) {
    static const RecordSpec spec =
        record<Progress>("Progress", UnknownKeys::skip,
                         {field<&Progress::handle>("handle"), field<&Progress::invite_url>("inviteUrl"),
                          field<&Progress::referred_count>("referredCount"), field<&Progress::goal>("goal"),
                          field<&Progress::invitations_remaining_today>("invitationsRemainingToday"),
                          field<&Progress::referrer_handle>("referrerHandle"), field<&Progress::stamp>("stamp")});
    return spec;
}

}  // namespace vantor::referrals
