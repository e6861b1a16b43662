/*
 * Ties the release structs to their JSON keys, sums the bytes an installation brings and cuts an
 * offer down to its installation. Each table function is chosen by its Tag argument and returns a
 * function-local static, so its table is built once, on first use, and the reference stays good
 * for the rest of the run. The tables nest as the structs do: a receipt holds a runtime, which
 * holds a template with its products.
 */
#include "library/release_records.h"

namespace vantor::library {

using namespace json;

// The quoted names are the outside form, used by the platform and the journal: a C++ member can be
// renamed freely, but a changed string no longer matches records already written.
const RecordSpec& json_record(Tag<Product>) {
    static const RecordSpec spec = record<Product>(
        "Product", UnknownKeys::skip,
        {field<&Product::key>("key"), field<&Product::manifest_sha256>("manifestSha256"),
         field<&Product::archive_sha256>("archiveSha256"), field<&Product::archive_size_bytes>("archiveSizeBytes"),
         field<&Product::executable_path>("executablePath"), field<&Product::executable_sha256>("executableSha256")});
    return spec;
}

const RecordSpec& json_record(Tag<Template>) {
    static const RecordSpec spec =
        record<Template>("Template", UnknownKeys::skip,
                         {field<&Template::template_set_id>("templateSetId"),
                          field<&Template::vantor_version>("vantorVersion"), field<&Template::source_sha>("sourceSha"),
                          field<&Template::index_sha256>("indexSha256"), field<&Template::products>("products")});
    return spec;
}

const RecordSpec& json_record(Tag<ExportStamp>) {
    static const RecordSpec spec = record<ExportStamp>(
        "ExportStamp", UnknownKeys::skip,
        {field<&ExportStamp::schema>("schema"), field<&ExportStamp::vantor_version>("vantorVersion"),
         field<&ExportStamp::engine_sha>("engineSha")});
    return spec;
}

const RecordSpec& json_record(Tag<Runtime>) {
    static const RecordSpec spec =
        record<Runtime>("Runtime", UnknownKeys::skip,
                        {field<&Runtime::template_>("template"), field<&Runtime::export_stamp>("exportStamp")});
    return spec;
}

// A missing audience keeps the struct's initial "public"; the other keys are required. Values are
// not judged here, so an empty game id or a size of 0 reads fine and is left to the release check.
const RecordSpec& json_record(Tag<Receipt>) {
    static const RecordSpec spec = record<Receipt>(
        "Receipt", UnknownKeys::skip,
        {field<&Receipt::audience>("audience", Presence::defaulted), field<&Receipt::environment_id>("environmentId"),
         field<&Receipt::game_id>("gameId"), field<&Receipt::release_id>("releaseId"),
         field<&Receipt::build_id>("buildId"), field<&Receipt::qualification_id>("qualificationId"),
         field<&Receipt::config_revision_id>("configRevisionId"), field<&Receipt::execution_mode>("executionMode"),
         field<&Receipt::platform>("platform"), field<&Receipt::client_sha256>("clientSha256"),
         field<&Receipt::client_size>("clientSize"), field<&Receipt::runtime>("runtime")});
    return spec;
}

const RecordSpec& json_record(Tag<Download>) {
    static const RecordSpec spec =
        record<Download>("Download", UnknownKeys::refuse,
                         {field<&Download::game_id>("gameId"), field<&Download::version_id>("versionId"),
                          field<&Download::label>("label"), field<&Download::platform>("platform"),
                          field<&Download::file_name>("fileName"), field<&Download::size_bytes>("sizeBytes"),
                          field<&Download::sha256>("sha256")});
    return spec;
}

const RecordSpec& json_record(Tag<ProgramClient>) {
    static const RecordSpec spec = record<ProgramClient>(
        "ProgramClient", UnknownKeys::skip,
        {field<&ProgramClient::entry>("entry"), field<&ProgramClient::executable>("executable"),
         field<&ProgramClient::architectures>("architectures"), field<&ProgramClient::host_interface>("hostInterface"),
         field<&ProgramClient::inventory_sha256>("inventorySha256"),
         field<&ProgramClient::evidence_level>("evidenceLevel")});
    return spec;
}

const RecordSpec& json_record(Tag<ProgramRelease>) {
    static const RecordSpec spec = record<ProgramRelease>(
        "ProgramRelease", UnknownKeys::skip,
        {field<&ProgramRelease::audience>("audience", Presence::defaulted),
         field<&ProgramRelease::environment_id>("environmentId"), field<&ProgramRelease::game_id>("gameId"),
         field<&ProgramRelease::release_id>("releaseId"), field<&ProgramRelease::build_id>("buildId"),
         field<&ProgramRelease::qualification_id>("qualificationId"),
         field<&ProgramRelease::config_revision_id>("configRevisionId"),
         field<&ProgramRelease::execution_mode>("executionMode"), field<&ProgramRelease::platform>("platform"),
         field<&ProgramRelease::client_sha256>("clientSha256"), field<&ProgramRelease::client_size>("clientSize"),
         field<&ProgramRelease::program>("program")});
    return spec;
}

// No tag is written, so the keys alone decide the form. An object with program but no runtime
// fails as a Receipt, fails as a Download for want of versionId, and is read as a ProgramRelease;
// one with both would stop at Receipt, which skips program as unknown.
const UntaggedSpec& json_untagged(Tag<Installation>) {
    static const UntaggedSpec spec = untagged<&Installation::form>("Installation");
    return spec;
}

// The visitor needs an overload for each form, so one added to the variant without it fails to
// compile. A receipt with client_size 700 and an archive of 300 gives 1000; a program release with
// client_size 700 gives 700.
std::uint64_t Installation::download_bytes() const {
    struct Bytes {
        std::uint64_t operator()(const Receipt& r) const {
            // Reading does not check the list's length, so an unjudged receipt may have no
            // product. front() would then be undefined; the client's size alone is counted.
            const auto& products = r.runtime.template_.products;
            // An accepted receipt has exactly one product.
            return r.client_size + (products.empty() ? 0 : products.front().archive_size_bytes);
        }
        std::uint64_t operator()(const Download& d) const { return d.size_bytes; }
        std::uint64_t operator()(const ProgramRelease& p) const { return p.client_size; }
    };
    return std::visit(Bytes{}, form);
}

const RecordSpec& json_record(Tag<Delivery>) {
    static const RecordSpec spec = record<Delivery>(
        "Delivery", UnknownKeys::skip,
        {field<&Delivery::url>("url"), with_codec(field<&Delivery::expires_at>("expiresAt"), &codecs::rfc3339_string)});
    return spec;
}

const RecordSpec& json_record(Tag<NativeHost>) {
    static const RecordSpec spec = record<NativeHost>(
        "NativeHost", UnknownKeys::skip,
        {field<&NativeHost::composition_id>("compositionId"), field<&NativeHost::schema_sha256>("schemaSha256"),
         field<&NativeHost::protocol_version>("protocolVersion")});
    return spec;
}

const RecordSpec& json_record(Tag<Native>) {
    static const RecordSpec spec = record<Native>("Native", UnknownKeys::skip, {field<&Native::host>("host")});
    return spec;
}

// An unknown name, say "strict", reads as enforced instead of failing the whole answer. Absence is
// a different state, held by the std::optional around the value in the offers.
const EnumSpec& json_enum(Tag<RuntimeSandbox>) {
    static const EnumSpec spec =
        enum_spec_with_fallback(enum_names<RuntimeSandbox>({{RuntimeSandbox::reviewed, "reviewed"},
                                                            {RuntimeSandbox::trusted, "trusted"},
                                                            {RuntimeSandbox::enforced, "enforced"}}),
                                RuntimeSandbox::enforced);
    return spec;
}

// The download sits under its own key and is not flattened like the other two offers: its table
// refuses unknown keys, and delivery beside them would be one.
const RecordSpec& json_record(Tag<Offered>) {
    static const RecordSpec spec =
        record<Offered>("Offered", UnknownKeys::skip,
                        {field<&Offered::store_download>("storeDownload"), field<&Offered::delivery>("delivery"),
                         field<&Offered::runtime_sandbox>("runtimeSandbox", Presence::defaulted)});
    return spec;
}

// Flattening works because Receipt's table skips keys it does not know, such as artifactDelivery
// in the same object. A missing playerPermissions leaves the list empty.
const FlattenedSpec& json_flattened(Tag<Acquired>) {
    static const FlattenedSpec spec = flattened<&Acquired::receipt>(
        "Acquired",
        {field<&Acquired::native>("native"), field<&Acquired::artifact_delivery>("artifactDelivery"),
         field<&Acquired::runtime_delivery>("runtimeDelivery"), field<&Acquired::runtime_sandbox>("runtimeSandbox"),
         field<&Acquired::player_permissions>("playerPermissions", Presence::defaulted)});
    return spec;
}

const FlattenedSpec& json_flattened(Tag<OfferedProgram>) {
    static const FlattenedSpec spec = flattened<&OfferedProgram::release>(
        "OfferedProgram", {field<&OfferedProgram::artifact_delivery>("artifactDelivery"),
                           field<&OfferedProgram::runtime_sandbox>("runtimeSandbox")});
    return spec;
}

// Acquired, Offered and OfferedProgram here are the namespace's answer structs, not the aliases of
// the same names inside Installation. Deliveries, sandbox rating and player permissions are
// dropped, so two answers that differ just in a delivery's expiry give equal installations.
Installation installation_of(const Offer& offer) {
    struct Part {
        Installation operator()(const Acquired& a) const { return {a.receipt}; }
        Installation operator()(const Offered& o) const { return {o.store_download}; }
        Installation operator()(const OfferedProgram& p) const { return {p.release}; }
    };
    return std::visit(Part{}, offer);
}

}  // namespace vantor::library
