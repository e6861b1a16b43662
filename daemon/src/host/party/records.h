#pragma once

// The player's party as the platform's party service reports it, read from
// a parsed value: members, the member limit, the revision, the party's and
// each member's key-value data and the current search. Shape only: the
// party rules are judged after reading.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"

namespace vantor::party {

struct Search {
    std::string queue;
    bool operator==(const Search&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Search>);

struct Member {
    std::string user_id;
    std::string display_name;
    bool is_leader = false;
    bool in_game = false;
    std::map<std::string, std::string> data;
    bool operator==(const Member&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Member>);

struct Snapshot {
    bool in_party = false;
    std::uint64_t version = 0;
    std::uint32_t member_limit = 0;
    std::vector<Member> members;
    std::map<std::string, std::string> data;
    std::optional<Search> search;
    bool operator==(const Snapshot&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Snapshot>);

}  // namespace vantor::party
