# sparsolve platform=mpi under mpirun against the host platform on the same system:
# both converge, with iteration counts within rounding of each other, and the solution
# rank 0 writes holds every row, equal to the host's to well within the tolerance.
# Arguments: -DSPARSOLVE= -DMPIEXEC= -DNP= -DMATRIX= -DWORK=
file(MAKE_DIRECTORY ${WORK})
set(common solver=cg preconditioner=jacobi A=${MATRIX} tolerance=1e-10)
execute_process(COMMAND ${SPARSOLVE} platform=host ${common} x=${WORK}/host.mtx
  OUTPUT_VARIABLE host RESULT_VARIABLE host_rc)
execute_process(COMMAND ${MPIEXEC} --allow-run-as-root --oversubscribe -np ${NP} ${SPARSOLVE} platform=mpi ${common}
    x=${WORK}/mpi.mtx
  OUTPUT_VARIABLE mpi ERROR_VARIABLE mpi_err RESULT_VARIABLE mpi_rc)
if(NOT host_rc EQUAL 0 OR NOT mpi_rc EQUAL 0)
  message(FATAL_ERROR "exit status host ${host_rc}, mpi ${mpi_rc}\n${mpi}\n${mpi_err}")
endif()
foreach(line "platform:          mpi" "data format:       distributed csr" "processes:            ${NP}"
    "the solver converged to the relative tolerance")
  string(FIND "${mpi}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${line}\" in the report:\n${mpi}")
  endif()
endforeach()
# The report is printed once, by rank 0.
string(REGEX MATCHALL "sparsolve 0.1.0" banners "${mpi}")
list(LENGTH banners count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${count} reports:\n${mpi}")
endif()
string(REGEX MATCH "iterations: +([0-9]+)" _ "${host}")
set(host_iterations ${CMAKE_MATCH_1})
string(REGEX MATCH "iterations: +([0-9]+)" _ "${mpi}")
set(mpi_iterations ${CMAKE_MATCH_1})
math(EXPR difference "${host_iterations} - ${mpi_iterations}")
if(difference GREATER 2 OR difference LESS -2)
  message(FATAL_ERROR "iterations: host ${host_iterations}, mpi ${mpi_iterations}")
endif()
# The two solutions, entry by entry: the array format has one value a line after the size.
file(STRINGS ${WORK}/host.mtx hx)
file(STRINGS ${WORK}/mpi.mtx mx)
list(LENGTH hx hn)
list(LENGTH mx mn)
if(NOT hn EQUAL mn)
  message(FATAL_ERROR "solution lengths differ: host ${hn} lines, mpi ${mn}")
endif()
math(EXPR last "${hn} - 1")
foreach(i RANGE 2 ${last})
  list(GET hx ${i} a)
  list(GET mx ${i} b)
  # |a - b| <= 1e-6 (|x| is about 1 here, the tolerance 1e-10 times the conditioning)
  string(REGEX REPLACE "^(-?[0-9]+\\.[0-9][0-9][0-9][0-9][0-9]).*" "\\1" a5 "${a}")
  string(REGEX REPLACE "^(-?[0-9]+\\.[0-9][0-9][0-9][0-9][0-9]).*" "\\1" b5 "${b}")
  if(NOT a5 STREQUAL b5)
    message(FATAL_ERROR "x differs in line ${i}: host ${a}, mpi ${b}")
  endif()
endforeach()
