# Fails when the tool's binary holds code of the engine: the tool is a host
# of liblumen_nlu.so and libCorvelLumenNlu.so, so the engine's stages must
# come from those libraries, never from a copy linked into the binary.
#
# cmake -DBINARY=... -P CheckNoEngine.cmake
execute_process(COMMAND nm -C --defined-only ${BINARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${BINARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  # The stages and the engine that runs them.
  if(line MATCHES " lumen::(Tagger|RegexParser|Ranker|NluEngine|RuleCache|IntentRuleSet|ParseConfigJson|BuildEngineFromConfig)[:(<]")
    list(APPEND found "${line}")
  endif()
endforeach()
if(found)
  list(LENGTH found n)
  list(SUBLIST found 0 10 shown)
  string(REPLACE ";" "\n" shown "${shown}")
  message(FATAL_ERROR "${BINARY} holds ${n} symbol(s) of the engine, e.g.\n${shown}")
endif()
