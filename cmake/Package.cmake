# find_package(VexaSparse) support and a pkg-config file.
include(CMakePackageConfigHelpers)
install(EXPORT VexaSparseTargets NAMESPACE VexaSparse:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VexaSparse)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VexaSparseConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VexaSparse)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/VexaSparseConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VexaSparse)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vexasparse.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vexasparse.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vexasparse.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
