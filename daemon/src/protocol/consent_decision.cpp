/*
 * Ties each consent answer to its JSON name in one table, built on the first call and shared
 * afterwards.
 */
#include "protocol/consent_decision.h"

namespace vantor::protocol {

const json::EnumSpec& json_enum(json::Tag<ConsentDecision>) {
    static const json::EnumSpec spec = json::enum_spec(json::enum_names<ConsentDecision>({{ConsentDecision::allow, "allow"}, {ConsentDecision::decline, "decline"}, {ConsentDecision::dismiss, "dismiss"}}));
    return spec;
}

}  // namespace vantor::protocol
