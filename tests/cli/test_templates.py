"""Sentence templates through lumen-nlu: context, run-time lists, jsonl input."""
import json
import unittest
import urllib.parse

import test_serve

from clitest import FAILED, OK, ToolTestCase

CONFIG = {
    "lists": {"area": {"values": ["kitchen"]}},
    "intentMap": {"on": {"templates": [{
        "sentences": ["lights on [in the {area}]"],
        "requiresContext": {"room": {"slot": True}},
        "response": "done"}]}},
}


class TemplateParseTest(ToolTestCase):
    def setUp(self):
        super().setUp()
        self.config = self.write("templates.json", json.dumps(CONFIG))

    def parse(self, *args, stdin=None):
        return self.run_tool("-q", "parse", "--no-services", "--config", self.config, *args,
                             stdin=stdin)

    def test_context_flags_give_context_slots_without_a_place(self):
        run = self.parse("--context", "room=Den", "lights on in the kitchen", "lights on")
        self.assertExit(run, OK)
        first, second = run.json_lines()
        self.assertEqual(first["slots"], [
            {"key": "area", "value": "kitchen", "canonical": "kitchen", "start": 17,
             "length": 7},
            {"key": "room", "value": "Den"}])
        self.assertEqual(first["response"], "done")
        self.assertEqual(second["slots"], [{"key": "room", "value": "Den"}])
        # Without the context the group's requirement fails.
        self.assertEqual(self.parse("lights on").json()["intent"], "unknown")

    def test_jsonl_input_carries_each_query_context_and_lists_replace_the_configs(self):
        lists = self.write("lists.json", json.dumps({"area": {"values": ["hall"]}}))
        lines = "\n".join([
            json.dumps({"query": "lights on in the hall", "context": {"room": "Hall"}}),
            json.dumps({"query": "lights on in the kitchen", "context": {"room": "Hall"}}),
            "not json"]) + "\n"
        run = self.parse("--lists", lists, "--input", "jsonl", stdin=lines.encode())
        self.assertExit(run, FAILED)
        hall, kitchen, bad = run.json_lines()
        self.assertEqual([s["value"] for s in hall["slots"]], ["hall", "Hall"])
        self.assertEqual(kitchen["intent"], "unknown")
        self.assertIn("input line 3", bad["error"])

    def test_a_context_flag_without_a_value_is_a_usage_error(self):
        run = self.parse("--context", "room", "lights on")
        self.assertNotEqual(run.code, OK)
        self.assertIn("NAME=VALUE", run.err)


class TemplateEvalTest(ToolTestCase):
    def test_a_test_line_carries_its_context(self):
        config = self.write("templates.json", json.dumps(CONFIG))
        tests = self.write("tests.jsonl", "\n".join(json.dumps(t) for t in [
            {"query": "lights on", "intent": "on", "context": {"room": "Den"},
             "slots": [{"key": "room", "value": "Den"}]},
            {"query": "lights on", "intent": "unknown"},
        ]) + "\n")
        run = self.run_tool("eval", "--config", config, "--tests", tests, "--json")
        self.assertExit(run, OK)
        report = run.json()
        self.assertEqual(report["queries"], 2)
        self.assertEqual(report["intent_correct"], 2)


class TemplateExplainTest(ToolTestCase):
    def test_explain_names_the_template_group_context_and_wildcard_split(self):
        config = dict(CONFIG)
        config["lists"] = dict(CONFIG["lists"], item={"wildcard": True})
        config["intentMap"] = dict(CONFIG["intentMap"], add={"templates": [
            {"sentences": ["add {item} to my list [in the {area}]"]}]})
        path = self.write("explain.json", json.dumps(config))
        run = self.run_tool("-q", "explain", "--config", path, "--json",
                            "add milk to my list in the kitchen.")
        self.assertExit(run, OK)
        e = run.json()
        self.assertEqual(e["template"], "add {item} to my list [in the {area}]")
        self.assertEqual(e["group"], {"intent": "add", "index": 0})
        self.assertEqual(e["template_match"]["wildcards"], [{"key": "item", "value": "milk"}])
        self.assertTrue(e["template_match"]["answered"])
        run = self.run_tool("-q", "explain", "--config", path, "--context", "room=Den",
                            "lights on")
        self.assertExit(run, OK)
        self.assertIn('template: "lights on [in the {area}]"', run.out)
        self.assertIn("context:  room=Den", run.out)


class TemplateServeTest(ToolTestCase):
    def test_parse_takes_the_context_from_the_body_and_the_query_string(self):
        config = self.write("templates.json", json.dumps(CONFIG))
        server = test_serve.Server(self.home, "--no-services", config=config)
        self.addCleanup(server.kill)
        den = [{"key": "room", "value": "Den"}]
        status, body = server.json("POST", "/v1/parse",
                                   {"query": "lights on", "context": {"room": "Den"}})
        self.assertEqual((status, body["slots"], body["response"]), (200, den, "done"))
        status, body = server.json("POST", "/v1/parse",
                                   {"queries": ["lights on"], "context": {"room": "Den"}})
        self.assertEqual((status, body["answers"][0]["slots"]), (200, den))
        form = urllib.parse.urlencode({"q": "lights on", "context.room": "Den"})
        status, body = server.json("GET", "/v1/parse?" + form)
        self.assertEqual((status, body["slots"]), (200, den))
        status, body = server.json("POST", "/v1/parse", {"query": "lights on", "context": [1]})
        self.assertEqual(status, 400)
        # The trace takes the same context and shows it with the template.
        status, body = server.json("POST", "/v1/explain",
                                   {"query": "lights on", "context": {"room": "Den"}})
        self.assertEqual((status, body["context"], body["answer"]["slots"][0]["value"]),
                         (200, {"room": "Den"}, "Den"))
        self.assertIsNotNone(body["template"])
        status, body = server.json("POST", "/v1/explain", {"query": "lights on"})
        self.assertEqual((status, body["answer"]["intent"]), (200, "unknown"))
        status, body = server.json("POST", "/v1/explain", {"query": "lights on", "context": [1]})
        self.assertEqual(status, 400)


BAD = """{
  "lists": {"item": {"wildcard": true}, "other": {"wildcard": true},
            "level": {"range": {"from": 0, "to": 10, "step": 3}}, "spare": {"values": ["x"]}},
  "expansionRules": {"loop": "a <loop>"},
  "intentMap": {"add": {"templates": [{"sentences": [
    "add {item} {other}", "turn (on|off", "go <nowhere> {nothing}", "(a;b;c;d;e;f)"]}]}}
}
"""


class TemplateCheckTest(ToolTestCase):
    def test_each_template_finding_stands_where_the_template_says_it(self):
        path = self.write("bad.json", BAD)
        run = self.run_tool("check", path)
        self.assertExit(run, FAILED)
        found = [line.split(": ", 1)[0].split(":", 1)[1] + " " + line.split("]: ", 1)[1]
                 for line in run.out.splitlines() if "[template]" in line]
        expected = [
            ("2:12", "list {level}: the range's step 3 does not divide 10 - 0"),
            ("2:12", "list {level} is named by no template"),
            ("2:12", "list {spare} is named by no template"),
            ("4:30", "expansion rule <loop> refers to itself"),
            ("6:17", "the wildcards {item} and {other} stand side by side"),
            ("6:33", "'(' is never closed"),
            ("6:47", "names the unknown expansion rule <nowhere>"),
            ("6:57", "names the unknown list {nothing}"),
            ("6:70", "a permutation of 6 parts (at most 5)"),
        ]
        self.assertEqual(len(found), len(expected), run.out)
        for (at, text), line in zip(expected, found):
            self.assertTrue(line.startswith(at + " ") and text in line, (at, text, line))
        # An intent of templates alone is not said to never match.
        self.assertNotIn("never matches", run.out)

    def test_template_members_are_checked_by_the_format(self):
        # The format's tables declare the template members' shapes: the
        # reader's walk finds what it passes over there as anywhere else.
        path = self.write("shapes.json", """{
  "lists": {"x": {"values": ["a", 1, {"out": "b"}], "wildcard": "yes",
                  "range": {"from": "0", "fractions": "half"}}},
  "intentMap": {"i": {"templates": [{"sentences": "{x}"},
    {"sentences": ["{x}"], "requiresContext": {"a": true}, "respons": "r"}, "group"]}}
}
""")
        run = self.run_tool("check", path)
        self.assertExit(run, OK)
        found = [line.split(":", 1)[1] for line in run.out.splitlines()
                 if "[type]" in line or "[value]" in line or "[member]" in line]
        self.assertEqual(found, [
            '2:35: warning [type]: value 1 of list {x} is a number, not a string or an object: '
            'passed over',
            '2:38: warning [type]: value 2 of list {x} has no string "in": it matches nothing',
            '2:65: warning [type]: "wildcard" of list {x} is a string, not a boolean: passed over',
            '3:37: warning [type]: "from" of "range" of list {x} is a string, not a number: '
            'passed over',
            '3:55: warning [value]: "fractions" of "range" of list {x} is "half", none of '
            '"none", "halves" and "tenths": passed over',
            '4:51: warning [type]: group 0 of intent "i" has no array "sentences": it matches '
            'nothing',
            '5:53: warning [type]: "requiresContext" of group 1 of intent "i" entry "a" is a '
            'boolean, not a string, a number, an array or an object: passed over',
            '5:60: warning [member]: unknown member "respons" in group 1 of intent "i": the reader '
            'ignores it; did you mean "response"?',
            '5:77: warning [type]: group 2 of intent "i" is a string, not an object: passed over',
        ], run.out)


if __name__ == "__main__":
    unittest.main()
