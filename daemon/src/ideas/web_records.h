#pragma once

// The platform idea service's answers as the daemon reads them: ideas with
// their pictures, pages whose items stay unread, people, idea comments and
// claims. Items and claims are kept as values so that one bad element costs
// only itself when its user reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/web_records.h"
#include "ideas/records.h"
#include "json/codec.h"
#include "json/value.h"

namespace vantor::ideas {

struct RawPerson {
    std::optional<std::string> display_name;
    std::optional<std::string> kind;  // "player" is the one the clients tell apart
    std::optional<std::string> player_id;
    std::optional<std::string> handle;
    bool operator==(const RawPerson&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawPerson>);

struct RawIdeaImage {
    std::string url;
    bool operator==(const RawIdeaImage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawIdeaImage>);

struct RawIdea {
    std::string id;
    std::string title;
    std::string body;
    std::vector<std::string> tags;
    std::uint64_t like_count = 0;
    std::optional<RawPerson> author;
    std::string created_at;  // as sent
    IdeaStatus status = IdeaStatus::open;
    std::uint64_t active_claim_count = 0;
    std::uint64_t made_count = 0;
    std::uint64_t comment_count = 0;
    bool deleted = false;
    std::vector<RawIdeaImage> images;
    std::vector<json::Value> claims;  // each read as a `RawClaim` by its user
    bool operator==(const RawIdea&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawIdea>);

// A page of ideas or of an idea's comments.
struct RawIdeaPage {
    std::vector<json::Value> items;
    std::optional<std::string> next_cursor;
    bool operator==(const RawIdeaPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawIdeaPage>);

struct RawComment {
    std::string id;
    std::optional<RawPerson> author;
    std::string body;
    std::string created_at;  // as sent
    bool operator==(const RawComment&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawComment>);

struct RawClaim {
    std::string id;
    std::string state;  // "active", "expired", "shipped" or any other word
    std::string claimed_at;
    std::string deadline_at;
    std::optional<RawPerson> claimant;
    std::optional<store::StoreGame> game;
    bool operator==(const RawClaim&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawClaim>);

}  // namespace vantor::ideas
