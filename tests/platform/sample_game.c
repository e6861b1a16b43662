/* The sample game of the seeded local platform: a native program that the
 * seeded release carries where its executable is. It prints a line, then
 * runs until it is stopped (SIGTERM, SIGINT) or for N seconds: the first
 * argument, else VANTOR_SAMPLE_GAME_SECONDS, else 60 (the daemon starts it
 * with neither). It exits 0 either way. */

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stopped = 0;

static void on_stop(int signal_number) {
    (void)signal_number;
    stopped = 1;
}

/* Whole seconds from 0 to a day; -1 for anything else. */
static long seconds_of(const char* text) {
    if (text == NULL || *text == '\0') return -1;
    char* end = NULL;
    long value = strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 86400) return -1;
    return value;
}

int main(int argc, char** argv) {
    long seconds = 60;
    const char* given = argc > 1 ? argv[1] : getenv("VANTOR_SAMPLE_GAME_SECONDS");
    if (given != NULL) {
        seconds = seconds_of(given);
        if (seconds < 0) {
            fprintf(stderr, "sample game: not a number of seconds: %s\n", given);
            return 2;
        }
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_stop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);

    printf("Sample Game is running (for %ld seconds)\n", seconds);
    fflush(stdout);
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += seconds;
    while (!stopped) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) break;
        struct timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    printf("Sample Game %s\n", stopped ? "was stopped" : "ended");
    return 0;
}
