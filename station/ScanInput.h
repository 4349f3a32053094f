// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The barcode scanner's keys, one at a time: a scan is its characters and
// then the station's terminator, taken whole or refused whole. A scan whose
// first key comes while a unit is under test is refused up to its
// terminator, even when the run has ended by then: a verdict never cuts a
// scan in two, and no tail of one becomes a serial of its own. The
// characters of a scan taken go into the serial field as they come; those of
// a scan refused are kept here, to be told.
#pragma once

#include <QString>
#include <optional>

class QKeyEvent;

// What the scanner sends after a serial: a setting of the station's. With
// CR+LF, the LF is Ctrl+J or a second Enter.
enum class ScanTerminator { Enter, Tab, CrLf };

// "Enter", "Tab", "CR+LF", as the settings file and the menu spell them.
QString scanTerminatorName(ScanTerminator terminator);
std::optional<ScanTerminator> scanTerminatorNamed(const QString& name);

enum class ScanKey { Text, Return, Tab, LineFeed, Other };

// Text: a printable character without Ctrl, Alt or Meta. Other: anything
// else that is no terminator (editing keys, shortcuts), not a scanner's.
ScanKey scanKeyOf(const QKeyEvent& event);
// "Enter", "Tab", "LF".
QString scanKeyName(ScanKey key);

enum class ScanStep {
  // Not a scan's key: it goes where it was going.
  Pass,
  // A character of the scan in the serial field.
  Type,
  // The station's terminator: the serial field holds the whole scan.
  Take,
  // A terminator other than the station's ended the scan.
  WrongEnd,
  // The LF of a CR+LF whose CR ended a scan.
  Drop,
  // The first key of a scan while a unit is under test; a terminator alone
  // begins and ends its refusal at once.
  RefusalBegins,
  Refused,
  // The terminator of a scan refused.
  RefusalEnds,
};

class ScanInput {
 public:
  explicit ScanInput(ScanTerminator terminator = ScanTerminator::Enter)
      : m_terminator(terminator) {}

  ScanTerminator terminator() const { return m_terminator; }
  void setTerminator(ScanTerminator terminator) { m_terminator = terminator; }

  // `text` is the key's text; `running` whether a unit is under test now.
  ScanStep key(ScanKey key, const QString& text, bool running);

  // The characters of the scan refused last.
  const QString& refused() const { return m_refused; }

 private:
  ScanTerminator m_terminator;
  bool m_refusing = false;
  bool m_afterCr = false;
  QString m_refused;
};
