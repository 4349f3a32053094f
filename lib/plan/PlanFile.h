// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// A test plan file, TOML: read, checked whole before anything runs, and
// fingerprinted, since a plan is approved by its name, version and the
// SHA-256 of its bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "TestPlan.h"

struct PlanFile {
  TestPlan plan;
  // The file as written, kept with every run of it.
  QString text;
  // Lowercase hex of the file's bytes.
  QString sha256;
};

struct PlanRead {
  std::optional<PlanFile> file;
  // Without a file: one line, "FILE:LINE:COLUMN: message", or "FILE: message"
  // when the file could not be read at all.
  QString error;
};

// A plan file larger than this is refused unread.
constexpr qint64 kLargestPlanFile = 1024 * 1024;

PlanRead readPlanFile(const QString& path);
// The same for bytes already read; fileName only names them in messages.
PlanRead parsePlan(const QByteArray& bytes, const QString& fileName);
