#pragma once
// What a program prints, made safe for libvterm before it sees it: bytes that are no UTF-8
// become U+FFFD, a character cut off at the end of a read waits for the rest, and REP
// (CSI Ps b, repeat the preceding character) is written out as the repeated character,
// since the libvterm we use crashes or hangs on some of them. The result does not depend
// on how the program's output was cut into reads.
//
// Thread contract: none; one thread at a time.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::term {

// A mark libvterm puts on the character before it.
bool Combines(char32_t r);
// The bytes of the marks s starts with.
size_t LeadingMarks(std::string_view s);

class StreamGuard {
 public:
  // Appends to out what libvterm may be given for in.
  void Push(std::string_view in, std::string& out);

 private:
  enum class Mode : uint8_t { Ground, Esc, EscInter, Csi, CsiPass, String, StringEsc };
  void ground(std::string_view in, size_t& i, std::string& out);
  void csiByte(unsigned char b, std::string& out);
  void endCsi(unsigned char final, std::string& out);

  Mode mode_ = Mode::Ground;
  std::string pending_;  // the start of a character still missing bytes
  int need_ = 0;         // the bytes still missing
  std::string last_;     // the last printed character with its marks; empty: none to repeat
  std::string csi_;      // the control sequence read so far (held until its end)
  bool stringEnded_ = false, csiEndsString_ = false;  // an escape ended a string
  std::string inside_;   // control characters met inside it, which act at once
};

}  // namespace kestrava::term
