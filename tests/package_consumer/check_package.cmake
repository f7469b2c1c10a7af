# Run as: cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DCONSUMER_BUILD_DIR=... -DGENERATOR=...
#               -DCXX_COMPILER=... -DBUILD_TYPE=... -DCXX_FLAGS=... -P check_package.cmake
#
# Installs the built library into a fresh staging prefix, checks that it
# holds only the public headers, then configures, builds and runs the
# consumer project beside this script against it (whose configuration checks
# that the library's own types are out of a consumer's reach).
foreach(var BUILD_DIR STAGE_DIR CONSUMER_BUILD_DIR GENERATOR CXX_COMPILER)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE "${STAGE_DIR}" "${CONSUMER_BUILD_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE_DIR}")

# The install holds the public headers and nothing else: every header under
# include/ is reached from the installed tarnwick/tarnwick.hpp, and every
# header reached is there (GNUInstallDirs' default include directory).
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/public_headers.cmake")
set(include_dir "${STAGE_DIR}/include")
tarnwick_public_headers("${include_dir}" reached)
file(GLOB_RECURSE installed RELATIVE "${include_dir}" "${include_dir}/*")
list(SORT installed)
if(NOT installed STREQUAL reached)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${reached})
  message(FATAL_ERROR "the install holds headers that tarnwick/tarnwick.hpp does not include: ${extra}")
endif()
foreach(internal tarnwick/expansion/symbol_scope.hpp tarnwick/expansion/statement_substitution.hpp)
  list(FIND installed "${internal}" found)
  if(found GREATER -1)
    message(FATAL_ERROR "the install holds the library's own header ${internal}")
  endif()
endforeach()
run("${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${CONSUMER_BUILD_DIR}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_PREFIX_PATH=${STAGE_DIR}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("${CMAKE_COMMAND}" --build "${CONSUMER_BUILD_DIR}")
run("${CONSUMER_BUILD_DIR}/consumer")
