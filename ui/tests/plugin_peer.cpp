// A second start of a program, for the plugin tests:
//   ui_plugin_peer instance IDENTIFIER [ARG...]
// tries to become the first instance of IDENTIFIER and prints "primary",
// or hands [its path, ARG...] and its working directory to the running one
// and prints "handed-over".
//   ui_plugin_peer serve IDENTIFIER MAX_DESCRIPTORS
// becomes the first instance with that descriptor limit, prints "primary",
// then "got ARG..." for each hand-over, until its standard input ends.

#include <glib-unix.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/single_instance.h"

namespace {

int serve(const char* identifier, const char* max_descriptors) {
    using namespace vantor::framework;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::strtoul(max_descriptors, nullptr, 10);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    auto result = SingleInstance::acquire(identifier, {}, [](const InstanceArguments& a) {
        std::string line = "got";
        for (std::size_t i = 1; i < a.args.size(); ++i) line += " " + a.args[i];
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!result || !std::holds_alternative<std::unique_ptr<SingleInstance>>(*result)) return 1;
    std::printf("primary\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(
        0, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint fd, GIOCondition, gpointer data) -> gboolean {
            char buffer[64];
            if (::read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantor::framework;
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0) return serve(argv[2], argv[3]);
    if (argc < 3 || std::strcmp(argv[1], "instance") != 0) {
        std::fprintf(stderr,
                     "usage: ui_plugin_peer instance IDENTIFIER [ARG...]\n"
                     "       ui_plugin_peer serve IDENTIFIER MAX_DESCRIPTORS\n");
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
