// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingFormats.h"

#include "CsvWriter.h"
#include "JsonWriter.h"
#include "TextWriter.h"

std::optional<ReadingFormat> readingFormatNamed(const QString& name) {
  if (name == QStringLiteral("text")) {
    return ReadingFormat::Text;
  }
  if (name == QStringLiteral("csv")) {
    return ReadingFormat::Csv;
  }
  if (name == QStringLiteral("jsonl") || name == QStringLiteral("json")) {
    return ReadingFormat::Json;
  }
  return std::nullopt;
}

// The text format shows the verdict rather than the band, which the person
// running it gave on the command line; its digits do not round across it.
std::unique_ptr<ReadingWriter> makeReadingWriter(ReadingFormat format, QIODevice& output,
                                                 const Limits& limits) {
  switch (format) {
    case ReadingFormat::Text:
      return std::make_unique<TextWriter>(output, limits);
    case ReadingFormat::Csv:
      return std::make_unique<CsvWriter>(output, limits);
    case ReadingFormat::Json:
      return std::make_unique<JsonWriter>(output, limits);
  }
  return nullptr;
}
