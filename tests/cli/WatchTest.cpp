// Watching and stopping a run: the monitor lines on standard error, and Ctrl-C
// (SIGINT) ending a long solve with the report, the solution so far and status 130.
#include "RunSparsolve.h"
#include "driver/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string Matrices = VEXASPARSE_TEST_MATRICES;
using cli_test::ProgramRun;
using cli_test::slurp;

std::string reported(const std::string& out, const std::string& label) {
    const std::size_t at = out.find("\n" + label);
    if (at == std::string::npos) return "";
    const std::size_t start = out.find_first_not_of(' ', at + 1 + label.size());
    return out.substr(start, out.find('\n', start) - start);
}

struct MonitorLine {
    int iteration;
    double residual;
};

// Every line of text must be a monitor line.
std::vector<MonitorLine> monitorLines(const std::string& text) {
    std::vector<MonitorLine> lines;
    std::istringstream in(text);
    const std::regex form("iteration ([0-9]+), relative residual ([-+0-9.e]+|nan|inf)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, form)) << line;
        if (!m.empty()) lines.push_back({std::stoi(m[1]), std::stod(m[2])});
    }
    return lines;
}

std::vector<double> historyResiduals(const std::string& path) {
    std::istringstream in(slurp(path));
    std::string line;
    std::getline(in, line);
    std::vector<double> residuals;
    while (std::getline(in, line))
        residuals.push_back(std::stod(line.substr(line.find(',') + 1)));
    return residuals;
}

void expectPrinted(double printed, double value) {
    EXPECT_NEAR(printed, value, 5e-6 * std::abs(value));
}

// The monitor shows the start, the end and iterations between them in order, each
// with the residual the history holds for it; the report is not touched.
TEST(Monitor, lines_follow_the_history_on_standard_error) {
    TempDir dir;
    const std::vector<std::string> args = {"A=" + Matrices + "/gr_30_30.mtx", "solver=cg", "tolerance=1e-12",
                                           "history=" + dir.path("h.csv")};
    std::vector<std::string> watched = args;
    watched.push_back("monitor=1");
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = cli_test::runSparsolve(watched, dir);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<MonitorLine> lines = monitorLines(run.err);
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_LE(static_cast<double>(lines.size()), 2 + 10 * seconds);
    const std::vector<double> history = historyResiduals(dir.path("h.csv"));
    EXPECT_EQ(lines.front().iteration, 0);
    EXPECT_EQ(lines.back().iteration, std::stoi(reported(run.out, "iterations:")));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(lines[i].iteration, lines[i - 1].iteration);
        }
        ASSERT_LT(static_cast<std::size_t>(lines[i].iteration), history.size());
        expectPrinted(lines[i].residual, history[static_cast<std::size_t>(lines[i].iteration)]);
    }
    // Without the monitor nothing goes to standard error, and the report differs only
    // in its times.
    const ProgramRun quiet = cli_test::runSparsolve(args, dir);
    EXPECT_EQ(quiet.err, "");
    for (const char* label : {"result flag:", "iterations:", "relative residual:", "absolute residual:"})
        EXPECT_EQ(reported(quiet.out, label), reported(run.out, label)) << label;
}

// The 1-D Laplacian tridiag(-1, 2, -1) of order n: CG needs about n iterations, far
// more than the test waits for.
std::string laplacian(int n) {
    std::string text = "%%MatrixMarket matrix coordinate real symmetric\n" + std::to_string(n) + " " +
                       std::to_string(n) + " " + std::to_string(2 * n - 1) + "\n";
    for (int i = 1; i <= n; ++i) {
        text += std::to_string(i) + " " + std::to_string(i) + " 2\n";
        if (i < n) text += std::to_string(i + 1) + " " + std::to_string(i) + " -1\n";
    }
    return text;
}

// ||b - A x|| for the Laplacian above and b of ones.
double laplacianResidual(const std::vector<double>& x) {
    double sum = 0;
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        double ax = 2 * x[i];
        if (i > 0) ax -= x[i - 1];
        if (i + 1 < n) ax -= x[i + 1];
        sum += (1 - ax) * (1 - ax);
    }
    return std::sqrt(sum);
}

std::vector<double> readArray(const std::string& path) {
    std::istringstream in(slurp(path));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<double> v;
    for (double e = 0; in >> e;)
        v.push_back(e);
    return v;
}

// Starts sparsolve, waits until the marker text appears in the named output file
// (the solve has begun), sends SIGINT and waits for the program to end.
ProgramRun interruptWhen(const std::vector<std::string>& args, const TempDir& dir, const std::string& file,
                         const std::string& marker) {
    const pid_t pid = cli_test::startSparsolve(args, dir);
    if (pid == 0) return {};

    using namespace std::chrono_literals;
    const auto waitFor = [&](auto done, std::chrono::seconds limit) {
        for (const auto end = std::chrono::steady_clock::now() + limit;
             std::chrono::steady_clock::now() < end;) {
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    int wstatus = 0;
    const bool started =
        waitFor([&] { return slurp(dir.path(file)).find(marker) != std::string::npos; }, 60s);
    EXPECT_TRUE(started) << slurp(dir.path("stdout.txt")) << slurp(dir.path("stderr.txt"));
    // Let the iterations run for a while first.
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGINT);
    const bool ended = waitFor([&] { return waitpid(pid, &wstatus, WNOHANG) == pid; }, 60s);
    if (!ended) {
        ADD_FAILURE() << "SIGINT did not end the run";
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    return cli_test::finishedRun(wstatus, dir);
}

TEST(Interrupt, ctrl_c_ends_the_solve_with_report_solution_and_status_130) {
    TempDir dir;
    const int n = 200000;
    dir.write("A.mtx", laplacian(n));
    const std::vector<std::string> args = {"A=" + dir.path("A.mtx"), "solver=cg", "tolerance=1e-14",
                                           "x=" + dir.path("x.mtx"), "history=" + dir.path("h.csv")};
    // Once with the monitor, whose first line shows the solve running; once without,
    // when the report's reading lines are the last thing printed before the solve.
    for (const bool monitor : {true, false}) {
        std::vector<std::string> watched = args;
        if (monitor) watched.push_back("monitor=1");
        const ProgramRun run = monitor ? interruptWhen(watched, dir, "stderr.txt", "iteration ")
                                       : interruptWhen(watched, dir, "stdout.txt", "reading time:");
        EXPECT_EQ(run.status, 130) << run.out << run.err;
        EXPECT_EQ(reported(run.out, "result flag:"), "the solver was interrupted by the user") << run.out;
        const std::string count = reported(run.out, "iterations:");
        ASSERT_FALSE(count.empty()) << run.out;
        const int iterations = std::stoi(count);
        EXPECT_GT(iterations, 0);
        EXPECT_LT(iterations, n);
        if (monitor) {
            const std::vector<MonitorLine> lines = monitorLines(run.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().iteration, iterations);
        } else {
            EXPECT_EQ(run.err, "");
        }
        // The iterate reached is written, and it is the one the report describes.
        const std::vector<double> x = readArray(dir.path("x.mtx"));
        ASSERT_EQ(x.size(), static_cast<std::size_t>(n));
        expectPrinted(std::stod(reported(run.out, "absolute residual:")), laplacianResidual(x));
        EXPECT_EQ(historyResiduals(dir.path("h.csv")).size(), static_cast<std::size_t>(iterations + 1));
    }
}

// A long solve whose solution goes to a FIFO. Once the solve has stopped the program
// prints its report and then waits at the FIFO, still inside its handling of SIGINT,
// until the test reads the solution: what a signal does there does not hang on timing.
class HeldSolve {
public:
    static constexpr int n = 200000;

    explicit HeldSolve(const TempDir& dir) : dir_(dir), fifo_(dir.path("x.fifo")) {
        if (!std::ifstream(dir.path("A.mtx"))) dir.write("A.mtx", laplacian(n));
        unlink(fifo_.c_str());
        EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        pid_ = cli_test::startSparsolve(
            {"A=" + dir.path("A.mtx"), "solver=cg", "tolerance=1e-14", "x=" + fifo_}, dir, true);
        EXPECT_NE(pid_, 0);
    }
    ~HeldSolve() {
        if (!ended_ && pid_ != 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // SIGINT to the program, or to its whole process group; nothing once it has ended.
    void interrupt(bool group = false) {
        if (!hasEnded()) kill(group ? -pid_ : pid_, SIGINT);
    }

    // Waits until standard output holds the text or the program has ended; true for the text.
    bool waitForOutput(const std::string& text) {
        using namespace std::chrono_literals;
        for (const auto end = std::chrono::steady_clock::now() + 60s;
             std::chrono::steady_clock::now() < end;) {
            if (slurp(dir_.path("stdout.txt")).find(text) != std::string::npos) return true;
            if (hasEnded()) return false;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Reads the solution from the FIFO until the program has ended.
    ProgramRun finish(std::string& solution) {
        const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        char chunk[1 << 16];
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
            const bool over = hasEnded();
            // Without a writer yet a read gives 0: only the program's end ends the loop.
            for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;)
                solution.append(chunk, static_cast<std::size_t>(got));
            if (over) break;
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the program did not end";
                break;
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 5);
        }
        if (fd >= 0) close(fd);
        return ended();
    }

    // Waits for the end of the program without reading the solution.
    ProgramRun ended() {
        using namespace std::chrono_literals;
        for (const auto end = std::chrono::steady_clock::now() + 60s; !hasEnded();) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        return cli_test::finishedRun(wstatus_, dir_);
    }

private:
    bool hasEnded() {
        if (!ended_ && pid_ != 0 && waitpid(pid_, &wstatus_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    const TempDir& dir_;
    std::string fifo_;
    pid_t pid_ = 0;
    int wstatus_ = 0;
    bool ended_ = false;
};

// timeout -s INT, like a terminal's Ctrl-C, signals the program and then its process
// group: two SIGINTs back to back, and a key repeat may add a third. All are one
// request, which ends the solve with the report, the solution and status 130.
TEST(Interrupt, sigints_of_one_key_press_end_with_report_solution_and_status_130) {
    TempDir dir;
    for (int attempt = 0; attempt < 5; ++attempt) {
        HeldSolve solve(dir);
        ASSERT_TRUE(solve.waitForOutput("reading time:"));
        solve.interrupt();
        solve.interrupt(true);
        // The report is printed: the program is on its way to the solution file.
        EXPECT_TRUE(solve.waitForOutput("total time:")) << attempt;
        solve.interrupt();
        std::string solution;
        const ProgramRun run = solve.finish(solution);
        ASSERT_EQ(run.signal, 0) << "attempt " << attempt << " killed by signal " << run.signal << "\n"
                                 << run.out;
        EXPECT_EQ(run.status, 130) << run.out << run.err;
        EXPECT_EQ(reported(run.out, "result flag:"), "the solver was interrupted by the user") << run.out;
        EXPECT_EQ(run.err, "");
        // The whole iterate: the header lines and one line for each element.
        EXPECT_EQ(std::count(solution.begin(), solution.end(), '\n'), HeldSolve::n + 2) << attempt;
    }
}

// A program that has not ended a second after the first SIGINT is ended by the next.
TEST(Interrupt, sigint_after_the_grace_period_ends_a_program_that_has_not_stopped) {
    TempDir dir;
    HeldSolve solve(dir);
    ASSERT_TRUE(solve.waitForOutput("reading time:"));
    solve.interrupt();
    ASSERT_TRUE(solve.waitForOutput("total time:"));
    // Held at the solution file, which nobody reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    solve.interrupt();
    const ProgramRun run = solve.ended();
    EXPECT_EQ(run.signal, SIGINT) << run.status << "\n" << run.out << run.err;
}

} // namespace
