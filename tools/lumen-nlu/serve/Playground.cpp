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
  #context { flex: 1 1 100%; padding: .35rem .6rem; }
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
  #config { color: #4a5568; margin: -.6rem 0 1rem; overflow-wrap: anywhere; }
  #why li { margin: .2rem 0; }
  .wide { overflow-x: auto; max-width: 100%; }
  td { overflow-wrap: anywhere; }
  @media (max-width: 40rem) {
    body { margin: 1rem auto; font-size: 14px; }
    #q, #token, #context, button { flex: 1 1 100%; }
  }
</style>
</head>
<body>
<h1>lumen-nlu playground</h1>
<p id="config">configuration <code id="config-file">-</code>, version <span id="config-version">-</span></p>
<form id="ask">
  <input id="q" name="q" autocomplete="off" placeholder="a query, e.g. play imagine by john lennon" autofocus>
  <input id="token" type="password" autocomplete="off" placeholder="token (if the server asks)">
  <button type="submit">Parse</button>
  <input id="context" name="context" autocomplete="off" placeholder="context for the templates (optional): area=kitchen, floor=upstairs">
</form>
<div id="status"></div>
<section>
  <h2>Answer</h2>
  <div id="marked"></div>
  <p>intent <span id="intent">-</span>, version <span id="version">-</span> <span id="error" class="error"></span></p>
  <div class="wide"><table id="slots"></table></div>
</section>
<section>
  <h2>Why</h2>
  <ul id="why"></ul>
</section>
<section>
  <h2>Tags</h2>
  <div class="wide"><table id="tags"></table></div>
</section>
<section>
  <h2>Combinations tried</h2>
  <div class="wide"><table id="attempts"></table></div>
</section>
<section>
  <h2>Matching rule</h2>
  <p><code id="rule">-</code></p>
</section>
<script>
"use strict";
const $ = (id) => document.getElementById(id);
const tokenBox = $("token");
const contextBox = $("context");
const configMeta = document.querySelector('meta[name="lumen-config"]');
if (configMeta) $("config-file").textContent = configMeta.content;
fetch("/readyz").then((r) => r.json()).then((d) => { if (d.version != null) $("config-version").textContent = String(d.version); }).catch(() => {});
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
    // A constant slot (a template's) stands nowhere in the query.
    if (!(s.start >= at) || !(s.length > 0)) continue;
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

// The context box: NAME=VALUE pairs separated by commas; null when empty.
function readContext(text) {
  const context = {};
  let any = false;
  for (const part of text.split(",")) {
    const eq = part.indexOf("=");
    if (eq <= 0) continue;
    context[part.slice(0, eq).trim()] = part.slice(eq + 1).trim();
    any = true;
  }
  return any ? context : null;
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
  if (a.version) $("config-version").textContent = String(a.version);
  $("error").textContent = a.error ? "the " + a.error.stage + " failed (" + a.error.code + ")" : "";
  const t = $("slots"); clear(t);
  const slots = a.slots || [];
  // The canonical column only when some slot has a canonical value.
  const canonical = slots.some((s) => s.canonical != null);
  if (slots.length) header(t, canonical ? ["slot", "value", "canonical", "start", "length"] : ["slot", "value", "start", "length"]);
  for (const s of slots) {
    const tr = t.insertRow(); cell(tr, s.key); cell(tr, s.value);
    if (canonical) cell(tr, s.canonical == null ? "-" : s.canonical).className = "canonical";
    cell(tr, s.start); cell(tr, s.length);
  }
}

// What the trace says about the answer: the failure with its rule and
// reason; for "unknown" the causes eval names (no tags, slots that do not
// fit, no rule matched with the tagged queries tried); and the candidates
// that lost the ranking.
function explainWhy(a, x) {
  const why = $("why"); clear(why);
  const say = (cause, text) => { const li = document.createElement("li"); li.dataset.cause = cause; li.textContent = text; why.appendChild(li); };
  const f = x.failure;
  if (f) {
    const where = f.intent != null ? "intent " + f.intent + ", rule " + f.rule_index + " \"" + f.rule + "\": " : "";
    say("engine_failed", "The " + f.stage + " failed (" + f.code + "): " + where + (f.reason || "no reason given") +
        ". lumen-nlu check reports it; serve --strict refuses such a configuration.");
    return;
  }
  const tags = x.tags || [], attempts = x.attempts || [], candidates = x.candidates || [];
  if (a.intent === "unknown") {
    if (!tags.length) {
      say("no_tags", "No tags: no vocabulary word or pattern matched anywhere in the query, so no rule could be tried. Add the words to a vocabulary.");
    } else if (!attempts.some((t) => t.slots_fit)) {
      say("slots_do_not_fit", "Slots do not fit: every combination of the tags (" + tags.map((g) => g.name).join(", ") +
          ") holds a tag that no intent takes among its slots, so no intent was tried.");
    } else {
      const tried = new Map();
      for (const t of attempts) if (t.slots_fit) { if (!tried.has(t.intent)) tried.set(t.intent, []); tried.get(t.intent).push(t.tagged_query); }
      for (const [intent, queries] of tried) {
        say("no_rule_matched", "No rule matched: " + intent + " was tried with " + queries.map((q) => "\"" + q + "\"").join(", ") +
            " and none of its rules takes any of them.");
      }
    }
    if (x.combinations_capped) say("combination_cap", "The cap of " + x.cap + " combinations stopped the search.");
    return;
  }
  const won = x.winner != null ? candidates[x.winner] : null;
  if (!won && a.intent) {
    // No rule candidate: a sentence template of the intent answered.
    const constants = (a.slots || []).filter((s) => !(s.start >= 0)).map((s) => s.key + "=" + s.value);
    say("template", "Matched by a sentence template of " + a.intent + (constants.length ? "; constant slots " + constants.join(", ") : "") + ".");
  }
  if (x.template != null && x.group) say("template_text", "Template: \"" + x.template + "\" (intent " + x.group.intent + ", group " + x.group.index + ").");
  const context = x.context ? Object.entries(x.context).map(([k, v]) => k + "=" + v) : [];
  if (x.template != null) say("context", "Match context: " + (context.length ? context.join(", ") : "none") + ".");
  if (won) say("matched", "Matched: " + won.intent + ", rule " + won.rule_index + " \"" + won.rule + "\" (coverage " + won.coverage + ").");
  candidates.forEach((c, i) => {
    if (i === x.winner) return;
    say("lost_ranking", "Lost ranking: " + c.intent + ", rule " + c.rule_index + " \"" + c.rule + "\" (coverage " + c.coverage +
        ", " + c.slot_count + " slots): most coverage wins, then fewest slots, then first.");
  });
}

function showTrace(x) {
  const tags = $("tags"); clear(tags);
  header(tags, ["tag", "text", "start", "length"]);
  for (const g of x.tags || []) { const tr = tags.insertRow(); cell(tr, g.name); cell(tr, g.text); cell(tr, g.start); cell(tr, g.length); }
  const at = $("attempts"); clear(at);
  header(at, ["#", "intent", "tagged query", "rule matched"]);
  // A matched attempt's rule text, from the candidate of its combination and intent.
  const ruleOf = (a) => { const c = (x.candidates || []).find((c) => c.combination === a.combination && c.intent === a.intent); return c ? c.rule : null; };
  for (const a of x.attempts || []) {
    const tr = at.insertRow();
    if (a.matched_rule != null) tr.className = "matched";
    cell(tr, a.combination); cell(tr, a.intent); cell(tr, a.tagged_query);
    const text = a.matched_rule == null ? null : ruleOf(a);
    cell(tr, a.matched_rule == null ? (a.slots_fit ? "none" : "slots do not fit") : a.matched_rule + (text != null ? ": " + text : ""));
  }
  const win = x.winner != null && x.candidates ? x.candidates[x.winner] : null;
  const byTemplate = x.template != null && x.template_match && x.template_match.answered;
  $("rule").textContent = byTemplate ? "template " + x.template + "  (" + x.group.intent + ", group " + x.group.index + ")"
    : win ? win.rule + "  (" + win.intent + ", rule " + win.rule_index + ")" : "none matched";
}

async function run(query) {
  sessionStorage.setItem("lumen-token", tokenBox.value);
  const status = $("status"); status.className = ""; status.textContent = "asking...";
  try {
    const context = readContext(contextBox.value);
    const body = context ? { query, context } : { query };
    const [answer, trace] = await Promise.all([post("/v1/parse", body), post("/v1/explain", body)]);
    showAnswer(query, answer);
    showTrace(trace);
    explainWhy(answer, trace);
    status.textContent = "";
    document.body.dataset.answered = "true";
    // Whether the page fits its window (a narrow one included) without a
    // scroll bar across: tables scroll inside their own box.
    document.body.dataset.fits = String(document.documentElement.scrollWidth <= window.innerWidth);
  } catch (e) {
    status.className = "error"; status.textContent = String(e.message || e);
  }
}

$("ask").addEventListener("submit", (e) => {
  e.preventDefault();
  const q = $("q").value;
  const context = readContext(contextBox.value) || {};
  const search = new URLSearchParams({ q });
  for (const [k, v] of Object.entries(context)) search.append("context." + k, v);
  history.replaceState(null, "", "?" + search.toString());
  run(q);
});

// ?q=QUERY&context.NAME=VALUE, as GET /v1/parse takes them.
const params = new URLSearchParams(location.search);
contextBox.value = Array.from(params).filter(([k]) => k.startsWith("context.")).map(([k, v]) => k.slice(8) + "=" + v).join(", ");
const initial = params.get("q");
if (initial !== null) { $("q").value = initial; run(initial); }
</script>
</body>
</html>
)page";

}  // namespace

std::string_view PlaygroundPage() { return kPage; }

std::string PlaygroundPageFor(std::string_view configFile) {
  std::string escaped;
  for (const char c : configFile) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  std::string page(kPage);
  constexpr std::string_view kCharset = "<meta charset=\"utf-8\">\n";
  page.insert(page.find(kCharset) + kCharset.size(),
              "<meta name=\"lumen-config\" content=\"" + escaped + "\">\n");
  return page;
}

}  // namespace lumen::cli
