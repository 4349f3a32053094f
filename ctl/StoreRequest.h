// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the user asked of the results store: list, show or export runs, make
// its tables, print a run's certificate, approve a plan, list the approvals
// or revoke one. Plain data read off the command line.
#pragma once

#include <QString>

#include "DatabaseAddress.h"
#include "ResultsText.h"
#include "RunFilter.h"

enum class StoreCommand {
  List,
  Show,
  Export,
  Summary,
  Init,
  Sync,
  Report,
  LotReport,
  Approve,
  Approvals,
  Revoke
};

struct StoreRequest {
  StoreCommand command = StoreCommand::List;
  DatabaseAddress database;
  // List, Export, Summary and LotReport; Show and Approvals take the format
  // too.
  RunFilter filter;
  ResultsFormat format = ResultsFormat::Text;
  // Show and Report: a run id or a unique start of one.
  QString runId;
  // Report and LotReport: the PDF to write, which must not exist yet.
  QString outputPath;
  // LotReport and Summary: runs of unapproved plans and of the simulated module count
  // only when asked for.
  bool includeEngineering = false;
  bool includeSimulated = false;
  // Approve.
  QString planPath;
  // Approve and Revoke: who, as typed.
  QString approvedBy;
  // Report: who issues the certificate, as typed; empty: nobody named.
  QString issuedBy;
  // Revoke: the plan's name and version, and why.
  QString planName;
  QString planVersion;
  QString reason;
};
