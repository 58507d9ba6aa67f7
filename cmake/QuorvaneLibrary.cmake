# Ninja does not rerun moc when a new header joins a target's globbed sources:
# the autogen step's outputs look up to date. When the list changes, drop its
# timestamp so the next build runs it again.
function(quorvane_refresh_autogen target)
  string(SHA1 list_hash "${ARGN}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.sha1)
  set(old "")
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
  endif()
  if(NOT old STREQUAL list_hash)
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${stamp} ${list_hash})
  endif()
endfunction()

# One static library per source folder, built from every .cpp below it, so adding
# a module means adding its files and nothing else. A subfolder named in OWN_TARGETS
# is a library of its own and is left out.
function(quorvane_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;OWN_TARGETS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder ${ARG_OWN_TARGETS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    # A folder whose first module is still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} ${QUORVANE_LIBRARY_TYPE} ${sources})
  quorvane_refresh_autogen(${name} ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()
