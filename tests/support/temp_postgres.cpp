/*
 * Builds a throwaway PostgreSQL cluster by running the server's own tools through the shell, and
 * hands out URLs that reach it by its Unix socket. The constructor finds the tools, makes a folder
 * the server's user owns, then runs initdb and start(). running_ changes only after pg_ctl has
 * succeeded, and paused_ holds the stopped processes, so stop(), pause() and resume() can be
 * called in any state. Data, socket, logs and tool output share one folder, which the destructor
 * removes after stopping the server.
 */
#include "support/temp_postgres.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ot::test {

namespace {

// The newest installed server's tools, e.g. /usr/lib/postgresql/15/bin.
std::filesystem::path findBinDir() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
    if (found.empty())
        throw std::runtime_error("no PostgreSQL server under /usr/lib/postgresql (tools/setup installs postgresql)");
    // Compares the version folders as numbers: as text "9.6" would sort after "15", but atoi gives
    // 9 and 15.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
    });
    return found.back();
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TempPostgres::TempPostgres() : binDir_(findBinDir()) {
    asRoot_ = ::geteuid() == 0;
    if (asRoot_) {
        user_ = "postgres";
    } else {
        const passwd* me = ::getpwuid(::geteuid());
        user_ = me ? me->pw_name : "postgres";
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "overtake-pg-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for PostgreSQL");
    dir_ = pattern;
    // mkdtemp gives the folder to its maker with mode 0700, so without the chown the postgres user
    // could not enter it.
    if (asRoot_) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg || ::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
            std::filesystem::remove_all(dir_);
            throw std::runtime_error("running as root, but there is no postgres user to run PostgreSQL as");
        }
    }
    // A constructor that throws gets no destructor call, so the folder must be removed here. The
    // tool's output is already in the exception's text by then.
    try {
        runTool("initdb", "-D " + (dir_ / "data").string() + " -A trust -E UTF8 --locale=C -U " + user_);
        start();
    } catch (...) {
        std::filesystem::remove_all(dir_);
        throw;
    }
}

TempPostgres::~TempPostgres() {
    resume();
    // An exception must not leave a destructor, and the folder is to be removed even when the stop
    // fails.
    try {
        stop();
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void TempPostgres::runTool(const std::string& tool, const std::string& arguments) const {
    const std::filesystem::path output = dir_ / (tool + ".out");
    // The redirection belongs to the calling shell, not to runuser, so the output file is opened
    // as the test's own user. A later run of the same tool overwrites it.
    const std::string command = (asRoot_ ? "runuser -u postgres -- " : "") + (binDir_ / tool).string() + " " +
                                arguments + " > " + output.string() + " 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("PostgreSQL's " + tool + " failed: " + command + "\n" + readFile(output));
}

void TempPostgres::start() {
    // pg_ctl's -w waits until the server is ready, so running_ means that it accepts connections.
    if (running_) return;
    // Small settings: several test programs may run a cluster at once.
    runTool("pg_ctl", "-w -D " + (dir_ / "data").string() + " -l " + (dir_ / "server.log").string() + " -o \"-k " +
                          dir_.string() +
                          " -c listen_addresses='' -c shared_buffers=16MB -c max_connections=40\" start");
    running_ = true;
}

void TempPostgres::stop() {
    // Stopped processes cannot act on the shutdown signal, and pg_ctl would wait for them in vain.
    resume();
    if (!running_) return;
    runTool("pg_ctl", "-w -D " + (dir_ / "data").string() + " -m fast stop");
    running_ = false;
}

void TempPostgres::pause() {
    if (!running_ || !paused_.empty()) return;
    // The first line of postmaster.pid is the process id.
    std::ifstream pidFile(dir_ / "data" / "postmaster.pid");
    int postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0) throw std::runtime_error("no postmaster.pid to pause");
    // The postmaster first, so that it starts no process while the others
    // are being found.
    if (::kill(postmaster, SIGSTOP) != 0) throw std::runtime_error("cannot stop the PostgreSQL server");
    // Noted before the scan, so resume() wakes the postmaster even if the search for its children
    // fails.
    paused_.push_back(postmaster);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const int pid = std::atoi(entry.path().filename().c_str());
        // Entries such as "meminfo" give 0 from atoi and are skipped.
        if (pid <= 0) continue;
        // /proc/PID/stat: "PID (NAME) STATE PPID ..."; NAME may hold spaces.
        const std::string stat = readFile(entry.path() / "stat");
        // The last ')' ends NAME even if NAME holds one itself. From "4242 (postgres) S 4200 ..."
        // the rest gives state S and parent 4200. A process that has ended meanwhile reads as
        // empty text and is skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent && parent == postmaster && ::kill(pid, SIGSTOP) == 0)
            paused_.push_back(pid);
    }
}

void TempPostgres::resume() {
    for (const int pid : paused_) ::kill(pid, SIGCONT);
    paused_.clear();
}

int TempPostgres::serverPid() const {
    if (!running_) return -1;
    std::ifstream file(dir_ / "data" / "postmaster.pid");
    int pid = -1;
    return file >> pid ? pid : -1;
}

std::string TempPostgres::url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_.string() + "&user=" + user_;
}

std::string TempPostgres::createDatabase() {
    // The counter rises before the attempt, so a failed name is not tried again.
    const std::string name = "test_" + std::to_string(++databases_);
    PGconn* conn = PQconnectdb(url().c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        // The text belongs to the connection and is copied before PQfinish, which is needed even
        // after a failed connect.
        error = PQerrorMessage(conn);
    } else {
        PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQerrorMessage(conn);
        PQclear(r);
    }
    PQfinish(conn);
    if (!error.empty()) throw std::runtime_error("cannot make a PostgreSQL database: " + error);
    return url(name);
}

}  // namespace ot::test
