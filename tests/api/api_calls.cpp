/*
 * Builds the table of exported calls that take a handle, for tests that run each one against bad
 * handles or plans. Each entry holds a name, whether the call also needs a plan, and a lambda
 * whose other arguments are valid. Output pointers lead into the caller's Sinks, which the lambdas
 * capture by reference, so the Sinks must outlive every use of the returned vector. The fixed
 * entries come first, followed by five data setters for each element type. Those setters read a
 * shared static diagonal system and ignore the Sinks.
 */
#include "api_test_support.h"

namespace apitest {

namespace {

// Appends five plan-taking entries for element type T. Each name is the precision letter plus the
// data form, so for double they are "Dcsr", "Dcsc", "Dcoo", "Dmatrixfree" and "Ddistributedcsr".
// The lambdas capture nothing: they reach the system through the function-local static.
template <typename T> void addDataSetters(std::vector<ApiCall>& calls) {
    using P = Precision<T>;
    // Static, so the arrays handed to a plan stay alive after this function and every test return.
    // There is one instance per T, and any entries appended for the same T share it.
    static DiagonalSystem<T> s;
    // P::name is the one-letter precision code ("S", "D", "C" or "Z") that starts each entry's
    // name.
    const std::string letter = P::name;
    calls.push_back({letter + "csr", true, [](vexaSparseHandle h, vexaSparsePlan p) {
                         // The 3x3 diagonal in CSR form: ptr {0,1,2,3} starts each row at one
                         // entry, and ind {0,1,2} puts that entry on the diagonal.
                         return P::csr(h, p, nullptr, 3, 3, s.a.data(), s.ptr, s.ind, s.x.data(), s.b.data());
                     }});
    calls.push_back({letter + "csc", true, [](vexaSparseHandle h, vexaSparsePlan p) {
                         // The same two arrays, passed in the opposite order from the csr entry.
                         // For a diagonal the pattern is symmetric, so this describes the same
                         // matrix column by column.
                         return P::csc(h, p, nullptr, 3, 3, s.a.data(), s.ind, s.ptr, s.x.data(), s.b.data());
                     }});
    calls.push_back({letter + "coo", true, [](vexaSparseHandle h, vexaSparsePlan p) {
                         // The same index array serves as both rows and columns, giving entries
                         // (0,0), (1,1) and (2,2).
                         return P::coo(h, p, nullptr, 3, 3, s.a.data(), s.ind, s.ind, s.x.data(), s.b.data());
                     }});
    calls.push_back({letter + "matrixfree", true, [](vexaSparseHandle h, vexaSparsePlan p) {
                         // The user pointer is s.d, a double array that diagonalProduct<T> reads
                         // to scale x element-wise. It does not point to the T-typed values in
                         // s.a.
                         return P::matrixFree(h, p, nullptr, 3, &diagonalProduct<T>, s.d, s.x.data(),
                                              s.b.data());
                     }});
    calls.push_back({letter + "distributedcsr", true, [](vexaSparseHandle h, vexaSparsePlan p) {
                         // This uses the same CSR arrays as the csr entry, with an extra leading
                         // argument of 0 before the dimensions.
                         return P::distributedCsr(h, p, nullptr, 0, 3, 3, s.a.data(), s.ptr, s.ind,
                                                  s.x.data(), s.b.data());
                     }});
}

} // namespace

// The order of entries is fixed: info and record-init calls, then plan creation and the platform,
// solver and preconditioner setters, execution, monitors, and string getters. The data setters are
// appended last. Entries with takesPlan false ignore their plan argument.
std::vector<ApiCall> handleBasedCalls(Sinks& k) {
    using H = vexaSparseHandle;
    using Pl = vexaSparsePlan;
    // Static const, so the address passed to SetUserDefinedPreconditioner stays valid when a
    // stored lambda runs after this function returns. All four fields are null.
    static const vexaSparseUserDefinedOptions userOptions{nullptr, nullptr, nullptr, nullptr};
    // The string getters pass sizeof k.buf, which is 64 bytes, as the capacity. A test can
    // therefore check whether anything landed in the buffer. The platform, solver and
    // preconditioner setters pass null options.
    std::vector<ApiCall> calls = {
        {"GetVersion", false, [&k](H h, Pl) { return vexaSparseGetVersion(h, &k.version); }},
        {"GetCudaMinimumVersion", false,
         [&k](H h, Pl) { return vexaSparseGetCudaMinimumVersion(h, &k.version); }},
        {"GetCudaRuntimeVersion", false,
         [&k](H h, Pl) { return vexaSparseGetCudaRuntimeVersion(h, &k.version); }},
        {"PreinitializeCuda", false, [](H h, Pl) { return vexaSparsePreinitializeCuda(h); }},
        {"GetLastStatusString", false,
         [&k](H h, Pl) { return vexaSparseGetLastStatusString(h, k.buf, sizeof k.buf); }},
        {"ConfigInit", false, [&k](H h, Pl) { return vexaSparseConfigInit(h, &k.config); }},
        {"HostOptionsInit", false, [&k](H h, Pl) { return vexaSparseHostOptionsInit(h, &k.record.host); }},
        {"CudaOptionsInit", false, [&k](H h, Pl) { return vexaSparseCudaOptionsInit(h, &k.record.cuda); }},
        {"CudaDeviceOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseCudaDeviceOptionsInit(h, &k.record.cudaDevice); }},
        {"CooOptionsInit", false, [&k](H h, Pl) { return vexaSparseCooOptionsInit(h, &k.record.coo); }},
        {"CsrOptionsInit", false, [&k](H h, Pl) { return vexaSparseCsrOptionsInit(h, &k.record.csr); }},
        {"CscOptionsInit", false, [&k](H h, Pl) { return vexaSparseCscOptionsInit(h, &k.record.csc); }},
        {"MatrixFreeOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseMatrixFreeOptionsInit(h, &k.record.matrixFree); }},
        {"CgOptionsInit", false, [&k](H h, Pl) { return vexaSparseCgOptionsInit(h, &k.record.cg); }},
        {"BicgOptionsInit", false, [&k](H h, Pl) { return vexaSparseBicgOptionsInit(h, &k.record.bicg); }},
        {"BicgstabOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseBicgstabOptionsInit(h, &k.record.bicgstab); }},
        {"BicgstablOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseBicgstablOptionsInit(h, &k.record.bicgstabl); }},
        {"GmresOptionsInit", false, [&k](H h, Pl) { return vexaSparseGmresOptionsInit(h, &k.record.gmres); }},
        {"MinresOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseMinresOptionsInit(h, &k.record.minres); }},
        {"EmptyOptionsInit", false, [&k](H h, Pl) { return vexaSparseEmptyOptionsInit(h, &k.record.empty); }},
        {"JacobiOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseJacobiOptionsInit(h, &k.record.jacobi); }},
        {"BlockjacobiOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseBlockjacobiOptionsInit(h, &k.record.blockJacobi); }},
        {"Ilu0OptionsInit", false, [&k](H h, Pl) { return vexaSparseIlu0OptionsInit(h, &k.record.ilu0); }},
        {"AinvOptionsInit", false, [&k](H h, Pl) { return vexaSparseAinvOptionsInit(h, &k.record.ainv); }},
        {"FainvOptionsInit", false, [&k](H h, Pl) { return vexaSparseFainvOptionsInit(h, &k.record.fainv); }},
        {"UserDefinedOptionsInit", false,
         [&k](H h, Pl) { return vexaSparseUserDefinedOptionsInit(h, &k.record.userDefined); }},
        {"MpiOptionsInit", false, [&k](H h, Pl) { return vexaSparseMpiOptionsInit(h, &k.record.mpi); }},
        {"CreatePlan", false, [&k](H h, Pl) { return vexaSparseCreatePlan(h, &k.plan); }},
        {"SetHostPlatform", true, [](H h, Pl p) { return vexaSparseSetHostPlatform(h, p, nullptr); }},
        {"SetCudaPlatform", true, [](H h, Pl p) { return vexaSparseSetCudaPlatform(h, p, nullptr); }},
        {"SetCudaDevicePlatform", true,
         [](H h, Pl p) { return vexaSparseSetCudaDevicePlatform(h, p, nullptr); }},
        {"SetMpiPlatform", true, [](H h, Pl p) { return vexaSparseSetMpiPlatform(h, p, nullptr); }},
        {"SetNoSolver", true, [](H h, Pl p) { return vexaSparseSetNoSolver(h, p, nullptr); }},
        {"SetCgSolver", true, [](H h, Pl p) { return vexaSparseSetCgSolver(h, p, nullptr); }},
        {"SetBicgSolver", true, [](H h, Pl p) { return vexaSparseSetBicgSolver(h, p, nullptr); }},
        {"SetBicgstabSolver", true, [](H h, Pl p) { return vexaSparseSetBicgstabSolver(h, p, nullptr); }},
        {"SetBicgstablSolver", true, [](H h, Pl p) { return vexaSparseSetBicgstablSolver(h, p, nullptr); }},
        {"SetGmresSolver", true, [](H h, Pl p) { return vexaSparseSetGmresSolver(h, p, nullptr); }},
        {"SetMinresSolver", true, [](H h, Pl p) { return vexaSparseSetMinresSolver(h, p, nullptr); }},
        {"SetNoPreconditioner", true, [](H h, Pl p) { return vexaSparseSetNoPreconditioner(h, p, nullptr); }},
        {"SetJacobiPreconditioner", true,
         [](H h, Pl p) { return vexaSparseSetJacobiPreconditioner(h, p, nullptr); }},
        {"SetBlockJacobiPreconditioner", true,
         [](H h, Pl p) { return vexaSparseSetBlockJacobiPreconditioner(h, p, nullptr); }},
        {"SetIlu0Preconditioner", true,
         [](H h, Pl p) { return vexaSparseSetIlu0Preconditioner(h, p, nullptr); }},
        {"SetAinvPreconditioner", true,
         [](H h, Pl p) { return vexaSparseSetAinvPreconditioner(h, p, nullptr); }},
        {"SetFainvPreconditioner", true,
         [](H h, Pl p) { return vexaSparseSetFainvPreconditioner(h, p, nullptr); }},
        {"SetUserDefinedPreconditioner", true,
         [](H h, Pl p) { return vexaSparseSetUserDefinedPreconditioner(h, p, &userOptions, nullptr); }},
        {"ExecutePlan", true, [&k](H h, Pl p) { return vexaSparseExecutePlan(h, p, nullptr, &k.result); }},
        {"SetMonitor", true, [](H h, Pl p) { return vexaSparseSetMonitor(h, p, nullptr, nullptr); }},
        {"SetIterateMonitor", true,
         [](H h, Pl p) { return vexaSparseSetIterateMonitor(h, p, nullptr, nullptr); }},
        {"Interrupt", false, [](H h, Pl) { return vexaSparseInterrupt(h); }},
        {"GetConfigString", false,
         [&k](H h, Pl) { return vexaSparseGetConfigString(h, &k.config, k.buf, sizeof k.buf); }},
        {"GetResultString", false,
         [&k](H h, Pl) { return vexaSparseGetResultString(h, &k.result, k.buf, sizeof k.buf); }},
        {"GetPlanString", true,
         [&k](H h, Pl p) { return vexaSparseGetPlanString(h, p, k.buf, sizeof k.buf); }},
        {"GetPlatformString", true,
         [&k](H h, Pl p) { return vexaSparseGetPlatformString(h, p, k.buf, sizeof k.buf); }},
        {"GetPlanSolverString", true,
         [&k](H h, Pl p) { return vexaSparseGetPlanSolverString(h, p, k.buf, sizeof k.buf); }},
        {"GetPlanPreconditionerString", true,
         [&k](H h, Pl p) { return vexaSparseGetPlanPreconditionerString(h, p, k.buf, sizeof k.buf); }},
        {"GetDataFormatString", true,
         [&k](H h, Pl p) { return vexaSparseGetDataFormatString(h, p, k.buf, sizeof k.buf); }},
    };
    // Appended after the fixed entries, in the order float, double, complex float, complex double.
    // Each call adds five entries, twenty in all.
    addDataSetters<float>(calls);
    addDataSetters<double>(calls);
    addDataSetters<vexaSparseComplexFloat>(calls);
    addDataSetters<vexaSparseComplexDouble>(calls);
    return calls;
}

} // namespace apitest
