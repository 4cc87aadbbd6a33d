"""--strict of parse, eval and serve: check's errors refuse the configuration."""
import json

from clitest import MUSIC, OK, USAGE, ToolTestCase

# One rule that compiles and one that does not: without --strict the engine
# builds and answers from the first.
RULE_ERROR = json.dumps({
    "vocabMap": {"city": ["paris"]},
    "intentMap": {"weather": {"slots": [{"name": "city", "tag": "city"}],
                              "regexRules": ["weather in <city>", "bad (<city>"]}},
}, indent=1)
TESTS = '{"query": "weather in paris", "intent": "weather"}\n'


class StrictTest(ToolTestCase):
    def commands(self, config):
        tests = self.write("tests.jsonl", TESTS)
        return {
            "parse": ["parse", "--no-services", "--config", config, "weather in paris"],
            "eval": ["eval", "--config", config, "--tests", tests],
            "serve": ["serve", "--no-services", "--config", config, "--listen", "127.0.0.1:0"],
        }

    def test_errors_refuse_the_configuration_with_checks_lines(self):
        config = self.write("rule_error.json", RULE_ERROR)
        check = self.run_tool("check", config)
        expected = [line for line in check.out.splitlines() if ": error [" in line]
        self.assertEqual(len(expected), 1)
        for name, args in self.commands(config).items():
            with self.subTest(command=name):
                run = self.run_tool("-q", args[0], "--strict", *args[1:], timeout=20)
                self.assertExit(run, USAGE)
                self.assertEqual(run.out, "")
                lines = run.err.splitlines()
                self.assertEqual(lines[:-1], ["lumen-nlu: " + line for line in expected])
                self.assertIn("--strict: 1 error(s) in the configuration", lines[-1])

    def test_without_errors_or_without_strict_the_command_runs(self):
        config = self.write("rule_error.json", RULE_ERROR)
        for strict, path in ((False, config), (True, MUSIC)):
            commands = self.commands(path)
            for name in ("parse", "eval"):
                with self.subTest(command=name, strict=strict):
                    args = commands[name]
                    run = self.run_tool("-q", args[0], *(["--strict"] if strict else []),
                                        *args[1:])
                    self.assertExit(run, OK)
                    self.assertNotIn("--strict", run.err)
                    self.assertTrue(run.out)
