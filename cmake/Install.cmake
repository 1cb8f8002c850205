# What `cmake --install` puts in place: the header, the shared library with
# its SONAME, the programs, a CMake package (find_package(VelkKVT2API) gives
# VelkKVT2API::VelkKVT2API) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KVT2_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelkKVT2API)

install(TARGETS VelkKVT2API EXPORT VelkKVT2APITargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/VelkKVT2API.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(program kvt2 kvt2sim kvt2demo)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT VelkKVT2APITargets NAMESPACE VelkKVT2API:: DESTINATION ${KVT2_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelkKVT2APIConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelkKVT2APIConfig.cmake INSTALL_DESTINATION ${KVT2_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelkKVT2APIConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelkKVT2APIConfig.cmake
  ${PROJECT_BINARY_DIR}/VelkKVT2APIConfigVersion.cmake DESTINATION ${KVT2_CMAKE_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/VelkKVT2API.pc.in
  ${PROJECT_BINARY_DIR}/VelkKVT2API.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/VelkKVT2API.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
