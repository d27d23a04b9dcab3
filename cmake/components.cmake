# Each folder of sources becomes one static library (the library others link is made of their
# objects: cmake/library.cmake). A folder sees only its own headers and those of
# the folders it links: its include root (${QV_INCLUDE_ROOTS}/<folder>) holds a link to that folder
# alone, and include directories travel with target_link_libraries, so an include of a folder above
# fails to compile.
set(QV_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include-roots)

function(qv_include_root name dir out)
  get_filename_component(folder ${dir} NAME)
  set(root ${QV_INCLUDE_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# qv_component(<target> <folder relative to the project> [LINKS <targets>...])
function(qv_component name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS")
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  qv_include_root(${name} ${dir} root)
  get_filename_component(folder ${dir} NAME)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  # Every folder sees the public headers (<quorvane/...>), whose declarations carry the export mark.
  target_include_directories(${name} ${scope} ${root} ${PROJECT_SOURCE_DIR}/include
                             ${PROJECT_BINARY_DIR}/include)
  target_link_libraries(${name} ${scope} ${arg_LINKS})
  if(srcs)
    # Only what the public headers mark is exported from a shared build of the library.
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_COMPONENTS ${name})
  set_property(GLOBAL PROPERTY QV_FOLDER_${name} ${dir})
endfunction()

# One test program per folder of tests/, linked with what that folder names.
function(qv_test_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXTRA_SOURCES")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${folder} ${srcs} ${arg_EXTRA_SOURCES})
  target_link_libraries(test_${folder} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest_main GTest::gmock)
  target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Temporary files go to a folder of the build's own, which the last test finds empty again.
  if(QV_TEST_ENV_COMMAND)
    set_target_properties(test_${folder} PROPERTIES CROSSCOMPILING_EMULATOR "${QV_TEST_ENV_COMMAND}")
  endif()
  gtest_discover_tests(test_${folder} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" FIXTURES_REQUIRED qv_temp_dir)
endfunction()
