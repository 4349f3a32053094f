// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanNesting.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A byte that starts a character rather than continuing one in UTF-8.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Reads the text once, as far as brackets, keys, strings and comments go.
class NestingScan {
 public:
  explicit NestingScan(std::string_view text) : m_text(text) {}

  std::optional<NestingMistake> run() {
    while (m_at < m_text.size() && !m_mistake) {
      step(m_text[m_at]);
    }
    return m_mistake;
  }

 private:
  // What an open bracket is: a table's header, a list, an inline table.
  enum class Bracket { Header, List, Table };
  struct Frame {
    Bracket bracket;
    // The levels it adds: one, and those of the dotted key it is the value of.
    int levels;
  };

  void step(char c) {
    if (c == '\n') {
      newLine();
      return;
    }
    if (c == '#') {
      skipComment();
      return;
    }
    if (c == '"' || c == '\'') {
      skipString(c);
      return;
    }
    switch (c) {
      case '[':
        openSquare();
        break;
      case '{':
        open(Bracket::Table);
        startKey();
        break;
      case ']':
        close(Bracket::List);
        break;
      case '}':
        close(Bracket::Table);
        break;
      case ',':
        comma();
        break;
      case '=':
        m_valueKeyDots = m_keyDots;
        m_inKey = false;
        break;
      default:
        keyCharacter(c);
        break;
    }
    if (!isBlank(c)) {
      m_lineStart = false;
    }
    advance();
  }

  void keyCharacter(char c) {
    if (!m_inKey || isBlank(c)) {
      return;
    }
    if (c == '.') {
      ++m_keyDots;
      checkDepth(m_keyDots + 1);
    }
    countKeyCharacter(c);
  }

  void advance() {
    if (startsCharacter(m_text[m_at])) {
      ++m_column;
    }
    ++m_at;
  }

  Bracket top() const { return m_frames.empty() ? Bracket::Header : m_frames.back().bracket; }

  // Past a line end, in a string or not.
  void nextLine() {
    ++m_at;
    ++m_line;
    m_column = 0;
  }

  void newLine() {
    nextLine();
    m_lineStart = true;
    m_valueKeyDots = 0;
    // A list may go on over lines; anything else starts a key.
    if (m_frames.empty() || top() != Bracket::List) {
      startKey();
    } else {
      m_inKey = false;
    }
  }

  void startKey() {
    m_inKey = true;
    m_keyDots = 0;
    m_keyLength = 0;
  }

  void openSquare() {
    if (m_frames.empty() && m_lineStart) {
      // [table] or [[array of tables]]: a key follows, no value.
      if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '[') {
        advance();
      }
      m_frames.push_back({Bracket::Header, 0});
      startKey();
      return;
    }
    open(Bracket::List);
    m_inKey = false;
  }

  void open(Bracket bracket) {
    m_frames.push_back({bracket, 1 + m_valueKeyDots});
    m_levels += m_frames.back().levels;
    m_valueKeyDots = 0;
    checkDepth(0);
  }

  void close(Bracket bracket) {
    if (m_frames.empty()) {
      return;
    }
    if (top() == Bracket::Header) {
      if (bracket == Bracket::List && m_at + 1 < m_text.size() && m_text[m_at + 1] == ']') {
        advance();
      }
    } else if (top() != bracket) {
      return;
    }
    m_levels -= m_frames.back().levels;
    m_frames.pop_back();
    m_inKey = false;
  }

  void comma() {
    m_valueKeyDots = 0;
    if (!m_frames.empty() && top() == Bracket::Table) {
      startKey();
    }
  }

  void checkDepth(int keyLevels) {
    if (!m_mistake && m_levels + keyLevels > kDeepestPlanNesting) {
      fail(QStringLiteral("the plan nests deeper than %1 levels (tables, lists and the parts of "
                          "dotted keys)")
               .arg(kDeepestPlanNesting));
    }
  }

  void countKeyCharacter(char c) {
    if (startsCharacter(c) && ++m_keyLength > kLongestPlanKey && !m_mistake) {
      fail(QStringLiteral("a key longer than %1 characters").arg(kLongestPlanKey));
    }
  }

  void fail(const QString& message) { m_mistake = NestingMistake{m_line, m_column + 1, message}; }

  void skipComment() {
    while (m_at < m_text.size() && m_text[m_at] != '\n') {
      advance();
    }
  }

  // A string, basic or literal, on one line or over several; a key's counts
  // towards its length.
  void skipString(char quote) {
    const bool multiLine = m_text.substr(m_at, 3) == std::string(3, quote);
    m_lineStart = false;
    const size_t delimiter = multiLine ? 3 : 1;
    for (size_t i = 0; i < delimiter; ++i) {
      advance();
    }
    while (m_at < m_text.size() && !m_mistake) {
      const char c = m_text[m_at];
      if (c == quote) {
        if (closes(quote, delimiter)) {
          return;
        }
        continue;
      }
      if (c == '\n' && !multiLine) {
        return;
      }
      if (c == '\\' && quote == '"' && m_at + 1 < m_text.size()) {
        advance();
      }
      if (m_text[m_at] == '\n') {
        nextLine();
        continue;
      }
      if (m_inKey) {
        countKeyCharacter(m_text[m_at]);
      }
      advance();
    }
  }

  // At a quote in a string: steps past the closing delimiter when it is
  // one. A multi-line string may end in one or two quotes of its own
  // before its three.
  bool closes(char quote, size_t delimiter) {
    size_t run = 0;
    while (m_at + run < m_text.size() && m_text[m_at + run] == quote) {
      ++run;
    }
    if (run < delimiter) {
      advance();
      return false;
    }
    const size_t taken = delimiter == 1 ? 1 : std::min<size_t>(run, 5);
    for (size_t i = 0; i < taken; ++i) {
      advance();
    }
    return true;
  }

  std::string_view m_text;
  size_t m_at = 0;
  int m_line = 1;
  int m_column = 0;
  bool m_lineStart = true;
  std::vector<Frame> m_frames;
  int m_levels = 0;
  bool m_inKey = true;
  int m_keyDots = 0;
  int m_keyLength = 0;
  // The dots of the key whose value comes next.
  int m_valueKeyDots = 0;
  std::optional<NestingMistake> m_mistake;
};

}  // namespace

std::optional<NestingMistake> planNestingMistake(std::string_view text) {
  return NestingScan(text).run();
}
