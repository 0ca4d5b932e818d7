// The catalogue that sparsolve, the Python binding, the tests and the benchmarks read:
// every entry builds its component, and the settings reach the options record.
#include "Catalogue.h"
#include "api_test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

namespace catalogue = vexasparse::catalogue;
using namespace apitest;

// Any kind other than Platform or Solver reaches the default and reads as "preconditioner". The
// name is used only in failure messages.
const char* kindName(catalogue::Kind kind) {
    switch (kind) {
    case catalogue::Kind::Platform:
        return "platform";
    case catalogue::Kind::Solver:
        return "solver";
    default:
        return "preconditioner";
    }
}

// Maps a kind to the plan-string getter that shows the plan's current choice of that kind. Any
// kind other than Platform or Solver falls to the preconditioner getter.
PlanTextFn textOf(catalogue::Kind kind) {
    switch (kind) {
    case catalogue::Kind::Platform:
        return &vexaSparseGetPlatformString;
    case catalogue::Kind::Solver:
        return &vexaSparseGetPlanSolverString;
    default:
        return &vexaSparseGetPlanPreconditionerString;
    }
}

TEST(Catalogue, NamesAndAliasesAreUniqueWithinAKindAndCaseInsensitively) {
    for (catalogue::Kind kind :
         {catalogue::Kind::Platform, catalogue::Kind::Solver, catalogue::Kind::Preconditioner}) {
        std::set<std::string> seen;
        // Names and aliases share one set per kind, so an alias may not repeat another entry's
        // name either. Lower-casing makes "GMRES" and "gmres" collide.
        catalogue::forEach(kind, [&](const catalogue::Entry& e) {
            for (const char* word : {e.name, e.alias}) {
                // A null alias means the entry has none and is skipped.
                if (!word) continue;
                std::string lower(word);
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_TRUE(seen.insert(lower).second) << kindName(kind) << " " << word;
            }
        });
        // Each of the three kinds must have at least one entry.
        EXPECT_FALSE(seen.empty()) << kindName(kind);
    }
}

TEST(Catalogue, EveryEntryNamesItsRecordAndDescription) {
    for (const catalogue::Entry& e : catalogue::Entries) {
        EXPECT_NE(e.optionsRecord, nullptr) << e.name;
        EXPECT_NE(e.description, nullptr) << e.name;
        EXPECT_NE(e.set, nullptr) << e.name;
        // The options are packed: none follows the first empty slot.
        bool ended = false;
        // Once a null slot is seen, every later slot must also be null. For {A, null, B}, the
        // check fails at B.
        for (const catalogue::Option* o : e.options) {
            if (!o) ended = true;
            EXPECT_TRUE(!ended || !o) << e.name;
        }
    }
}

TEST(Catalogue, FindMatchesAliasesOnlyWhenAsked) {
    // The lookup is per kind: "none" is a preconditioner name, and "empty" is found only as an
    // alias, when the third argument is true. A preconditioner name such as "jacobi" is not found
    // among solvers.
    const catalogue::Entry* none = catalogue::find(catalogue::Kind::Preconditioner, "none");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(catalogue::find(catalogue::Kind::Preconditioner, "empty"), nullptr);
    EXPECT_EQ(catalogue::find(catalogue::Kind::Preconditioner, "empty", true), none);
    EXPECT_EQ(catalogue::find(catalogue::Kind::Solver, "jacobi"), nullptr);
    EXPECT_EQ(catalogue::find(catalogue::Kind::Solver, "nosuch"), nullptr);
}

// Gives each test a fresh handle and plan, created in SetUp and destroyed in TearDown.
class CatalogueEntry : public PlanTest {};

// The host platform, every solver and every preconditioner build with their defaults.
TEST_F(CatalogueEntry, EveryHostEntryBuildsWithItsDefaults) {
    for (const catalogue::Entry& e : catalogue::Entries) {
        // Among platforms, only "host" is built. Every solver and preconditioner is built.
        if (e.kind == catalogue::Kind::Platform && std::string(e.name) != "host") continue;
        SCOPED_TRACE(e.name);
        // Empty Settings select the defaults. The last status text explains a failure, and all
        // entries are applied in turn to the same plan.
        EXPECT_EQ(e.set(handle, plan, {}), vexaSparseNoError) << last();
        EXPECT_FALSE(text(textOf(e.kind)).empty());
    }
}

// A setting reaches the record: the plan's text shows it.
struct ShownCase {
    catalogue::Kind kind;
    const char* name;
    catalogue::Settings settings;
    const char* expected;
};

// Each Settings starts default-constructed, with one field changed. The cases run in order on one
// plan, and each set is checked through the text for its kind.
TEST_F(CatalogueEntry, SettingsReachTheRecord) {
    catalogue::Settings l7, restart30, block4, pattern1;
    l7.l = 7;
    restart30.restart = 30;
    block4.blockSize = 4;
    pattern1.pattern = 1;
    // With empty settings the default shows, for example bicgstabl(2) or gmres(20). The cg case
    // passes a restart it never reads.
    const ShownCase cases[] = {
        {catalogue::Kind::Solver, "bicgstabl", {}, "bicgstabl(2)"},
        {catalogue::Kind::Solver, "bicgstabl", l7, "bicgstabl(7)"},
        {catalogue::Kind::Solver, "gmres", {}, "gmres(20)"},
        {catalogue::Kind::Solver, "gmres", restart30, "gmres(30)"},
        // A setting the entry does not read is ignored.
        {catalogue::Kind::Solver, "cg", restart30, "cg"},
        {catalogue::Kind::Preconditioner, "blockjacobi", {}, "block jacobi (n=5)"},
        {catalogue::Kind::Preconditioner, "blockjacobi", block4, "block jacobi (n=4)"},
        {catalogue::Kind::Preconditioner, "fainv", pattern1, "factorized approximate inverse (AA pattern)"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.expected);
        const catalogue::Entry* e = catalogue::find(c.kind, c.name);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->set(handle, plan, c.settings), vexaSparseNoError) << last();
        EXPECT_EQ(text(textOf(c.kind)), c.expected);
    }
}

// A setting out of range reaches the setter's check, which names the field.
TEST_F(CatalogueEntry, SettingsOutOfRangeReachTheChecks) {
    struct Case {
        catalogue::Kind kind;
        const char* name;
        catalogue::Settings settings;
        const char* field;
    };
    // Each Settings gets a single out-of-range field, for example blockSize 0 or restart -1.
    catalogue::Settings reordering, debug, l, restart, block;
    reordering.reordering = 3;
    debug.debug = 2;
    l.l = -1;
    restart.restart = -1;
    block.blockSize = 0;
    const Case cases[] = {
        {catalogue::Kind::Platform, "host", reordering, "platformOpts.reordering"},
        {catalogue::Kind::Platform, "host", debug, "platformOpts.debug"},
        {catalogue::Kind::Solver, "bicgstabl", l, "solverOpts.l"},
        {catalogue::Kind::Solver, "gmres", restart, "solverOpts.restart"},
        {catalogue::Kind::Preconditioner, "blockjacobi", block, "precondOpts.blockSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const catalogue::Entry* e = catalogue::find(c.kind, c.name);
        ASSERT_NE(e, nullptr);
        // The setter must reject the value, and the last status text must name the field path,
        // such as "solverOpts.restart".
        EXPECT_EQ(e->set(handle, plan, c.settings), vexaSparseArgumentError);
        EXPECT_NE(last().find(c.field), std::string::npos) << last();
    }
}

// The Python names (and so sparsolve's keys) are distinct; each option has one field.
TEST(Catalogue, OptionNamesAreDistinct) {
    // The ten options listed here are checked for distinct names.
    const catalogue::Option* all[] = {&catalogue::Reordering,        &catalogue::DeviceId,
                                      &catalogue::HybridFormat,      &catalogue::Debug,
                                      &catalogue::ExplicitTranspose, &catalogue::L,
                                      &catalogue::Restart,           &catalogue::BlockSize,
                                      &catalogue::Pattern,           &catalogue::DropTolerance};
    std::set<std::string> names;
    for (const catalogue::Option* o : all) {
        EXPECT_TRUE(names.insert(o->name).second) << o->name;
        // Comparing the negations is true only when exactly one of the integer and real pointers
        // is non-null. If both are null, or both are set, the two sides are equal and the check
        // fails.
        EXPECT_NE(!o->integer, !o->real) << o->name; // exactly one field
    }
}

} // namespace
