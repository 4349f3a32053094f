// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkThread.h"

// Runs jobs in posting order through the event loop of an owned thread, by queued calls to an
// object moved onto it.
WorkThread::WorkThread(const QString& name) : m_context(new QObject) {
  m_thread.setObjectName(name);
  m_context->moveToThread(&m_thread);
  QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
  m_thread.start();
}

WorkThread::~WorkThread() {
  m_thread.quit();
  m_thread.wait();
}

void WorkThread::post(std::function<void()> job) {
  QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void WorkThread::atEnd(std::function<void()> job) {
  // Direct, because the event loop has stopped when finished is emitted, and a queued call would
  // not be run.
  QObject::connect(&m_thread, &QThread::finished, m_context, std::move(job), Qt::DirectConnection);
}

void postTo(QObject* receiver, std::function<void()> call) {
  QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}
