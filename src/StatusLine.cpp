// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>

namespace {

const QString kClauseEnd = QStringLiteral("; ");

}  // namespace

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent), m_line(new QLabel(this)), m_details(new QToolButton(this)) {
  // Names and messages come from outside the program (a port named in the
  // environment): never rendered as markup.
  m_line->setObjectName(QStringLiteral("Label18"));
  m_line->setTextFormat(Qt::PlainText);
  m_details->setObjectName(QStringLiteral("StatusDetails"));
  m_details->setText(QStringLiteral("Details..."));
  m_details->setAutoRaise(true);
  // Starts hidden to match the empty m_message; showMessage reveals it once a message is cut.
  m_details->hide();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Stretch 1 gives the text all spare width, leaving the button at the end.
  layout->addWidget(m_line, 1);
  layout->addWidget(m_details);
  connect(m_details, &QToolButton::clicked, this, &StatusLine::showDetails);
}

void StatusLine::showMessage(const QString& message) {
  // A repeated message leaves the label, tooltip and button untouched.
  if (message == m_message) {
    return;
  }
  m_message = message;
  // "Port busy; close it" gives 9, so the line reads "Port busy"; without a separator the result
  // is -1 and the message is shown whole.
  const qsizetype clauseEnd = message.indexOf(kClauseEnd);
  const bool shortened = clauseEnd >= 0;
  m_line->setText(shortened ? message.left(clauseEnd) : message);
  // The empty string clears a tooltip left by an earlier, longer message.
  m_line->setToolTip(shortened ? message : QString());
  m_details->setVisible(shortened);
}

void StatusLine::showDetails() {
  QMessageBox box(QMessageBox::Information, window()->windowTitle(), m_message, QMessageBox::Ok,
                  this);
  // The default, Qt::AutoText, would render text that looks like markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
