// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's pages as HTML, and their figures as JSON: the same
// figures, from the same reads. Every text from the store is escaped; the
// pages load nothing but the dashboard's own style sheet and script, and
// read whole without the script.
#pragma once

#include <QJsonObject>
#include <QString>

#include "ControlChart.h"
#include "DashboardData.h"

// How a page was asked for: the period's query (since=...&until=...,
// percent-encoded, without the ?) that its links carry on.
struct PageContext {
  QString periodQuery;
  // The period as the user reads it.
  QString periodText;
  // What the period's form carries on besides its dates: plan, station,
  // include, as asked.
  QList<std::pair<QString, QString>> formFields;
};

QString linePageHtml(const LineView& line, const PageContext& context);
QJsonObject lineJson(const LineView& line);

QString unitPageHtml(const UnitView& unit);
QJsonObject unitJson(const UnitView& unit);

QString chartPageHtml(const ControlChart& chart, const PageContext& context);

// A page that says the store cannot be read now, and why (an address
// without a password), and reloads itself every `retrySeconds`.
QString storeAwayHtml(const QString& store, const QString& reason, int retrySeconds);
// A page for a request the dashboard refuses or cannot find.
QString errorPageHtml(int status, const QString& message);

// The style sheet, /style.css, and the script, /refresh.js, that reloads
// the line page's figures every minute in place.
QByteArray styleSheet();
QByteArray refreshScript();
// The pages' icon, /icon.svg: a trend line.
QByteArray iconSvg();
