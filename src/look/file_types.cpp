/*
 * Two constant tables tie file names and extensions to the picture, letters and colours of their
 * icon. Each row points at one of the key arrays above its table, so one look serves several
 * spellings, and the accessors at the end hand the tables out as spans without copying. No search
 * happens here: a caller has to lower-case its text before comparing, as every key is in lower
 * case. A new type needs a key array and a row that names it.
 */
#include "look/file_types.h"

namespace kestrava::look {
namespace {

using G = FileGlyph;
using P = FilePicture;
using K = std::string_view;

// The keys sit in named arrays because a row holds only a span: these constants live as long as
// the program, so the span in a row stays valid.
constexpr K kGoMod[] = {"go.mod", "go.sum"};
constexpr K kGit[] = {".gitignore", ".gitattributes"};
constexpr K kDocker[] = {"dockerfile"};
constexpr K kMake[] = {"makefile"};
constexpr K kLicense[] = {"license", "license.md", "license.txt"};
// These names also end in .json, whose row has the same braces and tints, so they look alike by
// either table.
constexpr K kManifest[] = {"package.json", "tsconfig.json", "composer.json"};
// package-lock.json ends in .json too, so its padlock shows only when whole names are tried before
// extensions; otherwise it would get the braces of the .json row.
constexpr K kLockFile[] = {"composer.lock", "package-lock.json"};

// Every row here is a Glyph row, so letters and ink stay empty.
constexpr FileTypeRow kNames[] = {
    {kGoMod, P::Glyph, G::Code, "", "#61AFEF", "#0969DA", ""},
    {kGit, P::Glyph, G::Branch, "", "#F14E32", "#C0392B", ""},
    {kDocker, P::Glyph, G::Gear, "", "#4FA3E3", "#2496ED", ""},
    {kMake, P::Glyph, G::Gear, "", "#9AA7B4", "#4A5560", ""},
    {kLicense, P::Glyph, G::Padlock, "", "#C9A227", "#7A5F00", ""},
    {kManifest, P::Glyph, G::Braces, "", "#D9C46B", "#8A7320", ""},
    {kLockFile, P::Glyph, G::Padlock, "", "#C9A227", "#7A5F00", ""},
};

constexpr K kGo[] = {".go"};
constexpr K kPhp[] = {".php"};
constexpr K kPy[] = {".py"};
constexpr K kRs[] = {".rs"};
constexpr K kJava[] = {".java"};
constexpr K kRb[] = {".rb"};
constexpr K kVue[] = {".vue"};
constexpr K kTs[] = {".ts", ".tsx"};
constexpr K kJs[] = {".js", ".jsx", ".mjs", ".cjs"};
constexpr K kKt[] = {".kt", ".kts"};
constexpr K kCs[] = {".cs"};
constexpr K kC[] = {".c", ".h"};
constexpr K kCpp[] = {".cpp", ".hpp", ".cc"};
// go.mod and go.sum have a row by whole name with the same glyph and tints; these keys cover other
// files with those endings.
constexpr K kMod[] = {".mod", ".sum"};
constexpr K kHtml[] = {".html", ".htm"};
constexpr K kXml[] = {".xml"};
constexpr K kCss[] = {".css"};
constexpr K kScss[] = {".scss", ".less"};
constexpr K kSql[] = {".sql"};
constexpr K kSh[] = {".sh", ".bash", ".zsh"};
constexpr K kBat[] = {".bat", ".cmd"};
constexpr K kPs[] = {".ps1"};
constexpr K kJson[] = {".json", ".jsonc"};
constexpr K kYaml[] = {".yaml", ".yml"};
constexpr K kConf[] = {".toml", ".ini", ".conf", ".cfg", ".properties", ".env"};
constexpr K kText[] = {".md", ".markdown", ".rst", ".txt"};
constexpr K kPdf[] = {".pdf"};
constexpr K kWord[] = {".doc", ".docx"};
constexpr K kExcel[] = {".xls", ".xlsx"};
constexpr K kSlides[] = {".ppt", ".pptx"};
constexpr K kImage[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".ico"};
constexpr K kSvg[] = {".svg"};
constexpr K kArchive[] = {".zip", ".rar", ".7z", ".gz", ".tar", ".jar"};
constexpr K kBinary[] = {".exe", ".dll", ".so", ".bin", ".syso", ".o", ".a", ".lib"};
constexpr K kLog[] = {".log"};
constexpr K kGradle[] = {".gradle"};
constexpr K kLock[] = {".lock"};

// Badge and Mark rows name G::Document only to fill the field, since their picture is made of
// letters. The two Mark rows are the ones with an ink: white letters on blue for TS, near-black on
// yellow for JS, the same ink in both looks. No extension appears twice, so the order of rows does
// not decide a match.
constexpr FileTypeRow kExtensions[] = {
    {kGo, P::Badge, G::Document, "GO", "#3FC5DE", "#0F8CA8", ""},
    {kPhp, P::Badge, G::Document, "PHP", "#8892BF", "#6A73A6", ""},
    {kPy, P::Badge, G::Document, "PY", "#5BA0D0", "#2E6C9E", ""},
    {kRs, P::Badge, G::Document, "RS", "#DEA584", "#A85C32", ""},
    {kJava, P::Badge, G::Document, "JV", "#E8B27A", "#B26B22", ""},
    {kRb, P::Badge, G::Document, "RB", "#E05C55", "#C0302A", ""},
    {kVue, P::Badge, G::Document, "V", "#41B883", "#2F8F63", ""},
    {kTs, P::Mark, G::Document, "TS", "#3178C6", "#2F74C0", "#FFFFFF"},
    {kJs, P::Mark, G::Document, "JS", "#F7DF1E", "#E8C81E", "#1B1E24"},
    {kKt, P::Badge, G::Document, "KT", "#A97BFF", "#7B52C9", ""},
    {kCs, P::Badge, G::Document, "CS", "#B98FD6", "#68217A", ""},
    {kC, P::Badge, G::Document, "C", "#7C8CD6", "#4054A8", ""},
    {kCpp, P::Badge, G::Document, "CP", "#5B9BD5", "#00599C", ""},
    {kMod, P::Glyph, G::Code, "", "#61AFEF", "#0969DA", ""},
    {kHtml, P::Glyph, G::Code, "", "#E9704B", "#C7462A", ""},
    {kXml, P::Glyph, G::Code, "", "#C8A2E0", "#7A3FA0", ""},
    {kCss, P::Glyph, G::Hash, "", "#4FA3E3", "#0B6BA8", ""},
    {kScss, P::Glyph, G::Hash, "", "#D07CA8", "#A0457A", ""},
    {kSql, P::Glyph, G::Database, "", "#E3A45B", "#B06B1B", ""},
    {kSh, P::Glyph, G::Terminal, "", "#7FCF7F", "#2E7D32", ""},
    {kBat, P::Glyph, G::Terminal, "", "#9AA7B4", "#4A5560", ""},
    {kPs, P::Glyph, G::Terminal, "", "#6BA8E8", "#1F4E9C", ""},
    {kJson, P::Glyph, G::Braces, "", "#D9C46B", "#8A7320", ""},
    {kYaml, P::Glyph, G::Gear, "", "#E08A8A", "#A33A3A", ""},
    {kConf, P::Glyph, G::Gear, "", "#B3B9C4", "#5A6270", ""},
    {kText, P::Glyph, G::TextPage, "", "#9FB3C8", "#4A5A6A", ""},
    {kPdf, P::Glyph, G::Document, "", "#E0736B", "#B33A31", ""},
    {kWord, P::Glyph, G::Document, "", "#6FA8DC", "#2B579A", ""},
    {kExcel, P::Glyph, G::Document, "", "#7FCF9F", "#217346", ""},
    {kSlides, P::Glyph, G::Document, "", "#E89C7B", "#D24726", ""},
    {kImage, P::Glyph, G::Image, "", "#7FC79A", "#2E7D32", ""},
    {kSvg, P::Glyph, G::Image, "", "#E3B25B", "#9A6A10", ""},
    {kArchive, P::Glyph, G::Archive, "", "#C9A86A", "#8A6A2A", ""},
    {kBinary, P::Glyph, G::Cube, "", "#A5ADB8", "#555D68", ""},
    {kLog, P::Glyph, G::TextPage, "", "#8A93A0", "#6B7280", ""},
    {kGradle, P::Glyph, G::Gear, "", "#7AC6A8", "#2F7D5E", ""},
    {kLock, P::Glyph, G::Padlock, "", "#C9A227", "#7A5F00", ""},
};

}  // namespace

// Both spans view constants with static storage, so callers may keep them for the life of the
// program.
std::span<const FileTypeRow> fileNameRows() { return kNames; }
std::span<const FileTypeRow> extensionRows() { return kExtensions; }

}  // namespace kestrava::look
