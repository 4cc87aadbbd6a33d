#!/usr/bin/env python3
"""Transcription-style copies of the Home Assistant test sets, and their
configurations with the matching options on.

A speech recogniser writes "Turn on the kitchen light." where the test sets
say "turn on the kitchen light". The copies are the same queries as such a
transcript: for English a capital first letter and a final "?" (a question:
the first word asks) or "."; for Chinese a final "。". The expected intents
stay; an expected slot value that starts the query gets the capital too,
since the engine answers the text of the query. The configurations are the
sets' own with "options": {"caseInsensitive", "trimPunctuation",
"collapseWhitespace"} all true.

Deterministic: the same input gives the same files. Run from the source
folder:

    scripts/make_spoken_tests.py          # writes data/*.spoken.*
"""
import json
import os
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(SOURCE, "data")

QUESTION_WORDS = {"is", "are", "am", "was", "were", "what", "what's", "whats", "which", "who",
                  "how", "when", "where", "why", "do", "does", "did", "can", "could", "will",
                  "would", "should", "has", "have"}

OPTIONS = {"caseInsensitive": True, "trimPunctuation": True, "collapseWhitespace": True}


def spoken_en(query):
    words = query.split(" ")
    end = "?" if words[0].lower() in QUESTION_WORDS else "."
    return query[:1].upper() + query[1:] + end


def spoken_zh(query):
    return query + "。"


def copy_tests(name, transcribe):
    source = os.path.join(DATA, name + ".test.jsonl")
    target = os.path.join(DATA, name + ".spoken.test.jsonl")
    lines = []
    with open(source, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            case = json.loads(line)
            query = case["query"]
            spoken = transcribe(query)
            for slot in case.get("slots", []):
                value = slot["value"]
                if value and query.startswith(value):
                    slot["value"] = spoken[:len(value)]
            case["query"] = spoken
            lines.append(json.dumps(case, ensure_ascii=False))
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return target


def copy_config(name):
    source = os.path.join(DATA, name + ".config.json")
    target = os.path.join(DATA, name + ".spoken.config.json")
    with open(source, encoding="utf-8") as f:
        config = json.load(f)
    config["options"] = dict(OPTIONS)
    with open(target, "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False, indent=1)
        f.write("\n")
    return target


def main():
    written = [copy_tests("ha_en", spoken_en), copy_tests("ha_zh-cn", spoken_zh),
               copy_config("ha_en"), copy_config("ha_zh-cn")]
    for path in written:
        print(os.path.relpath(path, SOURCE))
    return 0


if __name__ == "__main__":
    sys.exit(main())
