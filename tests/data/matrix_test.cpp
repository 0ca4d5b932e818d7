/*
 * Checks, for a CSR, a dense and a matrix-free matrix, that every Matrix operation a kind does not
 * implement raises not-implemented with that operation's message. Slots pair an operation name
 * with a call and a message. Kinds pair each matrix with the names it implements, and only the
 * names missing from that set are called.
 */
#include "data_test_util.h"

#include "data/HostCsrMatrix.h"
#include "data/HostDenseMatrix.h"
#include "data/HostVector.h"
#include "data/MatrixFree.h"

#include <set>

using namespace Iterative;
using namespace datatest;

template <typename T> class MatrixSlotsTest : public ::testing::Test {};
TYPED_TEST_SUITE(MatrixSlotsTest, Scalars);

// Every operation a matrix kind does not provide raises status 6 with the
// operation's message.
TYPED_TEST(MatrixSlotsTest, unimplemented_operations_raise_their_message) {
    using T = TypeParam;
    HostVectorAlloc<T> x(2);
    HostVectorAlloc<T> y(2);
    x.fill_(T(1));
    struct Slot {
        std::string name;
        std::function<void(const Matrix<T>&)> call;
        std::string message;
    };
    // Every call uses the same 2-element x and y, captured by reference.
    const std::vector<Slot> slots = {
        {"mvm_", [&](const Matrix<T>& a) { a.mvm_(TransOp::NoTrans, T(1), x, T(0), y); },
         "matrix vector multiply"},
        {"trsv_",
         [&](const Matrix<T>& a) { a.trsv_(SideType::Lower, TransOp::NoTrans, DiagType::Unit, x, y); },
         "triangular matrix solver"},
        {"makeMatrixView_", [](const Matrix<T>& a) { a.makeMatrixView_(SideType::Lower, DiagType::Unit); },
         "matrix view"},
        {"transpose_", [](const Matrix<T>& a) { a.transpose_(true); }, "transpose"},
        {"isValidFormat_", [](const Matrix<T>& a) { a.isValidFormat_(); }, "format check"},
    };

    // A 2x2 identity in CSR form: one entry per row, on the diagonal.
    std::vector<int> rowPtr = {0, 1, 2};
    std::vector<int> colInd = {0, 1};
    std::vector<T> values = {T(1), T(1)};
    HostCsrMatrixRef<T> csr(2, 2, 2, values.data(), rowPtr.data(), colInd.data(), IndexType::ZeroBased);
    HostDenseMatrixAlloc<T> dense(2, 2, IndexType::ZeroBased);
    // The function does nothing and gets a null user pointer; it is never called, because mvm_ is
    // skipped for this kind.
    MatrixFree<T> free(
        PlatformType::Host, 2, 2, [](char, const Public<T>*, Public<T>*, void*) {}, nullptr);
    const std::vector<std::pair<const Matrix<T>*, std::set<std::string>>> kinds = {
        {&csr, {"mvm_", "trsv_", "makeMatrixView_", "transpose_"}},
        {&dense, {"mvm_", "trsv_"}},
        {&free, {"mvm_"}},
    };
    for (const auto& [matrix, implemented] : kinds)
        for (const Slot& slot : slots) {
            // Implemented slots are skipped, so only the not-implemented path is exercised.
            if (implemented.count(slot.name)) continue;
            EXPECT_TRUE(raisesNotImplemented([&] { slot.call(*matrix); }, slot.message))
                << matrix->name() << " " << slot.name;
        }
}
