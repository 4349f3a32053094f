// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// An A4 PDF of an HTML document, laid out page by page with QTextDocument
// onto a QPdfWriter, so that each page's footer can say "page n of N", and
// marks such as ENGINEERING RUN can be written across every page. No display
// is needed (the offscreen platform will do).
#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <functional>

struct PagedPdf {
  // The PDF's title, for a viewer's window.
  QString title;
  // The footer's left side; its right says "page n of N".
  QString footer;
  // Written large and faint across every page, one a line.
  QStringList watermarks;
};

// The HTML for a text width in the writer's pixels; it may add resources
// (pictures) to the document.
using PagedHtml = std::function<QString(QTextDocument& document, double width)>;

// Writes the PDF to `output`, open for writing. False, with *error, when it
// cannot.
bool writePagedPdf(QIODevice& output, const PagedPdf& pdf, const PagedHtml& html, QString* error);

// Text from a record as HTML: escaped as a message quotes it (MessageText.h),
// so that no control or bidirectional override reaches the page (a record may
// be older than the rule of names), then as HTML.
QString htmlText(const QString& text);

// An <img> of `image` the whole text's width, its picture added to the
// document under `name`.
QString htmlImage(QTextDocument& document, const QString& name, const QImage& image, double width);
