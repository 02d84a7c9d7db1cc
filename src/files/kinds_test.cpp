// File kinds: the documented cases, the signature and extension tables as printed, and
// the `file` program's verdicts on samples made by real tools.
#include "files/kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "files/test_util.h"
#include "base/test_paths.h"

namespace kestrava::files {
namespace {

using testing::scratchDir;
namespace fs = std::filesystem;

// Puts the control bytes at 3, 10, 17 and so on, so they fall at different places in the 16-byte
// blocks. The caller must leave room for them: 21 of them end at offset 143.
std::string withControls(size_t size, size_t controls) {
  std::string s(size, 'a');
  for (size_t i = 0; i < controls; i++) s[i * 7 + 3] = '\x01';
  return s;
}

TEST(DetectFile, Cases) {
  struct detectCase {
    std::string name, content;
    fileKind kind;
    std::string_view key;
  };
  // Strings with 00 bytes are built with a length, as a plain literal would end at the first one.
  // The 40 zeros make the content fail the text test, so a lost signature row would show as a
  // wrong key.
  const std::string zip = std::string("PK\x03\x04", 4) + std::string(40, '\0');
  const std::string ole = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(40, '\0');
  // Begins like no row of the table and holds a 00 byte, so it passes through the whole chain and
  // leaves the decision to the extension.
  const std::string noSig = std::string("\x01\x02\x00\x03", 4) + "junk";
  // Several cases stand on a border. bom.txt has three control bytes in six and is text only by
  // its mark; 20 control bytes in 1000 pass and 21 do not; "MZ" and "BM" count only once 00 bytes
  // have ruled out text; and the WEBP and ftyp rows are each tried with content one byte too
  // short. In late.bin the 00 byte is at offset 8192, the first one past the sample.
  const detectCase cases[] = {
      {"empty.txt", "", fileKind::Text, ""},
      {"empty.md", "", fileKind::Markdown, ""},
      {"empty.svg", "", fileKind::SVG, ""},
      {"u16.txt",
       std::string("\xff\xfe"
                   "A\0\n\0",
                   6),
       fileKind::Text, ""},
      {"u16be.md", std::string("\xfe\xff\0A", 4), fileKind::Markdown, ""},
      {"bom.txt", "\xef\xbb\xbf\x01\x01\x01", fileKind::Text, ""},
      {"u16.txt", std::string("A\0\n\0", 4), fileKind::Binary, ""},  // no mark: binary
      {"report.docx", zip, fileKind::Office, "fmt.office"},
      {"REPORT.DOCX", zip, fileKind::Office, "fmt.office"},
      {"bundle.zip", zip, fileKind::Archive, "fmt.zip"},
      {"old.doc", ole, fileKind::Office, "fmt.ole"},
      {"a.odt", "\x89PNG\r\n\x1a\n", fileKind::Office,
       "fmt.office"},  // the refinement looks at the name only
      {"t.txt", withControls(1000, 20), fileKind::Text, ""},
      {"t.txt", withControls(1000, 21), fileKind::Binary, ""},
      {"t.txt", "\t\n\v\f\r\x1b plain\x80\xff", fileKind::Text, ""},
      {"prog.txt", "MZ is a printable text", fileKind::Text, ""},
      {"pic.txt", "BM is printable too", fileKind::Text, ""},
      {"prog.bin", std::string("MZ\0\0", 4), fileKind::Binary, "fmt.exe"},
      {"pic.bin", std::string("BM\0\0", 4), fileKind::Image, "fmt.bmp"},
      {"photo.png", noSig, fileKind::Image, ""},
      {"data.bin", noSig, fileKind::Binary, ""},
      {"notes.md", "# Title\n", fileKind::Markdown, ""},
      {"a.b/README", "text", fileKind::Text, ""},
      {"a.md/README", noSig, fileKind::Binary, ""},
      {"a.b\\README", noSig, fileKind::Binary, ""},
      {"x.webp", std::string("RIFF\0\0\0\0WEBP", 12), fileKind::Image, "fmt.webp"},
      {"x.webp", std::string("RIFF\0\0\0\0WEB", 11), fileKind::Image, ""},  // too short for the row
      {"x.mp4",
       std::string("\0\0\0\x18"
                   "ftyp",
                   8),
       fileKind::Media, "fmt.mp4"},
      {"x.bin", std::string("\0\0\0ftyp", 7), fileKind::Binary, ""},
      {"late.bin", std::string(8192, 'a') + std::string(1, '\0'), fileKind::Text, ""},  // 00 past the sample
  };
  for (const auto& c : cases) {
    detected d = detectFile(c.name, c.content);
    // Prints at most 16 bytes of the content on a failure, since one case is more than 8000 bytes
    // long.
    EXPECT_EQ(d.kind, c.kind) << c.name << " " << ::testing::PrintToString(c.content.substr(0, 16));
    EXPECT_EQ(d.key, c.key) << c.name;
  }
}

// Reads two digits and steps over one separator, so "1F 8B" is read at 0 and 3. A space at the end
// does no harm, which lets the longer samples below be split over lines.
std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3)
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(DetectFile, TextTestByteClasses) {
  // Every byte value, alone among letters at each position of a 16-byte block and in
  // the tail: 00 is binary at once, control bytes count, the rest do not.
  for (int v = 0; v < 256; v++) {
    // The rule is written out a second time here, so a slip in either of the two loops of the text
    // test shows up as a difference.
    bool control = v < 0x09 || (v >= 0x0E && v < 0x20 && v != 0x1B) || v == 0x7F;
    // 0, 5 and 15 lie in the first block, 16 and 31 are the edges of the second, and 40 is the
    // last byte of the tail, which the byte loop handles.
    for (size_t at : {0, 5, 15, 16, 31, 40}) {
      std::string s(41, 'a');
      s[at] = char(v);
      // One control byte in 41 is too many; in 60 it is not.
      EXPECT_EQ(detectFile("x", s).kind, control || v == 0 ? fileKind::Binary : fileKind::Text)
          << v << " at " << at;
      // At 60 bytes there are three whole blocks, so offset 40 now falls in a block instead of the
      // tail, and 1 * 50 <= 60 lets the one control byte pass. A 00 byte is still refused,
      // whatever the length.
      s.resize(60, 'a');
      EXPECT_EQ(detectFile("x", s).kind, v == 0 ? fileKind::Binary : fileKind::Text) << v << " at " << at;
    }
  }
}

// Holds the table a second time, in hex, so that a wrong escape or a head cut short at a 00 byte
// in the source is found. A change to the table has to be made here too, in the same order.
TEST(Signatures, TableAsPrinted) {
  struct row {
    const char* hex;
    int off;
    const char* key;
    fileKind kind;
    bool strong;
  };
  const row rows[] = {
      {"89 50 4E 47 0D 0A 1A 0A", 0, "fmt.png", fileKind::Image, true},
      {"FF D8 FF", 0, "fmt.jpeg", fileKind::Image, true},
      {"47 49 46 38 37 61", 0, "fmt.gif", fileKind::Image, true},
      {"47 49 46 38 39 61", 0, "fmt.gif", fileKind::Image, true},
      {"57 45 42 50", 8, "fmt.webp", fileKind::Image, true},
      {"25 50 44 46 2D", 0, "fmt.pdf", fileKind::PDF, true},
      {"50 4B 03 04", 0, "fmt.zip", fileKind::Archive, true},
      {"1F 8B", 0, "fmt.gzip", fileKind::Archive, true},
      {"37 7A BC AF 27 1C", 0, "fmt.7z", fileKind::Archive, true},
      {"52 61 72 21 1A 07", 0, "fmt.rar", fileKind::Archive, true},
      {"D0 CF 11 E0 A1 B1 1A E1", 0, "fmt.ole", fileKind::Office, true},
      {"7F 45 4C 46", 0, "fmt.elf", fileKind::Binary, true},
      {"53 51 4C 69 74 65 20 66 6F 72 6D 61 74 20 33 00", 0, "fmt.sqlite", fileKind::Binary, true},
      {"CA FE BA BE", 0, "fmt.class", fileKind::Binary, true},
      {"00 61 73 6D", 0, "fmt.wasm", fileKind::Binary, true},
      {"77 4F 46 46", 0, "fmt.font", fileKind::Binary, true},
      {"77 4F 46 32", 0, "fmt.font", fileKind::Binary, true},
      {"4F 67 67 53", 0, "fmt.ogg", fileKind::Media, true},
      {"66 4C 61 43", 0, "fmt.flac", fileKind::Media, true},
      {"1A 45 DF A3", 0, "fmt.mkv", fileKind::Media, true},
      {"66 74 79 70", 4, "fmt.mp4", fileKind::Media, true},
      {"42 4D", 0, "fmt.bmp", fileKind::Image, false},
      {"4D 5A", 0, "fmt.exe", fileKind::Binary, false},
  };
  auto table = signatures();
  // Must be an ASSERT: with more rows in the table than here, the loop would read past the end of
  // rows.
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < table.size(); i++) {
    const row& r = rows[i];
    SCOPED_TRACE(r.key);
    std::string head = unhex(r.hex);
    // Compares the length as well as the bytes, so the SQLite row must keep its closing 00 byte.
    EXPECT_EQ(table[i].head, head);
    EXPECT_EQ(table[i].off, r.off);
    EXPECT_EQ(table[i].key, r.key);
    EXPECT_EQ(table[i].kind, r.kind);
    EXPECT_EQ(table[i].strong, r.strong);
    // Each row is what detection finds for its bytes, in binary content that no
    // earlier row claims.
    std::string content = std::string(size_t(r.off), '\x01') + head + std::string(8, '\0');
    // Only the WEBP row stands at 8. Its first four bytes become "RIFF", as in a real file, and
    // the four after them stay 01.
    if (r.off == 8) content.replace(0, 4, "RIFF");
    // ".dat" is in none of the extension lists, so neither the office refinement nor the last
    // fallback can supply the answer. The zeros at the end fail the text test, which is what lets
    // the two weak rows be reached.
    detected d = detectFile("sample.dat", content);
    EXPECT_EQ(d.kind, r.kind);
    EXPECT_EQ(d.key, r.key);
  }
}

TEST(Kinds, NameAndNoticeKeys) {
  const char* names[] = {"kind.text",    "kind.markdown", "kind.svg",   "kind.image", "kind.pdf",
                         "kind.archive", "kind.office",   "kind.media", "kind.binary"};
  const char* notices[] = {"notice.binary",  "notice.binary", "notice.binary", "notice.binary", "notice.pdf",
                           "notice.archive", "notice.office", "notice.media",  "notice.binary"};
  // Goes through the nine kinds by number, so the arrays above must follow the order of the enum.
  // Only 0 to 2 may be editable.
  for (int k = 0; k < 9; k++) {
    EXPECT_EQ(nameKey(fileKind(k)), names[k]);
    EXPECT_EQ(noticeKey(fileKind(k)), notices[k]);
    EXPECT_EQ(editable(fileKind(k)), k <= 2);
  }
  // The enum has int as its fixed underlying type, so these casts are well defined and such values
  // must fall back to the binary keys instead of reading outside the array.
  EXPECT_EQ(nameKey(fileKind(-1)), "kind.binary");
  EXPECT_EQ(nameKey(fileKind(42)), "kind.binary");
  EXPECT_EQ(noticeKey(fileKind(42)), "notice.binary");
  EXPECT_FALSE(editable(fileKind(42)));
}

TEST(Kinds, ExtensionTables) {
  // A second copy of the extension lists, to be changed together with those in extKind. It is the
  // reference for both extKind and textKind.
  const std::map<fileKind, std::vector<const char*>> table = {
      {fileKind::Markdown, {".md", ".mkd", ".mdown", ".markdown"}},
      {fileKind::SVG, {".svg"}},
      {fileKind::Image, {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".ico", ".tif", ".tiff", ".webp"}},
      {fileKind::PDF, {".pdf"}},
      {fileKind::Archive,
       {".zip", ".gz", ".xz", ".7z", ".bz2", ".tar", ".tgz", ".rar", ".jar", ".war", ".apk", ".whl",
        ".nupkg"}},
      {fileKind::Office,
       {".doc", ".docx", ".docm", ".xls", ".xlsx", ".xlsm", ".ppt", ".pptx", ".pptm", ".odt", ".ods", ".odp",
        ".rtf", ".vsdx"}},
      {fileKind::Media,
       {".mp3", ".mp4", ".m4a", ".m4v", ".wav", ".ogg", ".flac", ".mkv", ".mov", ".avi", ".wmv", ".webm"}},
  };
  for (const auto& [kind, exts] : table)
    for (const char* e : exts) {
      // The folder has a dot of its own and the name is in capitals, so this checks in one go that
      // only the last component counts and that case does not: "DIR.X/NAME.PNG" is an image.
      std::string upper = std::string("dir.x/NAME") + e;
      for (char& c : upper) c = char(std::toupper(c));
      EXPECT_EQ(extKind(std::string("f") + e), kind) << e;
      EXPECT_EQ(extKind(upper), kind) << upper;  // compared in lower case
      // Markdown and SVG are the only kinds here that text can have besides Text itself, so text
      // content in a file named f.png or f.zip stays plain text.
      fileKind text = kind == fileKind::Markdown || kind == fileKind::SVG ? kind : fileKind::Text;
      EXPECT_EQ(textKind(std::string("f") + e), text) << e;
    }
  // Names without a known extension: none at all, a bare dot, an unknown one, a known one on the
  // folder or before the last dot, and a name that is all extension.
  for (const char* n : {"", "Makefile", "x.", "a.go", "dir.md/x", "x.md.bak", ".bashrc"}) {
    EXPECT_EQ(extKind(n), fileKind::Binary) << n;
    EXPECT_EQ(textKind(n), fileKind::Text) << n;
  }
  EXPECT_EQ(textKind(".md"), fileKind::Markdown);  // the name is all extension
  EXPECT_TRUE(hasTextBOM("\xef\xbb\xbf"));
  // Part of a mark is not a mark: two of the three UTF-8 bytes, or FF alone below, do not count.
  EXPECT_FALSE(hasTextBOM("\xef\xbb"));
  EXPECT_TRUE(hasTextBOM("\xfe\xff"));
  EXPECT_FALSE(hasTextBOM("\xff"));
}

// The kind a MIME type names, or none when the type says nothing about our rows.
std::optional<fileKind> mimeKind(const std::string& m) {
  if (m.starts_with("image/")) return fileKind::Image;
  // Ogg has a type outside audio/ and video/, so it is named by itself.
  if (m.starts_with("audio/") || m.starts_with("video/") || m == "application/ogg") return fileKind::Media;
  if (m == "application/pdf") return fileKind::PDF;
  if (m == "application/zip" || m == "application/gzip" || m == "application/x-7z-compressed" ||
      m == "application/x-rar" || m == "application/vnd.rar")
    return fileKind::Archive;
  if (m == "application/x-ole-storage" || m == "application/CDFV2" || m == "application/msword" ||
      m.starts_with("application/vnd.ms-") || m.starts_with("application/vnd.openxmlformats"))
    return fileKind::Office;
  // Some formats are listed under more than one name, because the type that `file` prints for them
  // depends on its version and on how the program was linked.
  if (m == "application/x-executable" || m == "application/x-pie-executable" ||
      m == "application/x-sharedlib" || m == "application/vnd.sqlite3" || m == "application/x-sqlite3" ||
      m == "application/x-java-applet" || m == "application/wasm" || m.starts_with("font/") ||
      m == "application/x-dosexec")
    return fileKind::Binary;
  // A type with no kind is neither compared nor counted in AgreesWithFile, so its final count
  // fails; a new name printed by `file` has to be added above.
  return std::nullopt;
}

std::vector<std::string> fileSays(const std::string& flag, const std::vector<fs::path>& paths) {
  // "-b" leaves out the file name, so each line is only the verdict, and the lines come in the
  // order of the paths. Callers pair the two by index.
  std::string cmd = "file " + flag + " -b";
  // The quotes let a path hold spaces, but not a single quote. All paths go into one command, so
  // `file` is started once for the whole list.
  for (const auto& p : paths) cmd += " '" + p.string() + "'";
  std::stringstream out(testing::runOutput(cmd));
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  return lines;
}

// Samples of every row: made by real tools where there is one, headers otherwise.
std::vector<fs::path> makeSamples(const scratchDir& ws) {
  const fs::path& d = ws.path();
  ws.write("plain.txt", "hello\n");
  // "-k" keeps plain.txt beside its compressed copy. The ELF sample is the system's own `true`,
  // and the table is created and committed so that the database file is really written.
  std::string cmds =
      "cd '" + d.string() + "' && gzip -k plain.txt && cp \"$(which true)\" true.elf && " +
      "python3 -c \"import zipfile, sqlite3\n"
      "z = zipfile.ZipFile('a.zip', 'w'); z.writestr('x.txt', 'x' * 100); z.close()\n"
      "c = sqlite3.connect('db.sqlite'); c.execute('create table t(x)'); c.commit(); c.close()\"";
  // EXPECT, not ASSERT, because an ASSERT returns without a value and so works only in a void
  // function. After a failure the samples that could not be made are still in the returned list.
  EXPECT_EQ(std::system(cmds.c_str()), 0);
  // From here on the samples are only headers with some filling, enough to be recognised but not
  // to be opened. Those with 00 bytes in a literal are given a length, which must be changed
  // together with the literal.
  auto png = unhex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52 00 00 00 01 00 00 00 01 08 02 00 00 00 ");
  ws.write("x.png", png + std::string(16, '\0'));
  ws.write("x.jpg",
           unhex("FF D8 FF E0 00 10 4A 46 49 46 00 01 01 00 00 01 00 01 00 00 ") + std::string(16, '\0'));
  ws.write("x.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + std::string(16, '\0'));
  ws.write("x.webp", std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + std::string(24, '\0'));
  ws.write("x.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n" + std::string(4, '\0'));
  ws.write("x.7z", unhex("37 7A BC AF 27 1C 00 04 ") + std::string(24, '\0'));
  ws.write("x.rar", unhex("52 61 72 21 1A 07 00 CF 90 73 00 00 0D 00 00 00 00 00 00 00 "));
  ws.write("x.ogg",
           std::string("OggS\0\x02", 6) + std::string(22, '\0') + "\x01vorbis" + std::string(16, '\0'));
  ws.write("x.flac", std::string("fLaC\0\0\0\x22", 8) + std::string(34, '\0'));
  ws.write("x.mkv",
           unhex("1A 45 DF A3 9F 42 86 81 01 42 F7 81 01 42 82 88 ") + "matroska" + std::string(8, '\0'));
  ws.write("x.mp4", std::string("\0\0\0\x18"
                                "ftypisom\0\0\x02\0isomiso2",
                                24) +
                        std::string(8, '\0'));
  ws.write("x.class", unhex("CA FE BA BE 00 00 00 34 00 10 ") + std::string(8, '\0'));
  ws.write("x.wasm", std::string("\0asm\x01\0\0\0", 8));
  ws.write("x.woff", std::string("wOFF\0\x01\0\0", 8) + std::string(40, '\0'));
  ws.write("x.woff2", std::string("wOF2\0\x01\0\0", 8) + std::string(40, '\0'));
  ws.write("x.bmp",
           unhex("42 4D 3A 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 01 00 00 00 01 00 00 00 01 00 18 00 "
                 "00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF 00 "));
  ws.write("x.exe", std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0", 16) + std::string(48, '\0'));
  ws.write("x.ole", unhex("D0 CF 11 E0 A1 B1 1A E1 ") + std::string(504, '\0'));
  std::vector<fs::path> out;
  // This order is also the order of the verdicts. plain.txt is left out, since it is text and has
  // no signature.
  for (const char* n :
       {"plain.txt.gz", "true.elf", "a.zip",   "db.sqlite", "x.png",  "x.jpg", "x.gif", "x.webp",
        "x.pdf",        "x.7z",     "x.rar",   "x.ogg",     "x.flac", "x.mkv", "x.mp4", "x.class",
        "x.wasm",       "x.woff",   "x.woff2", "x.bmp",     "x.exe",  "x.ole"})
    out.push_back(d / n);
  return out;
}

TEST(DetectFile, AgreesWithFile) {
  if (!testing::havePeer("file") || !testing::havePeer("gzip") || !testing::havePeer("python3"))
    GTEST_SKIP() << "file, gzip or python3 is not installed";
  scratchDir ws;
  auto samples = makeSamples(ws);
  auto mimes = fileSays("--mime-type", samples);
  auto encodings = fileSays("--mime-encoding", samples);
  // A missing or extra line would pair verdicts with the wrong samples, so the test stops here
  // instead of reporting misleading differences.
  ASSERT_EQ(mimes.size(), samples.size());
  ASSERT_EQ(encodings.size(), samples.size());
  int agreed = 0;
  for (size_t i = 0; i < samples.size(); i++) {
    std::string content = testing::readFile(samples[i]);
    detected d = detectFile(samples[i].filename().string(), content);
    SCOPED_TRACE(samples[i].filename().string() + " is " + mimes[i]);
    // The names carry fitting extensions, so x.png would be an image even without its row. Only an
    // answer from a signature has a key, which proves that the content was recognised.
    EXPECT_FALSE(d.key.empty());
    // Counts the samples whose type could be translated, whether or not the kinds agree; a wrong
    // kind fails on its own line.
    if (auto k = mimeKind(mimes[i])) {
      EXPECT_EQ(d.kind, *k);
      agreed++;
    }
    // Checks the rule behind the text test against `file`: content with a 00 byte and no
    // byte-order mark is binary there too. It is asked in this direction only, as binary content
    // need not hold a 00 byte.
    if (content.find('\0') != std::string::npos && !hasTextBOM(content)) {
      EXPECT_EQ(encodings[i], "binary");
    }
  }
  // Every row's sample is one `file` knows.
  EXPECT_EQ(agreed, int(samples.size()));
}

// Looks for false alarms on real text. kinds.cpp is among the files: it writes the signature bytes
// as escapes, so its own content is plain text.
TEST(DetectFile, SourceFilesAreTextForFileToo) {
  if (!testing::havePeer("file")) GTEST_SKIP() << "file is not installed";
  std::vector<fs::path> sources;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(KESTRAVA_SOURCE_DIR) / "src"))
    if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
      sources.push_back(e.path());
  // Guards against a wrong source folder, with which the loop below would pass by checking little
  // or nothing.
  ASSERT_GT(sources.size(), 50u);
  auto encodings = fileSays("--mime-encoding", sources);
  ASSERT_EQ(encodings.size(), sources.size());
  for (size_t i = 0; i < sources.size(); i++) {
    SCOPED_TRACE(sources[i].string());
    EXPECT_NE(encodings[i], "binary");
    // Fails if a source begins with a strong signature, has a 00 byte in its first 8192 bytes, or
    // has too many control bytes there. Letters outside ASCII, such as the "ü" in the index test,
    // are fine, as bytes from 80 up are not counted.
    EXPECT_TRUE(editable(detectFile(sources[i].string(), testing::readFile(sources[i])).kind));
  }
}

}  // namespace
}  // namespace kestrava::files
