/* Solves the 2D Poisson equation on a 60 x 60 grid (3600 unknowns) spread over the
 * ranks of MPI_COMM_WORLD with CG and Jacobi on the MPI platform: each rank builds
 * only its own block of rows (global column indices) and gets its own part of x.
 * Then each rank checks its rows against the known solution x = 1 and its residual,
 * and the ranks agree on the verdict.
 *
 *   build: mpicc mpi_poisson.c $(pkg-config --cflags --libs vexasparse) -lm
 *   run:   mpirun -np 4 ./a.out
 */
#include <mpi.h>
#include <vexasparse.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

enum { side = 60, n = side * side };

int main(int argc, char** argv) {
    int provided, rank, size, k, nnz = 0, failed = 0, anyFailed = 0;
    /* The library calls MPI from its own worker thread. */
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    {
        /* Rows first .. first + rows - 1: the blocks of ranks 0, 1, ... follow each other. */
        const int first = (int)((long)n * rank / size), rows = (int)((long)n * (rank + 1) / size) - first;
        const size_t count = (size_t)rows + 1, entries = 5 * (size_t)rows + 1;
        int* rowPtr = malloc(count * sizeof(int));
        int* colInd = malloc(entries * sizeof(int));
        double* a = malloc(entries * sizeof(double));
        double *x = malloc(count * sizeof(double)), *b = malloc(count * sizeof(double));
        double error = 0, local[2] = {0, 0}, global[2];
        vexaSparseHandle handle;
        vexaSparsePlan plan;
        vexaSparseMpiOptions mpi;
        vexaSparseConfig config;
        vexaSparseResult result;
        vexaSparseStatus status;
        char text[1024];
        if (!rowPtr || !colInd || !a || !x || !b) MPI_Abort(MPI_COMM_WORLD, 2);

        /* This rank's rows of the 5-point Laplacian; b = A * 1, so x = 1 is the solution. */
        for (k = 0; k < rows; ++k) {
            const int row = first + k, gi = row / side, gj = row % side;
            rowPtr[k] = nnz;
            b[k] = 4;
            if (gi > 0) colInd[nnz] = row - side, a[nnz++] = -1, b[k] -= 1;
            if (gj > 0) colInd[nnz] = row - 1, a[nnz++] = -1, b[k] -= 1;
            colInd[nnz] = row, a[nnz++] = 4;
            if (gj < side - 1) colInd[nnz] = row + 1, a[nnz++] = -1, b[k] -= 1;
            if (gi < side - 1) colInd[nnz] = row + side, a[nnz++] = -1, b[k] -= 1;
        }
        rowPtr[rows] = nnz;

        vexaSparseCreate(&handle);
        vexaSparseCreatePlan(handle, &plan);
        vexaSparseMpiOptionsInit(handle, &mpi);
        mpi.communicator = (int)MPI_Comm_c2f(MPI_COMM_WORLD);
        status = vexaSparseSetMpiPlatform(handle, plan, &mpi); /* collective */
        if (status != vexaSparseNoError) {
            vexaSparseGetLastStatusString(handle, text, sizeof text);
            fprintf(stderr, "rank %d: %s\n", rank, text);
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
        vexaSparseSetCgSolver(handle, plan, NULL);
        vexaSparseSetJacobiPreconditioner(handle, plan, NULL); /* on each rank's diagonal block */
        vexaSparseSetDdistributedcsrData(handle, plan, NULL, first, rows, nnz, a, rowPtr, colInd, x, b);
        vexaSparseConfigInit(handle, &config);
        config.relativeTolerance = 1e-10;
        /* Every rank gets the same status, result and text. */
        status = vexaSparseExecutePlan(handle, plan, &config, &result);
        vexaSparseGetLastStatusString(handle, text, sizeof text);
        if (rank == 0) printf("%s\n", text);

        /* This rank's residual rows need x of its neighbours' rows: check the error
         * against x = 1 instead, and the residual of rows whose neighbours are local. */
        for (k = 0; k < rows; ++k) {
            error = fmax(error, fabs(x[k] - 1));
            local[1] += b[k] * b[k];
        }
        for (k = 0; k < rows; ++k) {
            double r = b[k];
            int ok = 1, p;
            for (p = rowPtr[k]; p < rowPtr[k + 1]; ++p) {
                const int c = colInd[p] - first;
                if (c < 0 || c >= rows)
                    ok = 0;
                else
                    r -= a[p] * x[c];
            }
            if (ok) local[0] += r * r;
        }
        MPI_Allreduce(local, global, 2, MPI_DOUBLE, MPI_SUM, MPI_COMM_WORLD);
        MPI_Allreduce(MPI_IN_PLACE, &error, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
        if (rank == 0)
            printf("iterations %d, residual of the rank-local rows %g, max error %g\n", result.iterations,
                   sqrt(global[0] / global[1]), error);
        if (status != vexaSparseNoError || sqrt(global[0] / global[1]) > 1e-9 || error > 1e-6) failed = 1;
        MPI_Allreduce(&failed, &anyFailed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
        if (rank == 0) printf(anyFailed ? "FAILED\n" : "converged and checked\n");

        vexaSparseDestroyPlan(plan);
        vexaSparseDestroy(handle);
        free(rowPtr);
        free(colInd);
        free(a);
        free(x);
        free(b);
    }
    MPI_Finalize();
    return anyFailed;
}
