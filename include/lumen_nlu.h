/* lumen_nlu.h: the engine as objects behind a C interface.
 *
 * A host builds any number of engines, each from its own configuration,
 * and asks each any number of queries from any number of threads. Nothing
 * is printed: every line the engine would write goes to a log callback the
 * host may set, and nowhere when none is set.
 *
 * Conventions:
 *  - Every fallible call returns a lumen_status; LUMEN_OK is 0. Out-
 *    parameters are written only on success. When a lumen_error** is
 *    given (it may be NULL), a failed call stores there an error object
 *    the caller frees with lumen_error_free.
 *  - Text goes in as (pointer, length) in UTF-8 and is checked: text that
 *    is not UTF-8 is refused with LUMEN_INVALID_UTF8. Text comes out as
 *    zero-terminated UTF-8 owned by the object it came from, valid until
 *    that object is freed.
 *  - Objects returned to the caller are owned by it and freed with the
 *    free function named next to each. Freeing NULL does nothing.
 *  - An engine is immutable once built and reference-counted:
 *    lumen_engine_retain adds a reference, lumen_engine_release drops one;
 *    the engine goes with the last. A result keeps no reference to its
 *    engine.
 *  - Nothing aborts and nothing throws across this interface; a failed
 *    build leaves no engine behind.
 *
 * Compiles as C99 (and as C++). Link with -llumen_nlu. */
#ifndef LUMEN_NLU_H_
#define LUMEN_NLU_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define LUMEN_API __declspec(dllexport)
#else
#define LUMEN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define LUMEN_NLU_VERSION_MAJOR 0
#define LUMEN_NLU_VERSION_MINOR 1
#define LUMEN_NLU_VERSION_PATCH 0

/* The version of the library linked at run time, as "MAJOR.MINOR.PATCH". */
LUMEN_API const char* lumen_version(void);

typedef enum lumen_status {
  LUMEN_OK = 0,
  LUMEN_BAD_ARGUMENT = 1, /* a null pointer, a length out of range, an index past the end */
  LUMEN_INVALID_UTF8 = 2, /* text that is not UTF-8 */
  LUMEN_BAD_CONFIG = 3,   /* a configuration that cannot be used */
  LUMEN_IO = 4,           /* a file that cannot be read */
  LUMEN_NO_MEMORY = 5,
  LUMEN_INTERNAL = 6, /* anything else; the message says what */
  LUMEN_NO_ENGINE = 7 /* lumen_installed_engine: nothing is installed */
} lumen_status;

/* A short English name of a status ("ok", "bad argument", ...); never NULL. */
LUMEN_API const char* lumen_status_name(lumen_status status);

/* What went wrong in a failed call. */
typedef struct lumen_error lumen_error;
LUMEN_API lumen_status lumen_error_status(const lumen_error* error);
/* A sentence for a person, UTF-8; owned by the error. */
LUMEN_API const char* lumen_error_message(const lumen_error* error);
LUMEN_API void lumen_error_free(lumen_error* error);

/* The streams a log line belongs to: what the four exports of
 * CorvelLumenNlu.h would print on standard output or standard error. */
typedef enum lumen_log_stream { LUMEN_LOG_STDOUT = 1, LUMEN_LOG_STDERR = 2 } lumen_log_stream;

/* Receives one piece of log text: a whole line (without its line end) for
 * the lines the exports end with one, and the bare text for the messages
 * they print without one; text the exports write as several lines at once
 * (an answer's "result :" line and its "slotkey:" lines) arrives as one
 * call per line. text is UTF-8, valid only during the call. May
 * be called on any thread that calls into the engine, also at once. */
typedef void (*lumen_log_fn)(void* context, lumen_log_stream stream, const char* text,
                             size_t length);

/* How an engine is built. Zero-initialise, then set what is wanted. */
typedef struct lumen_build_options {
  lumen_log_fn log; /* NULL: the engine prints nothing, anywhere */
  void* log_context;
  /* Nonzero: a piece that the exports end with a line end arrives with its
   * '\n' (one call per line, the line end included), the others as they
   * are, so that writing every piece as it comes gives the exports' bytes
   * exactly. Zero: as described at lumen_log_fn. */
  int log_line_ends;
} lumen_build_options;

/* An engine. */
typedef struct lumen_engine lumen_engine;

/* Builds an engine from a JSON configuration text (the format of
 * docs/configuration.md and examples/). The engine's log callback
 * also receives the build's own lines. options may be NULL. On success
 * *engine holds one reference, released with lumen_engine_release. "{}" is
 * a valid empty configuration; an empty text, a text that is not JSON or
 * whose root is not an object is LUMEN_BAD_CONFIG, its error message
 * saying why and where ("the configuration is not usable at line 3,
 * column 16: Invalid value", as lumen-nlu check has it); bytes that are
 * not UTF-8 anywhere in the text (up to its first zero byte) are
 * LUMEN_INVALID_UTF8. */
LUMEN_API lumen_status lumen_engine_from_json(const char* json, size_t length,
                                              const lumen_build_options* options,
                                              lumen_engine** engine, lumen_error** error);

/* The same from a file, named by a zero-terminated UTF-8 path. A file that
 * cannot be read is LUMEN_IO. */
LUMEN_API lumen_status lumen_engine_from_file(const char* path, const lumen_build_options* options,
                                              lumen_engine** engine, lumen_error** error);

/* lumen_engine_from_json with run-time lists: lists_json (lists_length
 * bytes, UTF-8) is a JSON object of lists in the form of the
 * configuration's "lists"; each replaces the configuration's list of the
 * same name (the root's, and a template group's). lists_json NULL: none.
 * Lists that are not JSON, or not an object, are LUMEN_BAD_ARGUMENT. */
LUMEN_API lumen_status lumen_engine_from_json_with_lists(
    const char* config, size_t length, const char* lists_json, size_t lists_length,
    const lumen_build_options* options, lumen_engine** engine, lumen_error** error);

/* A host-built configuration, as BuildEngin's record: fill one with the
 * calls below, build engines from it, free it. Every text is UTF-8 with a
 * length; a text that is not UTF-8 is refused when it is added. */
typedef struct lumen_config_builder lumen_config_builder;
LUMEN_API lumen_status lumen_config_builder_new(lumen_config_builder** builder,
                                                lumen_error** error);
LUMEN_API void lumen_config_builder_free(lumen_config_builder* builder);
LUMEN_API lumen_status lumen_config_builder_add_word(lumen_config_builder* builder,
                                                     const char* vocabulary,
                                                     size_t vocabulary_length, const char* word,
                                                     size_t word_length, lumen_error** error);
LUMEN_API lumen_status lumen_config_builder_add_pattern(lumen_config_builder* builder,
                                                        const char* vocabulary,
                                                        size_t vocabulary_length,
                                                        const char* pattern, size_t pattern_length,
                                                        lumen_error** error);
LUMEN_API lumen_status lumen_config_builder_add_variable(lumen_config_builder* builder,
                                                         const char* key, size_t key_length,
                                                         const char* value, size_t value_length,
                                                         lumen_error** error);
/* An intent under key (created on first use), with its name. */
LUMEN_API lumen_status lumen_config_builder_add_intent(lumen_config_builder* builder,
                                                       const char* key, size_t key_length,
                                                       const char* name, size_t name_length,
                                                       lumen_error** error);
LUMEN_API lumen_status lumen_config_builder_add_slot(lumen_config_builder* builder,
                                                     const char* intent_key,
                                                     size_t intent_key_length,
                                                     const char* slot_name, size_t slot_name_length,
                                                     const char* tag, size_t tag_length,
                                                     lumen_error** error);
LUMEN_API lumen_status lumen_config_builder_add_rule(lumen_config_builder* builder,
                                                     const char* intent_key,
                                                     size_t intent_key_length, const char* rule,
                                                     size_t rule_length, lumen_error** error);
/* An engine from the builder's configuration (version 0), as BuildEngin
 * builds one; the builder stays usable. */
LUMEN_API lumen_status lumen_engine_from_builder(const lumen_config_builder* builder,
                                                 const lumen_build_options* options,
                                                 lumen_engine** engine, lumen_error** error);

/* Reads a configuration text as InitEngin reads its stored copy or file,
 * without building an engine, and gives its version (0 when it names
 * none): for a host that judges a downloaded or published text before it
 * keeps it. LUMEN_BAD_CONFIG when that reader refuses the text (as
 * InitEngin would: empty, not JSON, root not an object, a text it takes
 * not UTF-8). Prints nothing. */
LUMEN_API lumen_status lumen_config_version(const char* json, size_t length, int64_t* version,
                                            lumen_error** error);

LUMEN_API void lumen_engine_retain(lumen_engine* engine);
LUMEN_API void lumen_engine_release(lumen_engine* engine);
/* The version of the engine's configuration. */
LUMEN_API int64_t lumen_engine_version(const lumen_engine* engine);

/* The engine that InitEngin or BuildEngin of CorvelLumenNlu.h last
 * installed in this process (the two libraries share one engine), for a
 * host that loads its configuration through those exports (the stored
 * copy, the update thread) and wants error codes and the trace too. On
 * success *engine holds a new reference, released with
 * lumen_engine_release; it stays the engine it was when a later install
 * replaces the global one (ask again for the new one). The handle has its
 * own log callback from options (NULL: silent), for its own calls; the
 * exports keep printing on the standard streams. LUMEN_NO_ENGINE when
 * nothing is installed yet. */
LUMEN_API lumen_status lumen_installed_engine(const lumen_build_options* options,
                                              lumen_engine** engine, lumen_error** error);

/* One slot of an answer. start and length count code points of the query;
 * a slot that has no place in it (a template's constant slot, or a context
 * value taken as a slot) has start -1 and length 0, and canonical NULL.
 * canonical is the slot's value as the configuration's "values" (synonyms)
 * or "valueKinds" (number, percent, duration, date, time, datetime) name it,
 * UTF-8 (docs/values.md):
 * "sitting room" may be "living room", "twenty five" "25", "一个半小时"
 * "PT1H30M"; NULL when neither gives one (a text that does not read as its
 * kind included). */
typedef struct lumen_slot {
  const char* key;       /* the tag's name, UTF-8 */
  const char* value;     /* the tagged text, UTF-8 */
  const char* canonical; /* the canonical value, UTF-8, or NULL */
  int64_t start;
  int64_t length;
} lumen_slot;

/* The answer to one query. */
typedef struct lumen_result lumen_result;
/* The pipeline's error code: 0 for an answer ("unknown" included), and as
 * the exports have it otherwise (-1 the tagger failed, -2 the regex parser,
 * -3 the ranker); a failed query has the empty answer: version 0, empty
 * intent and query, no slots. */
LUMEN_API int32_t lumen_result_error_code(const lumen_result* result);
LUMEN_API const char* lumen_result_intent(const lumen_result* result);
LUMEN_API int64_t lumen_result_version(const lumen_result* result);
LUMEN_API const char* lumen_result_query(const lumen_result* result);
LUMEN_API size_t lumen_result_slot_count(const lumen_result* result);
/* Slot index (0 <= index < count), owned by the result; NULL past the end. */
LUMEN_API const lumen_slot* lumen_result_slot(const lumen_result* result, size_t index);
/* The edits slot index took to match its vocabulary word (the option
 * "fuzzy", docs/matching.md): insertions, deletions, substitutions and
 * swaps of two adjacent characters, 1 or 2; 0 for a slot that matched as
 * written, and for a NULL result or an index past the end. Such a slot's
 * value is the query's text, its canonical the vocabulary word (or the
 * word's canonical value). */
LUMEN_API uint32_t lumen_result_slot_edits(const lumen_result* result, size_t index);
/* The "response" of the template group that answered, UTF-8, owned by the
 * result; NULL when the answer came from no template or its group has none. */
LUMEN_API const char* lumen_result_response(const lumen_result* result);
LUMEN_API void lumen_result_free(lumen_result* result);

/* Answers one query (UTF-8 with its length; it ends at its first zero
 * byte, as for Process). The engine's log callback receives the answer's
 * lines, as Process prints them. A query that is not UTF-8 is answered
 * (error code -1, the empty answer), as Process answers it: the status is
 * LUMEN_OK whenever *result was filled. */
LUMEN_API lumen_status lumen_engine_parse(const lumen_engine* engine, const char* query,
                                          size_t length, lumen_result** result,
                                          lumen_error** error);

/* lumen_engine_parse with a context for the templates (docs/templates.md):
 * query zero-terminated UTF-8; context_json a JSON object of strings
 * ({"area": "Kitchen"}), zero-terminated, or NULL for none. A context that
 * is not such an object is LUMEN_BAD_ARGUMENT (LUMEN_INVALID_UTF8 when it
 * is not UTF-8), with no result; the query is answered as
 * lumen_engine_parse answers it. The member "now" is reserved: the instant
 * the date kinds resolve against ("tomorrow", "in 20 minutes"), ISO 8601
 * with a UTC offset ("2027-01-04T09:30:00+08:00"; without it, the host's
 * clock and time zone); a "now" that does not read so is
 * LUMEN_BAD_ARGUMENT. */
LUMEN_API lumen_status lumen_engine_parse_with_context(const lumen_engine* engine,
                                                       const char* query, const char* context_json,
                                                       lumen_result** result, lumen_error** error);

/* The answer's score, in [0, 1] (docs/ranking.md): the share of the
 * query's characters (code points) that its slots (the rules' tags) or its
 * template's words and list slots cover, wildcard text not counted; 0 for
 * "unknown" and for a failed query. Deterministic: the same engine gives
 * the same query the same score. */
LUMEN_API double lumen_result_score(const lumen_result* result);

/* A query's alternatives: answers distinct by intent and slots, in the
 * ranker's order, owned by the list. */
typedef struct lumen_result_list lumen_result_list;

/* Up to max (1 <= max <= 16) answers to query (zero-terminated UTF-8),
 * with context_json as for lumen_engine_parse_with_context (NULL: none):
 * the first is the answer lumen_engine_parse gives, and each score is at
 * most the one before it. An "unknown" query has none (count 0), and so
 * has a failed one; lumen_result_list_answer holds the answer itself
 * ("unknown" and the failed query's error code included). The engine's
 * log callback receives the answer's lines, as Process prints them. A max
 * outside 1..16 is LUMEN_BAD_ARGUMENT. */
LUMEN_API lumen_status lumen_engine_parse_alternatives(const lumen_engine* engine,
                                                       const char* query, const char* context_json,
                                                       size_t max, lumen_result_list** list,
                                                       lumen_error** error);
/* The answer lumen_engine_parse gives, owned by the list. */
LUMEN_API const lumen_result* lumen_result_list_answer(const lumen_result_list* list);
LUMEN_API size_t lumen_result_list_count(const lumen_result_list* list);
/* Answer index (0 <= index < count), owned by the list; NULL past the end. */
LUMEN_API const lumen_result* lumen_result_list_get(const lumen_result_list* list, size_t index);
LUMEN_API void lumen_result_list_free(lumen_result_list* list);

/* How lumen_engine_explain bounds its object. Zero-initialise, then set
 * what is wanted; NULL is the same as all zeros. */
typedef struct lumen_explain_options {
  /* Nonzero: everything, unbounded: every tag, combination and candidate,
   * and an attempt for every intent with every combination, those whose
   * slots do not take every tag of it with "slots_fit" false (as
   * `lumen-nlu explain --all`). */
  int all;
  /* Without all: how many tags, combinations, attempts, candidates and
   * intents are listed at most, the rest counted in the "*_left_out"
   * members; 0 for 1,000. */
  size_t limit;
} lumen_explain_options;

/* What the pipeline did for one query, as one JSON object (the form of
 * `lumen-nlu explain --json`), zero-terminated UTF-8; *json_length (when
 * not NULL) receives its length. options may be NULL. Freed with
 * lumen_string_free. The engine's log callback receives the stages' lines
 * and the answer's lines, as Process prints them. */
LUMEN_API lumen_status lumen_engine_explain(const lumen_engine* engine, const char* query,
                                            size_t length, const lumen_explain_options* options,
                                            char** json, size_t* json_length, lumen_error** error);

/* lumen_engine_explain with a context for the templates, as
 * lumen_engine_parse_with_context takes it (query zero-terminated,
 * context_json NULL for none). The object's "template", "group", "context"
 * and "template_match" say which sentence template matched, in which group,
 * with which match context, and how it ranked. */
LUMEN_API lumen_status lumen_engine_explain_with_context(
    const lumen_engine* engine, const char* query, const char* context_json,
    const lumen_explain_options* options, char** json, size_t* json_length, lumen_error** error);

LUMEN_API void lumen_string_free(char* text);

/* Checking a configuration: what the engine would reject, pass over or
 * never match in a JSON configuration text, without building an engine
 * (the findings of `lumen-nlu check`). */

typedef enum lumen_finding_severity {
  LUMEN_FINDING_ERROR = 1,   /* the engine will not do what the text seems to ask */
  LUMEN_FINDING_WARNING = 2, /* legal, but most likely a mistake */
  LUMEN_FINDING_INFO = 3     /* worth knowing, rarely a mistake (something with no effect) */
} lumen_finding_severity;

/* One finding. The texts are zero-terminated UTF-8, owned by the findings
 * it came from. */
typedef struct lumen_finding {
  lumen_finding_severity severity;
  const char* kind;    /* a short stable name: "json", "utf8", "type", "rule", ... */
  const char* message; /* what is wrong, naming the piece, and its effect */
  size_t offset;       /* bytes from the start of the text */
  size_t line;         /* 1-based */
  size_t column;       /* 1-based, in characters (UTF-8 sequences) of its line */
} lumen_finding;

/* The findings of one check, ordered by offset; but the "json" finding of
 * a text that is not JSON comes after the warning of a zero byte in it. */
typedef struct lumen_findings lumen_findings;

/* Checks a configuration text: all length bytes of it, a zero byte
 * included (that is a finding: the engine's reader stops there). What is
 * wrong with the text is never a failed call but a finding: an empty text,
 * a text that is not JSON or whose root is not an object ("json"), bytes
 * that are not UTF-8 ("utf8"; such text is not refused here, unlike
 * elsewhere in this interface). The status is LUMEN_BAD_ARGUMENT for a
 * null findings, a null json with a length other than 0 or a length out of
 * range, LUMEN_NO_MEMORY when memory runs out (LUMEN_INTERNAL, as for any
 * call, should anything unforeseen fail), LUMEN_OK otherwise; on success
 * *findings is set, possibly with no finding in it, and freed with
 * lumen_findings_free. Prints nothing; safe from any number of threads. */
LUMEN_API lumen_status lumen_check_config(const char* json, size_t length,
                                          lumen_findings** findings, lumen_error** error);
LUMEN_API size_t lumen_findings_count(const lumen_findings* findings);
/* Finding index (0 <= index < count), owned by findings; NULL past the end. */
LUMEN_API const lumen_finding* lumen_findings_get(const lumen_findings* findings, size_t index);
LUMEN_API void lumen_findings_free(lumen_findings* findings);

#ifdef __cplusplus
}
#endif

#endif /* LUMEN_NLU_H_ */
