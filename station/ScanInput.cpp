// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScanInput.h"

#include <QKeyEvent>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<ScanTerminator, const char*>, 3> kTerminatorNames{{
    {ScanTerminator::Enter, "Enter"},
    {ScanTerminator::Tab, "Tab"},
    {ScanTerminator::CrLf, "CR+LF"},
}};

// For CR+LF the CR alone completes the scan; key() then drops the LF that follows.
ScanKey keyEnding(ScanTerminator terminator) {
  return terminator == ScanTerminator::Tab ? ScanKey::Tab : ScanKey::Return;
}

bool isPrintable(const QString& text) {
  // Whole code points are tested, since half of a surrogate pair is not printable by itself. Empty
  // text, as from Shift pressed alone, is refused at the end.
  const QList<uint> characters = text.toUcs4();
  for (const uint c : characters) {
    if (!QChar::isPrint(c)) {
      return false;
    }
  }
  return !characters.isEmpty();
}

}  // namespace

QString scanTerminatorName(ScanTerminator terminator) {
  for (const auto& [value, name] : kTerminatorNames) {
    if (value == terminator) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

std::optional<ScanTerminator> scanTerminatorNamed(const QString& name) {
  for (const auto& [value, text] : kTerminatorNames) {
    if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

ScanKey scanKeyOf(const QKeyEvent& event) {
  // Shift is left out of the mask, so capital letters in a serial still count as text.
  const Qt::KeyboardModifiers commands =
      event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return commands ? ScanKey::Other : ScanKey::Return;
    case Qt::Key_Tab:
      return commands ? ScanKey::Other : ScanKey::Tab;
    case Qt::Key_J:
      if (commands == Qt::ControlModifier) {
        return ScanKey::LineFeed;
      }
      break;
    default:
      break;
  }
  // Catches a line feed that arrives as text under some other key code.
  if (event.text() == QLatin1String("\n")) {
    return ScanKey::LineFeed;
  }
  return !commands && isPrintable(event.text()) ? ScanKey::Text : ScanKey::Other;
}

QString scanKeyName(ScanKey key) {
  switch (key) {
    case ScanKey::Return:
      return QStringLiteral("Enter");
    case ScanKey::Tab:
      return QStringLiteral("Tab");
    case ScanKey::LineFeed:
      return QStringLiteral("LF");
    case ScanKey::Text:
    case ScanKey::Other:
      break;
  }
  return {};
}

ScanStep ScanInput::key(ScanKey key, const QString& text, bool running) {
  if (key == ScanKey::Other) {
    return ScanStep::Pass;
  }
  // The exchange stands first so that the flag is cleared by whichever scan key comes next: a
  // character right after the CR starts a new scan, and a later Enter is not swallowed.
  if (std::exchange(m_afterCr, false) && (key == ScanKey::LineFeed || key == ScanKey::Return)) {
    return ScanStep::Drop;
  }
  const bool ends = key != ScanKey::Text;
  // Set before the refusal is handled, so the LF after a refused scan's CR is dropped too.
  m_afterCr = key == ScanKey::Return && m_terminator == ScanTerminator::CrLf;
  // m_refusing outlasts the run. If "A" comes during a run that then ends, "B" and Enter are still
  // refused: RefusalBegins, Refused, RefusalEnds, with "AB" kept.
  if (running || m_refusing) {
    const bool begins = !m_refusing;
    if (begins) {
      m_refused.clear();
    }
    if (!ends) {
      m_refused += text;
    }
    m_refusing = !ends;
    if (begins) {
      return ScanStep::RefusalBegins;
    }
    return ends ? ScanStep::RefusalEnds : ScanStep::Refused;
  }
  if (!ends) {
    return ScanStep::Type;
  }
  return key == keyEnding(m_terminator) ? ScanStep::Take : ScanStep::WrongEnd;
}
