# Installs the build into a fresh prefix (checking that the examples and the
# schema are there), then builds and runs a consumer
# against it twice: through find_package and through pkg-config, and a C
# consumer of the C interface both ways. Finally the installed lumen-nlu
# answers a query, finding the installed library, and so does the installed
# Python package, from Debian's dist-packages folder under the prefix.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DEXAMPLE=...
#       -DGENERATOR=... -DCXX=... -DCC=... [-DSANITIZE=...] [-DWITH_TOOL=ON]
#       [-DPYTHON=python3] -P RunConsumerTest.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(LAST_OUTPUT "${out}" PARENT_SCOPE)
  set(LAST_ERROR "${err}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The systemd unit names the tool of this prefix; the licence is installed.
file(READ ${prefix}/share/corvel-lumen-nlu/systemd/lumen-nlu.service unit)
if(NOT unit MATCHES "\nExecStart=${prefix}/bin/lumen-nlu ")
  message(FATAL_ERROR "the installed systemd unit does not start ${prefix}/bin/lumen-nlu:\n${unit}")
endif()
if(NOT EXISTS ${prefix}/share/doc/lumen-nlu/copyright)
  message(FATAL_ERROR "not installed: share/doc/lumen-nlu/copyright")
endif()
# The example configurations and the schema their $schema members name.
foreach(file examples/music_en.json examples/lights_en.json schema/lumen-nlu-config.schema.json)
  if(NOT EXISTS ${prefix}/share/corvel-lumen-nlu/${file})
    message(FATAL_ERROR "not installed: share/corvel-lumen-nlu/${file}")
  endif()
endforeach()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()

# 1. find_package
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/cmake-consumer -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_C_FLAGS=${flags}
    -DCMAKE_EXE_LINKER_FLAGS=${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
run(${WORK_DIR}/cmake-consumer/consumer ${EXAMPLE} "play yesterday by the beatles" play_song)
message(STATUS "find_package consumer: ${LAST_ERROR}")
run(${WORK_DIR}/cmake-consumer/c_consumer ${EXAMPLE} "play imagine" play_song)
if(NOT LAST_OUTPUT STREQUAL "")
  message(FATAL_ERROR "the C interface printed on standard output: ${LAST_OUTPUT}")
endif()
message(STATUS "find_package C consumer: ${LAST_ERROR}")

# 2. pkg-config
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs CorvelLumenNlu)
string(STRIP "${LAST_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${PKG_CONFIG} --variable=libdir CorvelLumenNlu)
string(STRIP "${LAST_OUTPUT}" libdir)
run(${CXX} ${flags} ${SOURCE_DIR}/consumer/consumer.cpp ${pc_flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/pc-consumer)
run(${WORK_DIR}/pc-consumer ${EXAMPLE} "put on something by queen" play_artist)
message(STATUS "pkg-config consumer: ${LAST_ERROR}")
run(${PKG_CONFIG} --cflags --libs lumen_nlu)
string(STRIP "${LAST_OUTPUT}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run(${CC} -std=c99 -pedantic ${flags} ${SOURCE_DIR}/consumer/c_consumer.c ${pc_flags}
    -Wl,-rpath,${libdir} -o ${WORK_DIR}/pc-c-consumer)
run(${WORK_DIR}/pc-c-consumer ${EXAMPLE} "put on something by queen" play_artist)
message(STATUS "pkg-config C consumer: ${LAST_ERROR}")

# 3. The installed tool finds the installed library next to it (../lib).
if(WITH_TOOL)
run(${prefix}/bin/lumen-nlu --quiet parse --no-services --config ${EXAMPLE} "play imagine")
if(NOT LAST_OUTPUT MATCHES "^{\"intent\":\"play_song\"")
  message(FATAL_ERROR "installed lumen-nlu answered: ${LAST_OUTPUT}")
endif()
endif()
# 4. The installed Python package finds the installed library from where it
# lies; nothing else is on the path.
if(PYTHON)
  set(ENV{PYTHONPATH} ${prefix}/lib/python3/dist-packages)
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  run(${PYTHON} -c "import lumen_nlu, sys\nr = lumen_nlu.Engine.from_file(sys.argv[1]).parse('play imagine')\nprint(r.intent, r.error_code)" ${EXAMPLE})
  if(NOT LAST_OUTPUT STREQUAL "play_song 0\n")
    message(FATAL_ERROR "installed Python package answered: ${LAST_OUTPUT}${LAST_ERROR}")
  endif()
  message(STATUS "Python package: ${LAST_OUTPUT}")
endif()
file(GLOB sonames ${prefix}/lib/libCorvelLumenNlu.so.*)
list(LENGTH sonames n)
if(n LESS 2)
  message(FATAL_ERROR "expected the SOVERSION link and the versioned file, found: ${sonames}")
endif()
