/*
 * Builds the pair of purchase presenters that a launched host is given in place of real screens.
 * Where VANTOR_PLATFORM_OVERRIDE is defined and the environment names a file, both presenters
 * answer at once without asking anyone, and write through one shared journal. Otherwise the result
 * is empty, and the launcher then tries to set up its own checkout.
 */
#include "game/stand_in_presenters.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "host/core/presenters.h"

namespace vantor::game {

#if defined(VANTOR_PLATFORM_OVERRIDE)

namespace {

class Journal {
public:
    explicit Journal(std::string path) : path_(std::move(path)) {}
    void line(const std::string& text) {
        std::lock_guard lock(mutex_);
        // The stream is a temporary, opened for append and closed within this statement, so the
        // text is handed to the file before the presenter returns its answer.
        std::ofstream(path_, std::ios::app) << text << '\n';
    }

private:
    std::string path_;
    std::mutex mutex_;
};

class Checkout final : public host::core::CheckoutPresenter {
public:
    explicit Checkout(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    bool is_active() override { return true; }
    bool present_quote(const economy::CheckoutRequest& request, const item_purchase::CheckoutQuote& quote) override {
        // For request id "r1" and quote version 3 this writes "checkout present r1 3".
        journal_->line("checkout present " + request.request_id + " " + std::to_string(quote.version));
        return true;
    }
    bool retain_acknowledgement(std::string_view request_id, std::uint64_t version) override {
        journal_->line("checkout retain " + std::string(request_id) + " " + std::to_string(version));
        return true;
    }
    void close() override { journal_->line("checkout close"); }

private:
    std::shared_ptr<Journal> journal_;
};

class Sparks final : public host::core::SparksPurchasePresenter {
public:
    explicit Sparks(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    economy::SparksPurchaseSurface surface() override { return economy::SparksPurchaseSurface::desktop; }
    bool is_active() override { return true; }
    bool present_quote(const economy::SparksPurchaseRequest& request,
                       const economy::SparksPurchaseQuote& quote) override {
        journal_->line("sparks present " + request.request_id + " " + std::to_string(quote.version));
        return true;
    }
    bool retain_acknowledgement(std::string_view request_id, std::uint64_t version) override {
        journal_->line("sparks retain " + std::string(request_id) + " " + std::to_string(version));
        return true;
    }
    void close() override { journal_->line("sparks close"); }

private:
    std::shared_ptr<Journal> journal_;
};

}  // namespace

host::core::PurchasePresenters stand_in_presenters() {
    const char* path = std::getenv("VANTOR_TEST_PURCHASE_PRESENTERS");
    // An empty value counts as unset.
    if (path == nullptr || *path == 0) return {};
    // Each call makes a new journal; its lock orders the lines of this pair only, and the
    // presenters keep it alive between them.
    auto journal = std::make_shared<Journal>(path);
    return {std::make_shared<Checkout>(journal), std::make_shared<Sparks>(journal)};
}

#else

host::core::PurchasePresenters stand_in_presenters() { return {}; }

#endif

}  // namespace vantor::game
