/*
 * Supplies the name tables that tie command enumerations to their JSON names, and a stricter read
 * path for enums that stand straight in the request text. The json_enum overloads are picked by
 * tag type and return a reference to a spec built on the first call. read_direct_enum wraps the
 * caller's source in a DirectSource, runs the ordinary enum codec over it and yields the position
 * of the matched name, which direct_enum_codec casts back to the enum. That codec writes through
 * the same spec, so renaming an entry changes what is read and what is written together.
 */
#include "protocol/command_enums.h"

#include "json/source.h"

namespace vantor::protocol {

using namespace json;

// The codec casts a name's position to the enum, so the entries follow the order of the
// enumerators: "google" is at position 1 and SignInProvider::google has the value 1.
const EnumSpec& json_enum(Tag<SignInProvider>) {
    static const EnumSpec spec = enum_spec(enum_names<SignInProvider>({{SignInProvider::apple, "apple"}, {SignInProvider::google, "google"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<Shelf>) {
    static const EnumSpec spec = enum_spec(enum_names<Shelf>({{Shelf::in_development, "in_development"}, {Shelf::discounted, "discounted"}, {Shelf::under_ten, "under_ten"}}));
    return spec;
}

// The enumerator is new_ because new is a C++ keyword; the wire name stays "new". It is position 0
// here but 1 in IdeaSort, so an index from one spec must not be used with the other enum.
const EnumSpec& json_enum(Tag<CommentSort>) {
    static const EnumSpec spec = enum_spec(enum_names<CommentSort>({{CommentSort::new_, "new"}, {CommentSort::top, "top"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<DownloadAction>) {
    static const EnumSpec spec = enum_spec(enum_names<DownloadAction>({{DownloadAction::pause, "pause"}, {DownloadAction::resume, "resume"}, {DownloadAction::retry, "retry"}, {DownloadAction::cancel, "cancel"}, {DownloadAction::repair, "repair"}, {DownloadAction::play, "play"}, {DownloadAction::stop, "stop"}, {DownloadAction::update, "update"}, {DownloadAction::uninstall, "uninstall"}, {DownloadAction::prioritize, "prioritize"}}));
    return spec;
}

// Shares names with FeedbackAction at other positions: "not_interested" is 8 here and 3 there.
const EnumSpec& json_enum(Tag<EventAction>) {
    static const EnumSpec spec = enum_spec(enum_names<EventAction>({{EventAction::impression, "impression"}, {EventAction::open, "open"}, {EventAction::view, "view"}, {EventAction::play, "play"}, {EventAction::download, "download"}, {EventAction::install, "install"}, {EventAction::save, "save"}, {EventAction::hide, "hide"}, {EventAction::not_interested, "not_interested"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<Surface>) {
    static const EnumSpec spec = enum_spec(enum_names<Surface>({{Surface::front_page, "front_page"}, {Surface::discovery, "discovery"}, {Surface::browse, "browse"}, {Surface::search, "search"}, {Surface::tag, "tag"}, {Surface::library, "library"}, {Surface::game_shelf, "game_shelf"}, {Surface::creator, "creator"}, {Surface::social, "social"}, {Surface::direct, "direct"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<IdeaStatus>) {
    static const EnumSpec spec = enum_spec(enum_names<IdeaStatus>({{IdeaStatus::open, "open"}, {IdeaStatus::being_made, "being_made"}, {IdeaStatus::made, "made"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<IdeaSort>) {
    static const EnumSpec spec = enum_spec(enum_names<IdeaSort>({{IdeaSort::top, "top"}, {IdeaSort::new_, "new"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<UpdateMode>) {
    static const EnumSpec spec = enum_spec(enum_names<UpdateMode>({{UpdateMode::automatic, "automatic"}, {UpdateMode::on_play, "on_play"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<BoardList>) {
    static const EnumSpec spec = enum_spec(enum_names<BoardList>({{BoardList::likes, "likes"}, {BoardList::claims, "claims"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<FeedbackAction>) {
    static const EnumSpec spec = enum_spec(enum_names<FeedbackAction>({{FeedbackAction::impression, "impression"}, {FeedbackAction::open, "open"}, {FeedbackAction::skip, "skip"}, {FeedbackAction::not_interested, "not_interested"}}));
    return spec;
}

const EnumSpec& json_enum(Tag<Prerequisite>) {
    static const EnumSpec spec = enum_spec(enum_names<Prerequisite>({{Prerequisite::tf2, "tf2"}, {Prerequisite::source_sdk, "source_sdk"}}));
    return spec;
}

namespace {

// Base classes are constructed in the order they are listed, so a dialect held in the first base
// is ready when Source's constructor receives it. A data member of DirectSource would be
// initialised only after Source.
struct DirectDialect {
    Dialect held_dialect;
};

// The caller's source under a dialect that takes no {} for a unit enum: the
// codec decides that by dialect, while here it depends on where the value stands.
class DirectSource final : private DirectDialect, public Source {
public:
    explicit DirectSource(Source& inner)
        : DirectDialect{without_empty_objects(inner.dialect())}, Source(held_dialect, inner.refuse_unknown_keys()),
          inner_(inner) {}

    // The calls go on to the inner source and the wrapper keeps no position of its own, so the
    // caller resumes right behind the enum once it is read.
    Result<Kind> peek() override { return inner_.peek(); }
    Status take_null() override { return inner_.take_null(); }
    Result<bool> take_bool() override { return inner_.take_bool(); }
    Result<Number> take_number() override { return inner_.take_number(); }
    Status take_string(std::string& out) override { return inner_.take_string(out); }
    Status take_secret(std::string& out) override { return inner_.take_secret(out); }
    Status skip() override { return inner_.skip(); }
    Status begin_array() override { return inner_.begin_array(); }
    Result<bool> next_element() override { return inner_.next_element(); }
    Status begin_object() override { return inner_.begin_object(); }
    Result<bool> next_member(std::string& key) override { return inner_.next_member(key); }
    Result<Value> take_value() override { return inner_.take_value(); }
    std::optional<std::size_t> container_size() override { return inner_.container_size(); }
    Error error(std::string message) override { return inner_.error(std::move(message)); }

private:
    // Works on a by-value copy, so the inner source's own dialect still governs the values read
    // after this one.
    static Dialect without_empty_objects(Dialect dialect) {
        dialect.unit_enum_empty_object = false;
        return dialect;
    }

    // Borrowed, so it must outlive the wrapper; read_direct_enum keeps the wrapper on its stack
    // for a single read.
    Source& inner_;
};

}  // namespace

// With the DownloadAction spec, "play" and {"play": null} both give index 5, while {"play": {}} is
// an error. The spec has to be the one of the enum that the caller casts the index to.
Status read_direct_enum(Source& source, const EnumSpec& spec, std::size_t& index) {
    DirectSource direct(source);
    return codecs::read_enum_index(direct, spec, index);
}

}  // namespace vantor::protocol
