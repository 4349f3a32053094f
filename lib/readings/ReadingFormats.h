// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool's output formats by name, and a writer for each.
#pragma once

#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

#include "Reading.h"
#include "ReadingWriter.h"

// Json is JSON Lines: one object a line.
enum class ReadingFormat { Text, Csv, Json };

// "text", "csv" or "jsonl" (also "json"); nullopt for anything else.
std::optional<ReadingFormat> readingFormatNamed(const QString& name);

// The writer keeps a reference to the output, which must outlive it.
std::unique_ptr<ReadingWriter> makeReadingWriter(ReadingFormat format, QIODevice& output,
                                                 const Limits& limits);
