// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PagedPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QUrl>

#include "MessageText.h"

namespace {

const QString kFontFamily = QStringLiteral("Liberation Sans");
constexpr int kResolution = 300;
constexpr double kMarginMm = 16;

// Across the page, faint, so that the text stays readable. Outlines, not
// text, so that text taken out of the PDF keeps its order; the banner at
// the top says the same in words.
void drawWatermarks(QPainter& painter, const QStringList& marks, const QRectF& page) {
  if (marks.isEmpty()) {
    return;
  }
  QFont font(kFontFamily);
  // In the writer's pixels, for the outline and its metrics alike.
  font.setPixelSize(kResolution * 54 / 72);
  font.setBold(true);
  const QFontMetricsF metrics(font);
  painter.save();
  painter.translate(page.center());
  painter.rotate(-50);
  for (qsizetype index = 0; index < marks.size(); ++index) {
    const double y = (static_cast<double>(index) - static_cast<double>(marks.size() - 1) / 2) *
                     metrics.height() * 1.3;
    QPainterPath path;
    path.addText(-metrics.horizontalAdvance(marks[index]) / 2, y + metrics.ascent() / 2, font,
                 marks[index]);
    painter.fillPath(path, QColor(0, 0, 0, 40));
  }
  painter.restore();
}

void drawFooter(QPainter& painter, const QRectF& footer, const QString& text, int page, int pages) {
  QFont font(kFontFamily);
  font.setPointSizeF(8);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawLine(footer.topLeft(), footer.topRight());
  painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("page %1 of %2").arg(page).arg(pages));
}

}  // namespace

QString htmlText(const QString& text) { return escapedForMessage(text).toHtmlEscaped(); }

QString htmlImage(QTextDocument& document, const QString& name, const QImage& image, double width) {
  document.addResource(QTextDocument::ImageResource, QUrl(name), image);
  // The document scales an image's size by the writer's resolution against
  // a screen's 96 dpi.
  const double shownWidth = width * 96 / kResolution;
  return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
      .arg(name)
      .arg(static_cast<int>(shownWidth))
      .arg(static_cast<int>(shownWidth * image.height() / image.width()));
}

bool writePagedPdf(QIODevice& output, const PagedPdf& pdf, const PagedHtml& html, QString* error) {
  QPdfWriter writer(&output);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                        QPageLayout::Millimeter);
  writer.setResolution(kResolution);
  writer.setTitle(pdf.title);
  writer.setCreator(QStringLiteral("dulo517"));

  // The page's printable area, in the writer's pixels; the footer takes
  // its last lines.
  const QRectF page(QPointF(0, 0), writer.pageLayout().paintRectPixels(kResolution).size());
  const double footerHeight = kResolution * 0.35;
  const QSizeF body(page.width(), page.height() - footerHeight);

  QTextDocument document;
  document.documentLayout()->setPaintDevice(&writer);
  QFont font(kFontFamily);
  font.setPointSizeF(10);
  document.setDefaultFont(font);
  document.setPageSize(body);
  document.setDocumentMargin(0);
  document.setHtml(html(document, body.width()));
  const int pages = document.pageCount();

  QPainter painter;
  if (!painter.begin(&writer)) {
    *error = QStringLiteral("cannot write the PDF");
    return false;
  }
  for (int index = 0; index < pages; ++index) {
    if (index > 0) {
      writer.newPage();
    }
    painter.save();
    // A hair inside the page, so that the next page's first line, whose
    // margin touches this page's edge, is not drawn here too, clipped away
    // but still in the PDF's text.
    const QRectF shown(0, index * body.height(), body.width(), body.height() - 2);
    painter.translate(0, -shown.top());
    document.drawContents(&painter, shown);
    painter.restore();
    drawWatermarks(painter, pdf.watermarks, page);
    drawFooter(painter,
               QRectF(0, page.height() - footerHeight * 0.6, page.width(), footerHeight * 0.6),
               pdf.footer, index + 1, pages);
  }
  if (!painter.end()) {
    *error = QStringLiteral("cannot write the PDF");
    return false;
  }
  return true;
}
