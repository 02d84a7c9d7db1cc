// Line tokenizers over a few MB of real text of their kind: MB/s and tokens per second; and
// constructs that make a tokenizer look far ahead, as 10,000-byte lines beside ordinary code.
// Corpora come from the machine (the Go standard library, JSON, CSS, HTML and Markdown
// under /usr/share and /usr/lib); where the machine has too little of a kind, the text is
// generated from what there is. When pygmentize is installed it runs once on a Go sample,
// as a whole-process peer for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/syntax/language.h"
#include "editor/syntax/markup.h"

namespace fs = std::filesystem;
using namespace kestrava::syntax;

namespace {

constexpr size_t corpusBytes = 4 << 20;

struct Corpus {
  std::string text;
  std::vector<std::string_view> lines;
};

void splitLines(Corpus& c) {
  std::string_view t = c.text;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t nl = t.find('\n', pos);
    if (nl == std::string_view::npos) nl = t.size();
    c.lines.push_back(t.substr(pos, nl - pos));
    pos = nl + 1;
  }
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Files with one of the extensions under the roots, in a fixed order, up to limit bytes.
std::string collect(const std::vector<std::string>& roots, const std::vector<std::string>& exts,
                    size_t limit) {
  std::vector<fs::path> files;
  for (const auto& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec)) continue;
      std::string ext = it->path().extension().string();
      if (std::find(exts.begin(), exts.end(), ext) != exts.end()) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& f : files) {
    if (out.size() >= limit) break;
    out += readFile(f);
    if (!out.empty() && out.back() != '\n') out += '\n';
  }
  return out;
}

// Repeats text until it reaches limit bytes (small corpora still give stable timings).
std::string fill(std::string text, size_t limit) {
  if (text.empty()) return text;
  std::string out;
  while (out.size() < limit) out += text;
  return out;
}

const std::vector<std::string> goRoots = {"/usr/lib/go/src", "/usr/share/go-1.19/src",
                                          "/usr/lib/go-1.19/src"};
const std::vector<std::string> shareRoots = {"/usr/share", "/usr/lib"};

// A unified diff made from Go sources: headers, hunks and changed lines.
std::string makeDiff(const std::string& go) {
  std::mt19937 rng(1);
  std::istringstream in(go);
  std::string line, out;
  int n = 0;
  while (std::getline(in, line)) {
    if (n++ % 40 == 0)
      out += "diff --git a/f.go b/f.go\nindex 0123456..89abcde 100644\n--- a/f.go\n+++ b/f.go\n@@ -" +
             std::to_string(n) + ",7 +" + std::to_string(n) + ",8 @@ func f() {\n";
    int r = int(rng() % 10);
    out += (r == 0 ? "+" : r == 1 ? "-" : " ") + line + "\n";
  }
  return out;
}

// ERB over HTML: an output tag and a statement tag woven into the markup.
std::string makeErb(const std::string& html) {
  std::istringstream in(html);
  std::string line, out;
  int n = 0;
  while (std::getline(in, line)) {
    switch (n++ % 6) {
      case 0: out += "<% if @items.any? -%>\n"; break;
      case 3: out += line + " <%= link_to item.name, item_path(item) %>\n"; continue;
      case 5: out += "<% end %>\n"; break;
      default: break;
    }
    out += line + "\n";
  }
  return out;
}

// Throughput in decimal megabytes per second, next to the library's binary bytes_per_second.
void setRates(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["MB/s"] =
      benchmark::Counter(double(state.iterations()) * double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void tokenizeCorpus(benchmark::State& state, const Tokenizer* tok, const Corpus* c) {
  std::vector<Token> toks;
  int64_t tokens = 0;
  for (auto _ : state) {
    uint64_t st = 0;
    for (std::string_view line : c->lines) {
      toks.clear();
      st = tok->Tokenize(line, st, toks);
      tokens += int64_t(toks.size());
    }
    benchmark::DoNotOptimize(st);
  }
  setRates(state, c->text.size());
  state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
  state.counters["MB"] = double(c->text.size()) / 1e6;
}

// The floor under every tokenizer: walking the same lines and touching each byte once.
void scanOnly(benchmark::State& state, const Corpus* c) {
  for (auto _ : state) {
    uint64_t sum = 0;
    for (std::string_view line : c->lines)
      for (char b : line) sum += uint8_t(b);
    benchmark::DoNotOptimize(sum);
  }
  setRates(state, c->text.size());
}

// pygmentize, a whole-process highlighter, once over a Go sample.
void pygmentsPeer(benchmark::State& state, const std::string* sample) {
  fs::path file = fs::temp_directory_path() / "kestrava-syntax-bench.go";
  {
    std::ofstream out(file, std::ios::binary);
    out << *sample;
  }
  std::string cmd = "pygmentize -l go -f terminal " + file.string() + " > /dev/null 2>&1";
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError("pygmentize failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  setRates(state, sample->size());
  fs::remove(file);
}

// One line of the highlighter's longest length (10,000 bytes) made of unit repeated.
std::string longLine(std::string_view unit) {
  std::string line;
  while (line.size() < 10000) line += unit;
  line.resize(10000);
  return line;
}

// A construct that makes a tokenizer look far ahead, repeated over one long line, timed
// beside a line of ordinary code of the same language and length, alternately in the same
// loop so that both see the same load. The time reported is the construct's; "ordinary ms"
// and "x ordinary" put it beside the ordinary line, and the token counts show how much of
// the difference is only the number of tokens.
struct LongLine {
  const Tokenizer* tok;
  std::string worst;
  std::string ordinary;
};

double tokenizeMs(const Tokenizer& tok, std::string_view line, std::vector<Token>& toks) {
  toks.clear();
  auto t0 = std::chrono::steady_clock::now();
  uint64_t st = tok.Tokenize(line, 0, toks);
  auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(st);
  benchmark::DoNotOptimize(toks.data());
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void tokenizeLongLine(benchmark::State& state, const LongLine* c) {
  std::vector<Token> toks;
  double worst = 0, ordinary = 0;
  for (auto _ : state) {
    ordinary += tokenizeMs(*c->tok, c->ordinary, toks);
    double ms = tokenizeMs(*c->tok, c->worst, toks);
    worst += ms;
    state.SetIterationTime(ms / 1e3);
  }
  double n = double(state.iterations());
  toks.clear();
  c->tok->Tokenize(c->worst, 0, toks);
  state.counters["tokens"] = double(toks.size());
  toks.clear();
  c->tok->Tokenize(c->ordinary, 0, toks);
  state.counters["ordinary tokens"] = double(toks.size());
  state.counters["ordinary ms"] = ordinary / n;
  state.counters["x ordinary"] = ordinary > 0 ? worst / ordinary : 0;
  setRates(state, c->worst.size());
}

// A tokenizer that hides its type: the markup lexer then reads the whole rest of the line
// for every brace expression, as it must for a script tokenizer that cannot stop early.
class OpaqueTokenizer final : public Tokenizer {
 public:
  explicit OpaqueTokenizer(const Tokenizer* t) : t_(t) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override {
    return t_->Tokenize(line, state, toks);
  }

 private:
  const Tokenizer* t_;
};

void registerLongLines() {
  static std::vector<std::unique_ptr<LongLine>> cases;
  auto add = [](const char* name, const char* language, std::string_view worst, std::string_view ordinary,
                const Tokenizer* tok = nullptr) {
    const Language* lang = LanguageNamed(language);
    if (tok == nullptr && lang != nullptr) tok = lang->Tokenizer.get();
    if (tok == nullptr) {
      std::fprintf(stderr, "syntax_bench: no language %s\n", language);
      return;
    }
    cases.push_back(std::make_unique<LongLine>(LongLine{tok, longLine(worst), longLine(ordinary)}));
    benchmark::RegisterBenchmark(name, tokenizeLongLine, cases.back().get())
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  };
  const std::string_view hcl = "instance_type = var.size tags = { Name = \"web-${var.env}\" } count = 2 ";
  const std::string_view nix = "buildInputs = [ pkgs.openssl pkgs.zlib ]; version = \"1.${toString rev}\"; ";
  const std::string_view js =
      "const x = compute(a, b) + items.map((v) => v * 2).length; if (x > 10) total += x; ";
  const std::string_view ts = "let n: number = parse(s, { radix: 16 }) ?? 0; const m = /[a-z]+/g.exec(s); ";
  const std::string_view svelte =
      "<li class:active={i === selected}><a href=\"/items/{item.id}\">{item.name}</a> <span>{count} "
      "items</span></li> ";
  add("HCL/10 KB line: dotted path a.a.a", "hcl", "a.", hcl);
  add("Nix/10 KB line: dotted path a.a.a", "nix", "a.", nix);
  add("JavaScript/10 KB line: /\\ repeated", "javascript", "/\\", js);
  add("TypeScript/10 KB line: /\\ repeated", "typescript", "/\\", ts);
  add("Svelte/10 KB line: {x} repeated", "svelte", "{x}", svelte);
  add("Svelte/10 KB line: {(/[} repeated", "svelte", "{(/[}", svelte);
  add("Svelte/10 KB line: <td class={c0}>{row.v0}</td>", "svelte", "<td class={c0}>{row.v0}</td>", svelte);
  // The same two Svelte lines as tokenized when every expression reads the rest of the line.
  if (const Language* s = LanguageNamed("svelte"); s != nullptr) {
    auto* m = dynamic_cast<const markupLexer*>(s->Tokenizer.get());
    if (m != nullptr) {
      static OpaqueTokenizer script(m->config().script.get()), ts(m->config().ts.get());
      markupConfig cfg = m->config();
      cfg.script = std::shared_ptr<const Tokenizer>(&script, [](const Tokenizer*) {});
      cfg.ts = std::shared_ptr<const Tokenizer>(&ts, [](const Tokenizer*) {});
      static markupLexer whole(cfg);
      add("Svelte/10 KB line: {x} repeated, rest of line per expression", "svelte", "{x}", svelte, &whole);
      add("Svelte/10 KB line: <td class={c0}>{row.v0}</td>, rest of line per expression", "svelte",
          "<td class={c0}>{row.v0}</td>", svelte, &whole);
    }
  }
}

bool onPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::vector<std::unique_ptr<Corpus>> corpora;
  auto add = [](const char* name, const char* language, std::string text) -> const Corpus* {
    const Language* lang = LanguageFor(language);
    if (lang == nullptr) lang = LanguageNamed(language);
    if (text.empty() || lang == nullptr || !lang->Tokenizer) {
      std::fprintf(stderr, "syntax_bench: no corpus or language for %s\n", name);
      return nullptr;
    }
    auto c = std::make_unique<Corpus>();
    c->text = std::move(text);
    splitLines(*c);
    benchmark::RegisterBenchmark(name, tokenizeCorpus, lang->Tokenizer.get(), c.get())
        ->Unit(benchmark::kMillisecond);
    corpora.push_back(std::move(c));
    return corpora.back().get();
  };
  std::string go = collect(goRoots, {".go"}, corpusBytes);
  std::string html = collect(shareRoots, {".html", ".htm"}, corpusBytes);
  if (const Corpus* g = add("Go/generic lexer", "go", go))
    benchmark::RegisterBenchmark("Go/scan only (floor)", scanOnly, g)->Unit(benchmark::kMillisecond);
  add("Python/generic lexer", "python",
      collect({"/usr/lib/python3.11", "/usr/lib/python3"}, {".py"}, corpusBytes));
  add("JSON", "json", collect(shareRoots, {".json"}, corpusBytes));
  add("CSS", "css", fill(collect(shareRoots, {".css"}, corpusBytes), corpusBytes));
  add("HTML/markup", "html", html);
  add("Markdown", "markdown", collect(shareRoots, {".md"}, corpusBytes));
  add("TOML", "toml", fill(collect(shareRoots, {".toml"}, corpusBytes), corpusBytes / 4));
  add("Diff", "diff", makeDiff(go));
  add("ERB/template over HTML", "x.html.erb", makeErb(html));
  registerLongLines();
  static std::string sample = go.substr(0, std::min<size_t>(go.size(), 256 << 10));
  if (!sample.empty() && onPath("pygmentize"))
    benchmark::RegisterBenchmark("Go/peer: pygmentize process (256 KB)", pygmentsPeer, &sample)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
