// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of text that the listing, the export and a record shown as text
// share.
#pragma once

#include <QString>
#include <optional>

#include "RunFilter.h"
#include "TestRecord.h"

enum class ResultsFormat { Text, Csv, Json };

// "text", "csv", "json"; none for anything else.
std::optional<ResultsFormat> resultsFormatNamed(const QString& name);

// A run's outcome, or "INCOMPLETE" for a run that never finished.
QString runOutcomeText(const std::optional<Outcome>& outcome);
// "engineering" for an engineering run, "simulated" for a simulated module,
// both joined by a comma, or empty.
QString runFlags(bool engineering, bool simulated);
// The shortest text that reads back as the same number; empty for none.
QString numberText(const std::optional<double>& value);
// A control byte's accepted values, "40|41"; empty for none.
QString expectedText(const std::vector<int>& expected);
// One text field of a CSV line: escaped as a message quotes it
// (MessageText.h), with an apostrophe before a first =, +, -, @, tab or CR,
// which a spreadsheet would take for a formula, and quoted when it holds a
// comma, a quote or a line end. Numbers are written as they are, so that a
// negative one stays a number.
QString csvField(const QString& text);
// JSON as QJsonDocument writes it, with what a terminal would act on or turn
// round (DEL, C1 controls, the line separators and the bidirectional
// characters that MessageText.h escapes) as \uNNNN escapes: the same data to
// a reader, but safe to print.
QByteArray jsonForTerminal(const QByteArray& json);
