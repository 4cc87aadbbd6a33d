"""lumen_nlu.dask on a real cluster: a distributed.LocalCluster of 4 worker
processes (one thread each) with its scheduler on loopback parses the ha_en
test queries repeated to 200,000 with parse_bag; every record must be the
one parse_many gives in this process, and each worker must have built its
engine once. Then parse_series on the same cluster: the frame's rows in the
Series' order, failures as data, and a configuration that does not read
failing the call once.

The ctest dask_cluster (tests/python/CMakeLists.txt) runs it; environment:
PYTHONPATH with the build tree's package (the workers inherit it) and
LUMEN_SOURCE_DIR."""

import json
import os
import unittest

import dask.bag as db
import dask.dataframe as dd
import pandas
from distributed import Client, LocalCluster

import lumen_nlu
import lumen_nlu.dask

SOURCE = os.environ["LUMEN_SOURCE_DIR"]
CONFIG = os.path.join(SOURCE, "data", "ha_en.config.json")
TOTAL = 200_000


class DaskClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address=None,
                                   protocol="tcp", silence_logs=40)
        cls.client = Client(cls.cluster)
        with open(os.path.join(SOURCE, "data", "ha_en.test.jsonl"), encoding="utf-8") as f:
            cls.queries = [json.loads(line)["query"] for line in f if line.strip()]

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def test_bag_on_four_worker_processes(self):
        workers = self.client.scheduler_info()["workers"]
        self.assertEqual(len(workers), 4)
        self.assertTrue(all(address.startswith("tcp://127.0.0.1:") for address in workers))
        self.assertEqual(len(set(self.client.run(os.getpid).values())), 4)

        data = (self.queries * (TOTAL // len(self.queries) + 1))[:TOTAL]
        bag = db.from_sequence(data, npartitions=32)
        records = lumen_nlu.dask.parse_bag(bag, config_path=CONFIG).compute()
        with lumen_nlu.Engine.from_file(CONFIG) as engine:
            expected = [result.as_dict() for result in engine.parse_many(data)]
        self.assertEqual(len(records), TOTAL)
        for index, (record, want) in enumerate(zip(records, expected)):
            if record != want:
                self.assertEqual(record, want, "record %d" % index)
        # 32 partitions, each worker's engine built once (the test that
        # builds engines of other configurations runs after this one).
        self.assertEqual(self.client.run(lumen_nlu.dask.engine_builds),
                         {address: 1 for address in workers})

    def test_series_keeps_order_and_reports_failures_as_data(self):
        items = self.queries[:20] + [b"play \xff", None, "a\0b"] + self.queries[20:40]
        series = pandas.Series(items, index=range(100, 100 + len(items)))
        frame = lumen_nlu.dask.parse_series(dd.from_pandas(series, npartitions=5),
                                            config_json=open(CONFIG, encoding="utf-8").read())
        got = frame.compute()
        self.assertEqual(list(got.columns), ["intent", "version", "query", "slots", "response", "error"])
        self.assertEqual(list(got.index), list(series.index))
        with lumen_nlu.Engine.from_file(CONFIG) as engine:
            for position, item in enumerate(items):
                row = got.iloc[position]
                if isinstance(item, str) and "\0" not in item:
                    want = engine.parse(item).as_dict()
                    self.assertEqual(row[["intent", "version", "query", "slots"]].tolist(),
                                     [want[k] for k in ("intent", "version", "query", "slots")])
                    self.assertIsNone(row["error"])
        self.assertEqual(got.iloc[20]["error"], {"code": -1, "stage": "tagger"})
        for position in (21, 22):
            self.assertEqual(got.iloc[position]["error"]["stage"], "input")
            self.assertEqual(got.iloc[position]["intent"], "")

    def test_run_time_lists_are_part_of_the_engine(self):
        config = {"lists": {"area": {"values": ["kitchen"]}},
                  "intentMap": {"On": {"templates": [{"sentences": ["lights on in {area}"],
                                                      "response": "done"}]}}}
        bag = db.from_sequence(["lights on in kitchen", "lights on in garage"], npartitions=2)
        plain = lumen_nlu.dask.parse_bag(bag, config_json=config).compute()
        listed = lumen_nlu.dask.parse_bag(
            bag, config_json=config, lists={"area": {"values": ["garage"]}}).compute()
        self.assertEqual([(r["intent"], r.get("response")) for r in plain],
                         [("On", "done"), ("unknown", None)])
        self.assertEqual([r["intent"] for r in listed], ["unknown", "On"])
        with self.assertRaises(lumen_nlu.BadArgumentError):
            lumen_nlu.dask.parse_bag(bag, config_json=config, lists="[1]")

    def test_configuration_that_does_not_read_fails_the_call(self):
        bag = db.from_sequence(["play"])
        with self.assertRaises(lumen_nlu.ConfigError):
            lumen_nlu.dask.parse_bag(bag, config_json="[]")
        with self.assertRaises(lumen_nlu.FileError) as caught:
            lumen_nlu.dask.parse_bag(bag, config_path=os.path.join(SOURCE, "missing.json"))
        self.assertEqual(caught.exception.errno, 2)
        with self.assertRaises(lumen_nlu.BadArgumentError):
            lumen_nlu.dask.parse_bag(bag, config_path=CONFIG, config_json="{}")


if __name__ == "__main__":
    unittest.main()
