// A small real file of every language of the table, tokenized line by line as the
// highlighter does, with the kinds checked at a few marked places.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/syntax/language.h"
#include "base/test_paths.h"

namespace kestrava::syntax {
namespace {

// Checks the language table against small source files on disk. samples() names each file, its
// expected language and some marks; the main test reads the file, finds its Language by path,
// splits the text and runs tokenizeAll over the lines in order. It then checks that the tokens
// cover each line without gaps and that the kind at each mark is right. Marks are found in the
// whole text but looked up by line and column, so splitLines and the mark arithmetic must agree on
// what a line is. A second test compares the number of languages sampled with the size of the
// table.
std::string readFile(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, so the offsets used for the marks are not
  // shifted by newline translation.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // If the file cannot be opened nothing is copied and the result is an empty string. The caller's
  // check for empty text is what reports a missing sample.
  ss << in.rdbuf();
  return ss.str();
}

// The kind is checked at the first character of the match, so the rest of the text can serve to
// pick the place. "class Counter" checks the c of class, and "string\n" picks a string that ends
// its line.
struct mark {
  const char* text;  // its first occurrence in the file is checked
  TokenKind kind;
};

struct sample {
  // A name relative to the languages directory of the test data. It does double duty: it locates
  // the file, and as part of the path it is what LanguageFor gets to choose the language.
  const char* file;
  // Must equal Language::Name exactly, including case and signs, as in "C++" or "HCL".
  const char* language;
  std::vector<mark> marks;
};

// The list is a function-local static, built on the first call and kept until the program ends, so
// the reference may be held. A language added to the table needs an entry here, or the count in
// OneFilePerLanguage no longer matches.
const std::vector<sample>& samples() {
  // The texts are C++ literals, so "\\n" looks for a backslash and an n in the sample, while
  // "string\n" looks for a real line end. Since the first occurrence counts, an edit to a sample
  // file that puts the same text earlier moves the mark; make the text longer to pin it down
  // again.
  static const std::vector<sample> all = {
      {"hello.go",
       "Go",
       {{"// Package", TokenComment},
        {"package", TokenKeyword},
        {"\"fmt\"", TokenString},
        {"across several", TokenComment},
        {"struct", TokenKeyword},
        {"string\n", TokenType},
        {"Sprintf", TokenFunction},
        {"\\n", TokenEscape},
        {"'x'", TokenString},
        {"text`", TokenString},
        {"nil", TokenConstant},
        {"len(", TokenFunction}}},
      {"app.js",
       "JavaScript",
       {{"// A small", TokenComment},
        {"import", TokenKeyword},
        {"\"fs\"", TokenString},
        {"/\\s+/g", TokenRegexp},
        {"${", TokenEscape},
        {"Counter {", TokenType},
        {"undefined", TokenConstant},
        {"console", TokenType}}},
      {"service.ts",
       "TypeScript",
       {{"interface", TokenKeyword},
        {"number", TokenType},
        {"private", TokenKeyword},
        {"void", TokenType},
        {"/* Keeps", TokenComment},
        {"\"none\"", TokenString}}},
      {"package.json",
       "JSON",
       {{"// comments", TokenComment},
        {"\"name\"", TokenProperty},
        {"\"demo\"", TokenString},
        {"true", TokenConstant},
        {"'lib'", TokenString},
        {"42", TokenNumber},
        {"null", TokenConstant}}},
      {"tool.py",
       "Python",
       {{"#!/usr", TokenComment},
        {"Counts lines", TokenString},
        {"import", TokenKeyword},
        {"@dataclass", TokenMeta},
        {"class Counter", TokenKeyword},
        {"# read", TokenComment},
        {"{path}", TokenEscape},
        {"r\"\\d+\"", TokenString},
        {"\\x00", TokenEscape},
        {"None", TokenConstant},
        {"print", TokenFunction}}},
      {"lib.rs",
       "Rust",
       {{"//! A stack", TokenComment},
        {"still comment", TokenComment},
        {"derive", TokenFunction},
        {"struct", TokenKeyword},
        {"Vec", TokenType},
        {"quoted", TokenString},
        {"'a'", TokenString},
        {"None", TokenConstant}}},
      {"main.c",
       "C",
       {{"#include", TokenMeta},
        {"/* Sums", TokenComment},
        {"static", TokenKeyword},
        {"int", TokenType},
        {"atoi", TokenFunction},
        {"// convert", TokenComment},
        {"NULL", TokenConstant},
        {"\"sum=", TokenString},
        {"'z'", TokenString}}},
      {"shapes.cpp",
       "C++",
       {{"#include", TokenMeta},
        {"namespace", TokenKeyword},
        {"virtual", TokenKeyword},
        {"double", TokenType},
        {"override", TokenKeyword},
        {"R\"(raw", TokenString},
        {"// Shapes", TokenComment}}},
      {"Main.java",
       "Java",
       {{"package", TokenKeyword},
        {"/** Prints", TokenComment},
        {"@Override", TokenMeta},
        {"String", TokenType},
        {"\"Main\"", TokenString},
        {"// print", TokenComment},
        {"text block", TokenString},
        {"null", TokenConstant}}},
      {"Main.kt",
       "Kotlin",
       {{"data", TokenKeyword},
        {"String", TokenType},
        {"// the oldest", TokenComment},
        {"${oldest", TokenEscape},
        {"$oldest\"", TokenVariable},
        {"multi", TokenString},
        {"'c'", TokenString},
        {"true", TokenConstant}}},
      {"Main.scala",
       "Scala",
       {{"object Main", TokenKeyword},
        {"Unit", TokenType},
        {"// count", TokenComment},
        {"s\"words", TokenString},
        {"${counts", TokenEscape},
        {"`type`", TokenVariable},
        {"None", TokenConstant}}},
      {"main.swift",
       "Swift",
       {{"import", TokenKeyword},
        {"struct", TokenKeyword},
        {"Double", TokenType},
        {"// Pythagoras", TokenComment},
        {"\"distance", TokenString},
        {"true", TokenConstant}}},
      {"main.dart",
       "Dart",
       {{"import", TokenKeyword},
        {"'dart:math'", TokenString},
        {"final", TokenKeyword},
        {"String", TokenType},
        {"$name", TokenVariable},
        {"${name", TokenEscape},
        {"no $interp", TokenString},
        {"null", TokenConstant}}},
      {"Program.cs",
       "C#",
       {{"using", TokenKeyword},
        {"namespace", TokenKeyword},
        {"/* Entry", TokenComment},
        {"string", TokenType},
        {"$\"name", TokenString},
        {"{n}", TokenEscape},
        {"@\"C:", TokenString},
        {"null", TokenConstant}}},
      {"build.sh",
       "Shell",
       {{"# Build", TokenComment},
        {"set", TokenKeyword},
        {"$OUT", TokenVariable},
        {"mkdir", TokenFunction},
        {"for", TokenKeyword},
        {"echo", TokenFunction},
        {"no $expansion", TokenString}}},
      {"config.yaml",
       "YAML",
       {{"# Service", TokenComment},
        {"name", TokenProperty},
        {"true", TokenConstant},
        {"\"backend\"", TokenString},
        {"'team'", TokenString},
        {"null", TokenConstant}}},
      {"Cargo.toml",
       "TOML",
       {{"# Package", TokenComment},
        {"[package]", TokenType},
        {"name", TokenProperty},
        {"\"demo\"", TokenString},
        {"; a semicolon", TokenComment},
        {"true", TokenConstant}}},
      {"schema.sql",
       "SQL",
       {{"-- Users", TokenComment},
        {"CREATE", TokenKeyword},
        {"INTEGER", TokenType},
        {"\"display name\"", TokenVariable},
        {"of a user", TokenComment},
        {"select", TokenKeyword},
        {"count(", TokenFunction},
        {"'a%'", TokenString}}},
      {"stats.R",
       "R",
       {{"# Summary", TokenComment},
        {"library", TokenFunction},
        {"function", TokenKeyword},
        {"NULL", TokenConstant},
        {"\"mean\"", TokenString},
        {"TRUE", TokenConstant},
        {"%in%", TokenOperator},
        {"`odd name`", TokenVariable}}},
      {"greeter.rb",
       "Ruby",
       {{"# A greeter", TokenComment},
        {"require", TokenKeyword},
        {"class", TokenKeyword},
        {"Greeter", TokenType},
        {"\"Hello", TokenString},
        {"#{", TokenEscape},
        {"defined?", TokenKeyword},
        {"nil?", TokenProperty},
        {"== nil", TokenOperator}}},
      {"util.lua",
       "Lua",
       {{"-- Utilities", TokenComment},
        {"local", TokenKeyword},
        {"of numbers", TokenComment},
        {"function", TokenKeyword},
        {"ipairs", TokenFunction},
        {"string]]", TokenString},
        {"nil", TokenConstant}}},
      {"index.php",
       "PHP",
       {{"// Front", TokenComment},
        {"namespace", TokenKeyword},
        {"function", TokenKeyword},
        {"$users", TokenVariable},
        {"\"user: ", TokenString},
        {"$user\\n", TokenVariable},
        {"# hash", TokenComment},
        {"null", TokenConstant}}},
      {"style.css",
       "CSS",
       {{"/* Base", TokenComment},
        {"@import", TokenKeyword},
        {"\"theme.css\"", TokenString},
        {"body", TokenTag},
        {"margin", TokenProperty},
        {"\"DejaVu Sans\"", TokenString},
        {":hover", TokenKeyword},
        {"var(", TokenFunction},
        {"4px", TokenNumber}}},
      {"page.html",
       "HTML",
       {{"<!-- the page", TokenComment},
        {"title", TokenTag},
        {"lang", TokenAttribute},
        {"margin", TokenProperty},
        {"const", TokenKeyword},
        {"\"hi\"", TokenString}}},
      {"show.html.erb",
       "ERB",
       {{"<%# the user", TokenComment},
        {"h1", TokenTag},
        {"class", TokenAttribute},
        {"if", TokenKeyword},
        {"end", TokenKeyword},
        {"do", TokenKeyword}}},
      {"App.svelte",
       "Svelte",
       {{"let", TokenKeyword},
        {"number", TokenType},
        {"\"clicks\"", TokenString},
        {"<!-- a counter", TokenComment},
        {"button", TokenTag},
        {"color", TokenProperty}}},
      {"pom.xml",
       "XML",
       {{"<!-- build", TokenComment}, {"modelVersion", TokenTag}, {"xmlns", TokenAttribute}}},
      {"notes.md",
       "Markdown",
       {{"# Notes", TokenHeading},
        {"*emphasis*", TokenEmphasis},
        {"**strong**", TokenStrong},
        {"`code`", TokenCode},
        {"func", TokenKeyword},
        {"// comment in go", TokenComment},
        {"\"fenced\"", TokenString}}},
      {"fix.diff",
       "Diff",
       {{"diff --git", TokenMeta},
        {"--- a/", TokenMeta},
        {"@@ -1", TokenKeyword},
        {"-func old", TokenDeleted},
        {"+func new", TokenInserted},
        {"\\ No newline", TokenComment}}},
      {"Dockerfile",
       "Dockerfile",
       {{"# Build stage", TokenComment},
        {"FROM", TokenKeyword},
        {"WORKDIR", TokenKeyword},
        {"\"release", TokenString},
        {"$HOME", TokenVariable}}},
      {"Makefile",
       "Makefile",
       {{"# Build rules", TokenComment},
        {"build:", TokenProperty},
        {"ifeq", TokenKeyword},
        {"endif", TokenKeyword}}},
      {"api.proto",
       "Protobuf",
       {{"// The greeting", TokenComment},
        {"syntax", TokenKeyword},
        {"\"proto3\"", TokenString},
        {"message", TokenKeyword},
        {"string", TokenType},
        {"HelloRequest", TokenType}}},
      {"schema.graphql",
       "GraphQL",
       {{"# The schema", TokenComment},
        {"type", TokenKeyword},
        {"ID", TokenType},
        {"A user of", TokenString},
        {"$id", TokenVariable},
        {"...", TokenPunctuation}}},
      {"main.zig",
       "Zig",
       {{"// Prints", TokenComment},
        {"@import", TokenMeta},
        {"pub", TokenKeyword},
        {"multi-line", TokenString},
        {"u32", TokenType},
        {"null", TokenConstant}}},
      {"default.nix",
       "Nix",
       {{"# A package", TokenComment},
        {"import", TokenFunction},
        {"let", TokenKeyword},
        {"version", TokenProperty},
        {"the source", TokenComment},
        {"make VERSION", TokenString},
        {"${version}", TokenEscape},
        {"true", TokenConstant}}},
      {"site.yaml.j2",
       "Jinja",
       {{"{# generated", TokenComment},
        {"name", TokenProperty},
        {"true", TokenConstant},
        {"for", TokenKeyword},
        {"endfor", TokenKeyword}}},
      {"main.tf",
       "HCL",
       {{"# The bucket", TokenComment},
        {"terraform", TokenKeyword},
        {"// provider", TokenComment},
        {"region", TokenProperty},
        {"var.", TokenVariable},
        {"storage", TokenComment},
        {"${", TokenEscape},
        {"true", TokenConstant}}},
  };
  return all;
}

// Tokenizes every line with the state carried from the line above.
std::vector<std::vector<Token>> tokenizeAll(const Tokenizer& t, const std::vector<std::string>& lines) {
  std::vector<std::vector<Token>> out;
  // Zero is the state for the top of a file. The test treats the value as opaque and just hands it
  // on.
  uint64_t st = 0;
  for (const std::string& line : lines) {
    std::vector<Token> toks;
    // The lines must be taken in order, since the state returned for one is the input for the
    // next. That is how the second line of a block comment is known to be comment: lib.rs checks
    // this at "still comment".
    st = t.Tokenize(line, st, toks);
    // One entry is added per line, even for an empty one, so out[i] belongs to lines[i]; the
    // caller indexes both with the same number.
    out.push_back(std::move(toks));
  }
  return out;
}

// Returns one line more than there are newlines. For "ab\ncd\n" the loop adds "ab" and "cd", and
// the rest is the empty string after the last newline. Empty text gives a single empty line. A
// carriage return would stay at the end of its line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // nl is set in the condition, before the body and the step read it, so the step moves just past
  // the newline that was found.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  // After a final newline start equals the size of the text, which substr accepts and answers with
  // an empty string.
  lines.push_back(text.substr(start));
  return lines;
}

TEST(LanguageSamples, OneFilePerLanguage) {
  std::set<std::string> covered;
  // The set counts a language once even if it has several samples, so extra files for one language
  // do not hide a gap in another.
  for (const sample& s : samples()) covered.insert(s.language);
  // This compares counts alone. That each name belongs to a real table row is checked in the next
  // test, through lang->Name.
  EXPECT_EQ(covered.size(), Languages().size());
}

TEST(LanguageSamples, EveryFileTokenizesAndMarksHaveTheirKinds) {
  for (const sample& s : samples()) {
    // Adds the file name to each failure below, as the messages themselves give just a line or a
    // text.
    SCOPED_TRACE(s.file);
    std::string path = std::string(KESTRAVA_TESTDATA) + "/languages/" + s.file;
    std::string text = readFile(path);
    // An ASSERT leaves the whole test, so the samples after this one are not run; the EXPECT
    // checks below let the loop go on.
    ASSERT_FALSE(text.empty());
    const Language* lang = LanguageFor(path);
    // Has to come before the uses of lang below, which would otherwise dereference a null pointer
    // for a file no row claims.
    ASSERT_NE(lang, nullptr);
    EXPECT_EQ(lang->Name, s.language);

    std::vector<std::string> lines = splitLines(text);
    auto toks = tokenizeAll(*lang->Tokenizer, lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      // A token stores its End, and its start is the End of the one before, so prev is all that is
      // needed to check the chain.
      int64_t prev = 0;
      for (const Token& t : toks[i]) {
        // Ends must grow strictly, which rules out empty tokens as well as overlaps. For the line
        // "a b", ends of 1, 2, 3 pass and 1, 1, 3 fail.
        EXPECT_GT(t.End, prev) << "line " << i;
        EXPECT_LT(static_cast<int>(t.Kind), TokenKindCount);
        prev = t.End;
      }
      // The last token must reach the end of the line in bytes. An empty line passes with no
      // tokens, as prev is still 0. The line number printed here starts from 0, whereas the marks
      // below print it from 1.
      EXPECT_EQ(prev, static_cast<int64_t>(lines[i].size())) << "line " << i << " not covered";
    }
    for (const mark& m : s.marks) {
      size_t at = text.find(m.text);
      // Must stop here when the text is missing: npos would put the iterator used for counting far
      // outside the string.
      ASSERT_NE(at, std::string::npos) << m.text;
      // Looks back from the mark for the newline that ends the line above. In "ab\ncd" with the
      // mark "d", at is 4 and the newline is at 2, so the line starts at 3 and the column is 1. On
      // the first line there is no newline and the start is 0.
      size_t lineStart = text.rfind('\n', at);
      lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
      // The number of newlines before the mark is the index splitLines gives its line: 1 in the
      // example above.
      size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
      // Both kinds are cast to int so that a failure prints them as numbers.
      EXPECT_EQ(static_cast<int>(kindAt(toks[line], static_cast<int64_t>(at - lineStart))),
                static_cast<int>(m.kind))
          << "at \"" << m.text << "\" on line " << line + 1;
    }
  }
}

}  // namespace
}  // namespace kestrava::syntax
