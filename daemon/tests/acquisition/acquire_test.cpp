// A game's release acquired on a real library in a temporary data directory,
// its parts served by the platform stand-in's game files and the account's
// sessions played by a fake: receipts, store downloads unpacked from archives
// made by zip and GNU tar, the stop signal and failed journal saves.

#include "acquisition/acquire.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <thread>

#include "daemon/tests/acquisition/acquire_support.h"
#include "daemon/tests/download/ranged_support.h"
#include "library/library.h"

namespace vantor::acquisition {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using namespace library;
using download::testing_support::Downloads;
using download::testing_support::in_an_hour;
using download::testing_support::read_file;
using download::testing_support::ServedFile;
using download::testing_support::write_file;
using testing_support::FakeSessions;
using testing_support::FakeVolumes;
using testing_support::session_of;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class Acquire : public ::testing::Test, public Downloads {
protected:
    // The journal file has to exist before open_library reads it, and the sessions and the
    // download client are attached before a test runs. contents_ is opened on the library's own
    // root under the same key, so content() points at the files the acquisition works on.
    void SetUp() override {
        Journal journal;
        Record record;
        record.game_id = "game-1";
        record.title = "One";
        record.status = Status::queued;
        record.players["player-a"] = Personal{};
        journal.records[key_] = record;
        fs::create_directories(data_.path() / "library");
        write_file(data_.path() / "library" / "journal.json", journal_bytes(journal).value());
        library_ = Library::open_library(data_.path(), nullptr, io().get_executor(), volumes_).value();
        library_->set_sessions(sessions_);
        contents_ = open_game_content(library_->current_root(), key_, volumes_).value();
        contents_.client = store().client;
    }

    // The record is copied at the time of the call. When the journal has none, an empty Record
    // goes in, which lets a test run an acquisition whose record has disappeared. A nullopt result
    // means success.
    std::optional<Problem> acquire(const Offer& offer, bool force = false) {
        return run_work(acquire_download(offer, library_, key_, session_of("player-a"), stop(), contents_,
                                         record().value_or(Record{}), force));
    }
    // Drives the io context on the test's own thread until the coroutine delivers its value. A
    // context that ran out of work stays stopped, so restart comes before each run_one; when there
    // is no work at all the thread yields and tries again. An exception from the coroutine is
    // rethrown inside run_one and so reaches the test.
    template <typename T>
    T run_work(asio::awaitable<T> work) {
        std::optional<T> result;
        auto& context = io();
        asio::co_spawn(context, std::move(work), [&](std::exception_ptr e, T value) {
            if (e) std::rethrow_exception(e);
            result = std::move(value);
        });
        while (!result) {
            context.restart();
            if (context.run_one() == 0) std::this_thread::yield();
        }
        return *result;
    }

    // A store download of the served file, as its offer.
    Offered store_offer(const ServedFile& file, std::string file_name = "game-1.zip") {
        // Size and digest come from the served file, so the offer agrees with the bytes unless a
        // test installs a fault. The ending of file_name has to be a known archive ending, or the
        // offer is refused.
        Download download{"game-1", "sv_1", "1.0", "windows-x64", std::move(file_name), file.size, file.digest};
        return Offered{download, Delivery{url(file), in_an_hour()}, std::nullopt};
    }
    OfferedProgram program_offer(const ServedFile& file) {
        ProgramRelease release;
        release.game_id = "game-1";
        release.release_id = "rel_2";
        release.client_sha256 = file.digest;
        release.client_size = file.size;
        release.program.executable = "app/game.exe";
        return OfferedProgram{release, Delivery{url(file), in_an_hour()}, std::nullopt};
    }
    // A runtime archive made by GNU tar holding the product's program, and
    // a game pack, both served; the receipt names them.
    Acquired receipt_offer() {
        // The archive's top folder is the product key, and the product's executable_path is
        // relative to the "files" folder below it.
        const fs::path tree = dir() / "tree";
        fs::create_directories(tree / "windows-amd64-client/files/bin");
        write_file(tree / "windows-amd64-client/files/bin/game.exe", "the program's bytes");
        const fs::path archive = dir() / "runtime.tar";
        const std::string command =
            "cd '" + tree.string() + "' && tar --format=posix -cf '" + archive.string() + "' windows-amd64-client";
        EXPECT_EQ(std::system(command.c_str()), 0);
        archive_ = serve_bytes("runtime", read_file(archive));
        pack_ = serve("pack", 200'000);
        Product product;
        product.key = "windows-amd64-client";
        // Product digests carry a "sha256:" prefix, while the pack's digest in the receipt is bare
        // hex; a later test relies on the prefix being required.
        product.archive_sha256 = "sha256:" + archive_.digest;
        product.archive_size_bytes = archive_.size;
        product.executable_path = "bin/game.exe";
        // printf adds no newline, so the digest covers the same bytes as the written file; cut
        // keeps the 64 hex digits and drops the file name column.
        product.executable_sha256 =
            "sha256:" + testing::shell_output("printf %s \"the program's bytes\" | sha256sum | cut -c1-64");
        Acquired offer;
        offer.receipt.game_id = "game-1";
        offer.receipt.release_id = "rel_1";
        offer.receipt.client_sha256 = pack_.digest;
        offer.receipt.client_size = pack_.size;
        offer.receipt.runtime.template_.products = {product};
        offer.artifact_delivery = Delivery{url(pack_), in_an_hour()};
        offer.runtime_delivery = Delivery{url(archive_), in_an_hour()};
        return offer;
    }
    ServedFile serve_bytes(const std::string& name, const std::string& bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : bytes) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        auto answer = standin().call("POST", "/files", R"({"name":")" + name + R"(","body_hex":")" + hex + R"("})");
        return ServedFile{name, json::parse_tree(answer)->find("sha256")->as_string(), bytes.size()};
    }

    std::optional<Record> record() {
        return library_->with_state([&](LibraryState& s) -> std::optional<Record> {
            auto found = s.journal.records.find(key_);
            if (found == s.journal.records.end()) return std::nullopt;
            return found->second;
        });
    }
    RunTime run_time() {
        return library_->with_state([&](LibraryState& s) { return s.run_of(key_); });
    }
    std::vector<UpdateRecord> updates() {
        return library_->with_state([&](LibraryState& s) { return s.journal.updates; });
    }
    // The journal as written to the disk.
    Record saved_record() {
        // Read from the file itself and not through the library, so a change made in memory but
        // not saved shows as a difference. A missing or unreadable journal throws and fails the
        // test.
        auto text = read_file(data_.path() / "library" / "journal.json");
        return read_journal_text(text, {}).value().journal.records.at(key_);
    }
    template <typename F>
    void change_record(F&& f) {
        library_->with_state([&](LibraryState& s) { f(s.journal.records.at(key_), s.run[key_], s); });
    }
    // Journal saves fail from the `nth` one on (counting from one).
    void fail_saves_from(int nth) {
        // The count is shared because the writer may be copied. It starts at zero with each call
        // of this method, so earlier saves do not count. Saves before the nth write the file
        // directly, and a large nth lets them all succeed.
        auto count = std::make_shared<int>(0);
        library_->set_journal_writer(
            [count, nth](const fs::path& path, std::string_view bytes) -> std::expected<void, Problem> {
                if (++*count >= nth) return std::unexpected(Problem::storage_unavailable);
                write_file(path, std::string(bytes));
                return {};
            });
    }
    fs::path content(const std::string& hex, const std::string& kind) const {
        return contents_.path / (hex + "." + kind);
    }

    // Members are destroyed in reverse order, so the fixture lets go of the library before the
    // temporary directory it writes to.
    testing::TempDir data_;
    const std::string key_ = record_key("game-1");
    std::shared_ptr<FakeVolumes> volumes_ = std::make_shared<FakeVolumes>();
    std::shared_ptr<FakeSessions> sessions_ = std::make_shared<FakeSessions>();
    std::shared_ptr<Library> library_;
    GameContents contents_;
    ServedFile archive_;
    ServedFile pack_;
};

// ---- store downloads and program releases ----

TEST_F(Acquire, AStoreDownloadOrProgramIsFetchedCheckedUnpackedAndCompleted) {
    // Archives of one small tree made by zip and GNU tar.
    const fs::path tree = dir() / "tree";
    fs::create_directories(tree / "Game/Data");
    write_file(tree / "Game/a.txt", "the first file");
    write_file(tree / "Game/Data/b.bin", std::string(70'000, 'b'));
    const auto t = testing::shell_quote(tree.string());
    const auto d = testing::shell_quote(dir().string());
    ASSERT_EQ(
        std::system(("cd " + t + " && zip -qr " + d + "/game.zip Game && tar -czf " + d + "/game.tgz Game").c_str()),
        0);
    struct Case {
        std::string archive;
        bool program;
    };
    for (const auto& c : std::vector<Case>{{"game.zip", false}, {"game.tgz", false}, {"game.zip", true}}) {
        SCOPED_TRACE(c.archive + (c.program ? " program" : ""));
        const ServedFile file = serve_bytes(c.archive, read_file(dir() / c.archive));
        const Offer offer = c.program ? Offer(program_offer(file)) : Offer(store_offer(file, "game-1-" + c.archive));
        // The third case serves the same zip as the first, so its digest names the same install
        // folder. Left in place, that folder would complete the acquisition without a fetch.
        fs::remove_all(content(file.digest, "game"));
        EXPECT_EQ(acquire(offer), std::nullopt);
        EXPECT_EQ(read_file(content(file.digest, "game") / "Game/a.txt"), "the first file");
        EXPECT_EQ(fs::file_size(content(file.digest, "game") / "Game/Data/b.bin"), 70'000u);
        EXPECT_FALSE(fs::exists(content(file.digest, "download")));
        EXPECT_EQ(record()->status, Status::complete);
        EXPECT_EQ(record()->installed, installation_of(offer));
        EXPECT_EQ(saved_record().status, Status::complete);
        EXPECT_EQ(run_time().received, file.size);
        // Unpacking must leave no temporary folder with this prefix behind after success.
        for (const auto& item : fs::directory_iterator(contents_.path))
            EXPECT_FALSE(item.path().filename().string().starts_with(file.digest + ".unpack-"));
    }
}

TEST_F(Acquire, ACorruptArchiveWithTheRightDigestIsRejectedAndLeavesNoFolder) {
    // The served bytes are no archive although their digest matches the offers, so the failure
    // comes from unpacking and not from the integrity check.
    const ServedFile file = serve("game.zip", 300'000);
    for (const Offer& offer :
         {Offer(store_offer(file)), Offer(store_offer(file, "game-1.tar.gz")), Offer(program_offer(file))}) {
        SCOPED_TRACE(offer.index());
        // A rejected archive leaves its verified download behind, and the three offers share one
        // digest; removing the file gives each of them the same start.
        fs::remove(content(file.digest, "download"));
        EXPECT_EQ(acquire(offer), Problem::archive_rejected);
        const Installation release = installation_of(offer);
        EXPECT_EQ(record()->receipt, release);
        // The step to verifying is visible in memory only: the journal on disk still says
        // downloading, while the receipt is in both.
        EXPECT_EQ(record()->status, Status::verifying);
        EXPECT_EQ(run_time().received, file.size);
        EXPECT_EQ(saved_record().receipt, release);
        EXPECT_EQ(saved_record().status, Status::downloading);
        EXPECT_EQ(read_file(content(file.digest, "download")).size(), file.size);
        // Only the verified download is left: no install folder, no
        // temporary one.
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(contents_.path)) names.push_back(item.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{file.digest + ".download"});
    }
}

TEST_F(Acquire, AnInstallFolderAlreadyThereCompletesWithoutFetchingUnlessForced) {
    const ServedFile file = serve("game.zip", 300'000);
    // An empty folder is enough: its presence alone marks the release as unpacked.
    fs::create_directory(content(file.digest, "game"));
    write_file(content(file.digest, "download"), "stale");
    EXPECT_EQ(acquire(store_offer(file)), std::nullopt);
    EXPECT_TRUE(ranges_asked(file).empty());
    EXPECT_EQ(record()->status, Status::complete);
    EXPECT_EQ(record()->installed, installation_of(store_offer(file)));
    EXPECT_EQ(saved_record().status, Status::complete);
    // The count reaches the full size even though no byte was transferred.
    EXPECT_EQ(run_time().received, file.size);
    EXPECT_FALSE(fs::exists(content(file.digest, "download")));
    EXPECT_TRUE(updates().empty()) << "a first installation is no update";

    // Forced, the same call ignores the folder and fetches. The served bytes are no zip, so the
    // rejection itself shows that unpacking was tried.
    EXPECT_EQ(acquire(store_offer(file), true), Problem::archive_rejected);
    EXPECT_EQ(ranges_asked(file).size(), 1u);
    EXPECT_EQ(record()->status, Status::verifying);
}

TEST_F(Acquire, StoreDownloadRefusals) {
    const ServedFile file = serve("game.zip", 100'000);
    // No known archive ending: refused by the space check, before the
    // receipt is recorded or anything is asked.
    EXPECT_EQ(acquire(store_offer(file, "game-1.rar")), Problem::invalid_release);
    EXPECT_TRUE(ranges_asked(file).empty());
    EXPECT_FALSE(saved_record().receipt);

    // A byte flipped in transit: no file counts.
    fault(file, R"("flip":5000)");
    EXPECT_EQ(acquire(store_offer(file)), Problem::integrity_failed);
    EXPECT_FALSE(fs::exists(content(file.digest, "download")));
    // Integrity is checked before the status moves on to verifying, so the record stays at
    // downloading.
    EXPECT_EQ(record()->status, Status::downloading);

    // No room on the volume.
    volumes_->free_bytes = 1000;
    EXPECT_EQ(acquire(store_offer(file)), Problem::not_enough_space);
}

// ---- acquired builds ----

TEST_F(Acquire, AReceiptsPartsAreFetchedTheRuntimePreparedAndTheRecordCompleted) {
    const Acquired offer = receipt_offer();
    EXPECT_EQ(acquire(offer), std::nullopt);
    EXPECT_EQ(ranges_asked(archive_).size(), 1u);
    EXPECT_EQ(ranges_asked(pack_).size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(content(archive_.digest, "archive")));
    EXPECT_EQ(fs::file_size(content(pack_.digest, "pck")), pack_.size);
    // The program taken from the runtime archive is stored under the pack's digest, so it lies
    // beside the .pck with the same base name.
    EXPECT_EQ(read_file(content(pack_.digest, "exe")), "the program's bytes");
    EXPECT_EQ(record()->status, Status::complete);
    EXPECT_EQ(record()->installed, installation_of(offer));
    EXPECT_EQ(saved_record().status, Status::complete);
    EXPECT_EQ(run_time().received, archive_.size + pack_.size);
    EXPECT_EQ(run_time().bytes_per_second, 0u);

    // Everything present: nothing is transferred, the count still reaches
    // both parts' sizes.
    standin().reset();
    // The count is zeroed so that the total checked below cannot be left over from the first run.
    change_record([](Record& r, RunTime& run, LibraryState&) {
        r.status = Status::queued;
        run.received = 0;
    });
    EXPECT_EQ(acquire(offer), std::nullopt);
    EXPECT_TRUE(ranges_asked(archive_).empty());
    EXPECT_TRUE(ranges_asked(pack_).empty());
    EXPECT_EQ(record()->status, Status::complete);
    EXPECT_EQ(run_time().received, archive_.size + pack_.size);
    EXPECT_TRUE(updates().empty()) << "reinstalling the installed release is no update";
}

TEST_F(Acquire, ALegacyRecordsPartsAreCarriedOverFromTheSharedFolder) {
    const Acquired offer = receipt_offer();
    ASSERT_EQ(acquire(offer), std::nullopt);
    // The parts lie in the shared folder only, as an older client left them.
    const fs::path shared = library_->default_root() / "content";
    fs::create_directories(shared);
    for (const auto& [hex, kind] : {std::pair(archive_.digest, "archive"), std::pair(pack_.digest, "pck")})
        fs::rename(content(hex, kind), shared / (hex + "." + kind));
    // Without the prepared program, the run has to take it out of the carried-over archive again.
    fs::remove(content(pack_.digest, "exe"));
    change_record([](Record& r, RunTime&, LibraryState&) {
        r.legacy = true;
        r.status = Status::queued;
    });
    standin().reset();
    EXPECT_EQ(acquire(offer), std::nullopt);
    EXPECT_TRUE(ranges_asked(archive_).empty());
    EXPECT_TRUE(ranges_asked(pack_).empty());
    EXPECT_EQ(fs::file_size(content(pack_.digest, "pck")), pack_.size);
    EXPECT_TRUE(fs::exists(shared / (pack_.digest + ".pck"))) << "the source is never changed";
    EXPECT_EQ(read_file(content(pack_.digest, "exe")), "the program's bytes");
    EXPECT_EQ(record()->status, Status::complete);
    EXPECT_FALSE(record()->legacy);
}

TEST_F(Acquire, AReceiptWithAWrongDigestOrNoArchiveDigestIsRefused) {
    Acquired offer = receipt_offer();
    // The pack served differs from the receipt's digest.
    const ServedFile other = serve("other", pack_.size);
    offer.artifact_delivery.url = url(other);
    EXPECT_EQ(acquire(offer), Problem::integrity_failed);
    // The runtime archive was already fetched and verified and is kept; the failing pack leaves
    // neither a .pck nor an .exe.
    EXPECT_TRUE(fs::is_regular_file(content(archive_.digest, "archive")));
    EXPECT_FALSE(fs::exists(content(pack_.digest, "pck")));
    EXPECT_FALSE(fs::exists(content(pack_.digest, "exe")));
    EXPECT_EQ(record()->status, Status::downloading);
    EXPECT_FALSE(record()->installed);

    offer = receipt_offer();
    // The hex digits are right but the "sha256:" prefix is gone, and that alone is refused. After
    // that, a receipt without any product is refused in the same way.
    offer.receipt.runtime.template_.products[0].archive_sha256 = archive_.digest;
    EXPECT_EQ(acquire(offer), Problem::invalid_release);
    offer.receipt.runtime.template_.products.clear();
    EXPECT_EQ(acquire(offer), Problem::invalid_release);
}

// ---- the stop signal, the session and the record ----

TEST_F(Acquire, TheStopSignalEndsATransferAsCancelledAndKeepsThePartialFile) {
    const ServedFile file = serve("slow.zip", 200'000);
    // A slow transfer gives the polling below time to see the partial file before the last byte
    // arrives.
    fault(file, R"("trickle_ms":5,"piece":1000)");
    // The stop comes once the transfer has begun its partial file (at most
    // 10 s): a stop before it would leave none to keep.
    const fs::path part = content(file.digest, "download.part");
    asio::steady_timer timer(io());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 10 ms on the io context that acquire drives, so the check and the transfer take
    // turns on one thread. After 10 s it publishes the stop anyway, so a partial file that never
    // appears fails the test instead of leaving the poll running.
    std::function<void()> look = [&] {
        if (fs::exists(part) || std::chrono::steady_clock::now() > until) {
            stop().publish(true);
            return;
        }
        timer.expires_after(std::chrono::milliseconds(10));
        timer.async_wait([&](boost::system::error_code ec) {
            // Destroying the timer cancels its wait with an error code, and `look` may be gone by
            // the time the handler runs.
            if (!ec) look();
        });
    };
    look();
    EXPECT_EQ(acquire(store_offer(file)), Problem::cancelled);
    EXPECT_TRUE(fs::exists(part));
    EXPECT_EQ(record()->status, Status::downloading);
    EXPECT_FALSE(record()->installed);
}

TEST_F(Acquire, TheLastStepNeedsTheSessionTheRecordAndNoStop) {
    const ServedFile file = serve("game.zip", 1000);
    // With the install folder present there is nothing to transfer, so the refusals below come
    // from the last step.
    fs::create_directory(content(file.digest, "game"));
    sessions_->current = false;
    EXPECT_EQ(acquire(store_offer(file)), Problem::sign_in_required);
    EXPECT_EQ(record()->status, Status::downloading);
    sessions_->current = true;

    // The record goes while the acquisition runs.
    EXPECT_EQ(run_work(finish_acquisition(library_, record_key("game-2"), session_of("player-a"), stop(),
                                          installation_of(store_offer(file)))),
              Problem::cancelled);
    stop().publish(true);
    EXPECT_EQ(run_work(finish_acquisition(library_, key_, session_of("player-a"), stop(),
                                          installation_of(store_offer(file)))),
              Problem::cancelled);
    EXPECT_EQ(record()->status, Status::downloading);
    // Lowered again, so the next cancelled result can come only from the emptied journal.
    stop().publish(false);

    library_->with_state([&](LibraryState& s) { s.journal.records.clear(); });
    EXPECT_EQ(acquire(store_offer(file)), Problem::cancelled);
}

TEST_F(Acquire, AnUpdateIsRecordedOnceAndAFailedLastSaveChangesNothing) {
    const ServedFile file = serve("game.zip", 1000);
    fs::create_directory(content(file.digest, "game"));
    const Installation release = installation_of(store_offer(file));
    Installation older = release;
    // One field apart: a different version_id is enough to make it another release.
    std::get<Download>(older.form).version_id = "sv_0";
    change_record([&](Record& r, RunTime& run, LibraryState&) {
        r.installed = older;
        r.available = release;
        r.program = "app";
        run.trigger = UpdateTrigger::play;
    });

    // The first save records the receipt, the second the completion. When the second fails, the
    // installed release, the available one, the program and the trigger must also stay as they
    // were in memory.
    fail_saves_from(2);
    EXPECT_EQ(acquire(store_offer(file)), Problem::storage_unavailable);
    EXPECT_EQ(record()->installed, older);
    EXPECT_EQ(record()->available, release);
    EXPECT_EQ(record()->program, "app");
    EXPECT_EQ(record()->status, Status::downloading);
    EXPECT_EQ(run_time().trigger, UpdateTrigger::play);
    EXPECT_TRUE(updates().empty());

    // A failed first save: the receipt stays in memory, nothing is fetched.
    fail_saves_from(1);
    EXPECT_EQ(acquire(store_offer(file)), Problem::storage_unavailable);
    EXPECT_EQ(record()->receipt, release);

    fail_saves_from(1'000);
    const auto before = now_ms();
    EXPECT_EQ(acquire(store_offer(file)), std::nullopt);
    // Success clears `available` because it named the release just installed, and drops the stored
    // program as well.
    EXPECT_EQ(record()->installed, release);
    EXPECT_FALSE(record()->available);
    EXPECT_FALSE(record()->program);
    ASSERT_EQ(updates().size(), 1u);
    EXPECT_EQ(updates()[0].game_id, "game-1");
    EXPECT_EQ(updates()[0].title, "One");
    EXPECT_EQ(updates()[0].trigger, UpdateTrigger::play);
    EXPECT_EQ(updates()[0].size, file.size);
    EXPECT_GE(updates()[0].updated_at, before);
    // The entry uses up the trigger, so the next update starts without one and counts as manual.
    EXPECT_FALSE(run_time().trigger);

    // Another release over it, without a pending trigger: manual. A
    // different available release stays.
    Installation third = older;
    std::get<Download>(third.form).version_id = "sv_9";
    change_record([&](Record& r, RunTime&, LibraryState&) {
        r.installed = older;
        r.available = third;
    });
    EXPECT_EQ(acquire(store_offer(file)), std::nullopt);
    EXPECT_EQ(record()->available, third);
    ASSERT_EQ(updates().size(), 2u);
    EXPECT_EQ(updates()[0].trigger, UpdateTrigger::manual);
}

TEST_F(Acquire, APrivateReleaseNeverGetsAnUpdateEntry) {
    const ServedFile file = serve("game.zip", 1000);
    fs::create_directory(content(file.digest, "game"));
    Installation older = installation_of(store_offer(file));
    std::get<Download>(older.form).version_id = "sv_0";
    // Installed and offered releases differ, which gave an entry in the test above; here the
    // private id alone suppresses it.
    change_record([&](Record& r, RunTime&, LibraryState&) {
        r.installed = older;
        r.private_release_id = "prv_1";
    });
    EXPECT_EQ(acquire(store_offer(file)), std::nullopt);
    EXPECT_EQ(record()->status, Status::complete);
    EXPECT_TRUE(updates().empty());
}

// ---- the update history ----

TEST(UpdateHistory, ANewEntryGoesInFrontOldOnesAndThe31stGo) {
    const std::int64_t now = 10'000'000'000;
    auto entry = [](std::string game, std::int64_t at) {
        return UpdateRecord{std::move(game), "T", std::nullopt, at, UpdateTrigger::manual, 1};
    };
    std::vector<UpdateRecord> history;
    // These are 30 entries, newest first, from now - 1000 down to now - 1029. The new one makes
    // 31, so g29, the oldest, falls off and g28 is last.
    for (int i = 0; i < 30; ++i) history.push_back(entry("g" + std::to_string(i), now - 1000 - i));
    push_update_record(history, entry("new", now), now);
    ASSERT_EQ(history.size(), 30u);
    EXPECT_EQ(history.front().game_id, "new");
    EXPECT_EQ(history.back().game_id, "g28");

    // An entry exactly kUpdateHistoryMs old stays, and one a millisecond older goes. The result is
    // newest first although the input was not, and at equal times the new entry stands before
    // "same".
    history = {entry("limit", now - kUpdateHistoryMs), entry("old", now - kUpdateHistoryMs - 1), entry("same", now)};
    push_update_record(history, entry("new", now), now);
    std::vector<std::string> games;
    for (const auto& e : history) games.push_back(e.game_id);
    EXPECT_EQ(games, (std::vector<std::string>{"new", "same", "limit"}));
}

}  // namespace
}  // namespace vantor::acquisition
