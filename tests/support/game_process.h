#pragma once
// The game executable as a process of its own, for tests of what happens
// between two games: run to its end with its output kept, or kept running
// on a console fed line by line through its standard input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ot::test {

// The environment of this process with `changes` made: a value sets the
// variable, nullopt removes it. OVERTAKE_QUIET_LOG=1 unless changed.
inline std::vector<std::string> environmentWith(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::optional<std::string>> all = {{"OVERTAKE_QUIET_LOG", "1"}};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos && !all.count(entry.substr(0, eq)))
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) all[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : all)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

struct GameExit {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;  // standard output
    std::string err;  // standard error
};

class GameProcess {
public:
    // Starts the game with `args`; its standard input is a pipe this object
    // writes (see send), its standard output and error are read at the end.
    explicit GameProcess(const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env = {}) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes for the game");
        std::vector<std::string> argv{OVERTAKE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envv = environmentWith(env);
        std::vector<char*> argp, envp;
        for (auto& a : argv) argp.push_back(a.data());
        for (auto& e : envv) envp.push_back(e.data());
        argp.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {in_, out_, err_})
            if (fd >= 0) ::close(fd);
    }

    // Writes `line` and a newline to the game's standard input.
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line of standard output; nullopt when the game closed it or
    // none came within 60 s.
    std::optional<std::string> readLine() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
                std::string line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void kill(int signal) { ::kill(pid_, signal); }
    // Closes standard input and waits for the game to end.
    GameExit wait() {
        ::close(in_);
        in_ = -1;
        GameExit exit;
        exit.out = pending_;
        drain(exit.out, exit.err);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        exit.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit;
    }

private:
    // Reads both pipes to their ends, whichever the game writes first.
    void drain(std::string& out, std::string& err) {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        std::string* text[2] = {&out, &err};
        int open = 2;
        while (open > 0) {
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            for (int i = 0; i < 2; ++i) {
                if (p[i].fd < 0 || p[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    p[i].fd = -1;
                    --open;
                    continue;
                }
                text[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string pending_;
};

// The game run to its end with `args` and nothing on its standard input.
inline GameExit runGame(const std::vector<std::string>& args,
                        const std::map<std::string, std::optional<std::string>>& env = {}) {
    return GameProcess(args, env).wait();
}

}  // namespace ot::test
