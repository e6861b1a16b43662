#include "host/launch/records.h"

#include "json/source.h"

namespace vantor::launch {

using namespace json;

namespace {

constexpr auto kDefaulted = Presence::defaulted;

// A launch pin's half: text, never empty when given.
const Codec& pin_text() {
    static const Codec codec{[](Source& source, void* out) -> Status {
                                 if (auto ok = codecs::text().read(source, out); !ok) return ok;
                                 if (static_cast<std::string*>(out)->empty())
                                     return std::unexpected(source.error("empty launch pin"));
                                 return {};
                             },
                             codecs::text().write, codecs::text().is_absent, codecs::text().is_empty};
    return codec;
}

}  // namespace

LaunchPayload::~LaunchPayload() {
    join_grant.ticket.clear();
    client_artifact.uri.clear();
    allocation.endpoint.host.clear();
}

const RecordSpec& json_record(Tag<Principal>) {
    static const RecordSpec spec = record<Principal>("Principal", kRefuse, {field<&Principal::user_id>("userId")});
    return spec;
}

const RecordSpec& json_record(Tag<Game>) {
    static const RecordSpec spec =
        record<Game>("Game", kRefuse, {field<&Game::game_id>("gameId"), field<&Game::game_slug>("gameSlug")});
    return spec;
}

const RecordSpec& json_record(Tag<Endpoint>) {
    static const RecordSpec spec = record<Endpoint>("Endpoint", kRefuse,
                                                    {field<&Endpoint::host>("host"), field<&Endpoint::port>("port"),
                                                     field<&Endpoint::web_url>("webUrl", kDefaulted)});
    return spec;
}

const RecordSpec& json_record(Tag<Allocation>) {
    static const RecordSpec spec = record<Allocation>(
        "Allocation", kRefuse,
        {field<&Allocation::build_id>("buildId"), field<&Allocation::release_id>("releaseId"),
         field<&Allocation::world_id>("worldId"), field<&Allocation::session_id>("sessionId"),
         field<&Allocation::connection_generation>("connectionGeneration"), field<&Allocation::endpoint>("endpoint")});
    return spec;
}

const RecordSpec& json_record(Tag<Grant>) {
    static const RecordSpec spec = record<Grant>("Grant", kRefuse, {field<&Grant::ticket>("ticket")});
    return spec;
}

const RecordSpec& json_record(Tag<Artifact>) {
    static const RecordSpec spec =
        record<Artifact>("Artifact", kRefuse,
                         {field<&Artifact::uri>("uri"), field<&Artifact::sha256>("sha256"),
                          with_codec(field<&Artifact::composition_id>("compositionId", kDefaulted), &pin_text),
                          with_codec(field<&Artifact::schema_hash>("schemaHash", kDefaulted), &pin_text)});
    return spec;
}

const RecordSpec& json_record(Tag<LaunchPayload>) {
    using P = LaunchPayload;
    static const RecordSpec spec = record<P>(
        "LaunchPayload", kRefuse,
        {field<&P::v>("v"), field<&P::type>("type"), field<&P::aud>("aud"), field<&P::receipt_id>("receiptId"),
         field<&P::principal>("principal"), field<&P::game>("game"), field<&P::allocation>("allocation"),
         field<&P::join_grant>("joinGrant"), field<&P::client_artifact>("clientArtifact"),
         field<&P::issued_at>("issuedAt"), field<&P::expires_at>("expiresAt")});
    return spec;
}

Result<LaunchPayload> parse_launch_payload(std::string_view text) {
    return read_text<LaunchPayload>(text, {.dialect = &kTextDialect});
}

}  // namespace vantor::launch
