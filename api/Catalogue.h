// The catalogue of platforms, solvers and preconditioners: the names a user types
// (sparsolve's platform=, solver= and preconditioner=, the Python package's names),
// the options each one takes and the exported setter that builds it into a plan.
// Header-only and written on the exported C interface alone, so that sparsolve, the
// Python binding, the tests and the benchmarks read the one list. Adding a solver or
// a preconditioner to what they offer is one entry here.
#ifndef VEXASPARSE_CATALOGUE_H
#define VEXASPARSE_CATALOGUE_H

#include "vexasparse.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace vexasparse::catalogue {

// find and forEach filter on the kind first. A name only has to be unique within its kind, and a
// repeated name within one kind hides the later entry from find.
enum class Kind { Platform, Solver, Preconditioner };

// The options a caller may give a component; an unset one keeps the value of the
// options record's Init function.
struct Settings {
    std::optional<int> reordering;
    std::optional<int> deviceId;
    std::optional<int> useHybridFormat;
    std::optional<int> debug;
    std::optional<int> explicitTranspose;
    std::optional<int> l;
    std::optional<int> restart;
    std::optional<int> blockSize;
    std::optional<int> pattern;
    // One of the four real-valued options. Each is reached through Option::real, while the others
    // go through Option::integer.
    std::optional<double> dropTolerance;
    std::optional<int> cycle;
    std::optional<int> smoother;
    std::optional<int> sweeps;
    std::optional<int> chebyshevDegree;
    std::optional<double> jacobiWeight;
    std::optional<int> aggregation;
    std::optional<double> strengthThreshold;
    std::optional<int> coarseSize;
    std::optional<int> maxLevels;
    std::optional<int> mixedPrecision;
    std::optional<int> coarsening;
    std::optional<double> classicalThreshold;
};

// One settable option: its name in Python (sparsolve's key is the same without the
// underscores, e.g. block_size and blocksize) and its field in Settings.
struct Option {
    const char* name;
    // Every Option below sets exactly one of integer and real and leaves the other null. A reader
    // of user input checks which one is set to decide whether to parse an int or a double.
    std::optional<int> Settings::*integer;
    std::optional<double> Settings::*real;
};

// takes compares options by address. An Entry must therefore point at these objects, and a copy
// with the same fields would never match.
inline constexpr Option Reordering{"reordering", &Settings::reordering, nullptr};
inline constexpr Option DeviceId{"device_id", &Settings::deviceId, nullptr};
inline constexpr Option HybridFormat{"hybrid_format", &Settings::useHybridFormat, nullptr};
inline constexpr Option Debug{"debug", &Settings::debug, nullptr};
inline constexpr Option ExplicitTranspose{"explicit_transpose", &Settings::explicitTranspose, nullptr};
inline constexpr Option L{"l", &Settings::l, nullptr};
inline constexpr Option Restart{"restart", &Settings::restart, nullptr};
inline constexpr Option BlockSize{"block_size", &Settings::blockSize, nullptr};
inline constexpr Option Pattern{"pattern", &Settings::pattern, nullptr};
inline constexpr Option DropTolerance{"drop_tolerance", nullptr, &Settings::dropTolerance};
inline constexpr Option Cycle{"cycle", &Settings::cycle, nullptr};
inline constexpr Option Smoother{"smoother", &Settings::smoother, nullptr};
inline constexpr Option Sweeps{"sweeps", &Settings::sweeps, nullptr};
inline constexpr Option ChebyshevDegree{"chebyshev_degree", &Settings::chebyshevDegree, nullptr};
inline constexpr Option JacobiWeight{"jacobi_weight", nullptr, &Settings::jacobiWeight};
inline constexpr Option Aggregation{"aggregation", &Settings::aggregation, nullptr};
inline constexpr Option StrengthThreshold{"strength_threshold", nullptr, &Settings::strengthThreshold};
inline constexpr Option CoarseSize{"coarse_size", &Settings::coarseSize, nullptr};
inline constexpr Option MaxLevels{"max_levels", &Settings::maxLevels, nullptr};
inline constexpr Option MixedPrecision{"mixed_precision", &Settings::mixedPrecision, nullptr};
inline constexpr Option Coarsening{"coarsening", &Settings::coarsening, nullptr};
inline constexpr Option ClassicalThreshold{"classical_threshold", nullptr, &Settings::classicalThreshold};

// amg lists twelve options, the most of any entry, so its array has no nullptr terminator. An
// entry with more options fails to compile. Shorter lists are padded with nullptr by aggregate
// initialisation.
inline constexpr std::size_t MaxOptions = 12;

using Setter = vexaSparseStatus (*)(vexaSparseHandle, vexaSparsePlan, const Settings&);

struct Entry {
    Kind kind;
    const char* name;          // as the user types it
    const char* alias;         // another name sparsolve accepts, or nullptr
    bool inSparsolve;          // offered by sparsolve (which reads host files only)
    // The record type's name, kept only as text. Nothing here ties it to the Record type that the
    // entry's setter builds, so the two must be kept in step by hand.
    const char* optionsRecord; // the options record of its exported setter
    const char* description;
    std::array<const Option*, MaxOptions> options; // the options it reads, nullptr after the last
    // Entries without options pass a null options record to the exported setter and ignore the
    // Settings they are given.
    Setter set;
};

namespace detail {

// An unset value leaves the field as the record's Init left it. A set one is converted with
// static_cast with no range check, so an int outside a field's range is stored as it is.
template <typename Field, typename Value> void apply(Field& field, const std::optional<Value>& value) {
    if (value) field = static_cast<Field>(*value);
}

// Fills the record from its Init function, overrides the given settings and calls the setter.
template <typename Record, auto Init, auto Set, typename Fill>
vexaSparseStatus withRecord(vexaSparseHandle h, vexaSparsePlan p, const Settings& s, Fill fill) {
    // Value-initialised, so any field that Init does not write is zero rather than indeterminate.
    Record o{};
    // A failing Init status is returned unchanged. The setter is then never called, so this call
    // leaves the plan as it was.
    if (const vexaSparseStatus status = Init(h, &o); status != vexaSparseNoError) return status;
    // Runs after Init so that the caller's settings override the defaults. In the other order,
    // Init would overwrite them.
    fill(o, s);
    // The record is a local, alive only for the duration of this call.
    return Set(h, p, &o);
}

} // namespace detail

// clang-format off
inline constexpr Entry Entries[] = {
    {Kind::Platform, "host", nullptr, true, "vexaSparseHostOptions",
     "the host's cores (OpenMP)", {&Reordering, &Debug},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // The options list above and the apply calls in this lambda must name the same options.
         // takes reads the list, but only the lambda reaches the record, so an option missing here
         // is accepted and then silently dropped.
         return detail::withRecord<vexaSparseHostOptions, &vexaSparseHostOptionsInit, &vexaSparseSetHostPlatform>(
             h, p, s, [](vexaSparseHostOptions& o, const Settings& v) {
                 detail::apply(o.reordering, v.reordering);
                 detail::apply(o.debug, v.debug);
             });
     }},
    {Kind::Platform, "cuda", nullptr, true, "vexaSparseCudaOptions",
     "a CUDA device, data copied from host arrays", {&Reordering, &DeviceId, &HybridFormat, &Debug},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // Four options, each applied to the field of the same name in the CUDA record.
         return detail::withRecord<vexaSparseCudaOptions, &vexaSparseCudaOptionsInit, &vexaSparseSetCudaPlatform>(
             h, p, s, [](vexaSparseCudaOptions& o, const Settings& v) {
                 detail::apply(o.reordering, v.reordering);
                 detail::apply(o.deviceId, v.deviceId);
                 detail::apply(o.useHybridFormat, v.useHybridFormat);
                 detail::apply(o.debug, v.debug);
             });
     }},
    {Kind::Platform, "cuda device", nullptr, false, "vexaSparseCudaDeviceOptions",
     "a CUDA device, data already in device memory", {&DeviceId, &HybridFormat, &Debug},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // Not offered by sparsolve, which reads host files only, whereas this platform expects
         // the data already in device memory. It takes no reordering option, unlike cuda.
         return detail::withRecord<vexaSparseCudaDeviceOptions, &vexaSparseCudaDeviceOptionsInit,
                                   &vexaSparseSetCudaDevicePlatform>(
             h, p, s, [](vexaSparseCudaDeviceOptions& o, const Settings& v) {
                 detail::apply(o.deviceId, v.deviceId);
                 detail::apply(o.useHybridFormat, v.useHybridFormat);
                 detail::apply(o.debug, v.debug);
             });
     }},
    {Kind::Platform, "mpi", nullptr, true, "vexaSparseMpiOptions",
     "the ranks of MPI_COMM_WORLD, each with its block of rows (run under mpirun)", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) { return vexaSparseSetMpiPlatform(h, p, nullptr); }},

    {Kind::Solver, "cg", nullptr, true, "vexaSparseCgOptions",
     "conjugate gradient (Hermitian positive definite A)", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) { return vexaSparseSetCgSolver(h, p, nullptr); }},
    {Kind::Solver, "bicg", nullptr, true, "vexaSparseBicgOptions",
     "biconjugate gradient", {&ExplicitTranspose},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // Only explicitTranspose is read. Every other Settings field is ignored for this solver.
         return detail::withRecord<vexaSparseBicgOptions, &vexaSparseBicgOptionsInit, &vexaSparseSetBicgSolver>(
             h, p, s, [](vexaSparseBicgOptions& o, const Settings& v) {
                 detail::apply(o.explicitTranspose, v.explicitTranspose);
             });
     }},
    {Kind::Solver, "bicgstab", nullptr, true, "vexaSparseBicgstabOptions",
     "stabilised biconjugate gradient", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) {
         // A null record, so the setter is given no caller options at all.
         return vexaSparseSetBicgstabSolver(h, p, nullptr);
     }},
    {Kind::Solver, "bicgstabl", nullptr, true, "vexaSparseBicgstablOptions",
     "BiCGStab(l)", {&L},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // With l unset, o.l keeps the value from vexaSparseBicgstablOptionsInit.
         return detail::withRecord<vexaSparseBicgstablOptions, &vexaSparseBicgstablOptionsInit,
                                   &vexaSparseSetBicgstablSolver>(
             h, p, s, [](vexaSparseBicgstablOptions& o, const Settings& v) { detail::apply(o.l, v.l); });
     }},
    {Kind::Solver, "gmres", nullptr, true, "vexaSparseGmresOptions",
     "restarted GMRES", {&Restart},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // With restart unset, o.restart keeps the value from vexaSparseGmresOptionsInit.
         return detail::withRecord<vexaSparseGmresOptions, &vexaSparseGmresOptionsInit, &vexaSparseSetGmresSolver>(
             h, p, s, [](vexaSparseGmresOptions& o, const Settings& v) { detail::apply(o.restart, v.restart); });
     }},
    {Kind::Solver, "minres", nullptr, true, "vexaSparseMinresOptions",
     "MINRES (Hermitian A)", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) { return vexaSparseSetMinresSolver(h, p, nullptr); }},

    {Kind::Preconditioner, "none", "empty", true, "vexaSparseEmptyOptions",
     "no preconditioner", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) {
         // Reachable by the name "none" always, and by "empty" only when find is called with
         // aliases set.
         return vexaSparseSetNoPreconditioner(h, p, nullptr);
     }},
    {Kind::Preconditioner, "jacobi", nullptr, true, "vexaSparseJacobiOptions",
     "the inverse of the diagonal", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) {
         // Takes no options, so Settings is ignored.
         return vexaSparseSetJacobiPreconditioner(h, p, nullptr);
     }},
    {Kind::Preconditioner, "blockjacobi", nullptr, true, "vexaSparseBlockjacobiOptions",
     "the inverses of the diagonal blocks", {&BlockSize},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // The single option, block_size, overrides the record's blockSize.
         return detail::withRecord<vexaSparseBlockjacobiOptions, &vexaSparseBlockjacobiOptionsInit,
                                   &vexaSparseSetBlockJacobiPreconditioner>(
             h, p, s, [](vexaSparseBlockjacobiOptions& o, const Settings& v) {
                 detail::apply(o.blockSize, v.blockSize);
             });
     }},
    {Kind::Preconditioner, "ilu0", nullptr, true, "vexaSparseIlu0Options",
     "incomplete LU factorisation without fill", {},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings&) {
         // Takes no options, so Settings is ignored.
         return vexaSparseSetIlu0Preconditioner(h, p, nullptr);
     }},
    {Kind::Preconditioner, "ainv", nullptr, true, "vexaSparseAinvOptions",
     "sparse approximate inverse", {&Pattern, &DropTolerance},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // Same two options as fainv. drop_tolerance is the real-valued one, converted to the
         // field's type by apply.
         return detail::withRecord<vexaSparseAinvOptions, &vexaSparseAinvOptionsInit,
                                   &vexaSparseSetAinvPreconditioner>(
             h, p, s, [](vexaSparseAinvOptions& o, const Settings& v) {
                 detail::apply(o.pattern, v.pattern);
                 detail::apply(o.dropTolerance, v.dropTolerance);
             });
     }},
    {Kind::Preconditioner, "fainv", nullptr, true, "vexaSparseFainvOptions",
     "factorized sparse approximate inverse", {&Pattern, &DropTolerance},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // Mirrors ainv with its own record, Init and setter.
         return detail::withRecord<vexaSparseFainvOptions, &vexaSparseFainvOptionsInit,
                                   &vexaSparseSetFainvPreconditioner>(
             h, p, s, [](vexaSparseFainvOptions& o, const Settings& v) {
                 detail::apply(o.pattern, v.pattern);
                 detail::apply(o.dropTolerance, v.dropTolerance);
             });
     }},
    {Kind::Preconditioner, "amg", nullptr, true, "vexaSparseAmgOptions",
     "algebraic multigrid (smoothed aggregation or classical coarsening)",
     {&Cycle, &Smoother, &Sweeps, &ChebyshevDegree, &JacobiWeight, &Aggregation, &StrengthThreshold, &CoarseSize,
      &MaxLevels, &MixedPrecision, &Coarsening, &ClassicalThreshold},
     [](vexaSparseHandle h, vexaSparsePlan p, const Settings& s) {
         // All twelve options, filling MaxOptions exactly. A caller walking options must stop at
         // the array's end as well as at a nullptr.
         return detail::withRecord<vexaSparseAmgOptions, &vexaSparseAmgOptionsInit,
                                   &vexaSparseSetAmgPreconditioner>(
             h, p, s, [](vexaSparseAmgOptions& o, const Settings& v) {
                 detail::apply(o.cycle, v.cycle);
                 detail::apply(o.smoother, v.smoother);
                 detail::apply(o.sweeps, v.sweeps);
                 detail::apply(o.chebyshevDegree, v.chebyshevDegree);
                 // One of three real-valued AMG options, along with strengthThreshold and
                 // classicalThreshold. Each apply writes a distinct field, so the order of these
                 // calls does not matter.
                 detail::apply(o.jacobiWeight, v.jacobiWeight);
                 detail::apply(o.aggregation, v.aggregation);
                 detail::apply(o.strengthThreshold, v.strengthThreshold);
                 detail::apply(o.coarseSize, v.coarseSize);
                 detail::apply(o.maxLevels, v.maxLevels);
                 detail::apply(o.mixedPrecision, v.mixedPrecision);
                 detail::apply(o.coarsening, v.coarsening);
                 detail::apply(o.classicalThreshold, v.classicalThreshold);
             });
     }},
};
// clang-format on

// The entry of that kind named `name` (or, when `aliases` is set, aliased so); nullptr
// when there is none. `equal` compares names, e.g. without regard to case.
template <typename Equal = std::equal_to<std::string_view>>
const Entry* find(Kind kind, std::string_view name, bool aliases = false, Equal equal = {}) {
    // A linear scan in catalogue order that returns the first entry matching both kind and name.
    for (const Entry& e : Entries) {
        if (e.kind != kind) continue;
        // e.alias is tested before equal because only one entry has an alias and equal must not be
        // given a null pointer. Example: find(Preconditioner, "empty") returns nullptr, while the
        // same call with aliases set returns the "none" entry.
        if (equal(name, e.name) || (aliases && e.alias && equal(name, e.alias))) return &e;
    }
    // Also returned for a name of another kind: find(Kind::Solver, "jacobi") gives nullptr.
    return nullptr;
}

// Calls f(entry) for every entry of that kind, in catalogue order.
template <typename F> void forEach(Kind kind, F f) {
    // Visits the entries in catalogue order, skipping those of other kinds.
    for (const Entry& e : Entries)
        if (e.kind == kind) f(e);
}

// Whether the entry reads that option.
inline bool takes(const Entry& e, const Option& option) {
    // Compares pointers, so the nullptr padding never matches. Example: takes on the gmres entry
    // is true for Restart and false for L.
    for (const Option* o : e.options)
        if (o == &option) return true;
    return false;
}

} // namespace vexasparse::catalogue

#endif
