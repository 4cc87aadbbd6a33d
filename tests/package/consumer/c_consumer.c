/* A C host built against the installed C interface: builds an engine from
 * a file, answers one query and checks the intent; prints nothing else.
 *
 *   c_consumer CONFIG QUERY EXPECTED_INTENT */
#include <lumen_nlu.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  lumen_engine* engine = NULL;
  lumen_result* result = NULL;
  lumen_error* error = NULL;
  int ok;
  if (argc != 4) {
    fprintf(stderr, "usage: c_consumer CONFIG QUERY EXPECTED_INTENT\n");
    return 2;
  }
  if (lumen_engine_from_file(argv[1], NULL, &engine, &error) != LUMEN_OK) {
    fprintf(stderr, "c_consumer: %s\n", lumen_error_message(error));
    lumen_error_free(error);
    return 1;
  }
  if (lumen_engine_parse(engine, argv[2], strlen(argv[2]), &result, NULL) != LUMEN_OK) return 1;
  ok = strcmp(lumen_result_intent(result), argv[3]) == 0;
  fprintf(stderr, "c_consumer %s: %s\n", lumen_version(), lumen_result_intent(result));
  lumen_result_free(result);
  lumen_engine_release(engine);
  return ok ? 0 : 1;
}
