/*
 * Decides whether an event may be recorded, stamps and limits it, and queues it for upload in
 * batches. app_opened() builds the recorder from the state file; set_account() and then
 * set_age_band() open collection, which releases the events held in pending_. From there track()
 * checks an event and capture() queues it under installation_. reset_identity() drops the queue
 * and the id together and raises generation_, so an uploader should ask batch_is_current() about a
 * batch before posting it. Opt-outs, the id and the day's counters persist through save_state().
 */
#include "analytics/analytics.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "json/date_time.h"
#include "json/writer.h"
#include "library/record_file.h"
#include "platform/unique_fd.h"

namespace vantor::analytics {

namespace {

constexpr std::int64_t kDay = 86'400;

// Floors to the millisecond, so times before 1970 also round down and not towards zero.
std::string rfc3339_millis(std::chrono::system_clock::time_point time) {
    auto ms = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
    return json::DateTime::from_unix_millis(ms).to_rfc3339_millis();
}

// write() may take part of the data, so the loop goes on with the rest and retries after a signal.
// A return of 0 counts as failure, otherwise the loop could spin without progress.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// Each field may be missing and then keeps its default, and unknown keys are skipped, so a state
// file with fewer or more members still loads. The order of the fields matters too, because the
// state can also be read as an array.
const json::RecordSpec& json_record(json::Tag<AnalyticsState>) {
    using json::field;
    constexpr auto kDefaulted = json::Presence::defaulted;
    static const auto spec =
        json::record<AnalyticsState>("AnalyticsState", json::UnknownKeys::skip,
                                     {field<&AnalyticsState::opted_out>("optedOut", kDefaulted),
                                      field<&AnalyticsState::installation>("installation", kDefaulted),
                                      field<&AnalyticsState::app_version>("appVersion", kDefaulted),
                                      field<&AnalyticsState::day_started>("dayStarted", kDefaulted),
                                      field<&AnalyticsState::day_events>("dayEvents", kDefaulted),
                                      field<&AnalyticsState::dropped>("dropped", kDefaulted)});
    return spec;
}

std::optional<AnalyticsState> read_analytics_state(std::string_view bytes) {
    auto state = json::read_text<AnalyticsState>(bytes);
    if (!state) return std::nullopt;
    // Passing through a set sorts as well as removing repeats: b, a, b becomes a, b.
    std::set<std::string> unique(state->opted_out.begin(), state->opted_out.end());
    state->opted_out.assign(unique.begin(), unique.end());
    return std::move(*state);
}

std::string to_json(const AnalyticsEvent& event) {
    std::string out = R"({"event":)";
    json::write_string(out, event.event);
    out += R"(,"distinct_id":)";
    json::write_string(out, event.distinct_id);
    out += R"(,"properties":{)";
    bool first = true;
    for (const auto& [name, value] : event.properties) {
        if (!first) out += ',';
        first = false;
        json::write_string(out, name);
        out += ':';
        json::write_value(out, value);
    }
    out += R"(},"timestamp":)";
    json::write_string(out, event.timestamp);
    out += '}';
    return out;
}

// Cuts the text at the first "-" or "+", then needs three dotted numbers: "1.0.14-beta.2" gives
// {1, 0, 14}, while "1.2" and "1..3" give nothing. Since the suffix is gone, a beta and its
// release compare as equal.
std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text) {
    text = text.substr(0, text.find_first_of("-+"));
    std::array<std::uint64_t, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        if (part.empty()) return std::nullopt;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        if (i < 2) {
            if (dot == std::string_view::npos) return std::nullopt;
            text.remove_prefix(dot + 1);
        }
    }
    return parts;
}

std::uint64_t retry_delay_seconds(std::uint64_t failures) {
    std::uint64_t e = failures == 0 ? 0 : failures - 1;
    // The exponent is bounded before the shift, as shifting a 64-bit value by 64 or more is
    // undefined. The delay doubles from 30 seconds: 0 or 1 failures give 30, 2 give 60, 6 give 32
    // * 30 = 960, and 7 give m = 64, over the limit, so 1800.
    std::uint64_t m = e < 32 ? (std::uint64_t{1} << e) : 0xFFFF'FFFFu;
    return m <= 60 ? 30 * m : 1800;
}

Analytics Analytics::app_opened(std::string app_version, std::string platform, bool staging,
                                std::optional<std::filesystem::path> state_path, std::string_view launch_source,
                                Clock clock, Random random) {
    Analytics a;
    a.app_version_ = std::move(app_version);
    a.platform_ = std::move(platform);
    a.staging_ = staging;
    a.state_path_ = std::move(state_path);
    a.clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
    a.random_ = random ? std::move(random)
                       : Random([](std::span<std::uint8_t> out) { randombytes_buf(out.data(), out.size()); });
    AnalyticsState state;
    // Whatever cannot be read as a small regular file (a fifo, a link, a
    // folder, an oversized file) is no state, without waiting on it.
    if (a.state_path_) {
        if (auto text = library::read_record_bytes(*a.state_path_); text && *text) {
            if (auto read = read_analytics_state(**text)) state = std::move(*read);
        }
    }
    a.opted_out_ = std::set<std::string>(state.opted_out.begin(), state.opted_out.end());
    a.installation_ = std::move(state.installation);
    a.day_started_ = state.day_started;
    a.day_events_ = state.day_events;
    a.dropped_ = state.dropped;
    // No account is known yet, so this waits in pending_ until flush_pending() finds collection
    // allowed.
    a.pending_.push_back({"app_opened", {{"launch_source", json::Value(std::string(launch_source))}}});
    auto running = parse_version(a.app_version_);
    auto seen = parse_version(state.app_version);
    // Arrays compare part by part, so 1.0.14 before 1.1.0 is an upgrade. With no version on
    // record, as on a first run, parse_version gives nothing and no event is noted; a downgrade
    // notes none either.
    if (running && seen && *seen < *running) a.pending_.push_back({"app_updated", {}});
    // Recorded before the save, so the next start of the same version does not note the upgrade
    // again.
    a.app_version_seen_ = a.app_version_;
    a.save_state();
    return a;
}

// A new account starts with its age band unknown, so nothing is collected until set_age_band()
// reports an adult.
bool Analytics::collecting() const {
    return account_ && !opted_out_.contains(*account_) && age_band_ == AgeBandState::adult;
}

std::int64_t Analytics::now_seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
}

TrackResult Analytics::track(std::string_view event, Properties properties) {
    // Checked before collecting(), so a malformed event is reported as rejected even when nothing
    // would be recorded.
    if (auto checked = embedded_catalog().check_event(event, platform_, properties); !checked)
        return {TrackResult::Kind::rejected, checked.error()};
    if (!collecting()) return {TrackResult::Kind::not_collected, {}};
    if (event == "$screen") {
        const json::Value& name = properties.at("$screen_name");
        // The same screen twice in a row is queued once, yet the result is still "recorded".
        // reset_identity() forgets the last screen, so a new identity begins with its own.
        if (last_screen_ && *last_screen_ == name) return {};
        last_screen_ = name;
    }
    // Queued ahead of the onboarding event itself; clearing the flag first keeps it to one per
    // noted sign-up.
    if (event == "onboarding_completed" && sign_up_pending_) {
        sign_up_pending_ = false;
        capture("sign_up_completed", {});
    }
    capture(event, std::move(properties));
    return {};
}

void Analytics::draw_installation() {
    std::uint8_t bytes[32];
    random_(bytes);
    // 32 bytes make 43 unpadded base64 characters, and the length macro adds one for the closing
    // NUL that the assignment below relies on.
    char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    installation_ = text;
    // Saved at once, so a restart goes on with the same id.
    save_state();
}

// Does not ask collecting(); track() and flush_pending() do so before they call it. Returns
// nothing, so track() reports "recorded" even for an event that sampling or a limit discards here.
void Analytics::capture(std::string_view event, Properties properties) {
    if (installation_.empty()) draw_installation();
    // Sampling goes by installation, not by event: the id's hash falls in a bucket from 0 to 9999,
    // and a rate of 0.25 keeps buckets below 2500. An installation is thus wholly in or wholly
    // out, and what is left out does not count as dropped.
    auto threshold = static_cast<std::uint32_t>(std::llround(sample_rate_ * 10000.0));
    if (fnv1a(installation_) % 10000 >= threshold) return;
    std::int64_t now = now_seconds();
    if (now != current_second_) {
        current_second_ = now;
        second_events_ = 0;
    }
    // The day is 86,400 seconds from its first event, not a calendar day. A clock set back also
    // starts a new one; otherwise the old count would hold until the clock caught up.
    if (now < day_started_ || now - day_started_ >= kDay) {
        day_started_ = now;
        day_events_ = 0;
    }
    // Tested before counting, so a refused event uses up no allowance. The day's count is saved
    // and survives a restart, while the second's and the run's counts live in memory.
    if (second_events_ >= 10 || run_events_ >= 200 || day_events_ >= 1000) {
        ++dropped_;
        return;
    }
    ++second_events_;
    ++run_events_;
    ++day_events_;
    // A full queue gives up its oldest event for the new one; the lost one counts as dropped but
    // keeps its share of the limits.
    if (queue_.size() >= kQueueLimit) {
        queue_.pop_front();
        ++dropped_;
    }
    // Written after the caller's properties, so these values win over any of the same name.
    properties["product"] = json::Value("vantor_games");
    properties["platform"] = json::Value(platform_);
    properties["environment"] = json::Value(staging_ ? "staging" : "production");
    properties["app_version"] = json::Value(app_version_);
    properties["app_language"] = json::Value("en");
    properties["signed_in"] = json::Value(account_.has_value());
    properties["$geoip_disable"] = json::Value(true);
    std::string rate;
    json::write_double(rate, sample_rate_);
    // Keeps the rate a fractional number in the JSON: text such as 1 becomes 1.0.
    if (rate.find_first_of(".eE") == std::string::npos) rate += ".0";
    properties["sample_rate"] = json::Value::number(rate);
    properties["$process_person_profile"] = json::Value(false);
    properties["$lib"] = json::Value("vantor-desktop");
    if (event == "$screen") {
        if (auto name = properties.find("$screen_name"); name != properties.end()) properties["$screen"] = name->second;
    }
    queue_.push_back({std::string(event), installation_, std::move(properties), rfc3339_millis(clock_())});
}

void Analytics::flush_pending() {
    if (!collecting()) return;
    // pending_ is emptied before the first capture, so these events go out once, and ahead of an
    // owed sign-in.
    for (auto& p : std::exchange(pending_, {})) capture(p.name, std::move(p.properties));
    // The outer optional says that a sign-in is owed, the inner one whether its method is known;
    // without a method the event still goes out.
    if (owed_sign_in_) {
        auto method = std::move(*owed_sign_in_);
        owed_sign_in_.reset();
        Properties properties;
        if (method) properties["method"] = json::Value(*method);
        capture("sign_in_completed", std::move(properties));
    }
}

// Queued events carry the old id, so they go with it. The raised generation_ also makes batches
// already taken stale. The next capture() draws a new id; account, age band and rate counters stay
// as they are.
void Analytics::reset_identity() {
    queue_.clear();
    ++generation_;
    pending_.clear();
    owed_sign_in_.reset();
    last_screen_.reset();
    if (!installation_.empty()) {
        installation_.clear();
        save_state();
    }
}

void Analytics::set_account(const auth::Account& account) {
    using auth::AccountStatus;
    // Leaves last_account_status_ alone too, so a rate-limited answer between signed out and
    // signed in does not hide the sign-in.
    if (account.status == AccountStatus::rate_limited) return;
    auto previous = last_account_status_;
    last_account_status_ = account.status;
    if (account.status == AccountStatus::signed_in && account.player) {
        const std::string& user = account.player->user_id;
        if (account_ == user) return;
        // Going straight from one player to another must not carry the id over. This has to come
        // before the sign-in is noted below, because reset_identity() clears owed_sign_in_.
        if (account_) reset_identity();
        account_ = user;
        age_band_ = AgeBandState::unknown;
        // A sign-in is owed only when an earlier status was seen and it was neither restoring nor
        // signed in: signed out to signed in counts, a restored session does not.
        if (previous && *previous != AccountStatus::restoring && *previous != AccountStatus::signed_in) {
            owed_sign_in_ = sign_in_method_;
            sign_in_method_.reset();
        }
        return;
    }
    if (account.status == AccountStatus::signed_out && account_) {
        reset_identity();
        account_.reset();
        sign_up_pending_ = false;
        age_band_ = AgeBandState::unknown;
    }
}

void Analytics::set_age_band(std::string_view player_id, std::optional<onboarding::AgeBand> band) {
    // An answer for a player who is no longer the current one is ignored.
    if (!account_ || *account_ != player_id) return;
    AgeBandState next = AgeBandState::none;
    if (band) {
        switch (*band) {
        case onboarding::AgeBand::child: next = AgeBandState::child; break;
        case onboarding::AgeBand::teen: next = AgeBandState::teen; break;
        case onboarding::AgeBand::adult: next = AgeBandState::adult; break;
        }
    }
    // Nothing is being collected for this account, so there is neither anything to flush nor an
    // identity to reset; the band is kept for a later set_sharing(true).
    if (opted_out_.contains(*account_)) {
        age_band_ = next;
        return;
    }
    AgeBandState old = age_band_;
    age_band_ = next;
    // age_band_ is already updated here, as flush_pending() does nothing unless collecting()
    // holds. Leaving adult, say for teen, drops all that was queued.
    if (old != AgeBandState::adult && next == AgeBandState::adult) flush_pending();
    if (old == AgeBandState::adult && next != AgeBandState::adult) reset_identity();
}

Preference Analytics::preference() const {
    if (!account_) return {};
    // The share value follows the opt-out alone, so it can be true for a player who is not
    // eligible.
    return {age_band_ == AgeBandState::adult, !opted_out_.contains(*account_)};
}

Preference Analytics::set_sharing(bool share) {
    if (!account_) return {};
    if (share) {
        // Erased before the flush, which would otherwise still see the account as opted out.
        opted_out_.erase(*account_);
        flush_pending();
    } else {
        opted_out_.insert(*account_);
        reset_identity();
    }
    // Needed even after reset_identity(), which saves nothing when there was no id to clear; the
    // choice itself must reach the file.
    save_state();
    return preference();
}

std::optional<AnalyticsBatch> Analytics::take_batch() {
    // Saves even when the queue is empty, so the counters raised by capture() reach the disk
    // whenever the uploader asks.
    save_state();
    std::size_t n = std::min(queue_.size(), kBatchSize);
    if (n == 0) return std::nullopt;
    AnalyticsBatch batch;
    batch.generation = generation_;
    for (std::size_t i = 0; i < n; ++i) {
        // Events leave the queue here, so a caller that wants to retry a failed post must keep the
        // batch. 45 queued events go as 20, 20 and 5.
        batch.events.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    return batch;
}

bool Analytics::batch_is_current(const AnalyticsBatch& batch) const {
    if (!collecting() || batch.generation != generation_) return false;
    for (const auto& e : batch.events) {
        if (e.distinct_id != installation_) return false;
    }
    return true;
}

// Writes a temporary file, syncs it and renames it over the old one, so a reader finds either the
// old state or the new one whole. Without a path the state lives in memory only.
void Analytics::save_state() const {
    if (!state_path_) return;
    AnalyticsState state{std::vector<std::string>(opted_out_.begin(), opted_out_.end()),
                         installation_,
                         app_version_seen_,
                         day_started_,
                         day_events_,
                         dropped_};
    std::string text = json::to_json(state);
    auto temporary = *state_path_;
    // Same folder, other extension, since rename() cannot cross file systems.
    temporary.replace_extension("tmp");
    // Failures leave the state in memory; the next save tries again. A
    // leftover entry of the temporary name (a crashed save, or a fifo or a
    // link planted there) goes first, so the file is always made new here.
    if (::unlink(temporary.c_str()) != 0 && (errno == EISDIR || errno == EPERM)) ::rmdir(temporary.c_str());
    platform::UniqueFd file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!file) return;
    // fchmod sets the mode exactly, whatever the umask. The sync must succeed before the rename,
    // or a crash could leave the final name on incomplete data.
    bool written = ::fchmod(file.get(), 0600) == 0 && write_all(file.get(), text) && ::fsync(file.get()) == 0;
    file.reset();
    if (!written || ::rename(temporary.c_str(), state_path_->c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // Syncing the folder makes the rename itself durable. A bare file name has an empty parent
    // path, hence ".".
    int folder = ::open(state_path_->parent_path().empty() ? "." : state_path_->parent_path().c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace vantor::analytics
