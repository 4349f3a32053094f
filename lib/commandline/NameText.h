// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for every name that comes from outside the program and is
// kept on its records: an operator, a station, a serial number, who approves
// a plan, and a plan's name, version, part number and serial pattern. Such a
// name is shown on terminals, in spreadsheets, certificates and messages, so
// it must read the same everywhere: printable characters only, within a
// length.
#pragma once

#include <QString>

// An operator, a station, a serial number, a plan's version, who approves a
// plan.
constexpr qsizetype kLongestName = 64;
// A plan's name, part number and serial pattern.
constexpr qsizetype kLongestTitle = 200;

// Letters, marks, digits, punctuation, symbols and the plain space; not a
// control (C0, DEL, C1, NUL), a format character (the bidirectional marks,
// embeddings, overrides and isolates among them), a line or paragraph
// separator, another kind of space, a private or unassigned code point, nor
// half a surrogate pair.
bool isPrintableInName(char32_t code);

// Why text is no name, in one line that calls it `field` ("--station", "the
// serial number"): empty, longer than `longest` characters, beginning or
// ending with a blank, or holding a character that is not printable (named
// by its code point, never shown). Empty when text is a name.
QString nameProblem(const QString& field, const QString& text, qsizetype longest);
