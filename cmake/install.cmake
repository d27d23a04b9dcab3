# `cmake --install`: the library (one target, Quorvane::quorvane), the public headers under
# include/quorvane/, the CMake package (find_package(Quorvane)), quorvane.pc and the licence.
include(CMakePackageConfigHelpers)

install(TARGETS quorvane_library EXPORT QuorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Only the public headers; the folders' own headers stay in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/include/quorvane/quorvane.h
              ${PROJECT_SOURCE_DIR}/include/quorvane/platform.h
              ${PROJECT_SOURCE_DIR}/include/quorvane/export.h
              ${PROJECT_BINARY_DIR}/include/quorvane/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/quorvane)

# A static archive needs its dependencies at the consumer's link; a shared library does not.
if(qv_library_type STREQUAL "STATIC_LIBRARY")
  set(QV_STATIC ON)
else()
  set(QV_STATIC OFF)
endif()

set(qv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${qv_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${qv_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
        DESTINATION ${qv_cmake_dir})

# pkg-config: what only a static link needs goes under the private fields (`pkg-config --static`).
if(QV_STATIC)
  set(QV_PC_REQUIRES_PRIVATE "Requires.private: pixman-1 libhwy libpng libjpeg zlib freetype2")
  set(QV_PC_LIBS_PRIVATE "Libs.private: -pthread -lstdc++ -lm")
else()
  set(QV_PC_REQUIRES_PRIVATE "")
  set(QV_PC_LIBS_PRIVATE "")
endif()
# Relocatable: the prefix is found from where the file lies, so `cmake --install --prefix` works.
file(RELATIVE_PATH QV_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
