// Shared pieces of the front-end tests: handle and plan fixtures, the exported
// element types with their setters, a small diagonal system in every data form,
// and a table of every handle-based exported function.
#pragma once

#include "api/Context.h"
#include "api/PlanManager.h"
#include "vexasparse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace apitest {

// The last status text read straight from the context, so that reading it does
// not replace it (as vexaSparseGetLastStatusString does).
inline std::string lastText(vexaSparseHandle handle) {
    return Iterative::getContext(handle).getLastStatusString();
}

// A record whose every byte is 0xA5, so that a field an Init function forgets shows.
template <typename R> R garbage() {
    R r;
    std::memset(static_cast<void*>(&r), 0xA5, sizeof r);
    return r;
}

using PlanTextFn = vexaSparseStatus (*)(vexaSparseHandle, vexaSparsePlan, char*, int);

inline std::string planText(vexaSparseHandle handle, vexaSparsePlan plan, PlanTextFn fn) {
    char buf[512];
    EXPECT_EQ(fn(handle, plan, buf, sizeof buf), vexaSparseNoError);
    return buf;
}

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vexaSparseCreate(&handle), vexaSparseNoError); }
    void TearDown() override {
        if (handle) {
            EXPECT_EQ(vexaSparseDestroy(handle), vexaSparseNoError);
        }
    }
    std::string last() const { return lastText(handle); }
    Iterative::Context& context() const { return Iterative::getContext(handle); }

    vexaSparseHandle handle = nullptr;
};

class PlanTest : public HandleTest {
protected:
    void SetUp() override {
        HandleTest::SetUp();
        ASSERT_EQ(vexaSparseCreatePlan(handle, &plan), vexaSparseNoError);
    }
    void TearDown() override {
        if (plan) {
            EXPECT_EQ(vexaSparseDestroyPlan(plan), vexaSparseNoError);
        }
        HandleTest::TearDown();
    }
    Iterative::Plan& internal() const { return Iterative::getPlan(plan); }
    std::string text(PlanTextFn fn) const { return planText(handle, plan, fn); }

    vexaSparsePlan plan = nullptr;
};

// The exported element types: precision code, setters, product function type
// and machine epsilon of the underlying real type.
template <typename T> struct Precision;

template <> struct Precision<float> {
    using Real = float;
    using Internal = float;
    using Product = vexaSparseSFunction;
    static constexpr int code = 1;
    static constexpr const char* name = "S";
    static constexpr auto csr = &vexaSparseSetScsrData;
    static constexpr auto csc = &vexaSparseSetScscData;
    static constexpr auto coo = &vexaSparseSetScooData;
    static constexpr auto matrixFree = &vexaSparseSetSmatrixfreeData;
    static constexpr auto distributedCsr = &vexaSparseSetSdistributedcsrData;
};
template <> struct Precision<double> {
    using Real = double;
    using Internal = double;
    using Product = vexaSparseDFunction;
    static constexpr int code = 2;
    static constexpr const char* name = "D";
    static constexpr auto csr = &vexaSparseSetDcsrData;
    static constexpr auto csc = &vexaSparseSetDcscData;
    static constexpr auto coo = &vexaSparseSetDcooData;
    static constexpr auto matrixFree = &vexaSparseSetDmatrixfreeData;
    static constexpr auto distributedCsr = &vexaSparseSetDdistributedcsrData;
};
template <> struct Precision<vexaSparseComplexFloat> {
    using Real = float;
    using Internal = vexa::Complex<float>;
    using Product = vexaSparseCFunction;
    static constexpr int code = 3;
    static constexpr const char* name = "C";
    static constexpr auto csr = &vexaSparseSetCcsrData;
    static constexpr auto csc = &vexaSparseSetCcscData;
    static constexpr auto coo = &vexaSparseSetCcooData;
    static constexpr auto matrixFree = &vexaSparseSetCmatrixfreeData;
    static constexpr auto distributedCsr = &vexaSparseSetCdistributedcsrData;
};
template <> struct Precision<vexaSparseComplexDouble> {
    using Real = double;
    using Internal = vexa::Complex<double>;
    using Product = vexaSparseZFunction;
    static constexpr int code = 4;
    static constexpr const char* name = "Z";
    static constexpr auto csr = &vexaSparseSetZcsrData;
    static constexpr auto csc = &vexaSparseSetZcscData;
    static constexpr auto coo = &vexaSparseSetZcooData;
    static constexpr auto matrixFree = &vexaSparseSetZmatrixfreeData;
    static constexpr auto distributedCsr = &vexaSparseSetZdistributedcsrData;
};

template <typename T> constexpr bool isComplex = Precision<T>::code >= 3;

using ElementTypes = ::testing::Types<float, double, vexaSparseComplexFloat, vexaSparseComplexDouble>;

template <typename T> T scalar(double re, double im = 0.0) {
    using R = typename Precision<T>::Real;
    if constexpr (isComplex<T>)
        return T{static_cast<R>(re), static_cast<R>(im)};
    else
        return static_cast<T>(re);
}

template <typename T> std::complex<double> value(const T& v) {
    if constexpr (isComplex<T>)
        return {static_cast<double>(v.re), static_cast<double>(v.im)};
    else
        return {static_cast<double>(v), 0.0};
}

// The diagonal of the test system; the matrix-free product reads it through the
// user pointer.
constexpr double diagonal[3] = {1.0, 2.0, 4.0};

template <typename T> void diagonalProduct(char, const T* x, T* y, void* user) {
    const double* d = static_cast<const double*>(user);
    for (int i = 0; i < 3; ++i) {
        const std::complex<double> v = d[i] * value(x[i]);
        y[i] = scalar<T>(v.real(), v.imag());
    }
}

enum class Form { Csr, Csc, Coo, MatrixFree };
inline const char* formName(Form f) {
    switch (f) {
    case Form::Csr:
        return "csr";
    case Form::Csc:
        return "csc";
    case Form::Coo:
        return "coo";
    case Form::MatrixFree:
        return "matrix free";
    }
    return "";
}
constexpr Form allForms[] = {Form::Csr, Form::Csc, Form::Coo, Form::MatrixFree};

// diag(1, 2, 4) x = b, with b complex-valued for the complex types. The arrays
// live as long as the object, as the plan requires.
template <typename T> struct DiagonalSystem {
    using P = Precision<T>;
    std::vector<T> a{scalar<T>(diagonal[0]), scalar<T>(diagonal[1]), scalar<T>(diagonal[2])};
    std::vector<T> b{scalar<T>(1.0, 0.5), scalar<T>(1.0, -1.0), scalar<T>(0.25, 2.0)};
    std::vector<T> x{scalar<T>(7.0), scalar<T>(8.0), scalar<T>(9.0)};
    int ptr[4] = {0, 1, 2, 3};
    int ind[3] = {0, 1, 2};
    double d[3] = {diagonal[0], diagonal[1], diagonal[2]};

    // The exact solution b / d.
    std::complex<double> solution(int i) const { return value(b[i]) / d[i]; }

    vexaSparseStatus set(Form form, vexaSparseHandle h, vexaSparsePlan p) {
        switch (form) {
        case Form::Csr:
            return P::csr(h, p, nullptr, 3, 3, a.data(), ptr, ind, x.data(), b.data());
        case Form::Csc:
            return P::csc(h, p, nullptr, 3, 3, a.data(), ind, ptr, x.data(), b.data());
        case Form::Coo:
            return P::coo(h, p, nullptr, 3, 3, a.data(), ind, ind, x.data(), b.data());
        case Form::MatrixFree:
            return P::matrixFree(h, p, nullptr, 3, &diagonalProduct<T>, d, x.data(), b.data());
        }
        return vexaSparseInternalError;
    }
};

// One exported function taking a handle, called with valid arguments apart from
// the handle and the plan it is given. Out-parameters point into Sinks, so a
// test can tell whether anything was written.
struct Sinks {
    char buf[64];
    int version;
    vexaSparsePlan plan;
    vexaSparseConfig config;
    vexaSparseResult result;
    union {
        vexaSparseHostOptions host;
        vexaSparseCudaOptions cuda;
        vexaSparseCudaDeviceOptions cudaDevice;
        vexaSparseCooOptions coo;
        vexaSparseCsrOptions csr;
        vexaSparseCscOptions csc;
        vexaSparseMatrixFreeOptions matrixFree;
        vexaSparseCgOptions cg;
        vexaSparseBicgOptions bicg;
        vexaSparseBicgstabOptions bicgstab;
        vexaSparseBicgstablOptions bicgstabl;
        vexaSparseGmresOptions gmres;
        vexaSparseMinresOptions minres;
        vexaSparseEmptyOptions empty;
        vexaSparseJacobiOptions jacobi;
        vexaSparseBlockjacobiOptions blockJacobi;
        vexaSparseIlu0Options ilu0;
        vexaSparseAinvOptions ainv;
        vexaSparseFainvOptions fainv;
        vexaSparseMpiOptions mpi;
        vexaSparseUserDefinedOptions userDefined;
    } record;
};

struct ApiCall {
    std::string name;
    bool takesPlan;
    std::function<vexaSparseStatus(vexaSparseHandle, vexaSparsePlan)> call;
};

// Every exported function that takes a handle (68 of the 87, and the three monitor and
// interrupt functions).
std::vector<ApiCall> handleBasedCalls(Sinks& sinks);

} // namespace apitest
