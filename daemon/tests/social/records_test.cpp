#include "social/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"

namespace vantor::social {
namespace {

using namespace action;

// Exactly what the daemon applies to a command.
const json::ReadOptions kRequest{.dialect = &json::kRequestDialect, .refuse_unknown_keys = true};

json::Result<Action> read(std::string_view text) { return json::read_text<Action>(text, kRequest); }

std::string outcome(std::string_view text) {
    auto result = read(text);
    return result ? "ok" : result.error().message;
}

// The action read and written back, or why it was refused.
std::string rewritten(std::string_view text) {
    auto result = read(text);
    return result ? json::to_json(*result) : "refused: " + result.error().message;
}

void expect_reads(std::string_view text, const Action& expected) {
    auto result = read(text);
    ASSERT_TRUE(result.has_value()) << text << ": " << result.error().message;
    EXPECT_EQ(*result, expected) << text;
}

// The template with every "@" replaced by the value.
std::string fill(std::string_view pattern, std::string_view value) {
    std::string out;
    for (char c : pattern) {
        if (c == '@')
            out += value;
        else
            out += c;
    }
    return out;
}

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

struct Written {
    Action action;
    std::string_view text;  // what the clients write
};

// At least one of every variant, in declaration order.
const std::vector<Written>& written() {
    static const std::vector<Written> table{
        {Refresh{}, R"({"kind":"refresh"})"},
        {RequestFriend{"p-1"}, R"({"kind":"request_friend","playerId":"p-1"})"},
        {AnswerFriendRequest{"p-1", Answer::decline},
         R"({"kind":"answer_friend_request","playerId":"p-1","answer":"decline"})"},
        {RemoveFriend{""}, R"({"kind":"remove_friend","playerId":""})"},
        {Block{"p-2"}, R"({"kind":"block","playerId":"p-2"})"},
        {Unblock{"p-3"}, R"({"kind":"unblock","playerId":"p-3"})"},
        {LookupHandle{"ann"}, R"({"kind":"lookup_handle","handle":"ann"})"},
        {ResolveFriendCode{"ABCD-1234"}, R"({"kind":"resolve_friend_code","code":"ABCD-1234"})"},
        {action::FriendCode{}, R"({"kind":"friend_code"})"},
        {RotateFriendCode{kI64Min}, R"({"kind":"rotate_friend_code","expectedRevision":-9223372036854775808})"},
        {RevokeFriendCode{kI64Max}, R"({"kind":"revoke_friend_code","revision":9223372036854775807})"},
        {SetShareActivity{true, -1}, R"({"kind":"set_share_activity","shareActivity":true,"expectedRevision":-1})"},
        {Rivals{}, R"({"kind":"rivals"})"},
        {RequestRival{"p-4", std::nullopt}, R"({"kind":"request_rival","playerId":"p-4","gameId":null})"},
        {RequestRival{"p-4", "g-1"}, R"({"kind":"request_rival","playerId":"p-4","gameId":"g-1"})"},
        {AnswerRivalRequest{"p-5", Answer::cancel},
         R"({"kind":"answer_rival_request","playerId":"p-5","answer":"cancel"})"},
        {EndRivalry{"p-6"}, R"({"kind":"end_rivalry","playerId":"p-6"})"},
        {CompareRival{"p-7"}, R"({"kind":"compare_rival","playerId":"p-7"})"},
        {CreateParty{}, R"({"kind":"create_party"})"},
        {InviteToParty{{"p-1", "p-1", "p-2"}}, R"({"kind":"invite_to_party","playerIds":["p-1","p-1","p-2"]})"},
        {InviteToParty{{}}, R"({"kind":"invite_to_party","playerIds":[]})"},
        {AcceptPartyInvitation{"inv-1", kU64Max, PartyRef{"party-1", 3}},
         R"({"kind":"accept_party_invitation","invitationId":"inv-1","version":18446744073709551615,"leave":{"partyId":"party-1","version":3}})"},
        {AcceptPartyInvitation{"inv-1", 0, std::nullopt},
         R"({"kind":"accept_party_invitation","invitationId":"inv-1","version":0,"leave":null})"},
        {DeclinePartyInvitation{"inv-2", 0},
         R"({"kind":"decline_party_invitation","invitationId":"inv-2","version":0})"},
        {WithdrawPartyInvitation{"inv-3", 7},
         R"({"kind":"withdraw_party_invitation","invitationId":"inv-3","version":7})"},
        {PartyInvitation{"inv-4"}, R"({"kind":"party_invitation","invitationId":"inv-4"})"},
        {JoinFriendParty{"p-8", false}, R"({"kind":"join_friend_party","playerId":"p-8","leave":false})"},
        {JoinFriendParty{"p-8", true}, R"({"kind":"join_friend_party","playerId":"p-8","leave":true})"},
        {CurrentParty{}, R"({"kind":"current_party"})"},
        {action::Party{"party-2"}, R"({"kind":"party","partyId":"party-2"})"},
        {LeaveParty{"party-3", 4}, R"({"kind":"leave_party","partyId":"party-3","version":4})"},
        {DisbandParty{"party-4", 5}, R"({"kind":"disband_party","partyId":"party-4","version":5})"},
        {KickPartyMember{"party-5", 6, "p-9"},
         R"({"kind":"kick_party_member","partyId":"party-5","version":6,"memberId":"p-9"})"},
        {TransferPartyLeader{"party-6", 7, "p-10"},
         R"({"kind":"transfer_party_leader","partyId":"party-6","version":7,"memberId":"p-10"})"},
        {SetPartyActivity{}, R"({"kind":"set_party_activity","partyId":null,"version":null,"gameId":null})"},
        {SetPartyActivity{"party-7", 8, "g-2"},
         R"({"kind":"set_party_activity","partyId":"party-7","version":8,"gameId":"g-2"})"},
        {PartyChat{"party-8", -5}, R"({"kind":"party_chat","partyId":"party-8","after":-5})"},
        {PartyChat{"party-8", std::nullopt}, R"({"kind":"party_chat","partyId":"party-8","after":null})"},
        {SendPartyMessage{"party-9", "gg \"wp\"\n"},
         R"({"kind":"send_party_message","partyId":"party-9","text":"gg \"wp\"\n"})"},
        {Thread{"p-11", std::nullopt}, R"({"kind":"thread","playerId":"p-11","cursor":null})"},
        {Thread{"p-11", "c-1"}, R"({"kind":"thread","playerId":"p-11","cursor":"c-1"})"},
        {ThreadAfter{"p-12", 42}, R"({"kind":"thread_after","playerId":"p-12","after":42})"},
        {SendMessage{"p-13", "h\xC3\xA9llo"},
         "{\"kind\":\"send_message\",\"playerId\":\"p-13\",\"text\":\"h\xC3\xA9llo\"}"},
        {RetryMessage{"m-1"}, R"({"kind":"retry_message","id":"m-1"})"},
        {DiscardMessage{"m-2"}, R"({"kind":"discard_message","id":"m-2"})"},
        {MarkRead{"p-14", 0}, R"({"kind":"mark_read","playerId":"p-14","sequence":0})"},
        {Notifications{std::nullopt}, R"({"kind":"notifications","cursor":null})"},
        {Notifications{"n-c"}, R"({"kind":"notifications","cursor":"n-c"})"},
        {ReadNotification{"n-1"}, R"({"kind":"read_notification","id":"n-1"})"},
        {DismissNotification{"n-2"}, R"({"kind":"dismiss_notification","id":"n-2"})"},
        {Report{{ReportTargetKind::assistant_turn, "t-1"}, "spam", std::nullopt},
         R"({"kind":"report","target":{"kind":"assistant_turn","id":"t-1"},"reason":"spam","details":null})"},
        {Report{{ReportTargetKind::idea, "i-1"}, "abuse", "see above"},
         R"({"kind":"report","target":{"kind":"idea","id":"i-1"},"reason":"abuse","details":"see above"})"},
        {PartyPresented{"r-1", true}, R"({"kind":"party_presented","requestId":"r-1","presented":true})"},
        {DecideConsent{"r-2", ConsentDecision::dismiss},
         R"({"kind":"decide_consent","requestId":"r-2","decision":"dismiss"})"},
        {action::GameMicrophone{"g-3"}, R"({"kind":"game_microphone","gameId":"g-3"})"},
        {SetGameMicrophone{"g-4", true, 12},
         R"({"kind":"set_game_microphone","gameId":"g-4","on":true,"expectedRevision":12})"},
    };
    return table;
}

// Keys whose member may be left out of the object form, by tag.
const std::set<std::pair<std::string, std::string>> kMayBeMissing{
    {"request_rival", "gameId"},
    {"accept_party_invitation", "leave"},
    {"set_party_activity", "partyId"},
    {"set_party_activity", "version"},
    {"set_party_activity", "gameId"},
    {"party_chat", "after"},
    {"thread", "cursor"},
    {"notifications", "cursor"},
    {"report", "details"},
};

const std::set<std::string_view> kUnitTags{"refresh", "friend_code", "rivals", "create_party", "current_party"};

TEST(SocialActionWriting, ClientsWriteKindFirstAndEveryFieldInOrder) {
    std::set<std::size_t> variants;
    for (const auto& w : written()) {
        variants.insert(w.action.index());
        EXPECT_EQ(json::to_json(w.action), w.text);
    }
    EXPECT_EQ(variants.size(), std::variant_size_v<Action>);
    EXPECT_EQ(std::variant_size_v<Action>, 47u);
}

TEST(SocialActionWriting, EveryWrittenActionReadsBackEqual) {
    for (const auto& w : written()) {
        auto back = read(json::to_json(w.action));
        ASSERT_TRUE(back.has_value()) << w.text << ": " << back.error().message;
        EXPECT_EQ(*back, w.action) << w.text;
    }
}

// Forms derived from each written action: the array form, "kind" last, and
// the refusals every struct variant shares.
TEST(SocialActionReading, FormsAndRefusalsOfEveryVariant) {
    for (const auto& w : written()) {
        SCOPED_TRACE(w.text);
        const json::Value parsed = json::parse_content(w.text).value();
        const json::Object& members = parsed.as_object();
        const std::string tag = members.front().value.as_string();
        const json::Object fields(members.begin() + 1, members.end());
        auto object_of = [&](json::Object rest, bool kind_last = false) {
            json::Member kind{"kind", json::Value(tag)};
            if (kind_last)
                rest.push_back(kind);
            else
                rest.insert(rest.begin(), kind);
            return json::to_text(json::Value(std::move(rest)));
        };
        auto array_of = [&](const json::Object& rest) {
            json::Array elements{json::Value(tag)};
            for (const auto& m : rest) elements.push_back(m.value);
            return json::to_text(json::Value(std::move(elements)));
        };

        expect_reads(array_of(fields), w.action);
        expect_reads(object_of(fields, true), w.action);
        json::Array longer = json::parse_content(array_of(fields)).value().as_array();
        longer.emplace_back(nullptr);
        EXPECT_NE(outcome(json::to_text(json::Value(longer))), "ok");

        if (kUnitTags.contains(tag)) {
            // Other members are ignored, whatever they hold.
            expect_reads(
                object_of(
                    {{"playerId", "p"}, {"x", json::parse_content(R"({"a":[1,{"b":null}]})").value()}, {"y", nullptr}}),
                w.action);
            continue;
        }

        json::Array shorter = json::parse_content(array_of(fields)).value().as_array();
        shorter.pop_back();
        EXPECT_NE(outcome(json::to_text(json::Value(shorter))), "ok");

        json::Object with_unknown = fields;
        with_unknown.push_back({"extra", nullptr});
        EXPECT_NE(outcome(object_of(with_unknown)), "ok");

        // A key of another variant.
        json::Object with_foreign = fields;
        with_foreign.push_back({tag == "request_friend" ? "partyId" : "playerIds", json::Array{}});
        if (tag != "invite_to_party") {
            EXPECT_NE(outcome(object_of(with_foreign)), "ok");
        }

        for (std::size_t i = 0; i < fields.size(); ++i) {
            const json::Member& m = fields[i];
            SCOPED_TRACE(m.key);
            const bool may_be_missing = kMayBeMissing.contains({tag, m.key});

            json::Object without = fields;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
            EXPECT_EQ(outcome(object_of(without)) == "ok", may_be_missing);
            if (m.value.is_null()) {
                expect_reads(object_of(without), w.action);
            }

            json::Object as_null = fields;
            as_null[i].value = nullptr;
            EXPECT_EQ(outcome(object_of(as_null)) == "ok", may_be_missing);

            json::Object twice = fields;
            twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(i) + 1, m);
            EXPECT_NE(outcome(object_of(twice)), "ok");

            json::Object capital = fields;
            capital[i].key[0] = static_cast<char>(capital[i].key[0] - 'a' + 'A');
            EXPECT_NE(outcome(object_of(capital)), "ok");

            // A value of another JSON kind.
            json::Object wrong = fields;
            switch (m.value.kind()) {
            case json::Kind::null: continue;
            case json::Kind::string: wrong[i].value = json::Value::from_u64(5); break;
            case json::Kind::number: wrong[i].value = json::Value("5"); break;
            case json::Kind::boolean: wrong[i].value = json::Value::from_u64(0); break;
            case json::Kind::array: wrong[i].value = json::Value("p-1"); break;
            case json::Kind::object: wrong[i].value = json::Value(true); break;
            }
            EXPECT_NE(outcome(object_of(wrong)), "ok");
        }
    }
}

struct Accepted {
    std::string_view text;
    Action expected;
};

void expect_accepted(const std::vector<Accepted>& cases) {
    for (const auto& c : cases) expect_reads(c.text, c.expected);
}

void expect_refused(const std::vector<std::string_view>& texts) {
    for (auto text : texts) EXPECT_NE(outcome(text), "ok") << text;
}

TEST(SocialActionReading, TagAnywhereOrFirstInTheArray) {
    expect_accepted({
        {R"({"kind":"refresh"})", Refresh{}},
        {R"({"playerId":"p","kind":"refresh","nested":{"a":[1,{"b":null}]},"n":null})", Refresh{}},
        {R"(["rivals"])", Rivals{}},
        {R"({"kind":"r\u0065fresh"})", Refresh{}},
        {R"({"target":{"kind":"game","id":"g"},"reason":"r","details":"d","kind":"report"})",
         Report{{ReportTargetKind::game, "g"}, "r", "d"}},
        {R"({"target":{"kind":"game","id":"g"},"kind":"report","reason":"r"})",
         Report{{ReportTargetKind::game, "g"}, "r", std::nullopt}},
        {" \n[ \"block\" ,\t\"p\" ] ", Block{"p"}},
    });
}

TEST(SocialActionReading, TagRefusals) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {R"(["rivals",null])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind":"Refresh"})", "unknown variant `Refresh`"},
        {R"({"kind":"REFRESH"})", "unknown variant `REFRESH`"},
        {R"({"kind":"refresh "})", "unknown variant `refresh `"},
        {R"({"kind":0})", "invalid type: integer `0`, expected variant identifier"},
        {R"([0])", "invalid type: integer `0`, expected variant identifier"},
        {R"({"kind":null})", "invalid type: null, expected variant identifier"},
        {R"({"kind":"refresh","kind":"refresh"})", "duplicate field `kind`"},
        {R"({"playerId":"p"})", "missing field `kind`"},
        {R"({"target":{"kind":"idea","id":"i"},"reason":"r"})", "missing field `kind`"},
        {R"({})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"("refresh")", "invalid type: string \"refresh\", expected internally tagged enum Action"},
        {R"(null)", "invalid type: null, expected internally tagged enum Action"},
        {R"(5)", "invalid type: integer `5`, expected internally tagged enum Action"},
        {R"(true)", "invalid type: boolean `true`, expected internally tagged enum Action"},
        {R"({"kind":"refresh","x":[1,]})", "trailing comma"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(outcome(text).substr(0, message.size()), message) << text;
    // An unknown tag lists the 47 tags in declaration order.
    const std::string listed = outcome(R"({"kind":"poke"})");
    EXPECT_EQ(listed.rfind("unknown variant `poke`, expected one of `refresh`, `request_friend`, ", 0), 0u) << listed;
    EXPECT_TRUE(listed.ends_with("`game_microphone`, `set_game_microphone`")) << listed;
}

TEST(SocialActionReading, SignedIntegerLimits) {
    const std::vector<std::string_view> patterns{
        R"({"kind":"rotate_friend_code","expectedRevision":@})",
        R"({"kind":"revoke_friend_code","revision":@})",
        R"({"kind":"set_share_activity","shareActivity":false,"expectedRevision":@})",
        R"({"kind":"party_chat","partyId":"p","after":@})",
        R"({"kind":"thread_after","playerId":"p","after":@})",
        R"({"kind":"mark_read","playerId":"p","sequence":@})",
        R"({"kind":"set_game_microphone","gameId":"g","on":true,"expectedRevision":@})",
    };
    for (auto pattern : patterns) {
        for (std::string_view value : {"9223372036854775807", "-9223372036854775808", "0", "-1", "-5"}) {
            auto text = fill(pattern, value);
            EXPECT_EQ(rewritten(text), text);
        }
        EXPECT_EQ(rewritten(fill(pattern, "-0")), fill(pattern, "0"));
        for (std::string_view value : {"9223372036854775808", "-9223372036854775809", "3.0", "3e0", "\"3\"", "true"}) {
            EXPECT_NE(outcome(fill(pattern, value)), "ok") << fill(pattern, value);
        }
    }
    // Null is none only for "after" of party chat.
    expect_reads(R"({"kind":"party_chat","partyId":"p","after":null})", PartyChat{"p", std::nullopt});
    expect_refused({R"({"kind":"thread_after","playerId":"p","after":null})",
                    R"({"kind":"mark_read","playerId":"p","sequence":null})",
                    R"({"kind":"rotate_friend_code","expectedRevision":null})"});
}

TEST(SocialActionReading, UnsignedVersionLimits) {
    const std::vector<std::string_view> patterns{
        R"({"kind":"accept_party_invitation","invitationId":"i","version":@,"leave":null})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":0,"leave":{"partyId":"p","version":@}})",
        R"({"kind":"decline_party_invitation","invitationId":"i","version":@})",
        R"({"kind":"withdraw_party_invitation","invitationId":"i","version":@})",
        R"({"kind":"leave_party","partyId":"p","version":@})",
        R"({"kind":"disband_party","partyId":"p","version":@})",
        R"({"kind":"kick_party_member","partyId":"p","version":@,"memberId":"m"})",
        R"({"kind":"transfer_party_leader","partyId":"p","version":@,"memberId":"m"})",
        R"({"kind":"set_party_activity","partyId":"p","version":@,"gameId":"g"})",
    };
    for (auto pattern : patterns) {
        for (std::string_view value : {"0", "18446744073709551615", "9223372036854775808"}) {
            auto text = fill(pattern, value);
            EXPECT_EQ(rewritten(text), text);
        }
        EXPECT_EQ(rewritten(fill(pattern, "-0")), fill(pattern, "0"));
        for (std::string_view value : {"-1", "18446744073709551616", "3.0", "1e2", "\"3\"", "true"}) {
            EXPECT_NE(outcome(fill(pattern, value)), "ok") << fill(pattern, value);
        }
    }
    // Null refuses a party's version but means none in a party activity.
    expect_refused({R"({"kind":"leave_party","partyId":"p","version":null})",
                    R"({"kind":"accept_party_invitation","invitationId":"i","version":null})"});
    expect_reads(R"({"kind":"set_party_activity","version":null})", SetPartyActivity{});
}

TEST(SocialActionReading, BooleansAreTrueOrFalseOnly) {
    const std::vector<std::string_view> patterns{
        R"({"kind":"set_share_activity","shareActivity":@,"expectedRevision":1})",
        R"({"kind":"join_friend_party","playerId":"p","leave":@})",
        R"({"kind":"party_presented","requestId":"r","presented":@})",
        R"({"kind":"set_game_microphone","gameId":"g","on":@,"expectedRevision":1})",
    };
    for (auto pattern : patterns) {
        for (std::string_view value : {"true", "false"}) {
            auto text = fill(pattern, value);
            EXPECT_EQ(rewritten(text), text);
        }
        for (std::string_view value : {"1", "0", "\"true\"", "null", "[]"}) {
            EXPECT_NE(outcome(fill(pattern, value)), "ok") << fill(pattern, value);
        }
    }
}

TEST(SocialActionReading, UnitEnumFieldsTakeANameOrAOneKeyObject) {
    struct EnumField {
        std::string_view pattern;
        std::string_view name;       // a valid name
        std::string_view canonical;  // the pattern written with it
    };
    const std::vector<EnumField> fields{
        {R"({"kind":"answer_friend_request","playerId":"p","answer":@})", "accept", "\"accept\""},
        {R"({"kind":"answer_rival_request","playerId":"p","answer":@})", "decline", "\"decline\""},
        {R"({"kind":"decide_consent","requestId":"r","decision":@})", "allow", "\"allow\""},
        {R"({"kind":"report","target":{"kind":@,"id":"x"},"reason":"r","details":null})", "direct_message",
         "\"direct_message\""},
    };
    for (const auto& f : fields) {
        const std::string expected = fill(f.pattern, f.canonical);
        const std::string name(f.name);
        for (const std::string& value :
             {"\"" + name + "\"", "{\"" + name + "\":null}", "{\"" + name + "\":{}}", "{ \"" + name + "\" : { } }"}) {
            EXPECT_EQ(rewritten(fill(f.pattern, value)), expected) << value;
        }
        std::string capital = name;
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        for (const std::string& value :
             {"\"" + capital + "\"", std::string("\"maybe\""), std::string("\"\""), std::string("null"),
              std::string("{}"), "{\"" + name + "\":null,\"cancel\":null}", "{\"" + name + "\":1}",
              "{\"" + name + "\":[]}", "{\"" + name + "\":{\"a\":null}}", "{\"" + capital + "\":null}",
              std::string("0"), "[\"" + name + "\"]"}) {
            EXPECT_NE(outcome(fill(f.pattern, value)), "ok") << value;
        }
    }
}

TEST(SocialActionReading, EveryNameOfTheValueSets) {
    const std::vector<std::pair<std::string_view, Answer>> answers{
        {"accept", Answer::accept}, {"decline", Answer::decline}, {"cancel", Answer::cancel}};
    for (const auto& [name, value] : answers) {
        expect_reads(fill(R"(["answer_friend_request","p","@"])", name), AnswerFriendRequest{"p", value});
    }
    const std::vector<std::pair<std::string_view, ConsentDecision>> decisions{{"allow", ConsentDecision::allow},
                                                                              {"decline", ConsentDecision::decline},
                                                                              {"dismiss", ConsentDecision::dismiss}};
    for (const auto& [name, value] : decisions) {
        expect_reads(fill(R"(["decide_consent","r","@"])", name), DecideConsent{"r", value});
    }
    const std::vector<std::string_view> kinds{"user",         "direct_message", "channel_message", "idea",
                                              "idea_comment", "game",           "comment",         "assistant_turn"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        expect_reads(fill(R"(["report",["@","x"],"r",null])", kinds[i]),
                     Report{{static_cast<ReportTargetKind>(i), "x"}, "r", std::nullopt});
    }
}

TEST(SocialActionReading, FriendsBlocksHandlesCodesAndRivals) {
    expect_accepted({
        {R"({"kind":"request_friend","playerId":""})", RequestFriend{""}},
        {R"({"kind":"request_rival","playerId":"p"})", RequestRival{"p", std::nullopt}},
        {R"({"kind":"request_rival","playerId":"p","gameId":null})", RequestRival{"p", std::nullopt}},
        {R"({"kind":"request_rival","playerId":"p","gameId":""})", RequestRival{"p", ""}},
        {R"({"gameId":"g","playerId":"p","kind":"request_rival"})", RequestRival{"p", "g"}},
        {R"(["request_rival","p",null])", RequestRival{"p", std::nullopt}},
        {R"(["set_share_activity",false,0])", SetShareActivity{false, 0}},
        {R"({"kind":"lookup_handle","handle":"\u00e9\n"})", LookupHandle{"\xC3\xA9\n"}},
    });
    expect_refused({
        R"({"kind":"block","playerId":"p","gameId":"g"})",
        R"({"kind":"request_friend","playerId":"p","gameId":null})",
        R"(["request_rival","p"])",
        R"({"kind":"set_share_activity","expectedRevision":1})",
        R"({"kind":"set_share_activity","shareActivity":true})",
        R"({"kind":"unblock","playerId":"p","playerId":"p"})",
        R"({"kind":"unblock","playerId":null,"playerId":"p"})",
        R"({"kind":"revoke_friend_code"})",
        R"(["revoke_friend_code"])",
        R"({"kind":"lookup_handle","handle":5})",
        R"({"kind":"request_friend","playerid":"p"})",
    });
}

TEST(SocialActionReading, Parties) {
    expect_accepted({
        {R"({"kind":"invite_to_party","playerIds":[]})", InviteToParty{{}}},
        {R"({"kind":"invite_to_party","playerIds":["a","a"]})", InviteToParty{{"a", "a"}}},
        {R"({"kind":"accept_party_invitation","invitationId":"i","version":1})",
         AcceptPartyInvitation{"i", 1, std::nullopt}},
        {R"({"kind":"accept_party_invitation","invitationId":"","version":1,"leave":null})",
         AcceptPartyInvitation{"", 1, std::nullopt}},
        {R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":{"version":2,"partyId":"p"}})",
         AcceptPartyInvitation{"i", 1, PartyRef{"p", 2}}},
        {R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":["p",2]})",
         AcceptPartyInvitation{"i", 1, PartyRef{"p", 2}}},
        {R"(["accept_party_invitation","i",1,null])", AcceptPartyInvitation{"i", 1, std::nullopt}},
        {R"(["accept_party_invitation","i",1,["p",2]])", AcceptPartyInvitation{"i", 1, PartyRef{"p", 2}}},
        {R"({"kind":"join_friend_party","playerId":"p","leave":false})", JoinFriendParty{"p", false}},
        {R"({"kind":"set_party_activity"})", SetPartyActivity{}},
        {R"({"kind":"set_party_activity","gameId":null})", SetPartyActivity{}},
        {R"(["set_party_activity",null,null,null])", SetPartyActivity{}},
        {R"(["set_party_activity","p",0,""])", SetPartyActivity{"p", 0, ""}},
        {R"({"kind":"party_chat","partyId":"p"})", PartyChat{"p", std::nullopt}},
        {R"(["party_chat","p",null])", PartyChat{"p", std::nullopt}},
        {R"({"kind":"send_party_message","partyId":"p","text":""})", SendPartyMessage{"p", ""}},
        {R"({"kind":"party_invitation","invitationId":""})", PartyInvitation{""}},
        {R"({"kind":"decline_party_invitation","invitationId":"","version":0})", DeclinePartyInvitation{"", 0}},
    });
    expect_refused({
        R"({"kind":"invite_to_party","playerIds":null})",
        R"({"kind":"invite_to_party","playerIds":"a"})",
        R"({"kind":"invite_to_party","playerIds":["a",1]})",
        R"({"kind":"invite_to_party"})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":{"partyId":"p"}})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":{"partyId":"p","version":2,"x":1}})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":{"partyId":"p","version":2,"version":2}})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":["p"]})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":["p",2,3]})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":true})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":"p"})",
        R"({"kind":"accept_party_invitation","invitationId":"i","version":1,"leave":{"partyId":"p","version":-1}})",
        R"(["accept_party_invitation","i",1])",
        R"({"kind":"join_friend_party","playerId":"p"})",
        R"({"kind":"join_friend_party","playerId":"p","leave":null})",
        R"({"kind":"join_friend_party","playerId":"p","leave":0})",
        R"({"kind":"join_friend_party","playerId":"p","leave":{"partyId":"p","version":1}})",
        R"(["set_party_activity",null,null])",
        R"(["set_party_activity"])",
        R"(["party_chat","p"])",
        R"({"kind":"party","partyId":"p","playerIds":["a"]})",
        R"({"kind":"party","partyid":"p"})",
        R"({"kind":"party","partyId":"p","partyId":"p"})",
    });
}

TEST(SocialActionReading, MessagesNotificationsReportsAndConsent) {
    expect_accepted({
        {R"({"kind":"thread","playerId":"p"})", Thread{"p", std::nullopt}},
        {R"({"kind":"thread","playerId":"p","cursor":null})", Thread{"p", std::nullopt}},
        {R"(["thread","p",null])", Thread{"p", std::nullopt}},
        {R"(["thread","p",""])", Thread{"p", ""}},
        {R"({"kind":"notifications"})", Notifications{std::nullopt}},
        {R"(["notifications",null])", Notifications{std::nullopt}},
        {R"({"kind":"send_message","playerId":"p","text":""})", SendMessage{"p", ""}},
        {R"({"kind":"retry_message","id":""})", RetryMessage{""}},
        {R"({"kind":"report","target":{"kind":"idea","id":"i"},"reason":"r"})",
         Report{{ReportTargetKind::idea, "i"}, "r", std::nullopt}},
        {R"({"kind":"report","target":{"id":"i","kind":"idea"},"reason":"r","details":null})",
         Report{{ReportTargetKind::idea, "i"}, "r", std::nullopt}},
        {R"({"kind":"report","target":["idea","i"],"reason":"r"})",
         Report{{ReportTargetKind::idea, "i"}, "r", std::nullopt}},
        {R"({"kind":"report","target":{"kind":{"user":null},"id":"u"},"reason":""})",
         Report{{ReportTargetKind::user, "u"}, "", std::nullopt}},
        {R"({"kind":"report","target":{"kind":{"user":{}},"id":"u"},"reason":"r","details":""})",
         Report{{ReportTargetKind::user, "u"}, "r", ""}},
        {R"(["report",["comment","c"],"r","d"])", Report{{ReportTargetKind::comment, "c"}, "r", "d"}},
        {R"({"kind":"decide_consent","requestId":"r","decision":{"decline":{}}})",
         DecideConsent{"r", ConsentDecision::decline}},
        {R"(["set_game_microphone","g",false,-1])", SetGameMicrophone{"g", false, -1}},
    });
    expect_refused({
        R"({"kind":"thread","cursor":"c"})",
        R"(["thread","p"])",
        R"(["notifications"])",
        R"({"kind":"send_message","playerId":"p","text":"t","cursor":null})",
        R"({"kind":"discard_message","id":"m","playerId":"p"})",
        R"({"kind":"report","target":{"kind":"Idea","id":"i"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":"video","id":"i"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":null,"id":"i"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":"idea"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":"idea","id":"i","reason":"r"},"reason":"r"})",
        R"({"kind":"report","target":"idea","reason":"r"})",
        R"({"kind":"report","target":["idea"],"reason":"r"})",
        R"({"kind":"report","target":null,"reason":"r"})",
        R"({"kind":"report","target":{"kind":{"user":1},"id":"u"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":{},"id":"u"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":{"user":null,"game":null},"id":"u"},"reason":"r"})",
        R"({"kind":"report","target":{"kind":"idea","id":"i"}})",
        R"(["report",["idea","i"],"r"])",
        R"({"kind":"set_game_microphone","gameId":"g","on":true})",
        R"({"kind":"game_microphone","gameId":"g","on":true})",
    });
}

}  // namespace
}  // namespace vantor::social
