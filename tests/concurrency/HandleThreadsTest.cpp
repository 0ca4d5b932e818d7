// Application threads sharing one handle, and many handles at work at once. Each
// thread keeps its own record of what went wrong; the test thread reports them, so
// that the checks themselves share nothing.
#include "concurrency/LaplaceSystem.h"

#include "api/Context.h"
#include "gpu/GpuAvailable.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace concurrencytest;

struct Failures {
    std::vector<std::string> lines;
    template <typename... Parts> void add(const Parts&... parts) {
        std::ostringstream os;
        (os << ... << parts);
        lines.push_back(os.str());
    }
};

void report(const std::vector<Failures>& perThread) {
    for (std::size_t t = 0; t < perThread.size(); ++t)
        for (const std::string& line : perThread[t].lines)
            ADD_FAILURE() << "thread " << t << ": " << line;
}

std::string lastStatus(vexaSparseHandle h) {
    char buf[512];
    vexaSparseGetLastStatusString(h, buf, sizeof buf);
    return buf;
}

// One complete solve on the handle: its own plan, system and result. The ids of
// the executions go to ids so that the test can check that none was handed out twice.
void solveOnce(vexaSparseHandle h, int solver, int preconditioner, int seed, Failures& f,
               std::vector<unsigned>& ids, bool gpu = false) {
    LaplaceSystem system(6, seed);
    vexaSparsePlan plan = nullptr;
    if (vexaSparseCreatePlan(h, &plan) != vexaSparseNoError) {
        f.add("create plan failed");
        return;
    }
    if (gpu && vexaSparseSetCudaPlatform(h, plan, nullptr) != vexaSparseNoError)
        f.add("cuda platform: ", lastStatus(h));
    const Named& s = solvers()[solver];
    const Named& m = preconditioners()[preconditioner];
    if (s.set(h, plan) != vexaSparseNoError) f.add(s.name, ": solver setter failed");
    if (m.set(h, plan) != vexaSparseNoError) f.add(m.name, ": preconditioner setter failed");
    if (system.attach(h, plan) != vexaSparseNoError) f.add("data setter failed");

    // A failing call in between: its status is its own whatever the other threads do.
    if (vexaSparseGetVersion(h, nullptr) != vexaSparseArgumentError) f.add("version(null) did not give 3");

    const vexaSparseConfig config = defaultConfig();
    vexaSparseResult result{};
    const vexaSparseStatus status = vexaSparseExecutePlan(h, plan, &config, &result);
    if (status != vexaSparseNoError)
        f.add(s.name, "+", m.name, " seed ", seed, ": status ", status);
    else if (system.relativeResidual() > 1e-8)
        f.add(s.name, "+", m.name, " seed ", seed, ": residual ", system.relativeResidual());
    ids.push_back(result.extendedInfoId);
    if (vexaSparseDestroyPlan(plan) != vexaSparseNoError) f.add("destroy plan failed");
}

TEST(OneHandle, ManyThreadsEachGetTheirOwnOutcome) {
    constexpr int threads = 6, rounds = 12;
    vexaSparseHandle h = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    std::vector<Failures> failures(threads);
    std::vector<std::vector<unsigned>> ids(threads);
    withinSeconds(300, [&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int r = 0; r < rounds; ++r)
                    solveOnce(h, (t + r) % 6, (t * 5 + r) % 6, 100 * t + r, failures[t], ids[t]);
            });
        for (std::thread& th : pool)
            th.join();
    });
    report(failures);

    // Executions on one handle are numbered one after the other, whichever thread ran them.
    std::vector<unsigned> all;
    for (const auto& v : ids)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    std::vector<unsigned> expected(threads * rounds);
    for (unsigned i = 0; i < expected.size(); ++i)
        expected[i] = i + 1;
    EXPECT_EQ(all, expected);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

// The status text belongs to the handle: with one thread it is always the text of
// that thread's last call, failing or not.
TEST(OneHandle, StatusTextFollowsTheLastCall) {
    vexaSparseHandle h = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    withinSeconds(60, [&] {
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(vexaSparseGetVersion(h, nullptr), vexaSparseArgumentError);
            EXPECT_EQ(lastStatus(h), "argument error: version != 0");
            EXPECT_EQ(lastStatus(h), "the operation completed successfully");
        }
    });
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

// Text calls racing with executions on the same handle: every call returns its
// own status and every text that comes back is one some call produced.
TEST(OneHandle, TextsReadWhileOtherThreadsExecute) {
    vexaSparseHandle h = nullptr;
    ASSERT_EQ(vexaSparseCreate(&h), vexaSparseNoError);
    std::atomic<bool> stop{false};
    std::vector<Failures> failures(3);
    std::vector<std::vector<unsigned>> ids(2);
    withinSeconds(300, [&] {
        std::thread reader([&] {
            const std::set<std::string> plain = {"the operation completed successfully",
                                                 "argument error: bufsize > 0"};
            while (!stop.load()) {
                char buf[512];
                if (vexaSparseGetLastStatusString(h, buf, 0) != vexaSparseArgumentError)
                    failures[2].add("bufsize 0 did not give 3");
                if (vexaSparseGetLastStatusString(h, buf, sizeof buf) != vexaSparseNoError)
                    failures[2].add("status text call failed");
                const std::string text = buf;
                if (!plain.count(text) && text.find("converged") == std::string::npos &&
                    text.find("argument error: version != 0") == std::string::npos)
                    failures[2].add("unexpected text: ", text);
            }
        });
        std::vector<std::thread> solvers;
        for (int t = 0; t < 2; ++t)
            solvers.emplace_back([&, t] {
                for (int r = 0; r < 10; ++r)
                    solveOnce(h, r % 6, 1, t * 10 + r, failures[t], ids[t]);
            });
        for (std::thread& th : solvers)
            th.join();
        stop = true;
        reader.join();
    });
    report(failures);
    EXPECT_EQ(vexaSparseDestroy(h), vexaSparseNoError);
}

// Each thread solves on a handle of its own, on the host or the GPU platform.
void solveInParallel(int threads, int rounds, bool gpu) {
    std::vector<Failures> failures(threads);
    withinSeconds(300, [&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                vexaSparseHandle h = nullptr;
                if (vexaSparseCreate(&h) != vexaSparseNoError) {
                    failures[t].add("create failed");
                    return;
                }
                std::vector<unsigned> ids;
                for (int r = 0; r < rounds; ++r)
                    solveOnce(h, t % 6, r % 6, 1000 * t + r, failures[t], ids, gpu);
                // Each handle numbers its own executions.
                for (int r = 0; r < rounds; ++r)
                    if (ids[r] != static_cast<unsigned>(r + 1)) failures[t].add("execution id ", ids[r]);
                if (vexaSparseDestroy(h) != vexaSparseNoError) failures[t].add("destroy failed");
            });
        for (std::thread& th : pool)
            th.join();
    });
    report(failures);
}

TEST(ManyHandles, SolveInParallelWithTheirOwnResults) {
    solveInParallel(6, 6, false);
}

// The same on the GPU platform: each handle's device work, handles and memory are
// its own while the others run; plans are destroyed on the calling thread.
TEST(ManyHandles, SolveInParallelOnTheGpu) {
    if (!gpuAvailable()) GTEST_SKIP() << "no CUDA device: GPU test skipped";
    solveInParallel(4, 6, true);
}

// Handles made and dropped by some threads while others keep solving on theirs.
TEST(ManyHandles, CreationAndDestructionUnderLoad) {
    constexpr int workers = 3, churners = 3;
    std::atomic<bool> stop{false};
    std::vector<Failures> failures(workers + churners);
    withinSeconds(300, [&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < workers; ++t)
            pool.emplace_back([&, t] {
                vexaSparseHandle h = nullptr;
                if (vexaSparseCreate(&h) != vexaSparseNoError) return failures[t].add("create failed");
                std::vector<unsigned> ids;
                for (int r = 0; !stop.load() || r < 2; ++r)
                    solveOnce(h, r % 6, t, t * 7 + r, failures[t], ids);
                if (vexaSparseDestroy(h) != vexaSparseNoError) failures[t].add("destroy failed");
            });
        for (int t = workers; t < workers + churners; ++t)
            pool.emplace_back([&, t] {
                for (int r = 0; r < 30; ++r) {
                    vexaSparseHandle h = nullptr;
                    if (vexaSparseCreate(&h) != vexaSparseNoError) return failures[t].add("create failed");
                    if (r % 3 == 0) {
                        std::vector<unsigned> ids;
                        solveOnce(h, r % 6, (r / 3) % 6, r, failures[t], ids);
                    } else {
                        // A plan left to its handle's last moment, destroyed first as the rules ask.
                        vexaSparsePlan plan = nullptr;
                        if (vexaSparseCreatePlan(h, &plan) != vexaSparseNoError)
                            failures[t].add("plan failed");
                        if (lastStatus(h) != "the operation completed successfully") failures[t].add("text");
                        vexaSparseDestroyPlan(plan);
                    }
                    if (vexaSparseDestroy(h) != vexaSparseNoError) failures[t].add("destroy failed");
                }
            });
        for (int t = workers; t < workers + churners; ++t)
            pool[t].join();
        stop = true;
        for (int t = 0; t < workers; ++t)
            pool[t].join();
    });
    report(failures);
}

} // namespace
