"""Sentence templates through lumen-nlu: context, run-time lists, jsonl input."""
import json
import unittest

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


if __name__ == "__main__":
    unittest.main()
