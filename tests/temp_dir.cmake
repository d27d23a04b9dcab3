# The tests' own temporary folders. MODE=prepare empties them before a run; MODE=check, run after
# every other test, fails and names what a test left behind.
string(REPLACE "," ";" dirs "${DIRS}")
foreach(dir ${dirs})
  if(MODE STREQUAL "prepare")
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    # Qt refuses a runtime folder that others may enter.
    file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  else()
    file(GLOB left RELATIVE ${dir} ${dir}/* ${dir}/.*)
    list(FILTER left EXCLUDE REGEX "^\\.\\.?$")
    if(left)
      list(JOIN left ", " names)
      message(FATAL_ERROR "the tests left behind in ${dir}: ${names}")
    endif()
  endif()
endforeach()
