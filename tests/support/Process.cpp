/*
 * Starts a program with posix_spawnp, collects its standard output and error through two pipes,
 * and reports how it ended. The public functions all lead to Run, which sets up the pipes, spawns
 * the child, closes its own write ends, lets Drain read until both pipes end, and then reaps the
 * child. Drain also watches the deadline and sends the optional SIGINT, while Run does the killing
 * after a timeout.
 */
#include "support/Process.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include <signal.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qeltest {
namespace {

// Owns both ends of a pipe. Closing sets the descriptor to -1, so an end closed early isn't closed
// again by the destructor.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of spawned programs; a stray copy of a write
        // end would hold back end of file.
        if (pipe2(m_fd.data(), O_CLOEXEC) != 0) m_fd = {-1, -1};
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool Ok() const { return m_fd[0] >= 0; }
    int Read() const { return m_fd[0]; }
    int Write() const { return m_fd[1]; }
    void CloseRead() { Close(m_fd[0]); }
    void CloseWrite() { Close(m_fd[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    std::array<int, 2> m_fd;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

using Clock = std::chrono::steady_clock;

// SIGINT to the child once its standard error holds `when`.
struct Interrupt {
    pid_t pid;
    const std::string& when;
};

// Reads both pipes until both are closed, so that neither can fill up and
// block the child; false when the deadline passed first.
bool Drain(Pipe& out, Pipe& err, ProcessResult& result, std::optional<Clock::time_point> deadline,
           std::optional<Interrupt> interrupt) {
    std::array<pollfd, 2> fds{{{out.Read(), POLLIN, 0}, {err.Read(), POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    std::array<char, 65536> buffer;
    int open = 2;
    while (open > 0) {
        int wait = -1;
        if (deadline) {
            // Rounds up so that 0.3 ms left waits 1 ms; rounding down would report a timeout
            // before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return false;
            wait = int(left.count());
        }
        const int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // Any event leads to a read, including a hang-up, so output still buffered when the
            // child exits is collected before read returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), size_t(n));
                // Searches all the error text so far, so a phrase split between two reads is still
                // found. The interrupted flag stops a second signal.
                if (interrupt && !result.interrupted &&
                    result.err.find(interrupt->when) != std::string::npos) {
                    result.interrupted = kill(interrupt->pid, SIGINT) == 0;
                }
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

ProcessResult Run(const std::vector<std::string>& argv, std::optional<Clock::time_point> deadline,
                  const std::string* interruptWhen = nullptr) {
    ProcessResult result;
    if (argv.empty()) return result;
    Pipe out, err;
    if (!out.Ok() || !err.Ok()) return result;

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 don't inherit close-on-exec, so descriptors 1 and 2 stay open in the
    // child.
    posix_spawn_file_actions_adddup2(actions.Get(), out.Write(), 1);
    posix_spawn_file_actions_adddup2(actions.Get(), err.Write(), 2);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ) != 0) {
        result.err = "cannot run " + argv[0];
        return result;
    }
    // As long as the parent holds a write end, read never reports end of file and Drain would wait
    // forever.
    out.CloseWrite();
    err.CloseWrite();
    std::optional<Interrupt> interrupt;
    if (interruptWhen != nullptr) interrupt.emplace(Interrupt{pid, *interruptWhen});
    if (!Drain(out, err, result, deadline, interrupt)) {
        // The child hasn't been reaped yet, so its pid can't have passed to another process. The
        // waitpid below still has to collect it.
        kill(pid, SIGKILL);
        result.timedOut = true;
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, or one that timed out, gives -1; a normal exit gives its own
    // status, for example 1.
    result.exitCode = WIFEXITED(status) && !result.timedOut ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) { return Run(argv, std::nullopt); }

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    return Run(argv, Clock::now() + limit);
}

ProcessResult RunProcessInterrupted(const std::vector<std::string>& argv, const std::string& when,
                                    std::chrono::milliseconds limit) {
    return Run(argv, Clock::now() + limit, &when);
}

std::string RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(argv);
    if (r.exitCode == 0) return "";
    return r.err.empty() ? "ffmpeg failed (" + std::to_string(r.exitCode) + ")" : r.err;
}

}  // namespace qeltest
