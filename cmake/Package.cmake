# Installed package: find_package(VexaSparse) and a pkg-config file, both relocatable
# (they find the prefix from their own place, so `cmake --install --prefix P` and a
# moved prefix work).
include(CMakePackageConfigHelpers)
set(VEXASPARSE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VexaSparse)

# The static library is exported too. Its dependencies are found again where the
# package is used (VexaSparseConfig.cmake, component "static"), so a consumer of the
# shared library alone needs none of their development files.
target_link_libraries(vexasparse_static INTERFACE $<INSTALL_INTERFACE:VexaSparse::static_dependencies>)
target_include_directories(vexasparse_static INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS vexasparse_static EXPORT VexaSparseStaticTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(EXPORT VexaSparseTargets NAMESPACE VexaSparse:: DESTINATION ${VEXASPARSE_CMAKE_DIR})
install(EXPORT VexaSparseStaticTargets NAMESPACE VexaSparse:: DESTINATION ${VEXASPARSE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VexaSparseConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfig.cmake INSTALL_DESTINATION ${VEXASPARSE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/VexaSparseDependencies.cmake DESTINATION ${VEXASPARSE_CMAKE_DIR})

# pkg-config: the prefix relative to the file's own folder (${pcfiledir}).
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VEXASPARSE_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VEXASPARSE_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VEXASPARSE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(VEXASPARSE_PC_PREFIX "\${pcfiledir}/${up}")
endif()
# What a static link needs beyond OpenBLAS (Requires.private): LAPACK and COLAMD (the
# libraries of their imported targets), the OpenMP runtime, the C++ runtime and the
# loader (the GPU back end is a module opened at run time, so the CUDA libraries are
# never on this line).
set(libs)
foreach(target VexaSparse::LAPACK VexaSparse::COLAMD)
  get_target_property(location ${target} IMPORTED_LOCATION)
  get_filename_component(name ${location} NAME_WE)
  string(REGEX REPLACE "^lib" "" name "${name}")
  list(APPEND libs -l${name})
endforeach()
foreach(lib ${CMAKE_DL_LIBS})
  list(APPEND libs -l${lib})
endforeach()
foreach(lib ${OpenMP_CXX_LIB_NAMES})
  list(APPEND libs -l${lib})
endforeach()
foreach(lib stdc++ c++ m)
  if(lib IN_LIST CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
    list(APPEND libs -l${lib})
  endif()
endforeach()
# The MPI platform links MPI's C library.
if(VEXASPARSE_WITH_MPI)
  foreach(lib ${MPI_C_LIBRARIES})
    get_filename_component(dir ${lib} DIRECTORY)
    get_filename_component(name ${lib} NAME_WE)
    string(REGEX REPLACE "^lib" "" name ${name})
    list(APPEND libs -L${dir} -l${name})
  endforeach()
endif()
list(REMOVE_DUPLICATES libs)
list(JOIN libs " " VEXASPARSE_PC_LIBS_PRIVATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vexasparse.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vexasparse.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vexasparse.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
