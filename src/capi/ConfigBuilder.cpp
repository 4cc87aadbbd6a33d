// lumen_nlu.h: the host-built configuration, BuildEngin's record filled
// text by text.
#include <stdexcept>
#include <string>

#include "capi/CApiObjects.h"
#include "common/Utf8.h"
#include "lumen_nlu.h"

using lumen::capi::Fail;
using lumen::capi::Guarded;
using lumen::capi::ValidText;

namespace {

// A text argument as a string: BAD_ARGUMENT for a null pointer or a bad
// length, INVALID_UTF8 for text the engine's conversion refuses.
lumen_status TakeText(const char* text, size_t length, const char* what, std::string& out,
                      lumen_error** error) {
  // Null with length 0 is accepted and becomes an empty text, so an empty name or word is not
  // refused here.
  if (!ValidText(text, length)) {
    return Fail(error, LUMEN_BAD_ARGUMENT, std::string(what) + ": a null pointer or bad length");
  }
  // Building this string and the error messages can throw, so TakeText has to be called inside
  // Guarded.
  std::string taken = text == nullptr ? std::string() : std::string(text, length);
  // The wide text is thrown away; the conversion serves as the check that
  // lumen_engine_from_builder later relies on. Storing a text without passing it through here
  // would break that promise.
  try {
    (void)lumen::Utf8ToWide(taken);
  } catch (const std::range_error&) {
    return Fail(error, LUMEN_INVALID_UTF8, std::string(what) + " is not UTF-8");
  }
  // out is written only once the text has passed, so a failed call leaves it as it was.
  out = std::move(taken);
  return LUMEN_OK;
}

// Takes the two texts of an add call and, when both are good, runs add.
template <typename Add>
lumen_status AddPair(lumen_config_builder* builder, const char* first, size_t firstLength,
                     const char* firstName, const char* second, size_t secondLength,
                     const char* secondName, lumen_error** error, Add&& add) {
  // The callers that pass straight through to AddPair have no guard of their own, so what add
  // throws, such as a failed allocation, is turned into a status here.
  return Guarded(error, [&] {
    if (builder == nullptr) return Fail(error, LUMEN_BAD_ARGUMENT, "the builder is null");
    std::string a;
    std::string b;
    // The texts are judged in order and the first failure wins: if both are bad, the error names
    // the first and the second is not looked at.
    lumen_status status = TakeText(first, firstLength, firstName, a, error);
    if (status == LUMEN_OK) status = TakeText(second, secondLength, secondName, b, error);
    if (status != LUMEN_OK) return status;
    // The record is first touched here, after both texts have passed, so a refused text leaves the
    // builder unchanged and usable. The strings are moved because a and b are not needed again.
    add(builder->record, std::move(a), std::move(b));
    return LUMEN_OK;
  });
}

}  // namespace

extern "C" {

lumen_status lumen_config_builder_new(lumen_config_builder** builder, lumen_error** error) {
  return Guarded(error, [&] {
    // Here builder is the place for the new pointer, not a builder itself. It is left untouched on
    // failure.
    if (builder == nullptr) return Fail(error, LUMEN_BAD_ARGUMENT, "the builder is null");
    *builder = new lumen_config_builder();
    return LUMEN_OK;
  });
}

// Engines already built do not need the builder, as lumen_engine_from_builder only reads its
// record during the call. Null is allowed.
void lumen_config_builder_free(lumen_config_builder* builder) { delete builder; }

lumen_status lumen_config_builder_add_word(lumen_config_builder* builder, const char* vocabulary,
                                           size_t vocabulary_length, const char* word,
                                           size_t word_length, lumen_error** error) {
  return AddPair(builder, vocabulary, vocabulary_length, "the vocabulary name", word, word_length,
                 "the word", error, [](NluBuildConfig& record, std::string name, std::string text) {
                   // operator[] creates the vocabulary on its first word, so it needs no declaring
                   // beforehand.
                   record.vocabMap[name].insert(std::move(text));
                 });
}

lumen_status lumen_config_builder_add_pattern(lumen_config_builder* builder, const char* vocabulary,
                                              size_t vocabulary_length, const char* pattern,
                                              size_t pattern_length, lumen_error** error) {
  return AddPair(builder, vocabulary, vocabulary_length, "the vocabulary name", pattern,
                 pattern_length, "the pattern", error,
                 [](NluBuildConfig& record, std::string name, std::string text) {
                   // Patterns go to a map of their own, apart from the words, even under the same
                   // vocabulary name. They are appended in call order, and adding the same pattern
                   // twice stores it twice.
                   record.regexVocabMap[name].push_back(std::move(text));
                 });
}

lumen_status lumen_config_builder_add_variable(lumen_config_builder* builder, const char* key,
                                               size_t key_length, const char* value,
                                               size_t value_length, lumen_error** error) {
  return AddPair(builder, key, key_length, "the variable key", value, value_length,
                 "the variable value", error,
                 [](NluBuildConfig& record, std::string name, std::string text) {
                   // Variables form a list, not a map: adding a key again does not replace the
                   // earlier value but appends a second pair after it.
                   record.variableEntrys.push_back(StringPair{std::move(name), std::move(text)});
                 });
}

lumen_status lumen_config_builder_add_intent(lumen_config_builder* builder, const char* key,
                                             size_t key_length, const char* name,
                                             size_t name_length, lumen_error** error) {
  return AddPair(builder, key, key_length, "the intent key", name, name_length, "the intent name",
                 error, [](NluBuildConfig& record, std::string intent, std::string text) {
                   // A later call for the same key replaces the name and keeps the slots and
                   // rules: naming an intent "a" and then "b" leaves "b". Slots and rules may also
                   // come first, since every one of these calls creates the intent when its key is
                   // new.
                   record.intentMap[intent].name = std::move(text);
                 });
}

lumen_status lumen_config_builder_add_slot(lumen_config_builder* builder, const char* intent_key,
                                           size_t intent_key_length, const char* slot_name,
                                           size_t slot_name_length, const char* tag,
                                           size_t tag_length, lumen_error** error) {
  // AddPair takes two texts and a slot has three, so the slot name is checked ahead of it. This
  // outer guard covers that check, and AddPair brings its own. As a result a bad slot name is
  // reported before a null builder.
  return Guarded(error, [&] {
    std::string slotName;
    const lumen_status status =
        TakeText(slot_name, slot_name_length, "the slot name", slotName, error);
    if (status != LUMEN_OK) return status;
    // Capturing slotName by reference works because AddPair runs the lambda before it returns, and
    // moving out of it works because it runs at most once.
    return AddPair(builder, intent_key, intent_key_length, "the intent key", tag, tag_length,
                   "the slot's tag", error,
                   [&](NluBuildConfig& record, std::string intent, std::string text) {
                     // The pair holds the slot name first and the tag second, although AddPair
                     // delivers the tag as its second text. Slots keep call order, and repeated
                     // names are not merged.
                     record.intentMap[intent].slots.push_back(
                         StringPair{std::move(slotName), std::move(text)});
                   });
  });
}

lumen_status lumen_config_builder_add_rule(lumen_config_builder* builder, const char* intent_key,
                                           size_t intent_key_length, const char* rule,
                                           size_t rule_length, lumen_error** error) {
  return AddPair(builder, intent_key, intent_key_length, "the intent key", rule, rule_length,
                 "the rule", error,
                 [](NluBuildConfig& record, std::string intent, std::string text) {
                   // The rule is checked only for its encoding at this point, so LUMEN_OK says
                   // nothing about whether it is a well-formed rule. Rules are kept in the order
                   // they were added.
                   record.intentMap[intent].regexRules.push_back(std::move(text));
                 });
}

}  // extern "C"
