// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's web server: read-only pages and their JSON over the
// results store, answered on the server's thread from what the store's
// thread reads. Every answer carries a Content-Security-Policy that lets a
// page load nothing from elsewhere; a request too long, a period too long or
// a date that is no date is refused with a page that says so.
#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <memory>

#include "StoreThread.h"

// The longest period a page reads at once.
constexpr int kLongestPeriodDays = 366;
// The longest request address taken.
constexpr int kLongestUrl = 2048;
// How long a page waits for the store, and how often a page that found it
// away tries again.
constexpr std::chrono::milliseconds kStoreDeadline{10000};
constexpr int kRetrySeconds = 10;

class DashboardServer {
 public:
  explicit DashboardServer(const DatabaseAddress& address);
  // The port listened on, or 0 when it cannot listen (the reason in
  // *error).
  quint16 listen(const QHostAddress& address, quint16 port, QString* error);

 private:
  void answer(const QHttpServerRequest& request, QHttpServerResponder&& responder);

  StoreThread m_store;
  QHttpServer m_server;
};
