# Runs one fuzz target for SECONDS on a fresh copy of its corpus in WORK, so new
# inputs never land in the repository. What it finds is left in WORK/artifacts.
# Its home, runtime, data, state and config folders are its own too, so a
# target never touches those of the user running it.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(COPY ${CORPUS}/ DESTINATION ${WORK}/corpus)
set(own ${WORK}/own)
set(folders HOME=${own}/home XDG_RUNTIME_DIR=${own}/runtime XDG_CONFIG_HOME=${own}/config
            XDG_STATE_HOME=${own}/state XDG_DATA_HOME=${own}/share XDG_CACHE_HOME=${own}/cache
            QUORVANE_DATA_ROOT=${own}/data)
foreach(setting ${folders})
  string(REGEX REPLACE "^[^=]*=" "" folder ${setting})
  file(MAKE_DIRECTORY ${folder})
  file(CHMOD ${folder} ${own} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${folders} ${FUZZER} -max_total_time=${SECONDS} -timeout=${HANG} -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB found ${WORK}/artifacts/*)
  message(FATAL_ERROR "${FUZZER} failed (${result}); input kept: ${found}")
endif()
