#include "game_checkout/checkout.h"

#include "protocol/answers.h"

namespace vantor::game_checkout {

namespace {
constexpr std::string_view kNoCheckout = R"({"revision":0,"prompt":null})";
}  // namespace

CheckoutStore::CheckoutStore() : snapshots_(protocol::payload_answer("game_checkout", "checkout", kNoCheckout)) {}

std::shared_ptr<CheckoutStore> CheckoutStore::create(std::filesystem::path) {
    return std::make_shared<CheckoutStore>();
}

}  // namespace vantor::game_checkout
