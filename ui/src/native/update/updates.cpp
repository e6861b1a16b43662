/*
 * Keeps the pending offer and the check schedule behind two separate mutexes, and runs a check
 * from manifest to verified package. check_update stores a Downloading offer with replace, then
 * edits it by version through change while chunks arrive, and last turns it into Ready or Failed.
 * An installer can take a Ready offer out with take_ready and return it with put_back, where the
 * revision tells whether a check has replaced the state in between.
 */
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

// The slot is emptied but the revision stays as it was, so put_back can tell an untouched state
// from a replaced one.
std::optional<std::pair<UpdateOffer, std::uint64_t>> Updates::take_ready() {
    std::lock_guard lock(offer_mutex_);
    if (!offer_ || !std::holds_alternative<Ready>(offer_->download)) return std::nullopt;
    auto taken = std::pair(std::move(*offer_), offer_revision_);
    offer_.reset();
    return taken;
}

bool Updates::put_back(UpdateOffer offer, std::uint64_t revision) {
    std::lock_guard lock(offer_mutex_);
    // Taken at revision 4, an offer goes back only while the revision is still 4 and the slot is
    // empty. A replace in between makes it 5, even one that merely cleared the offer.
    if (offer_revision_ != revision || offer_) return false;
    offer_ = std::move(offer);
    return true;
}

void Updates::replace(std::optional<UpdateOffer> offer) {
    std::lock_guard lock(offer_mutex_);
    ++offer_revision_;
    offer_ = std::move(offer);
}

// `edit` runs with offer_mutex_ held, so it must be short and must not call back into this
// object's offer methods, which would lock the same mutex again. The revision does not change.
std::optional<UpdateView> Updates::change(std::string_view version, const std::function<void(UpdateOffer&)>& edit) {
    std::lock_guard lock(offer_mutex_);
    if (!offer_ || offer_->version != version) return std::nullopt;
    edit(*offer_);
    return offer_view(*offer_);
}

bool Updates::ready(std::string_view version) const {
    std::lock_guard lock(offer_mutex_);
    return offer_ && offer_->version == version && std::holds_alternative<Ready>(offer_->download);
}

std::optional<std::expected<void, std::string>> Updates::check_if_due(std::chrono::system_clock::time_point now,
                                                                      bool forced, const Check& check) {
    {
        std::lock_guard lock(schedule_mutex_);
        // Sets last_check before the check starts, so another caller arriving during a long check
        // is measured against this attempt.
        if (!take_attempt(schedule_, now, forced)) return std::nullopt;
    }
    // Runs with no lock held, since a check may last as long as a download; schedule() stays
    // usable meanwhile.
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

std::expected<void, std::string> check_update(Updates& updates, std::string_view running_version, const Feed& feed) {
    if (!should_check(running_version)) return {};
    // The exchange tests and sets in one step, so of two callers arriving together only one goes
    // on.
    if (updates.checking.exchange(true)) return {};
    // Lowers the flag on each return below; it is created only after the exchange succeeded, so a
    // refused caller cannot clear the running check's flag.
    struct Clear {
        std::atomic<bool>& flag;
        ~Clear() { flag = false; }
    } clear{updates.checking};

    auto text = feed.fetch_manifest();
    if (!text) return std::unexpected(text.error());
    auto manifest = parse_manifest(*text);
    if (!manifest) return std::unexpected(manifest.error());
    if (!is_newer(*manifest, running_version)) {
        updates.replace(std::nullopt);
        feed.emit(nullptr);
        return {};
    }
    const bool required = is_required(manifest->document, running_version);
    const std::string version = manifest->version;
    // Replacing a Ready offer would discard its verified package and download it again, so only
    // `required` is edited, and the page hears of it only if it changed.
    if (updates.ready(version)) {
        bool changed = false;
        auto view = updates.change(version, [&](UpdateOffer& offer) {
            changed = offer.required != required;
            offer.required = required;
        });
        if (view && changed) feed.emit(view_json(view));
        return {};
    }
    // A signature that does not parse is not returned yet: the offer is stored first, so that the
    // page sees it end as Failed.
    auto signature = parse_signature(manifest->signature);

    UpdateOffer offer;
    offer.version = version;
    offer.highlights = highlights(manifest->document);
    offer.required = required;
    offer.download = Downloading{};
    // Copied before the manifest is moved into the offer; in the same way the first view is made
    // before the offer itself is moved.
    const std::string url = manifest->package_url;
    offer.manifest = std::move(*manifest);
    auto first = view_json(offer_view(offer));
    updates.replace(std::move(offer));
    feed.emit(first);
    auto last_event = feed.now();

    std::vector<std::uint8_t> package;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    std::optional<Verification> verification;
    if (signature) verification.emplace(feed.key, *signature);
    auto downloaded = feed.download(url, [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length) {
        package.insert(package.end(), chunk.begin(), chunk.end());
        if (verification) verification->update(chunk);
        received += chunk.size();
        if (length) total = length;
        auto now = feed.now();
        // Limits only the reports: the bytes are already stored and counted. With the last event
        // at 0 ms, chunks at 100 and 200 ms stay silent and one at 260 ms reports the sum of all
        // three.
        if (now - last_event < std::chrono::milliseconds(250)) return;
        last_event = now;
        auto view = updates.change(version, [&](UpdateOffer& stored) {
            stored.received = received;
            stored.total = total;
        });
        if (view) feed.emit(view_json(view));
    });
    std::expected<void, std::string> verdict = downloaded;
    // The first failure wins: download, then signature format, then verification. `verification`
    // holds a value when finish is reached, because a missing signature has already made the
    // verdict an error.
    if (verdict && !signature) verdict = std::unexpected(signature.error());
    if (verdict) verdict = verification->finish(version);
    // Edits nothing if the offer was replaced or cleared during the download; the package is then
    // freed with this call and no event goes out.
    auto view = updates.change(version, [&](UpdateOffer& stored) {
        stored.received = received;
        stored.total = total;
        if (verdict) {
            stored.download = Ready{std::move(package)};
        } else {
            stored.download = Failed{};
        }
    });
    if (view) feed.emit(view_json(view));
    if (!verdict) return verdict;
    diagnostics::info(kLogTarget, "update_ready", {diagnostics::field("version", std::string_view(version))});
    if (feed.note_update_ready) feed.note_update_ready();
    return {};
}

}  // namespace vantor::ui::update
