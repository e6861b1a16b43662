#pragma once

// The orders of the social home's lists. Each tells whether the first record
// sorts before the second; the lists are sorted stably with them, so records
// that tie keep the order the platform gave them.

#include <string>
#include <string_view>

#include "social/records.h"

namespace vantor::social {

// Unicode lower-casing (root locale) of UTF-8 text.
std::string lower_case(std::string_view utf8);

// Playing, then online, then offline or without presence; then the lower-
// cased display name, then the player id.
bool friend_order(const Friend& a, const Friend& b);
// The lower-cased display name, then the player id.
bool rival_name_order(const Rival& a, const Rival& b);
// The most recent time text first (a record without one after those with
// it), then the smaller id: `updatedAt` and the player's id for requests
// and rivals, `createdAt` and the invitation's own id for invitations.
bool friend_request_order(const FriendRequest& a, const FriendRequest& b);
bool rival_request_order(const Rival& a, const Rival& b);
bool party_invitation_order(const Invitation& a, const Invitation& b);

}  // namespace vantor::social
