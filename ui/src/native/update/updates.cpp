#include "native/update/updates.h"

#include "diagnostics/log.h"

namespace vantor::ui::update {

namespace {
constexpr std::string_view kLogTarget = "vantor_desktop_ui::native::update";
}

UpdateView offer_view(const UpdateOffer& offer) {
    Phase phase = std::holds_alternative<Ready>(offer.download)    ? Phase::ready
                  : std::holds_alternative<Failed>(offer.download) ? Phase::failed
                                                                   : Phase::downloading;
    return {offer.version, offer.highlights, offer.required, phase, offer.received, offer.total};
}

std::optional<UpdateView> Updates::view() const {
    std::lock_guard lock(offer_mutex_);
    if (!offer_) return std::nullopt;
    return offer_view(*offer_);
}

std::optional<std::pair<UpdateOffer, std::uint64_t>> Updates::take_ready() {
    std::lock_guard lock(offer_mutex_);
    if (!offer_ || !std::holds_alternative<Ready>(offer_->download)) return std::nullopt;
    auto taken = std::pair(std::move(*offer_), offer_revision_);
    offer_.reset();
    return taken;
}

bool Updates::put_back(UpdateOffer offer, std::uint64_t revision) {
    std::lock_guard lock(offer_mutex_);
    if (offer_revision_ != revision || offer_) return false;
    offer_ = std::move(offer);
    return true;
}

void Updates::replace(std::optional<UpdateOffer> offer) {
    std::lock_guard lock(offer_mutex_);
    ++offer_revision_;
    offer_ = std::move(offer);
}

std::optional<std::expected<void, std::string>> Updates::check_if_due(std::chrono::system_clock::time_point now,
                                                                      bool forced, const Check& check) {
    {
        std::lock_guard lock(schedule_mutex_);
        if (!take_attempt(schedule_, now, forced)) return std::nullopt;
    }
    auto outcome = check();
    {
        std::lock_guard lock(schedule_mutex_);
        note_attempt(schedule_, outcome.has_value());
    }
    if (!outcome)
        diagnostics::warn(kLogTarget, "update_check_failed",
                          {diagnostics::field("error", std::string_view(outcome.error()))});
    return outcome;
}

Schedule Updates::schedule() const {
    std::lock_guard lock(schedule_mutex_);
    return schedule_;
}

}  // namespace vantor::ui::update
