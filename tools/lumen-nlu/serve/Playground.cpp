#include "serve/Playground.h"

namespace lumen::cli {

namespace {

// Everything the script puts on the page goes through textContent, never
// as markup: queries, slot values and rules are the user's text.
constexpr std::string_view kPage = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>lumen-nlu playground</title>
<style>
  body { font: 15px/1.45 system-ui, sans-serif; margin: 2rem auto; max-width: 60rem; padding: 0 1rem; color: #1d2330; }
  h1 { font-size: 1.3rem; margin: 0 0 1rem; }
  form { display: flex; gap: .5rem; flex-wrap: wrap; }
  #q { flex: 1 1 24rem; font-size: 1.05rem; padding: .45rem .6rem; }
  #token { flex: 0 1 14rem; padding: .45rem .6rem; }
  button { padding: .45rem 1rem; font-size: 1rem; }
  section { margin-top: 1.3rem; }
  h2 { font-size: 1rem; margin: 0 0 .4rem; color: #4a5568; }
  #marked { font-size: 1.25rem; padding: .6rem; background: #f6f7fb; border-radius: 6px; white-space: pre-wrap; }
  .slot { background: #ffe08a; border-radius: 4px; padding: 0 .15rem; }
  .slot sub { font-size: .65rem; color: #7a5b00; margin-left: .15rem; }
  #intent { font-weight: 600; }
  .error { color: #b00020; }
  table { border-collapse: collapse; }
  td, th { text-align: left; padding: .15rem .7rem .15rem 0; vertical-align: top; }
  code { font: 13px ui-monospace, monospace; }
  .matched { background: #dff5e1; }
  #status { color: #4a5568; min-height: 1.2rem; }
</style>
</head>
<body>
<h1>lumen-nlu playground</h1>
<form id="ask">
  <input id="q" name="q" autocomplete="off" placeholder="a query, e.g. play imagine by john lennon" autofocus>
  <input id="token" type="password" autocomplete="off" placeholder="token (if the server asks)">
  <button type="submit">Parse</button>
</form>
<div id="status"></div>
<section>
  <h2>Answer</h2>
  <div id="marked"></div>
  <p>intent <span id="intent">-</span>, version <span id="version">-</span> <span id="error" class="error"></span></p>
  <table id="slots"></table>
</section>
<section>
  <h2>Tags</h2>
  <table id="tags"></table>
</section>
<section>
  <h2>Combinations tried</h2>
  <table id="attempts"></table>
</section>
<section>
  <h2>Matching rule</h2>
  <p><code id="rule">-</code></p>
</section>
<script>
"use strict";
const $ = (id) => document.getElementById(id);
const tokenBox = $("token");
tokenBox.value = sessionStorage.getItem("lumen-token") || "";

function cell(row, text) { const td = document.createElement("td"); td.textContent = text; row.appendChild(td); return td; }
function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); }
function header(table, names) { const tr = table.insertRow(); for (const n of names) { const th = document.createElement("th"); th.textContent = n; tr.appendChild(th); } }

// The query with each slot marked; start and length count code points.
function mark(query, slots) {
  const out = $("marked"); clear(out);
  const points = Array.from(query);
  const sorted = slots.slice().sort((a, b) => a.start - b.start);
  let at = 0;
  for (const s of sorted) {
    if (s.start < at || s.length <= 0) continue;
    out.appendChild(document.createTextNode(points.slice(at, s.start).join("")));
    const span = document.createElement("span");
    span.className = "slot"; span.dataset.key = s.key;
    span.textContent = points.slice(s.start, s.start + s.length).join("");
    const sub = document.createElement("sub"); sub.textContent = s.key; span.appendChild(sub);
    out.appendChild(span);
    at = s.start + s.length;
  }
  out.appendChild(document.createTextNode(points.slice(at).join("")));
}

async function post(path, body) {
  const headers = { "Content-Type": "application/json" };
  if (tokenBox.value) headers["Authorization"] = "Bearer " + tokenBox.value;
  const r = await fetch(path, { method: "POST", headers, body: JSON.stringify(body) });
  const data = await r.json();
  if (!r.ok) throw new Error(r.status + ": " + (data.message || r.statusText));
  return data;
}

function showAnswer(query, a) {
  mark(query, a.slots || []);
  $("intent").textContent = a.intent || "(failed)";
  $("version").textContent = String(a.version);
  $("error").textContent = a.error ? "the " + a.error.stage + " failed (" + a.error.code + ")" : "";
  const t = $("slots"); clear(t);
  if ((a.slots || []).length) header(t, ["slot", "value", "start", "length"]);
  for (const s of a.slots || []) { const tr = t.insertRow(); cell(tr, s.key); cell(tr, s.value); cell(tr, s.start); cell(tr, s.length); }
}

function showTrace(x) {
  const tags = $("tags"); clear(tags);
  header(tags, ["tag", "text", "start", "length"]);
  for (const g of x.tags || []) { const tr = tags.insertRow(); cell(tr, g.name); cell(tr, g.text); cell(tr, g.start); cell(tr, g.length); }
  const at = $("attempts"); clear(at);
  header(at, ["#", "intent", "tagged query", "rule matched"]);
  for (const a of x.attempts || []) {
    const tr = at.insertRow();
    if (a.matched_rule != null) tr.className = "matched";
    cell(tr, a.combination); cell(tr, a.intent); cell(tr, a.tagged_query);
    cell(tr, a.matched_rule == null ? (a.slots_fit ? "none" : "slots do not fit") : String(a.matched_rule));
  }
  const win = x.winner != null && x.candidates ? x.candidates[x.winner] : null;
  $("rule").textContent = win ? win.rule + "  (" + win.intent + ", rule " + win.rule_index + ")" : "none matched";
}

async function run(query) {
  sessionStorage.setItem("lumen-token", tokenBox.value);
  const status = $("status"); status.className = ""; status.textContent = "asking...";
  try {
    const [answer, trace] = await Promise.all([post("/v1/parse", { query }), post("/v1/explain", { query })]);
    showAnswer(query, answer);
    showTrace(trace);
    status.textContent = "";
    document.body.dataset.answered = "true";
  } catch (e) {
    status.className = "error"; status.textContent = String(e.message || e);
  }
}

$("ask").addEventListener("submit", (e) => {
  e.preventDefault();
  const q = $("q").value;
  history.replaceState(null, "", "?q=" + encodeURIComponent(q));
  run(q);
});

const initial = new URLSearchParams(location.search).get("q");
if (initial !== null) { $("q").value = initial; run(initial); }
</script>
</body>
</html>
)page";

}  // namespace

std::string_view PlaygroundPage() { return kPage; }

}  // namespace lumen::cli
