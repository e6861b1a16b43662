/* The mod's launcher and its Java in the stand-in's synthetic runtimes: one
 * program under two names.
 *
 * As prismlauncher.exe it checks its arguments ("--dir" DIR "--launch"
 * "vantor-quillrock"), reads JavaPath from DIR/instances/vantor-quillrock/
 * instance.cfg, gives that program its owner-execute bit, starts it with
 * the number of seconds in DIR/java-seconds (5 when the file is missing),
 * stays a second, as the real launcher stays with its game, and exits;
 * with DIR/no-java present it starts nothing and exits at once. With
 * DIR/hold-init present it first opens its parent's descriptor 4 (a job's
 * pipe from the daemon, which ends the job when its last writer closes) for
 * writing, and its Java keeps it: what only a root launcher may do. It exits
 * 2 on wrong arguments and 3 when Java cannot be started.
 *
 * As javaw.exe (any other name) it sleeps the seconds of its first argument
 * and exits 0. */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int ends_with(const char* text, const char* suffix) {
    size_t a = strlen(text), b = strlen(suffix);
    return a >= b && strcmp(text + a - b, suffix) == 0;
}

static int exists(const char* dir, const char* name) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", dir, name);
    return access(path, F_OK) == 0;
}

int main(int argc, char** argv) {
    if (!ends_with(argv[0], "prismlauncher.exe")) {
        sleep(argc > 1 ? (unsigned)atoi(argv[1]) : 2);
        return 0;
    }
    if (argc != 5 || strcmp(argv[1], "--dir") != 0 || strcmp(argv[3], "--launch") != 0 ||
        strcmp(argv[4], "vantor-quillrock") != 0)
        return 2;
    const char* dir = argv[2];
    if (exists(dir, "no-java")) return 0;
    if (exists(dir, "hold-init")) {
        char held[64];
        snprintf(held, sizeof held, "/proc/%d/fd/4", (int)getppid());
        if (open(held, O_WRONLY) < 0) return 4;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/instances/vantor-quillrock/instance.cfg", dir);
    FILE* config = fopen(path, "r");
    if (config == NULL) return 3;
    char line[4096];
    char java[4096] = "";
    while (fgets(line, sizeof line, config) != NULL) {
        if (strncmp(line, "JavaPath=", 9) == 0) {
            snprintf(java, sizeof java, "%s", line + 9);
            java[strcspn(java, "\r\n")] = '\0';
        }
    }
    fclose(config);
    char seconds[32] = "5";
    snprintf(path, sizeof path, "%s/java-seconds", dir);
    FILE* wanted = fopen(path, "r");
    if (wanted != NULL) {
        if (fgets(seconds, sizeof seconds, wanted) == NULL) strcpy(seconds, "5");
        seconds[strcspn(seconds, "\r\n")] = '\0';
        fclose(wanted);
    }
    struct stat st;
    if (java[0] == '\0' || stat(java, &st) != 0 || chmod(java, st.st_mode | S_IXUSR) != 0) return 3;
    pid_t child = fork();
    if (child < 0) return 3;
    if (child == 0) {
        execl(java, java, seconds, (char*)NULL);
        _exit(127);
    }
    sleep(1);
    return 0;
}
