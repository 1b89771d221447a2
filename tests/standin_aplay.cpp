// A stand-in for aplay that records instead of playing, into the folder
// STANDIN_DIR: args (one a line), pipefds (its other descriptors on that
// pipe), pid (once it reads), audio (its input up to end-of-file),
// children ("exit N" or "signal N" for each child reaped then: the
// producer) and, last, done.  STANDIN_BYTES=N: it reads at most N bytes,
// like a player that stops early; STANDIN_HOLD=PATH: it waits for PATH
// before it ends.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static const char *folder;

[[noreturn]] static void fail(const char *what)
{
    fprintf(stderr, "standin aplay: %s: %s\n", what, strerror(errno));
    exit(3);
}

// Two at a time, for rename.
static const char *pathOf(const char *name)
{
    static char paths[2][PATH_MAX];
    static int turn;
    char *path = paths[turn ^= 1];
    if (snprintf(path, PATH_MAX, "%s/%s", folder, name) >= PATH_MAX)
        fail(name);
    return path;
}

static FILE *record(const char *name)
{
    FILE *f = fopen(pathOf(name), "w");
    if (f == nullptr)
        fail(name);
    return f;
}

static int pipeSharers()
{
    struct stat in, st;
    int sharers = 0;
    if (fstat(0, &in) != 0 || !S_ISFIFO(in.st_mode))
        return 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        fail("/proc/self/fd");
    while (dirent *e = readdir(d)) {
        const int fd = atoi(e->d_name);
        if (e->d_name[0] != '.' && fd != 0 && fd != dirfd(d) && fstat(fd, &st) == 0 &&
            st.st_dev == in.st_dev && st.st_ino == in.st_ino)
            ++sharers;
    }
    closedir(d);
    return sharers;
}

static void recordInput(long long limit)
{
    FILE *f = record("audio");
    static char chunk[65536];
    for (long long total = 0; total < limit;) {
        const ssize_t n = read(0, chunk, (size_t)std::min<long long>(limit - total, sizeof chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("reading standard input");
        if (n == 0)
            break;
        fwrite(chunk, 1, (size_t)n, f);
        total += n;
    }
    fclose(f);
    close(0);
}

static void recordChildren()
{
    FILE *f = record("children");
    int status;
    pid_t pid;
    while ((pid = wait(&status)) > 0 || (pid < 0 && errno == EINTR)) {
        if (pid < 0)
            continue;
        if (WIFEXITED(status))
            fprintf(f, "exit %d\n", WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            fprintf(f, "signal %d\n", WTERMSIG(status));
    }
    fclose(f);
}

int main(int argc, char *argv[])
{
    folder = getenv("STANDIN_DIR");
    if (folder == nullptr) {
        fprintf(stderr, "standin aplay: STANDIN_DIR is not set\n");
        return 2;
    }
    FILE *f = record("args");
    for (int i = 0; i < argc; ++i)
        fprintf(f, "%s\n", argv[i]);
    fclose(f);
    f = record("pipefds");
    fprintf(f, "%d\n", pipeSharers());
    fclose(f);
    // Written whole under another name first: a test waits for pid and reads it at once.
    f = record("pid.new");
    fprintf(f, "%d\n", (int)getpid());
    if (fclose(f) != 0 || rename(pathOf("pid.new"), pathOf("pid")) != 0)
        fail("pid");
    const char *bytes = getenv("STANDIN_BYTES");
    recordInput(bytes != nullptr ? atoll(bytes) : LLONG_MAX);
    recordChildren();
    const char *hold = getenv("STANDIN_HOLD");
    for (int tries = 0; hold != nullptr && tries < 3000 && access(hold, F_OK) != 0; ++tries)
        usleep(10000);
    fclose(record("done"));
    return 0;
}
