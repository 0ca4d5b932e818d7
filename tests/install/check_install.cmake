# Installs the build into a scratch prefix and uses it as a client would, without
# network: a C program built with pkg-config against the shared library, and against
# the static one (`pkg-config --static`) in a copy of the prefix that has no shared
# library (which also shows that the pkg-config file follows a moved prefix); C and C++
# programs built with find_package(VexaSparse), shared and static; the installed sparsolve.
# Arguments: BUILD (the build to install), WORK (scratch folder), SOURCE (the consumer
# project), CC (C compiler), PKG_CONFIG (the pkg-config program).
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
file(GLOB libdir LIST_DIRECTORIES true ${prefix}/lib*)
foreach(f include/vexasparse.h bin/sparsolve)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(f libvexasparse.a libvexasparse.so pkgconfig/vexasparse.pc cmake/VexaSparse/VexaSparseConfig.cmake
    cmake/VexaSparse/VexaSparseStaticTargets.cmake)
  if(NOT EXISTS ${libdir}/${f})
    message(FATAL_ERROR "not installed: ${libdir}/${f}")
  endif()
endforeach()

# pkg-config: the prefix comes from the file's own place, not from the build.
file(READ ${libdir}/pkgconfig/vexasparse.pc pc)
if(NOT pc MATCHES "prefix=\\\${pcfiledir}" OR NOT pc MATCHES "Libs.private: [^\n]*-l" OR
   NOT pc MATCHES "Requires.private: openblas")
  message(FATAL_ERROR "the pkg-config file is not relocatable or lacks the static link line:\n${pc}")
endif()
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run("pkg-config" ${PKG_CONFIG} --cflags --libs vexasparse)
separate_arguments(flags UNIX_COMMAND "${out}")
run("C program with pkg-config (shared)" ${CC} ${SOURCE}/main.c -o ${WORK}/c_shared ${flags} -Wl,-rpath,${libdir} -lm)
run("C program with pkg-config (shared)" ${WORK}/c_shared)

# A copy of the prefix elsewhere, with the static library only.
file(MAKE_DIRECTORY ${WORK}/static-prefix)
file(COPY ${prefix}/include ${libdir} DESTINATION ${WORK}/static-prefix)
get_filename_component(libname ${libdir} NAME)
file(GLOB shared_libs ${WORK}/static-prefix/${libname}/libvexasparse.so*)
file(REMOVE ${shared_libs})
set(ENV{PKG_CONFIG_PATH} ${WORK}/static-prefix/${libname}/pkgconfig)
run("pkg-config --static" ${PKG_CONFIG} --static --cflags --libs vexasparse)
if(NOT out MATCHES "static-prefix")
  message(FATAL_ERROR "pkg-config does not follow the moved prefix: ${out}")
endif()
separate_arguments(flags UNIX_COMMAND "${out}")
run("C program with pkg-config --static" ${CC} ${SOURCE}/main.c -o ${WORK}/c_static ${flags})
run("C program with pkg-config --static" ${WORK}/c_static)

# find_package, shared and static.
run("find_package(VexaSparse)" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/consumer -G Ninja
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("consumer build" ${CMAKE_COMMAND} --build ${WORK}/consumer)
foreach(program consumer consumer_cpp consumer_cpp_static)
  run(${program} ${WORK}/consumer/${program})
endforeach()
run("readelf" readelf -d ${WORK}/consumer/consumer_cpp_static)
if(out MATCHES "libvexasparse")
  message(FATAL_ERROR "consumer_cpp_static is linked to the shared library")
endif()

run("installed sparsolve" ${prefix}/bin/sparsolve)
if(NOT out MATCHES "usage: sparsolve")
  message(FATAL_ERROR "installed sparsolve does not run")
endif()
