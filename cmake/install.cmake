# `cmake --install`: the folder libraries, their headers under include/quorvane/<folder>/, the CMake
# package (find_package(Quorvane) gives Quorvane::quorvane) and quorvane.pc.
include(CMakePackageConfigHelpers)

get_property(qv_components GLOBAL PROPERTY QV_COMPONENTS)
list(REMOVE_ITEM qv_components qv_qthost)  # the Qt window host belongs to the demo

install(TARGETS quorvane ${qv_components} EXPORT QuorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane)
foreach(component IN LISTS qv_components)
  get_property(dir GLOBAL PROPERTY QV_FOLDER_${component})
  get_filename_component(folder ${dir} NAME)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane/${folder}
          FILES_MATCHING PATTERN "*.h" PATTERN "qt" EXCLUDE)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/include/quorvane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane)

set(qv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${qv_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvaneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${qv_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvaneConfig.cmake ${PROJECT_BINARY_DIR}/QuorvaneConfigVersion.cmake
        DESTINATION ${qv_cmake_dir})

# pkg-config: static archives, so every library and dependency is listed for the link, top first.
set(QV_PC_LIBS "")
foreach(component qv_debugui qv_layers qv_border qv_import qv_transfer qv_imagecore qv_d2dmodule
                  qv_direct2d qv_user qv_runtime qv_gdi qv_pixels qv_kernel)
  string(APPEND QV_PC_LIBS " -l${component}")
endforeach()
# Relocatable: the prefix is found from where the file lies, so `cmake --install --prefix` works.
file(RELATIVE_PATH QV_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvane.pc.in ${PROJECT_BINARY_DIR}/quorvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
