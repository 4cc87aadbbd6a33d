# Writes the Unicode tables the engine's matching options use, from the
# character database files that Debian's unicode-data package ships:
#  - simple case folding (CaseFolding.txt, statuses C and S: one code
#    point to one), as sorted {from, to} pairs;
#  - the code points of the general categories P*, Z* and Cc
#    (UnicodeData.txt), as sorted, merged {first, last} ranges.
#
#  - the letters (L*), and the marks and decimal digits (M*, Nd), as
#    ranges, for the option wholeWords; and the code points of the scripts
#    written without spaces (Scripts.txt: Han, Hiragana, Katakana, Thai,
#    Lao, Khmer, Myanmar).
#
# The output, src/common/UnicodeTables.inc, is checked in with the version
# of the database it comes from, so that a build needs no unicode-data; the
# ctest test "unicode_tables" writes it again from the installed database
# and compares. After a new unicode-data, write it again with
#
#   cmake -P cmake/GenerateUnicodeTables.cmake
#
# (-DUNICODE_DIR=... for another folder than /usr/share/unicode,
# -DOUTPUT=... for another file), and name the version in the commit.
cmake_minimum_required(VERSION 3.25)

if(NOT UNICODE_DIR)
  set(UNICODE_DIR /usr/share/unicode)
endif()
if(NOT OUTPUT)
  set(OUTPUT ${CMAKE_CURRENT_LIST_DIR}/../src/common/UnicodeTables.inc)
endif()
set(CASE_FOLDING ${UNICODE_DIR}/CaseFolding.txt)
set(UNICODE_DATA ${UNICODE_DIR}/UnicodeData.txt)
set(SCRIPTS ${UNICODE_DIR}/Scripts.txt)
foreach(_file ${CASE_FOLDING} ${UNICODE_DATA} ${SCRIPTS})
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "${_file} not found: install Debian's unicode-data or set UNICODE_DIR")
  endif()
endforeach()

# The database's version, from the first line of CaseFolding.txt
# ("# CaseFolding-15.0.0.txt"); Scripts.txt must be of the same.
file(STRINGS ${CASE_FOLDING} version_line LIMIT_COUNT 1)
string(REGEX MATCH "CaseFolding-([0-9.]+)\\.txt" _ "${version_line}")
set(version "${CMAKE_MATCH_1}")
file(STRINGS ${SCRIPTS} scripts_line LIMIT_COUNT 1)
if(NOT version OR NOT scripts_line MATCHES "Scripts-${version}\\.txt")
  message(FATAL_ERROR "the Unicode version of ${CASE_FOLDING} and ${SCRIPTS} is unknown or differs")
endif()

file(STRINGS ${CASE_FOLDING} fold_lines REGEX "^[0-9A-F]+; [CS]; [0-9A-F]+;")
set(folds "")
set(fold_count 0)
foreach(line IN LISTS fold_lines)
  string(REGEX MATCH "^([0-9A-F]+); [CS]; ([0-9A-F]+);" _ "${line}")
  string(APPEND folds "    {0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
  math(EXPR fold_count "${fold_count} + 1")
endforeach()

# Sorted, merged {first, last} ranges from code points in rising order, as
# "CODE" or, for the two lines of a range entry of UnicodeData.txt
# (<..., First> and <..., Last>), "CODE,First" and "CODE,Last".
function(append_ranges out_var count_var)
  set(ranges "")
  set(count 0)
  set(first -1)
  set(last -1)
  foreach(entry IN LISTS ARGN)
    string(REGEX MATCH "^([0-9A-F]+)(,(First|Last))?$" _ "${entry}")
    math(EXPR code "0x${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_3 STREQUAL "Last")
      set(last ${code})
      continue()
    endif()
    math(EXPR next "${last} + 1")
    if(first GREATER_EQUAL 0 AND code EQUAL next)
      set(last ${code})
    else()
      if(first GREATER_EQUAL 0)
        math(EXPR a "${first}" OUTPUT_FORMAT HEXADECIMAL)
        math(EXPR b "${last}" OUTPUT_FORMAT HEXADECIMAL)
        string(APPEND ranges "    {${a}, ${b}},\n")
        math(EXPR count "${count} + 1")
      endif()
      set(first ${code})
      set(last ${code})
    endif()
  endforeach()
  math(EXPR a "${first}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR b "${last}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND ranges "    {${a}, ${b}},\n")
  math(EXPR count "${count} + 1")
  set(${out_var} "${ranges}" PARENT_SCOPE)
  set(${count_var} ${count} PARENT_SCOPE)
endfunction()

# The code points of some general categories of UnicodeData.txt
# ("code;name;Pc;..."), range entries included, as "CODE[,First|Last]".
function(category_entries out_var categories)
  file(STRINGS ${UNICODE_DATA} lines REGEX "^[0-9A-F]+;[^;]*;(${categories});")
  set(entries "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9A-F]+);[^;]*(First|Last)>;" _ "${line}")
    if(CMAKE_MATCH_1)
      list(APPEND entries "${CMAKE_MATCH_1},${CMAKE_MATCH_2}")
    else()
      string(REGEX MATCH "^([0-9A-F]+);" _ "${line}")
      list(APPEND entries "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()

# Categories P*, Z* and Cc: no range entries fall in them.
category_entries(marks "P[a-z]|Z[a-z]|Cc")
append_ranges(ranges range_count ${marks})

# The characters of words, for the option wholeWords: letters (L*), marks
# (M*) and decimal digits (Nd); letters alone, for the apostrophe between
# two of them.
category_entries(letters "L[a-z]")
append_ranges(letter_ranges letter_count ${letters})
category_entries(word_marks "M[a-z]|Nd")
append_ranges(mark_digit_ranges mark_digit_count ${word_marks})

# The scripts written without spaces between words (Scripts.txt): their
# characters are no word characters for wholeWords, so that a word tags
# inside such text as it does without the option.
file(STRINGS ${SCRIPTS} script_lines
  REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? +; (Han|Hiragana|Katakana|Thai|Lao|Khmer|Myanmar) ")
set(script_pairs "")
foreach(line IN LISTS script_lines)
  string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
  set(a "${CMAKE_MATCH_1}")
  set(b "${CMAKE_MATCH_3}")
  if(NOT b)
    set(b "${a}")
  endif()
  # Zero-padded, so that sorting the texts sorts the code points.
  string(LENGTH "${a}" n)
  math(EXPR pad "6 - ${n}")
  string(REPEAT "0" ${pad} zeros)
  list(APPEND script_pairs "${zeros}${a}:${b}")
endforeach()
list(SORT script_pairs)
set(script_entries "")
foreach(pair IN LISTS script_pairs)
  string(REGEX MATCH "^0*([0-9A-F]+):([0-9A-F]+)$" _ "${pair}")
  list(APPEND script_entries "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2},Last")
endforeach()
append_ranges(script_ranges script_count ${script_entries})

if(fold_count LESS 1000 OR range_count LESS 100 OR letter_count LESS 300 OR
   mark_digit_count LESS 300 OR script_count LESS 10)
  message(FATAL_ERROR "the Unicode data look wrong: ${fold_count} foldings, ${range_count} ranges, "
    "${letter_count} letter ranges, ${mark_digit_count} mark and digit ranges, ${script_count} "
    "script ranges")
endif()

file(WRITE ${OUTPUT}.tmp
"// Generated by cmake/GenerateUnicodeTables.cmake from the Unicode
// Character Database ${version} (CaseFolding.txt, UnicodeData.txt,
// Scripts.txt). Do not edit: write it again with that script.
inline constexpr const char* kUnicodeVersion = \"${version}\";
inline constexpr CodePointPair kSimpleFoldings[${fold_count}] = {
${folds}};
inline constexpr CodePointRange kPunctuationSeparatorsControls[${range_count}] = {
${ranges}};
inline constexpr CodePointRange kLetters[${letter_count}] = {
${letter_ranges}};
inline constexpr CodePointRange kMarksAndDigits[${mark_digit_count}] = {
${mark_digit_ranges}};
inline constexpr CodePointRange kScriptsWithoutSpaces[${script_count}] = {
${script_ranges}};
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
file(REMOVE ${OUTPUT}.tmp)
