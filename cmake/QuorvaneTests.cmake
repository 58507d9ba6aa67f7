# Every <name>_test.cpp below a test folder becomes its own executable, labelled
# with the folder it tests. Files ending in _widget_test.cpp get a QApplication on the
# offscreen platform; the others a QCoreApplication with an event loop.
# RESOURCE_LOCKS takes "<test file name>=<lock>" pairs: the tests of that file
# never run beside others that hold the same lock (fixed ports, for one).
# A test property holds one variable: the platform goes in ENVIRONMENT, the
# leak suppressions in ENVIRONMENT_MODIFICATION, so that ctest run by hand
# reads them as make test does.
set(QUORVANE_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)

function(quorvane_tests label)
  cmake_parse_arguments(ARG "" "" "LIBS;RESOURCE_LOCKS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # Shared fixtures of a test folder live in its support/ subfolder, built once
  # into a library that every test of the folder links.
  file(GLOB_RECURSE helpers CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  set(fixtures ${label}_fixtures)
  set(helper_sources ${helpers})
  list(FILTER helper_sources INCLUDE REGEX "\\.cpp$")
  if(helper_sources)
    add_library(${fixtures} ${QUORVANE_LIBRARY_TYPE} ${helpers})
    quorvane_refresh_autogen(${fixtures} ${helpers})
    set(scope PUBLIC)
  else()
    add_library(${fixtures} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${fixtures} ${scope} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${fixtures} ${scope} ${ARG_LIBS} testsupport GTest::gtest GTest::gmock)
  foreach(test_source ${tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${test_source})
    get_filename_component(rel_dir "${rel}" DIRECTORY)
    string(REPLACE "/" "_" prefix "${rel_dir}")
    if(prefix)
      set(target ${label}_${prefix}_${test_name})
    else()
      set(target ${label}_${test_name})
    endif()
    add_executable(${target} ${test_source})
    quorvane_refresh_autogen(${target} ${test_source})
    if(test_name MATCHES "_widget_test$")
      set(main testmain_gui)
    else()
      set(main testmain_core)
    endif()
    target_link_libraries(${target} PRIVATE ${fixtures} ${main})
    set(lock "")
    foreach(pair ${ARG_RESOURCE_LOCKS})
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 locked_test)
      if(locked_test STREQUAL test_name)
        list(GET pair 1 lock_name)
        set(lock RESOURCE_LOCK ${lock_name})
      endif()
    endforeach()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label} ${lock} ENVIRONMENT QT_QPA_PLATFORM=offscreen
                 ENVIRONMENT_MODIFICATION
                   LSAN_OPTIONS=set:suppressions=${QUORVANE_LSAN_SUPPRESSIONS}:print_suppressions=0)
  endforeach()
endfunction()
