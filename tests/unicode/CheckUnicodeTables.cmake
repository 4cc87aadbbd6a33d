# The checked-in Unicode tables against those cmake/GenerateUnicodeTables.cmake
# writes from the installed character database.
#
# cmake -DUNICODE_DIR=... -DGENERATOR=... -DCHECKED_IN=... -DOUTPUT=... -P CheckUnicodeTables.cmake
cmake_minimum_required(VERSION 3.25)

foreach(_file CaseFolding.txt UnicodeData.txt Scripts.txt)
  if(NOT EXISTS ${UNICODE_DIR}/${_file})
    message("${UNICODE_DIR}/${_file}: unicode-data is not installed: skipped")
    return()
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DUNICODE_DIR=${UNICODE_DIR} -DOUTPUT=${OUTPUT}
                        -P ${GENERATOR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed")
endif()
file(READ ${OUTPUT} written)
file(READ ${CHECKED_IN} kept)
if(NOT written STREQUAL kept)
  message(FATAL_ERROR "${CHECKED_IN} is not what ${UNICODE_DIR} gives (another Unicode version, "
    "or a changed generator): write it again with cmake -P cmake/GenerateUnicodeTables.cmake "
    "and name the version in the commit")
endif()
