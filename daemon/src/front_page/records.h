#pragma once

// The signed-in store's front page: titled rows of catalogue games.

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "json/codec.h"

namespace vantor::front_page {

struct Row {
    std::string key;
    std::string kind;  // the platform's word, not checked by the clients
    std::string title;
    std::optional<std::string> tag;
    std::vector<catalog::Game> items;
    bool operator==(const Row&) const = default;
};
const json::RecordSpec& json_record(json::Tag<Row>);

struct FrontPage {
    std::string lineup_id;
    std::optional<std::string> served_id;
    std::string platform;
    std::vector<Row> rows;
    bool operator==(const FrontPage&) const = default;
};
const json::RecordSpec& json_record(json::Tag<FrontPage>);

}  // namespace vantor::front_page
