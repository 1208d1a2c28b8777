/*
 * Starts the leaderboard binary with fork and execve, sends its output to a log file and learns
 * its ports by searching that file. The process is polled with waitpid, and whichever method reaps
 * it stores the result in exitCode_. A negative exitCode_ therefore means not yet reaped, and the
 * methods check it before they signal or wait, since a reaped pid may soon belong to another
 * process.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace ot::test {

ServerProcess::ServerProcess(const std::vector<std::string>& args, std::filesystem::path logFile)
    : logFile_(std::move(logFile)) {
    std::vector<std::string> argv{OVERTAKE_LEADERBOARD_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into the strings of argv, which must not change or go away before execve. Both
    // arrays are built before the fork, so the child of a possibly threaded test need not
    // allocate.
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // Servers of tests running at once would all want the metrics' default
    // port: each takes a free one, unless the test's own environment says.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    // The '=' is part of the prefix, so a variable whose name merely starts the same does not
    // count as set.
    const std::string metricsVariable = "OVERTAKE_LEADERBOARD_METRICS_LISTEN=";
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& e) { return e.starts_with(metricsVariable); }))
        environment.push_back(metricsVariable + "127.0.0.1:0");
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Truncating keeps a startup line from an earlier run from being taken for this one's. The
    // descriptor closes on exec, but its dup2 copies stay open as the server's output.
    const int out = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // If execve fails, the child ends with code 127, which the waiting methods then report like
    // any other exit code.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // The test's own signal mask must not leak into the server.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(pointers[0], pointers.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
}

ServerProcess::~ServerProcess() {
    // A failed fork leaves pid_ at -1, and kill(-1) would signal every process the user may reach.
    if (pid_ > 0 && exitCode_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int ServerProcess::waitUntilListening(std::chrono::milliseconds limit) {
    static const std::regex line("listening on https?://[^ ]*:([0-9]+)/");
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::smatch match;
        const std::string text = log();
        if (std::regex_search(text, match, line)) return std::stoi(match[1]);
        int status = 0;
        if (exitCode_ < 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A normal exit keeps its code; death by SIGTERM (15) gives 143.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int ServerProcess::metricsPort(std::chrono::milliseconds limit) const {
    static const std::regex line("serving the metrics on http://[^ ]*:([0-9]+)/metrics");
    const auto end = std::chrono::steady_clock::now() + limit;
    // The log is read at least once, even with a limit of zero. This const method does not reap,
    // so a server that has died is noticed only by the limit running out.
    do {
        std::smatch match;
        const std::string text = log();
        if (std::regex_search(text, match, line)) return std::stoi(match[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

void ServerProcess::signal(int signalNumber) const {
    if (pid_ > 0 && exitCode_ < 0) ::kill(pid_, signalNumber);
}

bool ServerProcess::running() {
    if (exitCode_ >= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int ServerProcess::waitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (exitCode_ < 0) {
        int status = 0;
        // Checked before the deadline, so a process that has already ended gives its code even
        // with a limit of zero.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            // This call returns -1 to tell of the timeout, but later calls return the stored 137
            // and running() says false.
            exitCode_ = 128 + SIGKILL;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

std::string ServerProcess::log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ot::test
