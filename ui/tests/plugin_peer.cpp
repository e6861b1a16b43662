// A second start of a program, for the plugin tests:
//   ui_plugin_peer instance IDENTIFIER [ARG...]
// tries to become the first instance of IDENTIFIER and prints "primary",
// or hands [its path, ARG...] and its working directory to the running one
// and prints "handed-over".

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/single_instance.h"

int main(int argc, char** argv) {
    using namespace vantor::framework;
    if (argc < 3 || std::strcmp(argv[1], "instance") != 0) {
        std::fprintf(stderr, "usage: ui_plugin_peer instance IDENTIFIER [ARG...]\n");
        return 2;
    }
    InstanceArguments own;
    own.args.push_back(argv[0]);
    for (int i = 3; i < argc; ++i) own.args.push_back(argv[i]);
    own.cwd = std::filesystem::current_path().string();
    auto result = SingleInstance::acquire(argv[2], own, {});
    if (!result) {
        std::printf("error: %s\n", result.error().to_string().c_str());
        return 1;
    }
    std::printf("%s\n", std::holds_alternative<SingleInstance::HandedOver>(*result) ? "handed-over" : "primary");
    return 0;
}
