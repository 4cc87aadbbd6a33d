/* The C interface as a C host uses it: two engines from two
 * configurations, queried from several threads at once, answering as the
 * exports answer (the table below is what Process gives for the same
 * configurations and queries), with every line on the log callback and
 * nothing on standard output or standard error. Then bad input, the
 * record-form builder, the explanation, reference counting and checking
 * configurations.
 *
 * Compiled as C99 with -pedantic; arguments are ignored. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lumen_nlu.h"

static const char* kMusicPath = LUMEN_EXAMPLES_DIR "/music_en.json";
static const char* kWeatherPath = LUMEN_EXAMPLES_DIR "/weather_zh.json";

/* Failures are reported on the real standard error, saved before fds 1 and
 * 2 are redirected. */
static int report_fd = 2;
static int failures = 0;
static pthread_mutex_t failure_mutex = PTHREAD_MUTEX_INITIALIZER;

static void fail(int line, const char* what) {
  pthread_mutex_lock(&failure_mutex);
  ++failures;
  dprintf(report_fd, "CApiTest.c:%d: check failed: %s\n", line, what);
  pthread_mutex_unlock(&failure_mutex);
}

#define CHECK(condition)                          \
  do {                                            \
    if (!(condition)) fail(__LINE__, #condition); \
  } while (0)

/* The log text an engine gave: every piece as "1|text\n" or "2|text\n". */
typedef struct captured_log {
  pthread_mutex_t mutex;
  char text[1 << 16];
  size_t used;
  size_t pieces;
} captured_log;

static void capture(void* context, lumen_log_stream stream, const char* text, size_t length) {
  captured_log* log = (captured_log*)context;
  pthread_mutex_lock(&log->mutex);
  ++log->pieces;
  if (log->used + length + 4 < sizeof log->text) {
    log->text[log->used++] = stream == LUMEN_LOG_STDERR ? '2' : '1';
    log->text[log->used++] = '|';
    memcpy(log->text + log->used, text, length);
    log->used += length;
    log->text[log->used++] = '\n';
    log->text[log->used] = '\0';
  }
  pthread_mutex_unlock(&log->mutex);
}

/* The pieces exactly as they come, run together. */
static void capture_raw(void* context, lumen_log_stream stream, const char* text, size_t length) {
  captured_log* log = (captured_log*)context;
  (void)stream;
  pthread_mutex_lock(&log->mutex);
  ++log->pieces;
  if (log->used + length + 1 < sizeof log->text) {
    memcpy(log->text + log->used, text, length);
    log->used += length;
    log->text[log->used] = '\0';
  }
  pthread_mutex_unlock(&log->mutex);
}

static void init_log(captured_log* log) {
  memset(log, 0, sizeof *log);
  pthread_mutex_init(&log->mutex, NULL);
}

static int logged(captured_log* log, const char* piece) {
  int found;
  pthread_mutex_lock(&log->mutex);
  found = strstr(log->text, piece) != NULL;
  pthread_mutex_unlock(&log->mutex);
  return found;
}

/* An answer as one line: "intent version key=value@start+length ...", and
 * "!code" after it when the error code is not 0. */
static void spell(const lumen_result* result, char* out, size_t size) {
  size_t i;
  int n = snprintf(out, size, "%s %lld", lumen_result_intent(result),
                   (long long)lumen_result_version(result));
  for (i = 0; i < lumen_result_slot_count(result) && n > 0 && (size_t)n < size; ++i) {
    const lumen_slot* slot = lumen_result_slot(result, i);
    n += snprintf(out + n, size - (size_t)n, " %s=%s", slot->key, slot->value);
    /* A canonical value shows in brackets: none where the table has none. */
    if (slot->canonical != NULL && n > 0 && (size_t)n < size) {
      n += snprintf(out + n, size - (size_t)n, "[%s]", slot->canonical);
    }
    if (n > 0 && (size_t)n < size) {
      n += snprintf(out + n, size - (size_t)n, "@%lld+%lld", (long long)slot->start,
                    (long long)slot->length);
    }
  }
  if (lumen_result_error_code(result) != 0 && n > 0 && (size_t)n < size) {
    snprintf(out + n, size - (size_t)n, " !%d", (int)lumen_result_error_code(result));
  }
}

typedef struct expected_answer {
  const char* query;
  size_t length; /* 0: strlen(query) */
  const char* answer;
} expected_answer;

/* What Process answers with each configuration installed. */
static const expected_answer kMusic[] = {
    {"play yesterday by the beatles", 0,
     "play_song 3 action=play@0+4 song=yesterday@5+9 artist=the beatles@18+11"},
    {"put on something by queen", 0, "play_artist 3 action=put on@0+6 artist=queen@20+5"},
    {"play imagine", 0, "play_song 3 action=play@0+4 song=imagine@5+7"},
    {"hello there", 0, "unknown 3"},
    /* The query ends at its first zero byte. */
    {"play imagine\0by queen", 21, "play_song 3 action=play@0+4 song=imagine@5+7"},
    /* Not UTF-8: the tagger fails, the empty answer. */
    {"play \xff imagine", 0, " 0 !-1"},
    /* Nor are an overlong zero and an encoded surrogate. */
    {"ab\xc0\x80"
     "cd",
     6, " 0 !-1"},
    {"play \xed\xa0\x80 imagine", 0, " 0 !-1"},
};
static const expected_answer kWeather[] = {
    {"\xe5\x8c\x97\xe4\xba\xac\xe6\x98\x8e\xe5\xa4\xa9\xe5\xa4\xa9\xe6\xb0\x94\xe6\x80\x8e\xe4\xb9"
     "\x88\xe6\xa0\xb7",
     0,
     "weather_query 12 city=\xe5\x8c\x97\xe4\xba\xac@0+2 date=\xe6\x98\x8e\xe5\xa4\xa9@2+2 "
     "weather=\xe5\xa4\xa9\xe6\xb0\x94@4+2"},
    {"\xe4\xb8\x8a\xe6\xb5\xb7\xe4\xbb\x8a\xe5\xa4\xa9\xe4\xbc\x9a\xe4\xb8\x8b\xe9\x9b\xa8\xe5\x90"
     "\x97",
     0, "unknown 12"},
};

static void check_answers(const lumen_engine* engine, const expected_answer* table, size_t count) {
  size_t i;
  for (i = 0; i < count; ++i) {
    lumen_result* result = NULL;
    char spelled[512];
    const size_t length = table[i].length ? table[i].length : strlen(table[i].query);
    if (lumen_engine_parse(engine, table[i].query, length, &result, NULL) != LUMEN_OK) {
      fail(__LINE__, table[i].query);
      continue;
    }
    spell(result, spelled, sizeof spelled);
    if (strcmp(spelled, table[i].answer) != 0) {
      pthread_mutex_lock(&failure_mutex);
      ++failures;
      dprintf(report_fd, "CApiTest.c: query \"%s\": got \"%s\", expected \"%s\"\n", table[i].query,
              spelled, table[i].answer);
      pthread_mutex_unlock(&failure_mutex);
    }
    lumen_result_free(result);
  }
}

/* A configuration with synonyms ("values") and kinds ("valueKinds"), in
 * English and Chinese; kValuesConfig ends open, for kValuesMembers or "}". */
static const char kValuesConfig[] =
    "{\"version\": 7, \"vocabMap\": {\"area\": [\"sitting room\", \"lounge\", \"kitchen\", "
    "\"\xe5\xae\xa2\xe5\x8e\x85\"], \"amount\": [\"twenty five\", \"a few\"], \"share\": "
    "[\"\xe7\x99\xbe\xe5\x88\x86\xe4\xb9\x8b\xe4\xba\x94\xe5\x8d\x81\", \"fifty percent\"], "
    "\"timer\": [\"\xe4\xb8\x80\xe4\xb8\xaa\xe5\x8d\x8a\xe5\xb0\x8f\xe6\x97\xb6\", "
    "\"\xe4\xb8\x80\xe4\xbc\x9a\xe5\x84\xbf\"]}, \"intentMap\": {"
    "\"go\": {\"slots\": [{\"tag\": \"area\"}], \"regexRules\": [\"go to the <area>\", "
    "\"\xe5\x8e\xbb<area>\"]}, "
    "\"count\": {\"slots\": [{\"tag\": \"amount\"}], \"regexRules\": [\"add <amount> apples\"]}, "
    "\"dim\": {\"slots\": [{\"tag\": \"share\"}], \"regexRules\": [\"dim to <share>\", "
    "\"\xe4\xba\xae\xe5\xba\xa6\xe8\xb0\x83\xe5\x88\xb0<share>\"]}, "
    "\"timer\": {\"slots\": [{\"tag\": \"timer\"}], \"regexRules\": "
    "[\"\xe5\xae\x9a\xe6\x97\xb6<timer>\"]}}";
static const char kValuesMembers[] =
    ", \"values\": {\"area\": {\"sitting room\": \"living room\", \"lounge\": \"living room\", "
    "\"\xe5\xae\xa2\xe5\x8e\x85\": \"living room\"}}, \"valueKinds\": {\"amount\": \"number\", "
    "\"share\": \"percent\", \"timer\": \"duration\"}}";

/* Each query's answer with the two members and without them (no
 * canonical value anywhere then). */
static const struct {
  const char* query;
  const char* with_values;
  const char* without;
} kValueAnswers[] = {
    {"go to the sitting room", "go 7 area=sitting room[living room]@10+12",
     "go 7 area=sitting room@10+12"},
    /* A word of the vocabulary without a synonym. */
    {"go to the kitchen", "go 7 area=kitchen@10+7", "go 7 area=kitchen@10+7"},
    {"\xe5\x8e\xbb\xe5\xae\xa2\xe5\x8e\x85", "go 7 area=\xe5\xae\xa2\xe5\x8e\x85[living room]@1+2",
     "go 7 area=\xe5\xae\xa2\xe5\x8e\x85@1+2"},
    {"add twenty five apples", "count 7 amount=twenty five[25]@4+11",
     "count 7 amount=twenty five@4+11"},
    /* Texts that do not read as their kind. */
    {"add a few apples", "count 7 amount=a few@4+5", "count 7 amount=a few@4+5"},
    {"\xe5\xae\x9a\xe6\x97\xb6\xe4\xb8\x80\xe4\xbc\x9a\xe5\x84\xbf",
     "timer 7 timer=\xe4\xb8\x80\xe4\xbc\x9a\xe5\x84\xbf@2+3",
     "timer 7 timer=\xe4\xb8\x80\xe4\xbc\x9a\xe5\x84\xbf@2+3"},
    {"\xe4\xba\xae\xe5\xba\xa6\xe8\xb0\x83\xe5\x88\xb0\xe7\x99\xbe\xe5\x88\x86\xe4\xb9\x8b\xe4\xba"
     "\x94\xe5\x8d\x81",
     "dim 7 share=\xe7\x99\xbe\xe5\x88\x86\xe4\xb9\x8b\xe4\xba\x94\xe5\x8d\x81[50]@4+5",
     "dim 7 share=\xe7\x99\xbe\xe5\x88\x86\xe4\xb9\x8b\xe4\xba\x94\xe5\x8d\x81@4+5"},
    {"\xe5\xae\x9a\xe6\x97\xb6\xe4\xb8\x80\xe4\xb8\xaa\xe5\x8d\x8a\xe5\xb0\x8f\xe6\x97\xb6",
     "timer 7 timer=\xe4\xb8\x80\xe4\xb8\xaa\xe5\x8d\x8a\xe5\xb0\x8f\xe6\x97\xb6[PT1H30M]@2+5",
     "timer 7 timer=\xe4\xb8\x80\xe4\xb8\xaa\xe5\x8d\x8a\xe5\xb0\x8f\xe6\x97\xb6@2+5"},
};
enum { kValueAnswerCount = sizeof kValueAnswers / sizeof kValueAnswers[0] };

/* An engine of kValuesConfig, with the two members or without them. */
static lumen_engine* values_engine(int with_values) {
  char text[2048];
  lumen_engine* engine = NULL;
  snprintf(text, sizeof text, "%s%s", kValuesConfig, with_values ? kValuesMembers : "}");
  CHECK(lumen_engine_from_json(text, strlen(text), NULL, &engine, NULL) == LUMEN_OK);
  return engine;
}

static void check_value_answers(const lumen_engine* engine, int with_values) {
  expected_answer table[kValueAnswerCount];
  size_t i;
  for (i = 0; i < kValueAnswerCount; ++i) {
    table[i].query = kValueAnswers[i].query;
    table[i].length = 0;
    table[i].answer = with_values ? kValueAnswers[i].with_values : kValueAnswers[i].without;
  }
  check_answers(engine, table, kValueAnswerCount);
}

typedef struct worker {
  lumen_engine* music;
  lumen_engine* weather;
  lumen_engine* values;
  pthread_t thread;
} worker;

/* Each worker holds its own references and drops them when done. */
static void* work(void* argument) {
  worker* w = (worker*)argument;
  int round;
  for (round = 0; round < 40; ++round) {
    check_answers(w->music, kMusic, sizeof kMusic / sizeof kMusic[0]);
    check_answers(w->weather, kWeather, sizeof kWeather / sizeof kWeather[0]);
    check_value_answers(w->values, 1);
  }
  lumen_engine_release(w->music);
  lumen_engine_release(w->weather);
  lumen_engine_release(w->values);
  return NULL;
}

static void two_engines_from_threads(void) {
  enum { kWorkers = 8 };
  worker workers[kWorkers];
  captured_log music_log;
  captured_log weather_log;
  lumen_build_options music_options;
  lumen_build_options weather_options;
  lumen_engine* music = NULL;
  lumen_engine* weather = NULL;
  lumen_engine* values = values_engine(1);
  int i;
  init_log(&music_log);
  init_log(&weather_log);
  memset(&music_options, 0, sizeof music_options);
  music_options.log = capture;
  music_options.log_context = &music_log;
  weather_options = music_options;
  weather_options.log_context = &weather_log;

  CHECK(lumen_engine_from_file(kMusicPath, &music_options, &music, NULL) == LUMEN_OK);
  CHECK(lumen_engine_from_file(kWeatherPath, &weather_options, &weather, NULL) == LUMEN_OK);
  if (music == NULL || weather == NULL || values == NULL) return;
  CHECK(lumen_engine_version(music) == 3);
  CHECK(lumen_engine_version(weather) == 12);
  /* The build's own lines. */
  CHECK(logged(&music_log, "1|NluEngine: start tagger init\n"));
  CHECK(logged(&weather_log, "1|pattern:"));

  for (i = 0; i < kWorkers; ++i) {
    workers[i].music = music;
    workers[i].weather = weather;
    workers[i].values = values;
    lumen_engine_retain(music);
    lumen_engine_retain(weather);
    lumen_engine_retain(values);
    CHECK(pthread_create(&workers[i].thread, NULL, work, &workers[i]) == 0);
  }
  /* The workers' references keep the engines alive. */
  lumen_engine_release(music);
  lumen_engine_release(weather);
  lumen_engine_release(values);
  for (i = 0; i < kWorkers; ++i) pthread_join(workers[i].thread, NULL);

  /* The answer lines, one piece per line, and the tagger's failure line. */
  CHECK(logged(&music_log, "1|result :play_song\n1|slotkey:action, slotvalue:play\n"));
  CHECK(logged(&music_log, "2|tagger process exception!\n1|result :\n"));
  CHECK(logged(&weather_log, "1|result :weather_query\n1|slotkey:city, slotvalue:"));
  pthread_mutex_destroy(&music_log.mutex);
  pthread_mutex_destroy(&weather_log.mutex);
}

static void check_refused(lumen_status got, lumen_status wanted, lumen_error* error, int line) {
  if (got != wanted) {
    pthread_mutex_lock(&failure_mutex);
    ++failures;
    dprintf(report_fd, "CApiTest.c:%d: status %s, expected %s\n", line, lumen_status_name(got),
            lumen_status_name(wanted));
    pthread_mutex_unlock(&failure_mutex);
  }
  if (wanted != LUMEN_OK) {
    if (error == NULL || lumen_error_status(error) != wanted ||
        lumen_error_message(error)[0] == 0) {
      fail(line, "an error object with the status and a message");
    }
  }
  lumen_error_free(error);
}

static lumen_status from_json(const char* text, lumen_engine** engine, lumen_error** error) {
  return lumen_engine_from_json(text, strlen(text), NULL, engine, error);
}

static void bad_input(void) {
  lumen_engine* engine = NULL;
  lumen_error* error = NULL;
  lumen_result* result = NULL;
  char* json = NULL;
  captured_log log;
  lumen_build_options options;
  lumen_status status;

  status = lumen_engine_from_json(NULL, 4, NULL, &engine, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  error = NULL;
  status = lumen_engine_from_json("{}", 2, NULL, NULL, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  error = NULL;
  status = lumen_engine_from_file(NULL, NULL, &engine, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  error = NULL;
  status = from_json("", &engine, &error);
  check_refused(status, LUMEN_BAD_CONFIG, error, __LINE__);
  error = NULL;
  status = from_json("not json", &engine, &error);
  check_refused(status, LUMEN_BAD_CONFIG, error, __LINE__);
  error = NULL;
  status = from_json("[{}]", &engine, &error);
  check_refused(status, LUMEN_BAD_CONFIG, error, __LINE__);
  error = NULL;
  /* Bytes that are not UTF-8, wherever they stand in the text. */
  status = from_json("{\"vocabMap\": {\"a\": [\"\xff\"]}}", &engine, &error);
  check_refused(status, LUMEN_INVALID_UTF8, error, __LINE__);
  error = NULL;
  status = from_json("{\"version\": \"\xff\"}", &engine, &error);
  check_refused(status, LUMEN_INVALID_UTF8, error, __LINE__);
  error = NULL;
  status = lumen_engine_from_file(LUMEN_EXAMPLES_DIR "/no-such-file.json", NULL, &engine, &error);
  check_refused(status, LUMEN_IO, error, __LINE__);
  error = NULL;
  status = lumen_engine_from_file("\xff.json", NULL, &engine, &error);
  check_refused(status, LUMEN_INVALID_UTF8, error, __LINE__);
  CHECK(engine == NULL); /* written only on success */
  /* No error object asked for: the status alone. */
  CHECK(from_json("[]", &engine, NULL) == LUMEN_BAD_CONFIG);
  /* A text read as the next start reads it, without an engine. */
  {
    int64_t version = -1;
    CHECK(lumen_config_version("{}", 2, &version, NULL) == LUMEN_OK && version == 0);
    CHECK(lumen_config_version("{\"version\": 42}", 15, &version, NULL) == LUMEN_OK);
    CHECK(version == 42);
    status = lumen_config_version("[]", 2, &version, &error);
    check_refused(status, LUMEN_BAD_CONFIG, error, __LINE__);
    error = NULL;
    CHECK(lumen_config_version("", 0, &version, NULL) == LUMEN_BAD_CONFIG);
    CHECK(lumen_config_version("{}", 2, NULL, NULL) == LUMEN_BAD_ARGUMENT);
    CHECK(version == 42); /* written only on success */
  }
  /* Building engines here installs nothing for the four exports. */
  status = lumen_installed_engine(NULL, &engine, &error);
  check_refused(status, LUMEN_NO_ENGINE, error, __LINE__);
  error = NULL;
  CHECK(lumen_installed_engine(NULL, NULL, NULL) == LUMEN_BAD_ARGUMENT);
  CHECK(engine == NULL);

  /* The reader's line goes to the callback. */
  init_log(&log);
  memset(&options, 0, sizeof options);
  options.log = capture;
  options.log_context = &log;
  CHECK(lumen_engine_from_json("nope", 4, &options, &engine, NULL) == LUMEN_BAD_CONFIG);
  CHECK(strcmp(log.text, "1|json is error.\n") == 0);

  /* With line ends asked for, the pieces are the exports' bytes: the
   * reader's complaint has none, each answer line has its own. */
  init_log(&log);
  options.log = capture_raw;
  options.log_line_ends = 1;
  CHECK(lumen_engine_from_json("nope", 4, &options, &engine, NULL) == LUMEN_BAD_CONFIG);
  CHECK(strcmp(log.text, "json is error.") == 0);
  init_log(&log);
  CHECK(lumen_engine_from_json("{\"vocabMap\": {\"w\": [\"a\"]}, \"intentMap\": {\"i\": "
                               "{\"slots\": [{\"tag\": \"w\"}], \"regexRules\": [\"<w>\"]}}}",
                               96, &options, &engine, NULL) == LUMEN_OK);
  log.used = 0;
  log.pieces = 0;
  log.text[0] = '\0';
  CHECK(lumen_engine_parse(engine, "a", 1, &result, NULL) == LUMEN_OK);
  CHECK(strcmp(log.text, "result :i\nslotkey:w, slotvalue:a\n") == 0 && log.pieces == 2);
  lumen_result_free(result);
  result = NULL;
  lumen_engine_release(engine);
  engine = NULL;
  options.log_line_ends = 0;

  /* "{}" is an empty configuration: it answers "unknown". */
  CHECK(from_json("{}", &engine, NULL) == LUMEN_OK);
  CHECK(lumen_engine_version(engine) == 0);
  CHECK(lumen_engine_parse(engine, "anything", 8, &result, NULL) == LUMEN_OK);
  CHECK(result != NULL && strcmp(lumen_result_intent(result), "unknown") == 0);
  CHECK(lumen_result_slot(result, 0) == NULL);
  lumen_result_free(result);
  result = NULL;

  CHECK(lumen_engine_parse(NULL, "a", 1, &result, NULL) == LUMEN_BAD_ARGUMENT);
  CHECK(lumen_engine_parse(engine, NULL, 1, &result, NULL) == LUMEN_BAD_ARGUMENT);
  CHECK(lumen_engine_parse(engine, "a", 1, NULL, NULL) == LUMEN_BAD_ARGUMENT);
  CHECK(lumen_engine_parse(engine, "a", (size_t)-1, &result, NULL) == LUMEN_BAD_ARGUMENT);
  CHECK(lumen_engine_explain(engine, "a", 1, NULL, NULL, NULL, NULL) == LUMEN_BAD_ARGUMENT);
  CHECK(result == NULL && json == NULL);
  /* The empty query, also as (NULL, 0). */
  CHECK(lumen_engine_parse(engine, NULL, 0, &result, NULL) == LUMEN_OK);
  lumen_result_free(result);
  lumen_engine_release(engine);

  /* Freeing and releasing nothing does nothing. */
  lumen_engine_release(NULL);
  lumen_engine_retain(NULL);
  lumen_result_free(NULL);
  lumen_error_free(NULL);
  lumen_string_free(NULL);
  lumen_config_builder_free(NULL);
  pthread_mutex_destroy(&log.mutex);
}

#define ADD(call) CHECK((call) == LUMEN_OK)

static void built_record(void) {
  lumen_config_builder* builder = NULL;
  lumen_engine* engine = NULL;
  lumen_result* result = NULL;
  lumen_error* error = NULL;
  captured_log log;
  lumen_build_options options;
  lumen_status status;
  char spelled[256];

  CHECK(lumen_config_builder_new(&builder, NULL) == LUMEN_OK);
  if (builder == NULL) return;
  ADD(lumen_config_builder_add_word(builder, "artist", 6, "queen", 5, NULL));
  ADD(lumen_config_builder_add_word(builder, "action", 6, "play", 4, NULL));
  ADD(lumen_config_builder_add_variable(builder, "d", 1, "[0-9]", 5, NULL));
  ADD(lumen_config_builder_add_pattern(builder, "number", 6, "${d}+", 5, NULL));
  ADD(lumen_config_builder_add_intent(builder, "play_artist", 11, "Play", 4, NULL));
  ADD(lumen_config_builder_add_slot(builder, "play_artist", 11, "action", 6, "action", 6, NULL));
  ADD(lumen_config_builder_add_slot(builder, "play_artist", 11, "artist", 6, "artist", 6, NULL));
  ADD(lumen_config_builder_add_rule(builder, "play_artist", 11, "<action> <artist>", 17, NULL));
  status = lumen_config_builder_add_word(builder, "artist", 6, "qu\xc3", 3, &error);
  check_refused(status, LUMEN_INVALID_UTF8, error, __LINE__);
  error = NULL;
  /* Overlong forms and encoded surrogates are refused as the header says. */
  status = lumen_config_builder_add_word(builder, "artist", 6, "\xc0\xaf", 2, &error);
  check_refused(status, LUMEN_INVALID_UTF8, error, __LINE__);
  error = NULL;
  status = lumen_config_builder_add_rule(builder, "play_artist", 11, "\xed\xa0\x80", 3, &error);
  check_refused(status, LUMEN_INVALID_UTF8, error, __LINE__);
  error = NULL;
  status = lumen_config_builder_add_rule(builder, NULL, 3, "x", 1, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  CHECK(lumen_config_builder_add_word(NULL, "a", 1, "b", 1, NULL) == LUMEN_BAD_ARGUMENT);

  init_log(&log);
  memset(&options, 0, sizeof options);
  options.log = capture;
  options.log_context = &log;
  CHECK(lumen_engine_from_builder(builder, &options, &engine, NULL) == LUMEN_OK);
  lumen_config_builder_free(builder);
  if (engine == NULL) return;
  /* BuildEngin's lines: each pattern vocabulary's name, then the size line. */
  CHECK(logged(&log, "1|number\n"));
  CHECK(logged(&log, "1|sizeof wchar_t:4\n"));
  CHECK(lumen_engine_version(engine) == 0);
  CHECK(lumen_engine_parse(engine, "play queen", 10, &result, NULL) == LUMEN_OK);
  spell(result, spelled, sizeof spelled);
  CHECK(strcmp(spelled, "play_artist 0 action=play@0+4 artist=queen@5+5") == 0);
  lumen_result_free(result);
  lumen_engine_release(engine);
  pthread_mutex_destroy(&log.mutex);
}

static int starts_with(const char* text, const char* head) {
  return text != NULL && strncmp(text, head, strlen(head)) == 0;
}

static int contains(const char* text, const char* part) {
  return text != NULL && strstr(text, part) != NULL;
}

/* Without the two members nothing has a canonical value; the trace's
 * answer names one only in a slot that has one. */
static void canonical_values(void) {
  lumen_engine* plain = values_engine(0);
  lumen_engine* engine = values_engine(1);
  char* json = NULL;
  if (plain == NULL || engine == NULL) return;
  check_value_answers(plain, 0);
  CHECK(lumen_engine_explain(engine, "go to the sitting room", 22, NULL, &json, NULL, NULL) ==
        LUMEN_OK);
  CHECK(contains(json,
                 "\"answer\":{\"intent\":\"go\",\"version\":7,\"query\":\"go to the "
                 "sitting room\",\"slots\":[{\"key\":\"area\",\"value\":\"sitting room\","
                 "\"canonical\":\"living room\",\"start\":10,\"length\":12}]}"));
  lumen_string_free(json);
  json = NULL;
  CHECK(lumen_engine_explain(engine, "go to the kitchen", 17, NULL, &json, NULL, NULL) == LUMEN_OK);
  CHECK(contains(json, "\"value\":\"kitchen\",\"start\":10,") && !contains(json, "canonical"));
  lumen_string_free(json);
  json = NULL;
  CHECK(lumen_engine_explain(plain, "go to the sitting room", 22, NULL, &json, NULL, NULL) ==
        LUMEN_OK);
  CHECK(json != NULL && !contains(json, "canonical"));
  lumen_string_free(json);
  lumen_engine_release(plain);
  lumen_engine_release(engine);
}

static void explanation(void) {
  lumen_engine* engine = NULL;
  char* json = NULL;
  size_t length = 0;
  CHECK(lumen_engine_from_file(kMusicPath, NULL, &engine, NULL) == LUMEN_OK);
  if (engine == NULL) return;
  CHECK(lumen_engine_explain(engine, "play imagine", 12, NULL, &json, &length, NULL) == LUMEN_OK);
  CHECK(json != NULL && strlen(json) == length);
  CHECK(starts_with(json, "{\"query\":\"play imagine\",\"version\":3,\"error_code\":0,"));
  CHECK(contains(json, "\"answer\":{\"intent\":\"play_song\""));
  /* Only the intents whose slots fit are tried: set_volume takes no song.
   * The list of intents names it, tried with no combination. */
  CHECK(!contains(json, "\"intent\":\"set_volume\",\"slots_fit\""));
  CHECK(contains(json,
                 "{\"intent\":\"set_volume\",\"tried\":0,\"matched\":0,"
                 "\"fit_past_cap\":false}"));
  CHECK(contains(json, "\"intent_count\":3,"));
  CHECK(contains(json, "\"error_code\":0,\"failure\":null,"));
  lumen_string_free(json);
  json = NULL;
  /* Not UTF-8: the tagger's failure; the query's bad byte is U+FFFD. */
  CHECK(lumen_engine_explain(engine, "\xff", 1, NULL, &json, NULL, NULL) == LUMEN_OK);
  CHECK(starts_with(json, "{\"query\":\"\xef\xbf\xbd\",\"version\":3,\"error_code\":-1,"));
  CHECK(contains(json, "\"failure\":{\"stage\":\"tagger\",\"code\":-1,\"intent\":null,"));
  lumen_string_free(json);
  json = NULL;
  /* Controls and DEL escaped with lower-case digits. */
  CHECK(lumen_engine_explain(engine, "play \x1f\x7f", 7, NULL, &json, NULL, NULL) == LUMEN_OK);
  CHECK(starts_with(json, "{\"query\":\"play \\u001f\\u007f\","));
  lumen_string_free(json);
  json = NULL;
  {
    /* All: every intent meets every combination, also set_volume. */
    const lumen_explain_options all = {1, 0};
    CHECK(lumen_engine_explain(engine, "play imagine", 12, &all, &json, NULL, NULL) == LUMEN_OK);
    CHECK(contains(json,
                   "{\"combination\":0,\"intent\":\"set_volume\",\"slots_fit\":false,"
                   "\"tagged_query\":null,\"matched_rule\":null}"));
    CHECK(contains(json, "\"attempts_left_out\":0,"));
    lumen_string_free(json);
    json = NULL;
  }
  {
    /* A limit of one: three tags, seven combinations, one candidate. */
    const lumen_explain_options one = {0, 1};
    CHECK(lumen_engine_explain(engine, "play yesterday by the beatles", 29, &one, &json, NULL,
                               NULL) == LUMEN_OK);
    CHECK(contains(json, "\"tags_left_out\":2,"));
    CHECK(contains(json, "\"combinations_left_out\":6,"));
    CHECK(contains(json, "\"candidates_left_out\":0,\"winner\":0,"));
    lumen_string_free(json);
  }
  lumen_engine_release(engine);
}

/* One configuration text and the first of its findings. */
typedef struct check_case {
  const char* text;
  size_t length; /* 0: strlen(text) */
  size_t count;  /* its findings; 0: a clean configuration */
  lumen_finding_severity severity;
  const char* kind;
  const char* message_part;
  size_t offset;
  size_t line;
  size_t column;
} check_case;

static const check_case kChecks[] = {
    /* The column counts characters: the two before the "[" are 6 bytes. */
    {"{\"vocabMap\":\n {\"\xe5\x9f\x8e\xe5\xb8\x82\": [], \"b\": [\"x\"]}}", 0, 1,
     LUMEN_FINDING_WARNING, "word", "has no words", 25, 2, 9},
    {"{\"vocabMap\": {\"a\": [\"x\"]}, \"intentMap\": {\"i\": {\"slots\": [{\"name\": \"a\", "
     "\"tag\": \"a\"}], \"regexRules\": [\"<a>\"]}}}",
     0, 0, LUMEN_FINDING_WARNING, NULL, NULL, 0, 0, 0},
    /* A pattern compiled as the tagger compiles it, and nothing printed. */
    {"{\"regexVocabMap\": {\"n\": [\"(\"]}}", 0, 1, LUMEN_FINDING_ERROR, "pattern",
     "pattern \"(\": missing ')'", 25, 1, 26},
    /* What is wrong with the text is a finding, not a failed call: not
     * JSON, the empty text, bytes that are not UTF-8 (the name quoted with
     * U+FFFD in its place). */
    {"{\"a\": 1} {\"b\": 2}", 0, 1, LUMEN_FINDING_ERROR, "json", "must not be followed", 9, 1, 10},
    {"", 0, 1, LUMEN_FINDING_ERROR, "json", "The document is empty", 0, 1, 1},
    {"{\"vocabMap\": {\"city\": [\"caf\xe9\"]}}", 0, 1, LUMEN_FINDING_ERROR, "utf8",
     "a word of vocabulary \"city\" is not UTF-8", 23, 1, 24},
    {"{\"vocabMap\": {\"caf\xe9\": [\"x\"]}}", 0, 1, LUMEN_FINDING_ERROR, "utf8",
     "vocabulary \"caf\xef\xbf\xbd\" is not UTF-8", 14, 1, 15},
    /* Below a warning: worth knowing, with no effect on what the engine does. */
    {"{\"vocabMap\": {\"a\": [\"x\", \"X\"]}}", 0, 1, LUMEN_FINDING_INFO, "case",
     "differ only in case", 25, 1, 26},
    /* The whole length is checked: a zero byte is a finding of its own. */
    {"{}\0{", 4, 1, LUMEN_FINDING_WARNING, "text", "a zero byte", 2, 1, 3},
};

static void check_config(void) {
  lumen_findings* findings = NULL;
  lumen_error* error = NULL;
  lumen_status status;
  size_t i;

  for (i = 0; i < sizeof kChecks / sizeof kChecks[0]; ++i) {
    const check_case* c = &kChecks[i];
    const lumen_finding* first;
    const size_t length = c->length ? c->length : strlen(c->text);
    findings = NULL;
    if (lumen_check_config(c->text, length, &findings, NULL) != LUMEN_OK || findings == NULL) {
      fail(__LINE__, c->text);
      continue;
    }
    first = lumen_findings_get(findings, 0);
    if (lumen_findings_count(findings) != c->count ||
        lumen_findings_get(findings, c->count) != NULL ||
        (c->count > 0 &&
         (first == NULL || first->severity != c->severity || strcmp(first->kind, c->kind) != 0 ||
          strstr(first->message, c->message_part) == NULL || first->offset != c->offset ||
          first->line != c->line || first->column != c->column))) {
      pthread_mutex_lock(&failure_mutex);
      ++failures;
      dprintf(report_fd, "CApiTest.c: check case %d: %d finding(s), the first %s\n", (int)i,
              (int)lumen_findings_count(findings), first == NULL ? "(none)" : first->message);
      pthread_mutex_unlock(&failure_mutex);
    }
    lumen_findings_free(findings);
  }

  /* The text as (NULL, 0) is the empty text. */
  findings = NULL;
  CHECK(lumen_check_config(NULL, 0, &findings, NULL) == LUMEN_OK);
  CHECK(lumen_findings_count(findings) == 1);
  lumen_findings_free(findings);

  findings = NULL;
  status = lumen_check_config("{}", 2, NULL, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  error = NULL;
  status = lumen_check_config(NULL, 2, &findings, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  error = NULL;
  status = lumen_check_config("{}", (size_t)-1, &findings, &error);
  check_refused(status, LUMEN_BAD_ARGUMENT, error, __LINE__);
  CHECK(findings == NULL); /* written only on success */

  CHECK(lumen_findings_count(NULL) == 0);
  CHECK(lumen_findings_get(NULL, 0) == NULL);
  lumen_findings_free(NULL);
}

/* fd (1 or 2) to a new temporary file; returns the saved original. */
static int redirect(int fd, int* file) {
  char name[] = "/tmp/lumen-capi-XXXXXX";
  const int saved = dup(fd);
  *file = mkstemp(name);
  unlink(name);
  dup2(*file, fd);
  return saved;
}

static long restore(int fd, int saved, int file) {
  struct stat info;
  dup2(saved, fd);
  close(saved);
  fstat(file, &info);
  close(file);
  return (long)info.st_size;
}

int main(void) {
  int out_file;
  int err_file;
  int saved_out;
  int saved_err;
  long out_size;
  long err_size;
  char version[32];

  report_fd = dup(2);
  fflush(NULL);
  saved_out = redirect(1, &out_file);
  saved_err = redirect(2, &err_file);

  snprintf(version, sizeof version, "%d.%d.%d", LUMEN_NLU_VERSION_MAJOR, LUMEN_NLU_VERSION_MINOR,
           LUMEN_NLU_VERSION_PATCH);
  CHECK(strcmp(lumen_version(), version) == 0);
  CHECK(strcmp(lumen_status_name(LUMEN_BAD_CONFIG), "bad configuration") == 0);
  two_engines_from_threads();
  bad_input();
  built_record();
  explanation();
  canonical_values();
  check_config();

  fflush(NULL);
  out_size = restore(1, saved_out, out_file);
  err_size = restore(2, saved_err, err_file);
  if (out_size != 0) fail(__LINE__, "nothing written on standard output");
  if (err_size != 0) fail(__LINE__, "nothing written on standard error");
  if (failures != 0) {
    dprintf(report_fd, "CApiTest.c: %d check(s) failed\n", failures);
    return 1;
  }
  dprintf(report_fd, "CApiTest.c: passed\n");
  return 0;
}
