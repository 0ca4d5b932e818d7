/*
 * Computes block and grid sizes for one-dimensional kernel launches from the element count and the
 * thread count.
 */
#include "cudalib/Algorithm.h"

#include "cudalib/Device.h"

#include <algorithm>

namespace cudalib {

namespace {

// Rounds up for positive b: ceilDiv(1000, 256) = 4.
long long ceilDiv(long long a, long long b) {
    return (a + b - 1) / b;
}

} // namespace

Dim3 Map1D::Threads() const {
    if (threads_ > 0) return Dim3{static_cast<unsigned>(threads_), 1, 1};
    switch (Workload()) {
    case 2:
        return Dim3{64, 1, 1};
    case 3:
        return Dim3{32, 1, 1};
    default:
        return Dim3{256, 1, 1};
    }
}

Dim3 Map1D::Grid() const {
    return Grid(Devices::maxGridSize());
}

Dim3 Map1D::Grid(Dim3 maxGrid) const {
    const int bx = static_cast<int>(Threads().x);
    // Computed in 64 bits so that an n near the int limit cannot overflow.
    const long long n = N();
    // a blocks go along x, halved until they fit the device's x limit; b and then c cover what a *
    // bx leaves. With n = 1000 and bx = 256 this gives a = 4, b = 1, c = 1, and n = 0 still gives
    // one block in each dimension.
    long long a = (n + bx - 1) / bx;
    while (a > static_cast<long long>(maxGrid.x))
        a >>= 1;
    if (a < 1) a = 1;
    long long b = (n + a * bx - 1) / (a * bx);
    while (b > static_cast<long long>(maxGrid.y))
        b >>= 1;
    if (b < 1) b = 1;
    const long long c = (n + a * b * bx - 1) / (a * b * bx);
    return Dim3{static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(std::max(c, 1LL))};
}

Dim3 MaxBlocksMap1D::Grid() const {
    const int bx = static_cast<int>(Threads().x);
    return Dim3{
        static_cast<unsigned>(std::max(1LL, std::min(ceilDiv(N(), bx), static_cast<long long>(maxBlocks)))),
        1, 1};
}

} // namespace cudalib
