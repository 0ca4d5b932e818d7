// Watching and stopping a run: the monitor lines on standard error, and Ctrl-C
// (SIGINT) ending a long solve with the report, the solution so far and status 130.
#include "RunSparsolve.h"
#include "driver/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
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

} // namespace
