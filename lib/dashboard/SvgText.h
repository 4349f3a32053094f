// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What the dashboard's pages write: text from the store escaped for HTML
// (htmlText, as the reports escape it: a serial full of markup shows as the
// characters it is; the pages quote every attribute with double quotes,
// which it escapes), and the plot library's SVG put inside a page.
#pragma once

#include <QByteArray>
#include <QString>

#include "PagedPdf.h"

// The SVG document as an element of a page: without the XML declaration,
// which has no place inside one.
QString inlineSvg(const QByteArray& document);
