/* The public header compiles as C99 and the shared library links from C. */
#include <vexasparse.h>

#include <stdio.h>
#include <string.h>

/* Calls each public entry point from C in creation order (handle, config, plan) and then destroys
   them in reverse. It counts failed checks in failures, so main exits 1 when any check failed. */
static int failures = 0;

/* Prints the failed check's label to stderr and counts it without stopping, so every later check
   still runs. */
static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

int main(void) {
    vexaSparseHandle handle = 0;
    vexaSparsePlan plan = 0;
    vexaSparseConfig config;
    char text[256];
    int version = 0;

    expect(vexaSparseCreate(&handle) == vexaSparseNoError, "create");
    expect(vexaSparseGetVersion(handle, &version) == vexaSparseNoError && version == 5000, "version");
    expect(vexaSparseConfigInit(handle, &config) == vexaSparseNoError, "config init");
    expect(config.maxIterations == 10000 && config.useStagnationCheck == 1, "config defaults");
    expect(vexaSparseCreatePlan(handle, &plan) == vexaSparseNoError, "create plan");
    /* The buffer's size is passed as an int; 256 bytes is ample for the expected text. */
    expect(vexaSparseGetPlanSolverString(handle, plan, text, (int)sizeof text) == vexaSparseNoError,
           "plan text");
    expect(strcmp(text, "no solver") == 0, "plan solver text");
    /* A NULL handle is refused with vexaSparseHandleNotInitialized instead of being used. */
    expect(vexaSparseGetLastStatusString(NULL, text, (int)sizeof text) == vexaSparseHandleNotInitialized,
           "null handle");
    expect(vexaSparseDestroyPlan(plan) == vexaSparseNoError, "destroy plan");
    expect(vexaSparseDestroy(handle) == vexaSparseNoError, "destroy");
    return failures == 0 ? 0 : 1;
}
