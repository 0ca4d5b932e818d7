/* PETSc's CG with Jacobi on a Matrix Market system, distributed over the ranks of
 * mpirun: the counterpart of bench_mpi_cg, built by compare_mpi_cg.sh with mpicc and
 * the peer benchmark folder's reader (mm_csr.h, found there, not copied here).
 *
 * usage: mpirun -np P petsc_mpi_cg MATRIX [MAXIT [RTOL [REPS]]]   (200, 1e-30, 3)
 * Every rank reads the file (not timed) and keeps rows n*r/P .. n*(r+1)/P - 1 in an
 * MPIAIJ matrix; b = ones, x0 = 0; KSPCG, PCJACOBI, the unpreconditioned residual norm
 * tested as bench_mpi_cg tests it, no divergence stop. Each repetition builds a fresh
 * KSP; the slowest rank's KSPSolve time is the run's; medians are printed on rank 0
 * in the peers' CSV format, the true residual recomputed from the gathered x. */
#include "mm_csr.h"

#include <petscksp.h>

#define CHK(call)                                                                                            \
    do {                                                                                                     \
        PetscErrorCode ierr_ = (call);                                                                       \
        if (ierr_) {                                                                                         \
            fprintf(stderr, "petsc_mpi_cg: PETSc error %d at line %d\n", (int)ierr_, __LINE__);              \
            MPI_Abort(MPI_COMM_WORLD, 2);                                                                    \
        }                                                                                                    \
    } while (0)

int main(int argc, char** argv) {
    CHK(PetscInitialize(&argc, &argv, NULL, NULL));
    if (argc < 2) {
        fprintf(stderr, "usage: %s MATRIX [MAXIT [RTOL [REPS]]]\n", argv[0]);
        PetscFinalize();
        return 2;
    }
    const char* path = argv[1];
    const int maxit = argc > 2 ? atoi(argv[2]) : 200;
    const double rtol = argc > 3 ? atof(argv[3]) : 1e-30;
    int reps = argc > 4 ? atoi(argv[4]) : 3;
    if (reps < 1) reps = 1;
    int rank, size;
    MPI_Comm_rank(PETSC_COMM_WORLD, &rank);
    MPI_Comm_size(PETSC_COMM_WORLD, &size);

    csr_t m = mm_read_csr(path);
    const int first = (int)((long long)m.n * rank / size), last = (int)((long long)m.n * (rank + 1) / size);
    const int rows = last - first, base = m.rowptr[first];
    PetscInt* ptr = (PetscInt*)malloc(sizeof(PetscInt) * (size_t)(rows + 1));
    PetscInt* col = (PetscInt*)malloc(sizeof(PetscInt) * (size_t)(m.rowptr[last] - base + 1));
    for (int i = 0; i <= rows; ++i)
        ptr[i] = m.rowptr[first + i] - base;
    for (int k = base; k < m.rowptr[last]; ++k)
        col[k - base] = m.colind[k];
    Mat A;
    CHK(MatCreate(PETSC_COMM_WORLD, &A));
    CHK(MatSetSizes(A, rows, rows, m.n, m.n));
    CHK(MatSetType(A, MATMPIAIJ));
    CHK(MatMPIAIJSetPreallocationCSR(A, ptr, col, m.val + base));
    CHK(MatAssemblyBegin(A, MAT_FINAL_ASSEMBLY));
    CHK(MatAssemblyEnd(A, MAT_FINAL_ASSEMBLY));
    Vec b, x;
    CHK(MatCreateVecs(A, &x, &b));
    CHK(VecSet(b, 1.0));

    double* setup_t = (double*)calloc((size_t)reps, sizeof(double));
    double* solve_t = (double*)calloc((size_t)reps, sizeof(double));
    PetscInt iters = 0;
    KSPConvergedReason reason = KSP_CONVERGED_ITERATING;
    for (int r = 0; r < reps; ++r) {
        KSP ksp;
        PC pc;
        CHK(KSPCreate(PETSC_COMM_WORLD, &ksp));
        CHK(KSPSetOperators(ksp, A, A));
        CHK(KSPSetType(ksp, KSPCG));
        CHK(KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED));
        CHK(KSPGetPC(ksp, &pc));
        CHK(PCSetType(pc, PCJACOBI));
        CHK(KSPSetTolerances(ksp, rtol, 0.0, 1e300, maxit));
        CHK(KSPSetFromOptions(ksp));
        CHK(VecSet(x, 0.0));
        MPI_Barrier(PETSC_COMM_WORLD);
        double t0 = MPI_Wtime();
        CHK(KSPSetUp(ksp));
        CHK(PCSetUp(pc));
        double times[2], slowest[2];
        times[0] = MPI_Wtime() - t0;
        MPI_Barrier(PETSC_COMM_WORLD);
        t0 = MPI_Wtime();
        CHK(KSPSolve(ksp, b, x));
        times[1] = MPI_Wtime() - t0;
        MPI_Allreduce(times, slowest, 2, MPI_DOUBLE, MPI_MAX, PETSC_COMM_WORLD);
        setup_t[r] = slowest[0];
        solve_t[r] = slowest[1];
        CHK(KSPGetIterationNumber(ksp, &iters));
        CHK(KSPGetConvergedReason(ksp, &reason));
        CHK(KSPDestroy(&ksp));
    }

    /* The whole x on rank 0 for the true residual. */
    Vec whole;
    VecScatter toZero;
    CHK(VecScatterCreateToZero(x, &toZero, &whole));
    CHK(VecScatterBegin(toZero, x, whole, INSERT_VALUES, SCATTER_FORWARD));
    CHK(VecScatterEnd(toZero, x, whole, INSERT_VALUES, SCATTER_FORWARD));
    if (rank == 0) {
        const PetscScalar* xa;
        CHK(VecGetArrayRead(whole, &xa));
        double* ones = (double*)malloc(sizeof(double) * (size_t)m.n);
        for (int i = 0; i < m.n; ++i)
            ones[i] = 1.0;
        const double relres = true_relres(&m, xa, ones);
        CHK(VecRestoreArrayRead(whole, &xa));
        char name[256], note[64];
        matrix_name(path, name, sizeof name);
        snprintf(note, sizeof note, "np=%d MPIAIJ unprecond-norm", size);
        print_result("petsc-mpi", name, m.n, (long)m.nnz, "cg", "jacobi", env_threads(), maxit, rtol,
                     (long)iters, relres, NAN, median(setup_t, reps), median(solve_t, reps), reps,
                     reason > 0 ? "converged" : "max_iterations", note);
        free(ones);
    }
    CHK(VecScatterDestroy(&toZero));
    CHK(VecDestroy(&whole));
    CHK(VecDestroy(&x));
    CHK(VecDestroy(&b));
    CHK(MatDestroy(&A));
    free(ptr);
    free(col);
    free(setup_t);
    free(solve_t);
    csr_free(&m);
    CHK(PetscFinalize());
    return 0;
}
