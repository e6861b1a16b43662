#pragma once

// The store's front-page lineup as the platform answers it: rows whose
// entries stay values, each read as a store game when the page is built.

#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/value.h"

namespace vantor::front_page {

struct RawRow {
    std::string key;
    std::string kind;
    std::string title;
    std::optional<std::string> tag;
    std::vector<json::Value> items;
    bool operator==(const RawRow&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawRow>);

struct RawPage {
    std::string lineup_id;
    std::optional<std::string> served_id;
    std::string platform;
    std::vector<RawRow> rows;
    bool operator==(const RawPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<RawPage>);

}  // namespace vantor::front_page
