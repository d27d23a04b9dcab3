# The library other programs link: one archive (or, with BUILD_SHARED_LIBS, one shared object)
# made of the objects of every folder's library but the Qt window host, which belongs to the demo.
# Its only usage requirement is the public include directory: <quorvane/quorvane.h>. Objects are
# built with hidden visibility, so a shared build exports what the public headers mark (QV_API).
get_property(qv_library_components GLOBAL PROPERTY QV_COMPONENTS)
set(qv_library_objects "")
foreach(component IN LISTS qv_library_components)
  get_target_property(type ${component} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" AND NOT component STREQUAL "qv_qthost")
    list(APPEND qv_library_objects $<TARGET_OBJECTS:${component}>)
  endif()
endforeach()

add_library(quorvane_library ${qv_library_objects})
set_target_properties(quorvane_library PROPERTIES
  OUTPUT_NAME quorvane
  EXPORT_NAME quorvane
  LINKER_LANGUAGE CXX
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(quorvane_library PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(quorvane_library PUBLIC cxx_std_17)
target_link_libraries(quorvane_library PRIVATE PkgConfig::PIXMAN PkgConfig::HWY PNG::PNG JPEG::JPEG
                                               ZLIB::ZLIB Freetype::Freetype Threads::Threads)
get_target_property(qv_library_type quorvane_library TYPE)
if(qv_library_type STREQUAL "SHARED_LIBRARY" AND NOT QV_SANITIZE AND NOT QV_TSAN)
  # Every symbol the objects need must come from the listed dependencies.
  target_link_options(quorvane_library PRIVATE LINKER:--no-undefined)
endif()
add_library(Quorvane::quorvane ALIAS quorvane_library)
