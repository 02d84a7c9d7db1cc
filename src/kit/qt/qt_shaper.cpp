#include "kit/qt/qt_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <unicode/uchar.h>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextCharFormat>
#include <QTextOption>

#include "kit/qt/fonts.h"

namespace kestrava::kit::qt {
namespace {

// Qt breaks lines only at the Unicode line separator; "\n" would be shaped as a glyph.
constexpr char16_t LineSeparator = 0x2028;
// Zero-width and unbreakable: stands for the characters covered by an inline object.
constexpr char16_t WordJoiner = 0x2060;
constexpr qreal NoWrapWidth = 1e7;

const StyleSpan* objectAt(std::span<const StyleSpan> spans, int pos) {
  for (const StyleSpan& s : spans)
    if (s.hasObject && s.start == pos && s.end > s.start) return &s;
  return nullptr;
}

bool isRegional(char32_t r) { return r >= 0x1F1E6 && r <= 0x1F1FF; }
bool isTag(char32_t r) { return r >= 0xE0020 && r <= 0xE007F; }
bool pictographic(char32_t r) { return u_hasBinaryProperty(UChar32(r), UCHAR_EXTENDED_PICTOGRAPHIC); }

// Where an emoji shown as a picture starts: emoji presentation by default, a pictograph
// or keycap base asked for it by U+FE0F or U+20E3, a regional-indicator flag.
bool emojiStart(char32_t r, char32_t next) {
  if (u_hasBinaryProperty(UChar32(r), UCHAR_EMOJI_PRESENTATION) || isRegional(r)) return true;
  return (next == 0xFE0F || next == 0x20E3) && u_hasBinaryProperty(UChar32(r), UCHAR_EMOJI);
}

// What continues an emoji: selectors, skin tones, keycaps, tags and joined pictographs.
bool emojiContinues(char32_t prev, char32_t r) {
  if (r == 0xFE0F || r == 0x20E3 || r == 0x200D || isTag(r)) return true;
  if (u_hasBinaryProperty(UChar32(r), UCHAR_EMOJI_MODIFIER)) return true;
  return prev == 0x200D && pictographic(r);
}

// The colour emoji face for every emoji run: the text's own families may have plain
// outline glyphs for some of them.
void emojiFormats(const QtText& t, QList<QTextLayout::FormatRange>& out) {
  const QString& s = t.text();
  std::vector<char32_t> cps;
  for (qsizetype i = 0; i < s.size();) {
    char32_t r = s[i].unicode();
    if (QChar::isHighSurrogate(r) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      cps.push_back(QChar::surrogateToUcs4(s[i], s[i + 1]));
      i += 2;
    } else {
      cps.push_back(r);
      i++;
    }
  }
  QTextCharFormat emoji;
  emoji.setFontFamilies(
      QStringList{QString::fromUtf8(EmojiFallback.data(), qsizetype(EmojiFallback.size()))});
  for (size_t k = 0; k < cps.size();) {
    if (!emojiStart(cps[k], k + 1 < cps.size() ? cps[k + 1] : 0)) {
      k++;
      continue;
    }
    size_t e = k + 1;
    if (isRegional(cps[k]) && e < cps.size() && isRegional(cps[e])) e++;
    while (e < cps.size() && emojiContinues(cps[e - 1], cps[e])) e++;
    QTextLayout::FormatRange r;
    r.start = t.toUtf16(int(k));
    r.length = t.toUtf16(int(e)) - r.start;
    r.format = emoji;
    out.push_back(r);
    k = e;
  }
}

QList<QTextLayout::FormatRange> formatsOf(const QtText& t, std::span<const StyleSpan> spans) {
  QList<QTextLayout::FormatRange> out;
  emojiFormats(t, out);
  for (const StyleSpan& s : spans) {
    if (s.weight < 0 && !s.italic) continue;
    const int a = t.toUtf16(s.start), b = t.toUtf16(s.end);
    if (b <= a) continue;
    QTextLayout::FormatRange r;
    r.start = a;
    r.length = b - a;
    if (s.weight >= 0) r.format.setFontWeight(std::clamp(s.weight, 1, 1000));
    if (s.italic) r.format.setFontItalic(true);
    out.push_back(r);
  }
  return out;
}

// The text Qt shapes: same UTF-16 length as the original, so positions carry over.
QString layoutText(const QtText& t, std::span<const StyleSpan> spans) {
  QString s = t.text();
  for (qsizetype i = 0; i < s.size(); i++)
    if (s[i] == u'\n') s[i] = QChar(LineSeparator);
  for (const StyleSpan& o : spans) {
    if (!o.hasObject) continue;
    for (int i = t.toUtf16(o.start), e = t.toUtf16(o.end); i < e; i++) s[i] = QChar(WordJoiner);
  }
  return s;
}

// One glyph per cursor position (grapheme cluster), so carets land where Qt puts them.
ParagraphLine lineOf(NativeLayout& n, const QTextLine& ql, std::span<const StyleSpan> spans, float* ascent,
                     float* descent) {
  const QtText& t = n.text;
  const int from16 = ql.textStart(), to16 = from16 + ql.textLength();
  ParagraphLine line;
  line.start = t.toCodePoint(from16);
  line.end = t.toCodePoint(to16);
  int p = from16;
  qreal x = ql.cursorToX(p);
  while (p < to16) {
    const int cp = t.toCodePoint(p);
    if (const StyleSpan* o = objectAt(spans, cp)) {
      line.glyphs.push_back({o->object.width, cp});
      n.objects.push_back(cp);
      *ascent = std::max(*ascent, o->object.ascent);
      *descent = std::max(*descent, o->object.descent);
      p = std::min(to16, t.toUtf16(o->end));
      x = ql.cursorToX(p);
      continue;
    }
    const int q = std::min(to16, std::max(p + 1, n.layout.nextCursorPosition(p)));
    const qreal xq = ql.cursorToX(q);
    qreal advance = xq - x;
    if (advance < 0) {
      // inside a right-to-left run the caret moves left: the cluster's width is the
      // distance between its own two edges (a run's edges belong to its neighbours)
      int lead = p, trail = p;
      advance = std::abs(ql.cursorToX(&trail, QTextLine::Trailing) - ql.cursorToX(&lead, QTextLine::Leading));
    }
    line.glyphs.push_back({float(advance), cp});
    p = q;
    x = xq;
  }
  for (const Glyph& g : line.glyphs) line.width += g.advance;
  return line;
}

}  // namespace

bool NativeLayout::isObject(int pos) const { return std::binary_search(objects.begin(), objects.end(), pos); }

const NativeLayout* NativeOf(const ParagraphLayout& l) {
  return static_cast<const NativeLayout*>(l.native().get());
}

QtShaper::QtShaper(size_t cacheEntries) : capacity_(std::max<size_t>(cacheEntries, 1)) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    fontsChanged_ = QObject::connect(app, &QGuiApplication::fontDatabaseChanged, [this] { invalidate(); });
}

QtShaper::~QtShaper() { QObject::disconnect(fontsChanged_); }

void QtShaper::invalidate() {
  generation_++;
  recent_.clear();
  older_.clear();
  families_.clear();
}

std::string QtShaper::cacheKey(std::string_view text, const TextStyle& style,
                               std::span<const StyleSpan> spans, float wrapWidth) const {
  std::string k;
  k.reserve(text.size() + style.family.size() + 48);
  k.append(text);
  k.push_back('\0');
  k.append(style.family);
  k.push_back('\0');
  char nums[sizeof(float) * 2 + sizeof(int) + 1];
  std::memcpy(nums, &style.size, sizeof(float));
  std::memcpy(nums + sizeof(float), &wrapWidth, sizeof(float));
  std::memcpy(nums + 2 * sizeof(float), &style.weight, sizeof(int));
  nums[sizeof(nums) - 1] = style.italic ? 1 : 0;
  k.append(nums, sizeof(nums));
  for (const std::string& f : style.features) k.append(f).push_back(',');
  k.push_back('\0');
  k.append(EncodeSpans(spans));
  return k;
}

LayoutPtr QtShaper::shape(std::string_view text, const TextStyle& style, std::span<const StyleSpan> spans,
                          float wrapWidth) {
  std::string key = cacheKey(text, style, spans, wrapWidth);
  if (auto it = recent_.find(key); it != recent_.end()) return it->second;
  LayoutPtr l;
  if (auto it = older_.find(key); it != older_.end()) {
    l = std::move(it->second);
    older_.erase(it);
  } else {
    l = shapeUncached(text, style, spans, wrapWidth);
  }
  if (recent_.size() >= capacity_) older_ = std::exchange(recent_, {});
  recent_.emplace(std::move(key), l);
  return l;
}

LayoutPtr QtShaper::shapeUncached(std::string_view text, const TextStyle& style,
                                  std::span<const StyleSpan> spans, float wrapWidth) {
  auto native = std::make_shared<NativeLayout>(text);
  QTextLayout& ql = native->layout;
  const QFont font = FontFor(style);
  ql.setFont(font);
  ql.setText(layoutText(native->text, spans));
  ql.setFormats(formatsOf(native->text, spans));
  QTextOption opt;
  if (wrapWidth > 0) {
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  } else {
    opt.setWrapMode(QTextOption::NoWrap);
    opt.setFlags(QTextOption::IncludeTrailingSpaces);
    // code reads left to right whatever its first strong character: a line that starts with
    // a right-to-left string must not be laid out from the right edge
    opt.setTextDirection(Qt::LeftToRight);
  }
  ql.setTextOption(opt);
  ql.setCacheEnabled(true);

  const QFontMetricsF fm(font);
  float ascent = float(fm.ascent()), descent = float(fm.descent());
  ql.beginLayout();
  for (int i = 0;; i++) {
    QTextLine line = ql.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth > 0 ? qreal(wrapWidth) : NoWrapWidth);
    line.setPosition(QPointF(0, i * fm.height()));
  }
  ql.endLayout();

  std::vector<ParagraphLine> lines;
  lines.reserve(size_t(ql.lineCount()));
  for (int i = 0; i < ql.lineCount(); i++)
    lines.push_back(lineOf(*native, ql.lineAt(i), spans, &ascent, &descent));
  const int length = native->text.length();
  return std::make_shared<ParagraphLayout>(std::move(lines), ascent, descent, length,
                                           std::shared_ptr<const void>(std::move(native)));
}

FontMetrics QtShaper::metrics(const TextStyle& style) {
  const QFontMetricsF fm(FontFor(style));
  return {float(fm.ascent()), float(fm.descent())};
}

std::vector<FontFamily> QtShaper::families() {
  if (families_.empty()) {
    for (const QString& f : QFontDatabase::families())
      families_.push_back({ToUtf8(f), QFontDatabase::isFixedPitch(f)});
  }
  return families_;
}

}  // namespace kestrava::kit::qt
