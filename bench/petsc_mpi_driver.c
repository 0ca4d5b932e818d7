/* PETSc across MPI processes, for the speed comparison at several cores: each
 * process reads the Matrix Market file, keeps its contiguous block of rows
 * (MATMPIAIJ) and the solve runs on PETSC_COMM_WORLD. Built and run by
 * bench/compare_cg.sh under mpirun; it needs the peer folder's mm_csr.h.
 *
 * usage: mpirun -np P petsc_mpi_driver MATRIX SOLVER PRECOND MAXIT RTOL [REPS] [-petsc options]
 *   SOLVER : cg | bicgstab | gmres (restart 20, modified Gram-Schmidt)
 *   PRECOND: none | jacobi | ilu0 (block Jacobi, ILU(0) on each process's block:
 *            PETSc's parallel form of ILU(0)) | gamg | hypre (BoomerAMG)
 *   PETSc options after the positional arguments (e.g. -pc_hypre_boomeramg_strong_threshold
 *   0.5) are read once the preconditioner's type is set.
 * b = ones, x0 = 0; rank 0 prints one CSV line in the peer drivers' format with
 * peer "petsc_mpi" and the process count in the threads column. */
#include <petscksp.h>

#include "mm_csr.h"

#define CHK(call)                                                                                            \
    do {                                                                                                     \
        PetscErrorCode ierr_ = (call);                                                                       \
        if (ierr_) {                                                                                         \
            fprintf(stderr, "petsc_mpi_driver: PETSc error %d at line %d\n", (int)ierr_, __LINE__);          \
            exit(3);                                                                                         \
        }                                                                                                    \
    } while (0)

int main(int argc, char** argv) {
    CHK(PetscInitialize(&argc, &argv, NULL, NULL));
    if (argc < 6) {
        fprintf(stderr, "usage: %s MATRIX SOLVER PRECOND MAXIT RTOL [REPS]\n", argv[0]);
        PetscFinalize();
        return 2;
    }
    const char *path = argv[1], *solver = argv[2], *precond = argv[3];
    const int maxit = atoi(argv[4]);
    const double rtol = atof(argv[5]);
    int reps = argc > 6 && argv[6][0] != '-' ? atoi(argv[6]) : 1;
    if (reps < 1) reps = 1;
    PetscMPIInt rank, size;
    CHK(MPI_Comm_rank(PETSC_COMM_WORLD, &rank));
    CHK(MPI_Comm_size(PETSC_COMM_WORLD, &size));
    char mname[256];
    matrix_name(path, mname, sizeof mname);

    csr_t m = mm_read_csr(path);
    const int r0 = (int)((long long)m.n * rank / size), r1 = (int)((long long)m.n * (rank + 1) / size);
    const int local = r1 - r0;
    int* rowptr = (int*)malloc(sizeof(int) * (size_t)(local + 1));
    for (int i = 0; i <= local; ++i)
        rowptr[i] = m.rowptr[r0 + i] - m.rowptr[r0];
    Mat A;
    CHK(MatCreateMPIAIJWithArrays(PETSC_COMM_WORLD, local, PETSC_DECIDE, m.n, m.n, rowptr,
                                  m.colind + m.rowptr[r0], m.val + m.rowptr[r0], &A));
    Vec x, b;
    CHK(MatCreateVecs(A, &x, &b));
    CHK(VecSet(b, 1.0));

    double* solve_t = (double*)calloc((size_t)reps, sizeof(double));
    double* setup_t = (double*)calloc((size_t)reps, sizeof(double));
    PetscInt iters = 0;
    double relres = NAN, trueRelres = NAN;
    const char* status = "max_iterations";
    for (int r = 0; r < reps; ++r) {
        KSP ksp;
        PC pc;
        CHK(KSPCreate(PETSC_COMM_WORLD, &ksp));
        CHK(KSPSetOperators(ksp, A, A));
        if (!strcmp(solver, "cg")) {
            CHK(KSPSetType(ksp, KSPCG));
            CHK(KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED));
        } else if (!strcmp(solver, "bicgstab")) {
            CHK(KSPSetType(ksp, KSPBCGS));
            CHK(KSPSetPCSide(ksp, PC_RIGHT));
            CHK(KSPSetNormType(ksp, KSP_NORM_UNPRECONDITIONED));
        } else if (!strcmp(solver, "gmres")) {
            CHK(KSPSetType(ksp, KSPGMRES));
            CHK(KSPGMRESSetRestart(ksp, 20));
            CHK(KSPGMRESSetOrthogonalization(ksp, KSPGMRESModifiedGramSchmidtOrthogonalization));
        } else {
            fprintf(stderr, "petsc_mpi_driver: unknown solver %s\n", solver);
            return 2;
        }
        CHK(KSPGetPC(ksp, &pc));
        if (!strcmp(precond, "none"))
            CHK(PCSetType(pc, PCNONE));
        else if (!strcmp(precond, "jacobi"))
            CHK(PCSetType(pc, PCJACOBI));
        else if (!strcmp(precond, "ilu0"))
            CHK(PCSetType(pc, PCBJACOBI)); /* each block: ILU(0), PETSc's default sub-solver */
        else if (!strcmp(precond, "gamg"))
            CHK(PCSetType(pc, PCGAMG));
        else if (!strcmp(precond, "hypre"))
            CHK(PCSetType(pc, PCHYPRE));
        else {
            fprintf(stderr, "petsc_mpi_driver: unknown preconditioner %s\n", precond);
            return 2;
        }
        CHK(PCSetFromOptions(pc));
        CHK(KSPSetTolerances(ksp, rtol, 0.0, 1e300, maxit));
        CHK(VecSet(x, 0.0));
        CHK(MPI_Barrier(PETSC_COMM_WORLD));
        double t0 = wall_seconds();
        CHK(KSPSetUp(ksp));
        CHK(PCSetUp(pc));
        setup_t[r] = wall_seconds() - t0;
        CHK(MPI_Barrier(PETSC_COMM_WORLD));
        t0 = wall_seconds();
        CHK(KSPSolve(ksp, b, x));
        solve_t[r] = wall_seconds() - t0;
        CHK(KSPGetIterationNumber(ksp, &iters));
        PetscReal rn;
        CHK(KSPGetResidualNorm(ksp, &rn));
        relres = (double)rn / sqrt((double)m.n);
        KSPConvergedReason reason;
        CHK(KSPGetConvergedReason(ksp, &reason));
        status = reason > 0 ? "converged" : reason == KSP_DIVERGED_ITS ? "max_iterations" : "diverged";
        /* The true residual b - A x, ||b|| = sqrt(n) for b = ones. */
        Vec res;
        PetscReal tn;
        CHK(VecDuplicate(b, &res));
        CHK(MatMult(A, x, res));
        CHK(VecAYPX(res, -1.0, b));
        CHK(VecNorm(res, NORM_2, &tn));
        CHK(VecDestroy(&res));
        trueRelres = (double)tn / sqrt((double)m.n);
        CHK(KSPDestroy(&ksp));
    }
    if (rank == 0)
        print_result("petsc_mpi", mname, m.n, (long)m.nnz, solver, precond, size, maxit, rtol, (long)iters,
                     trueRelres, relres, median(setup_t, reps), median(solve_t, reps), reps, status,
                     "MPIAIJ row blocks; ilu0 = block Jacobi + ILU(0)");
    CHK(VecDestroy(&x));
    CHK(VecDestroy(&b));
    CHK(MatDestroy(&A));
    free(rowptr);
    free(setup_t);
    free(solve_t);
    CHK(PetscFinalize());
    csr_free(&m);
    return 0;
}
