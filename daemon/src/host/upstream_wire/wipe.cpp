#include "host/upstream_wire/wipe.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include "host/upstream_wire/json_build.h"

namespace vantor::upstream_wire {
namespace {

namespace pb = google::protobuf;

// Reflection hands out the stored text read-only; the wipe writes into that
// very storage. A text that is already empty may be the shared default and
// is left alone.
void wipe_stored(const std::string& stored) {
    if (stored.empty()) return;
    wipe_text(const_cast<std::string&>(stored));
}

}  // namespace

void wipe_message(pb::Message& message) {
    const pb::Descriptor* descriptor = message.GetDescriptor();
    const pb::Reflection* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const pb::FieldDescriptor* field = descriptor->field(i);
        if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_STRING) {
            std::string scratch;
            if (field->is_repeated()) {
                for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                    wipe_stored(reflection->GetRepeatedStringReference(message, field, j, &scratch));
            } else if (reflection->HasField(message, field) || !field->has_presence()) {
                wipe_stored(reflection->GetStringReference(message, field, &scratch));
            }
        } else if (field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int j = 0; j < reflection->FieldSize(message, field); ++j)
                    wipe_message(*reflection->MutableRepeatedMessage(&message, field, j));
            } else if (reflection->HasField(message, field)) {
                wipe_message(*reflection->MutableMessage(&message, field));
            }
        }
    }
    message.Clear();
}

}  // namespace vantor::upstream_wire
