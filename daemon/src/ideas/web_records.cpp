/*
 * Maps the members of the raw idea records to the JSON keys of the platform's answers, one spec
 * per record. Each spec is a function-local static, built on the first call and then shared, so
 * the returned reference stays valid. Unknown keys are skipped, so an answer may carry more than
 * is listed here.
 */
#include "ideas/web_records.h"

namespace vantor::ideas {

using namespace json;

namespace {
// For keys the answer may leave out: the member then keeps the default from its struct, such as 0,
// false or an empty list.
constexpr Presence kDefaulted = Presence::defaulted;
}  // namespace

const RecordSpec& json_record(Tag<RawPerson>) {
    static const RecordSpec spec = record<RawPerson>(
        "RawPerson", UnknownKeys::skip,
        {field<&RawPerson::display_name>("displayName", kDefaulted), field<&RawPerson::kind>("kind", kDefaulted),
         field<&RawPerson::player_id>("playerId", kDefaulted), field<&RawPerson::handle>("handle", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<RawIdeaImage>) {
    static const RecordSpec spec =
        record<RawIdeaImage>("RawIdeaImage", UnknownKeys::skip, {field<&RawIdeaImage::url>("url")});
    return spec;
}

// An idea needs id, likeCount, createdAt and status. Without madeCount it still reads, with a
// count of 0.
const RecordSpec& json_record(Tag<RawIdea>) {
    static const RecordSpec spec = record<RawIdea>(
        "RawIdea", UnknownKeys::skip,
        {field<&RawIdea::id>("id"), field<&RawIdea::title>("title", kDefaulted),
         field<&RawIdea::body>("body", kDefaulted), field<&RawIdea::tags>("tags", kDefaulted),
         field<&RawIdea::like_count>("likeCount"), field<&RawIdea::author>("author", kDefaulted),
         field<&RawIdea::created_at>("createdAt"), field<&RawIdea::status>("status"),
         field<&RawIdea::active_claim_count>("activeClaimCount", kDefaulted),
         field<&RawIdea::made_count>("madeCount", kDefaulted),
         field<&RawIdea::comment_count>("commentCount", kDefaulted), field<&RawIdea::deleted>("deleted", kDefaulted),
         field<&RawIdea::images>("images", kDefaulted), field<&RawIdea::claims>("claims", kDefaulted)});
    return spec;
}

// The items are plain values at this point, so a malformed idea among them does not fail the page.
const RecordSpec& json_record(Tag<RawIdeaPage>) {
    static const RecordSpec spec = record<RawIdeaPage>(
        "RawIdeaPage", UnknownKeys::skip,
        {field<&RawIdeaPage::items>("items"), field<&RawIdeaPage::next_cursor>("nextCursor", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<RawComment>) {
    static const RecordSpec spec =
        record<RawComment>("RawComment", UnknownKeys::skip,
                           {field<&RawComment::id>("id"), field<&RawComment::author>("author", kDefaulted),
                            field<&RawComment::body>("body"), field<&RawComment::created_at>("createdAt")});
    return spec;
}

// Only state is required. A claim may lack even its id, which then reads as an empty string, so
// users must allow for that.
const RecordSpec& json_record(Tag<RawClaim>) {
    static const RecordSpec spec = record<RawClaim>(
        "RawClaim", UnknownKeys::skip,
        {field<&RawClaim::id>("id", kDefaulted), field<&RawClaim::state>("state"),
         field<&RawClaim::claimed_at>("claimedAt", kDefaulted), field<&RawClaim::deadline_at>("deadlineAt", kDefaulted),
         field<&RawClaim::claimant>("claimant", kDefaulted), field<&RawClaim::game>("game", kDefaulted)});
    return spec;
}

}  // namespace vantor::ideas
