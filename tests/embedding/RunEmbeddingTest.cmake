# The library embedded in a parent build (parent/): the parent configures
# with its own build type, which must stay its own; builds the library and
# a one-file consumer; runs the consumer; and installs, which must install
# the parent's file alone. Then the same parent configured with no build
# type must still have none (the library defaults one only on its own).
#
# cmake -DLUMEN_SOURCE_DIR=... -DWORK_DIR=... -DPARENT_DIR=... -DCONSUMER_SOURCE=...
#       -DEXAMPLE=... -DGENERATOR=... -DCXX=... -P RunEmbeddingTest.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(LAST_ERROR "${err}" PARENT_SCOPE)
endfunction()

function(expect_facts build expected)
  file(READ ${build}/embedding-facts.txt facts)
  if(NOT facts STREQUAL expected)
    message(FATAL_ERROR "the parent project saw:\n${facts}\nexpected:\n${expected}")
  endif()
endfunction()

set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# -O0 without debug information: the parent's choice of Debug flags, and
# the cheapest build of the core.
run(${CMAKE_COMMAND} -S ${PARENT_DIR} -B ${build} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_INSTALL_PREFIX=${prefix}
    -DLUMEN_SOURCE_DIR=${LUMEN_SOURCE_DIR} -DCONSUMER_SOURCE=${CONSUMER_SOURCE})
expect_facts(${build}
  "build_type=Debug\nlumen_tests=OFF\nlumen_tools=OFF\nlumen_install=OFF\n")

run(${CMAKE_COMMAND} --build ${build} --target embedder)
run(${build}/embedder ${EXAMPLE} "play yesterday by the beatles" play_song)
message(STATUS "embedded consumer: ${LAST_ERROR}")

run(${CMAKE_COMMAND} --install ${build})
file(GLOB_RECURSE installed RELATIVE ${prefix} LIST_DIRECTORIES false ${prefix}/*)
if(NOT installed STREQUAL "bin/embedder")
  message(FATAL_ERROR "the parent's install holds more than its own bin/embedder: ${installed}")
endif()

# A parent that gives no build type keeps none.
run(${CMAKE_COMMAND} -S ${PARENT_DIR} -B ${build} -DCMAKE_BUILD_TYPE=)
expect_facts(${build}
  "build_type=\nlumen_tests=OFF\nlumen_tools=OFF\nlumen_install=OFF\n")
