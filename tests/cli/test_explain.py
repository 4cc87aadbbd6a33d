"""lumen-nlu explain: agrees with parse, shows every stage, reports the cap."""
import json
import os
import unittest

from clitest import CLI_DATA, MUSIC, OK, USAGE, WEATHER, ToolTestCase

MANY_TAGS = os.path.join(CLI_DATA, "many_tags.json")


class ExplainTest(ToolTestCase):
    def explain(self, config, query, *flags):
        run = self.run_tool("-q", "explain", "--json", *flags, "--config", config, query)
        self.assertExit(run, OK)
        return run.json()

    def parse(self, config, query):
        run = self.run_tool("-q", "parse", "--no-services", "--config", config, query)
        self.assertExit(run, OK)
        return run.json_lines()[0]

    def test_answer_is_the_one_parse_gives(self):
        cases = [
            (MUSIC, "play yesterday by the beatles"),
            (MUSIC, "put on something by queen"),
            (MUSIC, "imagine by john lennon"),
            (MUSIC, "set the volume to 30%"),
            (MUSIC, "what time is it"),
            (MUSIC, ""),
            (WEATHER, "深圳未来三天的天气"),
            (WEATHER, "后天成都会下雪吗"),
            (MANY_TAGS, "a b c d e f g h i j"),
        ]
        for config, query in cases:
            with self.subTest(query=query):
                explained = self.explain(config, query)
                self.assertEqual(explained["answer"], self.parse(config, query))

    def test_stages_of_one_query(self):
        e = self.explain(MUSIC, "play yesterday by the beatles")
        self.assertEqual(e["version"], 3)
        self.assertEqual(e["error_code"], 0)
        self.assertEqual(sorted((t["name"], t["text"], t["start"], t["length"]) for t in e["tags"]),
                         [("action", "play", 0, 4), ("artist", "the beatles", 18, 11),
                          ("song", "yesterday", 5, 9)])
        # Every non-empty chain of the three tags, in set order: by name and
        # text, shorter first.
        self.assertEqual(len(e["combinations"]), 7)
        self.assertFalse(e["combinations_capped"])
        self.assertEqual(e["cap"], 128)
        # The intents tried: those whose slots take every tag of a
        # combination; set_volume never fits. With --all, every combination
        # meets every intent.
        self.assertTrue(all(a["slots_fit"] for a in e["attempts"]))
        self.assertEqual(e["attempts_left_out"], 0)
        every = self.explain(MUSIC, "play yesterday by the beatles", "--all")["attempts"]
        self.assertEqual(len(every), 7 * 3)
        self.assertEqual([a for a in every if a["slots_fit"]], e["attempts"])
        volume = [a for a in every if a["intent"] == "set_volume"]
        self.assertTrue(all(not a["slots_fit"] and a["tagged_query"] is None for a in volume))
        matched = [a for a in e["attempts"] if a["matched_rule"] is not None]
        self.assertEqual(len(matched), 1)
        self.assertEqual(matched[0]["tagged_query"], "<action> <song> by <artist>")
        (candidate,) = e["candidates"]
        self.assertEqual((candidate["intent"], candidate["coverage"], candidate["slot_count"],
                          candidate["rule"]),
                         ("play_song", 24, 3, "(<action> )?<song>( by <artist>)?"))
        self.assertEqual(e["winner"], 0)

    def test_ranking_between_candidates(self):
        # "a b": [a] matches "<letter> .*", [a b] matches "(<letter> ?)+",
        # [b] leaves "a <letter>", which neither takes. The chain covering
        # the most characters wins.
        e = self.explain(MANY_TAGS, "a b")
        coverages = [c["coverage"] for c in e["candidates"]]
        self.assertGreater(len(coverages), 1)
        winner = e["candidates"][e["winner"]]
        self.assertEqual(winner["coverage"], max(coverages))
        self.assertEqual(coverages, [1, 2])
        self.assertEqual([s["value"] for s in e["answer"]["slots"]], ["a", "b"])

    def test_the_cap_is_reported(self):
        e = self.explain(MANY_TAGS, "a b c d e f g h i j")
        self.assertTrue(e["combinations_capped"])
        self.assertGreaterEqual(len(e["combinations"]), 128)

    def test_intents_say_whether_the_cap_kept_out_a_combination_they_take(self):
        # Ten letters make far more chains than the cap; "one_digit" takes
        # only the digit, whose one combination is always listed.
        config = self.write("cap.json", json.dumps({
            "version": 1, "vocabMap": {"letter": list("abcdefghij"), "digit": ["7"]},
            "intentMap": {
                "spell": {"slots": [{"name": "l", "tag": "letter"}], "regexRules": ["x"]},
                "one_digit": {"slots": [{"name": "d", "tag": "digit"}], "regexRules": [".*<digit>"]},
                "never": {"slots": [{"name": "n", "tag": "none"}], "regexRules": ["y"]}}}))
        cases = [
            ("a b c d e f g h i j 7", {"spell": True, "one_digit": False, "never": False}),
            ("a b 7", {"spell": False, "one_digit": False, "never": False}),
        ]
        for query, past_cap in cases:
            with self.subTest(query=query):
                e = self.explain(config, query)
                self.assertEqual([i["intent"] for i in e["intents"]],
                                 ["never", "one_digit", "spell"])  # key order
                self.assertEqual({i["intent"]: i["fit_past_cap"] for i in e["intents"]}, past_cap)
                tried = {i["intent"]: i["tried"] for i in e["intents"]}
                self.assertEqual(
                    tried, {name: sum(a["intent"] == name for a in e["attempts"])
                            for name in past_cap})
                self.assertEqual({i["intent"]: i["matched"] for i in e["intents"]},
                                 {"spell": 0, "one_digit": 1, "never": 0})
                self.assertIsNone(e["failure"])

    def test_a_failure_names_the_rule_that_raised(self):
        # i1's first rule does not take "<letter> b"; its second does not
        # compile, and the parser raises there.
        config = self.write("bad_rule.json", json.dumps({
            "version": 1, "vocabMap": {"letter": ["a", "b"]},
            "intentMap": {"i1": {"slots": [{"name": "l", "tag": "letter"}],
                                 "regexRules": ["<letter>", "(unclosed"]}}}))
        e = self.explain(config, "a b")
        self.assertEqual(e["error_code"], -2)
        failure = e["failure"]
        self.assertEqual({k: failure[k] for k in ("stage", "code", "intent", "rule_index", "rule")},
                         {"stage": "parser", "code": -2, "intent": "i1", "rule_index": 1,
                          "rule": "(unclosed"})
        self.assertTrue(failure["reason"])
        run = self.run_tool("-q", "explain", "--config", config, "a b")
        self.assertExit(run, OK)
        (line,) = [line for line in run.out.splitlines() if line.startswith("failure:")]
        self.assertIn('the regex parser failed at intent i1, rule 1 "(unclosed": ', line)
        # A query that is not UTF-8 fails in the tagger, at no rule.
        e = self.explain(MUSIC, "play \udcff")
        self.assertEqual({k: e["failure"][k] for k in ("stage", "code", "intent", "rule")},
                         {"stage": "tagger", "code": -1, "intent": None, "rule": None})

    def test_queries_from_standard_input(self):
        queries = ["play yesterday by the beatles", "", "what time is it", "set the volume to 30%"]
        stdin = "\r\n".join(queries).encode() + b"\n"
        run = self.run_tool("-q", "explain", "--json", "--config", MUSIC, stdin=stdin)
        self.assertExit(run, OK)
        objects = run.json_lines()
        self.assertEqual([o["query"] for o in objects], [q for q in queries if q])
        self.assertEqual([o["answer"] for o in objects],
                         [self.parse(MUSIC, q) for q in queries if q])
        run = self.run_tool("-q", "explain", "--config", MUSIC, stdin=stdin)
        self.assertExit(run, OK)
        self.assertEqual(run.out.count("query:    "), 3)
        self.assertIn("\n\nquery:    what time is it\n", run.out)
        # A query given on the command line, even an empty one, leaves the
        # input alone.
        run = self.run_tool("-q", "explain", "--json", "--config", MUSIC, "", stdin=stdin)
        self.assertEqual(len(run.json_lines()), 1)
        self.assertEqual(run.json()["query"], "")

    def test_long_explanations_are_summarised(self):
        # 20 intents that all take every tag, 130 combinations: 2,600
        # attempts, of which the first 1,000 lines are shown.
        intents = {f"i{n:02}": {"slots": [{"name": "w", "tag": "letter"}],
                                "regexRules": ["nothing matches this"]} for n in range(20)}
        config = self.write("wide.json", json.dumps({
            "version": 1, "vocabMap": {"letter": list("abcdefghij")}, "intentMap": intents}))
        query = "a b c d e f g h i j"
        e = self.explain(config, query)
        self.assertEqual(len(e["attempts"]), 1000)
        self.assertEqual(e["attempts_left_out"], 130 * 20 - 1000)
        self.assertEqual(len(self.explain(config, query, "--all")["attempts"]), 130 * 20)
        run = self.run_tool("-q", "explain", "--config", config, query)
        self.assertExit(run, OK)
        self.assertRegex(run.out, r"\.\.\. \d+ more combination\(s\), \d+ intent\(s\) tried with "
                                  r"them, 0 matched; --all shows them")
        self.assertLess(run.out.count("tagged query"), 1000)
        run = self.run_tool("-q", "explain", "--all", "--config", config, query)
        self.assertEqual(run.out.count("tagged query"), 130 * 20)

    def test_no_tags_no_candidates(self):
        e = self.explain(MUSIC, "hello there")
        self.assertEqual((e["tags"], e["combinations"], e["candidates"], e["winner"]),
                         ([], [], [], None))
        self.assertEqual(e["answer"]["intent"], "unknown")

    def test_text_form(self):
        run = self.run_tool("-q", "explain", "--config", MUSIC, "play yesterday by the beatles")
        self.assertExit(run, OK)
        self.assertIn("combinations (7, in set order; the cap of 128 was not reached)", run.out)
        self.assertIn('play_song: tagged query "<action> <song> by <artist>": rule 0 matched',
                      run.out)
        self.assertIn("winner:   candidate 0", run.out)
        self.assertIn('answer:   {"intent":"play_song"', run.out)
        self.assertNotIn("set_volume", run.out)  # only with --all
        run = self.run_tool("-q", "explain", "--all", "--config", MUSIC, "play imagine")
        self.assertIn("set_volume: its slots do not take every tag", run.out)

    def test_errors(self):
        bad = self.write("bad.json", "{")
        for args in (["--config", bad, "x"], ["--config", MUSIC], ["--config", MUSIC, "a", "b"],
                     ["--config", self.path("none.json"), "x"]):
            with self.subTest(args=args):
                # Without a query the queries come from standard input, here
                # none at all.
                run = self.run_tool("explain", *args, stdin=b"\n")
                self.assertExit(run, USAGE)
                self.assertEqual(run.out, "")


if __name__ == "__main__":
    unittest.main()
