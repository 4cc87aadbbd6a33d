# Writes lumen-nlu(1), gzipped, from the tool's own help: help2man reads
# `lumen-nlu --help` for the name, synopsis and options, and a section
# COMMANDS holds each subcommand's --help as the tool prints it (the
# subcommands are those the main help lists, so a new one appears without
# a change here).
#
# cmake -DTOOL=... -DHELP2MAN=... -DVERSION=... -DOUTPUT=.../lumen-nlu.1.gz -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)

function(help_of out)
  execute_process(COMMAND ${TOOL} ${ARGN} --help RESULT_VARIABLE code OUTPUT_VARIABLE text
    ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} --help failed (${code}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff text for a block shown as printed: backslashes doubled, a line that
# begins with a dot or an apostrophe protected.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main_help)
string(REGEX MATCH "\nSubcommands:\n(.*)" block "${main_help}")
set(include_text "[COMMANDS]\n")
string(APPEND include_text
  "Each subcommand takes the options above before its name and its own after it.\n")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" names "\n${CMAKE_MATCH_1}")
foreach(line ${names})
  string(STRIP "${line}" name)
  help_of(help ${name})
  as_roff(help "${help}")
  string(APPEND include_text ".SS \"lumen-nlu ${name}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include_text "[SEE ALSO]\nREADME.md and docs/ in share/doc/lumen-nlu/ of the "
  "install (/usr/share/doc/lumen-nlu/ from the Debian package).\n")

get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(include_file ${dir}/lumen-nlu.h2m)
set(page ${dir}/lumen-nlu.1)
file(WRITE ${include_file} "${include_text}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION}
    "--name=answer, evaluate, lint and explain Corvel Lumen NLU configurations"
    --include=${include_file} --output=${page} ${TOOL}
  RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "help2man failed (${code}): ${err}")
endif()
# gzip -n: no name or time stamp in the file, so that the page is the same
# at every build.
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip failed (${code}): ${err}")
endif()
