#pragma once
// The terminal panel's records: the shells offered and one session per terminal tab.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "term/terminal.h"

namespace kestrava::app {

// One of the three shells: its name and command line (empty when it was not found).
struct shellChoice {
  std::string Name;
  std::vector<std::string> Cmd;
};

// One terminal tab. Its terminal is absent until a start succeeded.
struct termSession {
  std::shared_ptr<term::Terminal> t;
  int64_t shell = 0;  // 0 to 2, into the shell list
  std::string state;  // "启动中…", "就绪", "不可用" or "已退出"
  std::string msg;    // why the terminal is not available, possibly several lines
  bool started = false;
  int64_t id = 0;     // keys the tab and its element
  int64_t gen = 0;    // counts restarts: an older start's terminal is closed, not shown

  // "Shell", "Bash" or "sh".
  std::string label() const;
};

// The three shells found on this machine: 0 the login shell, 1 bash, 2 sh, each with "-i".
std::vector<shellChoice> detectShells();
// "终端启动失败：" and the error's text.
std::string terminalErrorText(const Error& e);

}  // namespace kestrava::app
