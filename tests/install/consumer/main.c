#include <vexasparse.h>

int main(void) {
    vexaSparseHandle h = 0;
    int version = 0;
    if (vexaSparseCreate(&h) != vexaSparseNoError) return 1;
    if (vexaSparseGetVersion(h, &version) != vexaSparseNoError || version != 5000) return 2;
    return vexaSparseDestroy(h) == vexaSparseNoError ? 0 : 3;
}
