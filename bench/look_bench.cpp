// The look's one-time work and its per-row lookup, each beside a plain peer in the same run:
// - every start-up picture (the generated SVG texts, about 60, and the two logos) decoded
//   through the Qt backend, beside as many decodes of a one-rectangle SVG (target: under
//   15 ms for the whole set);
// - rounding both logos for the window icon, beside a plain decode and encode of the same
//   PNGs (target: under 20 ms, at most 3x the peer);
// - the file-icon lookup of one tree row, beside one std::unordered_map lookup (target:
//   under 100 ns a row).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "kit/image.h"
#include "kit/qt/offscreen.h"
#include "look/file_glyphs.h"
#include "look/file_icons.h"
#include "look/file_types.h"
#include "look/icon_drawings.h"
#include "look/logo.h"
#include "look/logo_data.h"
#include "look/pixel_font.h"

namespace {

using namespace kestrava;

void needApp() { static kit::qt::OffscreenApp app; }

std::vector<std::string> startupTexts() {
  std::vector<std::string> v;
  for (const auto& d : look::iconDrawings()) v.push_back(look::iconSVG(d.body));
  for (int g = 0; g < look::kFileGlyphCount; ++g) v.push_back(look::fileGlyphSVG(look::FileGlyph(g)));
  for (const auto& row : look::extensionRows()) {
    if (row.picture == look::FilePicture::Badge) v.push_back(look::monoIconSVG(row.letters));
    if (row.picture == look::FilePicture::Mark) {
      v.push_back(look::letterMarkSVG(row.letters, row.dark, row.ink));
      v.push_back(look::letterMarkSVG(row.letters, row.light, row.ink));
    }
  }
  return v;
}

void BM_StartupPictures(benchmark::State& state) {
  needApp();
  const auto texts = startupTexts();
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(kit::DecodeImage(t));
    benchmark::DoNotOptimize(look::decodeLogo(look::darkLogoPNG()));
    benchmark::DoNotOptimize(look::decodeLogo(look::lightLogoPNG()));
  }
  state.counters["svgs"] = double(texts.size());
}
BENCHMARK(BM_StartupPictures)->Unit(benchmark::kMillisecond);

void BM_OneRectSVGPeer(benchmark::State& state) {
  needApp();
  const size_t n = startupTexts().size() + 2;
  const std::string rect =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"><rect width="8" height="8"/></svg>)";
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(kit::DecodeImage(rect));
  }
  state.counters["svgs"] = double(n);
}
BENCHMARK(BM_OneRectSVGPeer)->Unit(benchmark::kMillisecond);

void BM_RoundBothLogos(benchmark::State& state) {
  needApp();
  for (auto _ : state) {
    benchmark::DoNotOptimize(look::roundedPNG(look::darkLogoPNG()));
    benchmark::DoNotOptimize(look::roundedPNG(look::lightLogoPNG()));
  }
}
BENCHMARK(BM_RoundBothLogos)->Unit(benchmark::kMillisecond);

void BM_DecodeEncodeLogosPeer(benchmark::State& state) {
  needApp();
  for (auto _ : state) {
    for (std::string_view png : {look::darkLogoPNG(), look::lightLogoPNG()}) {
      benchmark::DoNotOptimize(kit::EncodePng(*kit::DecodeRaster(png)));
    }
  }
}
BENCHMARK(BM_DecodeEncodeLogosPeer)->Unit(benchmark::kMillisecond);

// Tree rows of a Go project: names, extensions and misses.
const std::vector<std::string>& rowNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    const char* stems[] = {"main", "handler", "server_test", "README", "Makefile", "go", "config", "index"};
    const char* exts[] = {".go", ".mod",  ".md",         "",     ".yaml",
                          ".ts", ".json", ".unknownext", ".PNG", ".tar.gz"};
    for (const char* s : stems)
      for (const char* e : exts) v.push_back(std::string(s) + e);
    return v;
  }();
  return names;
}

void BM_FileIconLookup(benchmark::State& state) {
  needApp();
  (void)look::extensionTable();
  (void)look::fileNameTable();
  const auto& names = rowNames();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(look::fileIconFor(names[i]));
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(BM_FileIconLookup);

void BM_UnorderedMapPeer(benchmark::State& state) {
  std::unordered_map<std::string, int> table;
  for (const auto& row : look::extensionRows())
    for (auto k : row.keys) table.emplace(k, 1);
  const auto& names = rowNames();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(names[i]));
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapPeer);

}  // namespace

BENCHMARK_MAIN();
