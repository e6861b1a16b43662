/* The hosted game of host_path_bench: a client of its own Player Host,
 * started by the daemon as any game is. It asks its host for GET
 * "/v1/status" once, starts a minimal HTTP responder (a process of its own,
 * one connection at a time: read the head, write the same answer bytes,
 * close) on a Unix socket beside it, then times both, rounds interleaved and
 * their order alternated: 1 client (each round trip timed) and 16 clients at
 * once (throughput). Every answer must be the first answer's bytes.
 *
 * "bench.txt" beside the executable holds: rounds, requests of the one
 * client, requests of each of the 16 clients. One line per batch goes to
 * standard output (the daemon's game log), then "done"; then it waits to be
 * stopped. */

#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#define MAX_CLIENTS 16
#define ANSWER_CAP 65536

static const char kRequest[] = "GET /v1/status HTTP/1.1\r\nHost: game\r\n\r\n";
static char g_answer[ANSWER_CAP];
static size_t g_answer_size;

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int connect_to(const char* path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    while (connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        if (errno == EINTR) continue;
        close(fd);
        return -1;
    }
    return fd;
}

static int write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        bytes += n;
        size -= (size_t)n;
    }
    return 0;
}

/* One exchange: the request, then the answer up to the server's close. The
 * answer's size, or -1. */
static long ask(const char* path, char* into, size_t cap) {
    int fd = connect_to(path);
    if (fd < 0) return -1;
    if (write_all(fd, kRequest, sizeof kRequest - 1) != 0) {
        close(fd);
        return -1;
    }
    size_t got = 0;
    for (;;) {
        ssize_t n = recv(fd, into + got, cap - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return -1;
        }
        if (n == 0) break;
        got += (size_t)n;
        if (got == cap) break;
    }
    close(fd);
    return (long)got;
}

static int same_answer(const char* bytes, long size) {
    return size == (long)g_answer_size && memcmp(bytes, g_answer, g_answer_size) == 0;
}

/* The anchor: accept, read the head up to its empty line, write the answer,
 * close; one connection at a time, as daemon_bench_echo's http mode. */
static void serve_minimal(int listener) {
    char head[16384];
    for (;;) {
        int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (fd < 0) continue;
        size_t got = 0;
        int complete = 0;
        while (got < sizeof head) {
            ssize_t n = recv(fd, head + got, sizeof head - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += (size_t)n;
            if (memmem(head, got, "\r\n\r\n", 4) != NULL) {
                complete = 1;
                break;
            }
        }
        if (complete) write_all(fd, g_answer, g_answer_size);
        close(fd);
    }
}

static pid_t start_minimal(const char* path) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    unlink(path);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 64) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        serve_minimal(listener);
        _exit(0);
    }
    close(listener);
    return pid;
}

struct Client {
    const char* path;
    int requests;
    double* round_trips; /* one per request, or NULL */
    int errors;
};

static void* run_client(void* argument) {
    struct Client* client = argument;
    char* answer = malloc(ANSWER_CAP);
    for (int i = 0; i < client->requests; ++i) {
        double start = now_us();
        long size = ask(client->path, answer, ANSWER_CAP);
        if (client->round_trips) client->round_trips[i] = now_us() - start;
        if (!same_answer(answer, size)) ++client->errors;
    }
    free(answer);
    return NULL;
}

static int compare_doubles(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* One batch of `clients` clients of `requests` each, on one line. */
static void batch(int round, const char* target, const char* path, int clients, int requests) {
    struct Client each[MAX_CLIENTS];
    pthread_t threads[MAX_CLIENTS];
    double* round_trips = clients == 1 ? calloc((size_t)requests, sizeof(double)) : NULL;
    for (int i = 0; i < clients; ++i) {
        each[i] = (struct Client){.path = path, .requests = requests, .round_trips = round_trips, .errors = 0};
    }
    double start = now_us();
    for (int i = 0; i < clients; ++i) pthread_create(&threads[i], NULL, run_client, &each[i]);
    int errors = 0;
    for (int i = 0; i < clients; ++i) {
        pthread_join(threads[i], NULL);
        errors += each[i].errors;
    }
    double seconds = (now_us() - start) / 1e6;
    double median = 0;
    if (round_trips) {
        qsort(round_trips, (size_t)requests, sizeof(double), compare_doubles);
        median = round_trips[requests / 2];
        free(round_trips);
    }
    printf("round=%d target=%s clients=%d requests=%d seconds=%.6f per_second=%.1f round_trip_us=%.1f errors=%d\n",
           round, target, clients, clients * requests, seconds, clients * requests / seconds, median, errors);
    fflush(stdout);
}

int main(int argc, char** argv) {
    (void)argc;
    signal(SIGPIPE, SIG_IGN);
    const char* host = getenv("VANTOR_PLAYER_HOST_SOCKET");
    if (host == NULL) {
        puts("error=no socket");
        return 1;
    }
    char here[4096];
    ssize_t length = readlink("/proc/self/exe", here, sizeof here - 1);
    if (length <= 0) return 1;
    here[length] = 0;
    *strrchr(here, '/') = 0;
    char config[4200];
    snprintf(config, sizeof config, "%s/bench.txt", here);
    int rounds = 5, single = 500, each = 250;
    FILE* file = fopen(config, "r");
    if (file) {
        if (fscanf(file, "%d %d %d", &rounds, &single, &each) != 3) return 1;
        fclose(file);
    }
    long size = ask(host, g_answer, sizeof g_answer);
    if (size <= 12 || memcmp(g_answer, "HTTP/1.1 200", 12) != 0) {
        printf("error=status answer\n");
        fflush(stdout);
        pause();
        return 1;
    }
    g_answer_size = (size_t)size;
    printf("answer_bytes=%ld\n", size);
    char minimal[128];
    snprintf(minimal, sizeof minimal, "/tmp/host-path-anchor-%d.sock", (int)getpid());
    if (start_minimal(minimal) < 0) {
        puts("error=anchor");
        return 1;
    }
    (void)argv;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int host_first = round % 2 == 0;
            const int is_host = host_first ? turn == 0 : turn == 1;
            const char* target = is_host ? "host" : "minimal";
            const char* path = is_host ? host : minimal;
            batch(round, target, path, 1, single);
            batch(round, target, path, MAX_CLIENTS, each);
        }
    }
    unlink(minimal);
    puts("done");
    fflush(stdout);
    for (;;) pause();
}
