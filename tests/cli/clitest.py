"""Running lumen-nlu as a user does, for the tests of this folder.

The tool, the examples and the data come from the environment that ctest
sets (LUMEN_NLU, LUMEN_EXAMPLES, LUMEN_DATA, LUMEN_CLI_DATA). Every run gets
a private HOME and XDG_STATE_HOME, so no test touches the user's state.
"""
import json
import os
import subprocess
import tempfile
import unittest

TOOL = os.environ["LUMEN_NLU"]
EXAMPLES = os.environ["LUMEN_EXAMPLES"]
DATA = os.environ["LUMEN_DATA"]
CLI_DATA = os.environ["LUMEN_CLI_DATA"]

MUSIC = os.path.join(EXAMPLES, "music_en.json")
WEATHER = os.path.join(EXAMPLES, "weather_zh.json")

# A configuration with synonyms ("values") and kinds ("valueKinds"),
# English and Chinese (docs/values.md); written by values_config().
VALUES_CONFIG = {
    "version": 7,
    "vocabMap": {
        "area": ["sitting room", "lounge", "kitchen", "客厅"],
        "amount": ["twenty five", "a few"],
        "share": ["百分之五十"],
        "timer": ["一个半小时", "一会儿"],
        "alarm": ["7 pm", "早上七点", "this weekend"],
    },
    "intentMap": {
        "go": {"slots": [{"tag": "area"}], "regexRules": ["go to the <area>", "去<area>"]},
        "count": {"slots": [{"tag": "amount"}], "regexRules": ["add <amount> apples"]},
        "dim": {"slots": [{"tag": "share"}], "regexRules": ["亮度调到<share>"]},
        "timer": {"slots": [{"tag": "timer"}], "regexRules": ["定时<timer>"]},
        "wake": {"slots": [{"tag": "alarm"}], "regexRules": ["wake me at <alarm>", "<alarm>叫我"]},
    },
    "values": {"area": {"sitting room": "living room", "lounge": "living room",
                        "客厅": "living room"}},
    "valueKinds": {"amount": "number", "share": "percent", "timer": "duration",
                   "alarm": "time"},
}

# Exit codes of the tool.
OK, FAILED, USAGE = 0, 1, 2


class Run:
    def __init__(self, code, out, err, raw_out=b""):
        self.code, self.out, self.err = code, out, err
        self.raw_out = raw_out  # standard output as bytes, before decoding

    def json_lines(self):
        return [json.loads(line) for line in self.out.splitlines()]

    def json(self):
        return json.loads(self.out)

    def __repr__(self):
        return f"exit {self.code}\n--- stdout\n{self.out}\n--- stderr\n{self.err}"


class ToolTestCase(unittest.TestCase):
    def setUp(self):
        self._home = tempfile.TemporaryDirectory(prefix="lumen-cli-")
        self.home = self._home.name
        self.addCleanup(self._home.cleanup)

    def env(self, **extra):
        env = dict(os.environ)
        env["HOME"] = self.home
        env["XDG_STATE_HOME"] = os.path.join(self.home, "state")
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def path(self, name):
        return os.path.join(self.home, name)

    def write(self, name, text):
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def values_config(self, with_values=True):
        """VALUES_CONFIG in a file, or without its two members."""
        config = dict(VALUES_CONFIG)
        if not with_values:
            del config["values"], config["valueKinds"]
        return self.write("values.json" if with_values else "plain.json",
                          json.dumps(config, ensure_ascii=False))

    def run_tool(self, *args, stdin=None, env=None, timeout=60, preexec_fn=None):
        # preexec_fn runs in the child before the tool starts (to set a
        # limit); signal dispositions it sets are kept for the tool.
        done = subprocess.run(
            [TOOL, *args], input=stdin, capture_output=True, timeout=timeout,
            env=env if env is not None else self.env(), preexec_fn=preexec_fn,
            restore_signals=preexec_fn is None)
        # Bytes are decoded leniently so that a failure still shows its text;
        # tests that care about exact bytes look at .out themselves.
        return Run(done.returncode, done.stdout.decode("utf-8", "replace"),
                   done.stderr.decode("utf-8", "replace"), done.stdout)

    def assertExit(self, run, code):
        self.assertEqual(run.code, code, repr(run))
