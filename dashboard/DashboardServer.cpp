// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DashboardServer.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

#include "CertificateFile.h"
#include "DashboardPages.h"
#include "RecordTime.h"
#include "SiteSettings.h"

namespace {

using Status = QHttpServerResponder::StatusCode;

// 64 bits wide because periods are multiplied by it: 25 days are already 2,160,000,000 ms, more
// than a 32-bit int holds.
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

const QByteArray kHtml = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kPdf = QByteArrayLiteral("application/pdf");

// What a page is about: the period and the kinds of runs counted.
struct PeriodAsked {
  LotQuery lot;
  // Carries the asked period on into the HTML pages; the JSON answers use only the query above.
  PageContext context;
};

// A mistake in what was asked: the status and the line that says why.
struct Refusal {
  Status status = Status::BadRequest;
  QString why;
};

// Turns the address's query into a lot query and its page context, or into the first mistake
// found. Later code may read filter.sinceMs without a check, since a period without a start never
// leaves here.
std::variant<PeriodAsked, Refusal> periodOf(const QUrlQuery& query) {
  PeriodAsked asked;
  RunFilter& filter = asked.lot.filter;
  const QString since = query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded);
  const QString until = query.queryItemValue(QStringLiteral("until"), QUrl::FullyDecoded);
  // No since means from local midnight today, so the bare address shows today's runs.
  filter.sinceMs = since.isEmpty() ? QDate::currentDate().startOfDay().toMSecsSinceEpoch()
                                   : localInstant(since, false);
  // A missing until stays unset and leaves the period open. The check below therefore looks at the
  // text as well: unset with text given is a date that could not be read.
  filter.untilMs = until.isEmpty() ? std::nullopt : localInstant(until, true);
  if (!filter.sinceMs || (!until.isEmpty() && !filter.untilMs)) {
    return Refusal{Status::BadRequest,
                   QStringLiteral("since and until are dates, YYYY-MM-DD or YYYY-MM-DDTHH:MM")};
  }
  // An open period is measured up to now. A since that lies in the future is therefore refused
  // even when no until was given.
  const int64_t end = filter.untilMs.value_or(QDateTime::currentMSecsSinceEpoch());
  if (end <= *filter.sinceMs) {
    return Refusal{Status::BadRequest, QStringLiteral("since is not before until")};
  }
  // A period of exactly the longest length still passes. With a fixed since and no until the
  // length grows with the clock, so an address accepted today can be refused later.
  if (end - *filter.sinceMs > kLongestPeriodDays * kDayMs) {
    return Refusal{Status::BadRequest, QStringLiteral("a period is at most %1 days; ask for a "
                                                      "shorter one, or use dulo517ctl report")
                                           .arg(kLongestPeriodDays)};
  }
  filter.planName = query.queryItemValue(QStringLiteral("plan"), QUrl::FullyDecoded);
  filter.station = query.queryItemValue(QStringLiteral("station"), QUrl::FullyDecoded);
  // Empty parts are dropped: "engineering,,simulated" gives two kinds, and a missing include gives
  // none, which leaves both flags as they were. One unknown kind refuses the whole request.
  const QStringList kinds = query.queryItemValue(QStringLiteral("include"), QUrl::FullyDecoded)
                                .split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& kind : kinds) {
    if (kind == QStringLiteral("engineering")) {
      asked.lot.includeEngineering = true;
    } else if (kind == QStringLiteral("simulated")) {
      asked.lot.includeSimulated = true;
    } else {
      return Refusal{Status::BadRequest,
                     QStringLiteral("include takes engineering, simulated or both")};
    }
  }
  // Rebuilds the query from the known keys alone, so anything else in the address is not passed
  // on. The values are copied still encoded: a plan called "A&B" stays "A%26B" and does not break
  // into two items.
  QUrlQuery carried;
  for (const char* key : {"since", "until", "plan", "station", "include"}) {
    const QString name = QLatin1String(key);
    if (query.hasQueryItem(name)) {
      carried.addQueryItem(name, query.queryItemValue(name, QUrl::FullyEncoded));
      // The two dates go into the carried query only; the other keys are also kept decoded, as
      // name and value pairs for the form.
      if (name != QStringLiteral("since") && name != QStringLiteral("until")) {
        asked.context.formFields.append({name, query.queryItemValue(name, QUrl::FullyDecoded)});
      }
    }
  }
  asked.context.periodQuery = carried.toString(QUrl::FullyEncoded);
  asked.context.periodText =
      QStringLiteral("runs from %1 %2")
          .arg(localTimeReadable(*filter.sinceMs),
               filter.untilMs ? QStringLiteral("until before ") + localTimeReadable(*filter.untilMs)
                              : QStringLiteral("on"));
  return asked;
}

// Put on every answer by respond() in answer(), so a branch adds only what is its own. The policy
// lets scripts and styles come from this server's own addresses and not from inside the page,
// which is why style.css and refresh.js are served as separate paths. Images may also be data:
// URLs. no-store keeps browsers from showing old results out of their cache.
QHttpServerResponse withHeaders(QHttpServerResponse response) {
  response.setHeader("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data:; base-uri 'none'; "
                     "form-action 'self'; frame-ancestors 'none'");
  response.setHeader("X-Content-Type-Options", "nosniff");
  response.setHeader("Referrer-Policy", "no-referrer");
  response.setHeader("Cache-Control", "no-store");
  return response;
}

QHttpServerResponse htmlResponse(const QString& html, Status status = Status::Ok) {
  return QHttpServerResponse(kHtml, html.toUtf8(), status);
}

QHttpServerResponse jsonResponse(const QJsonObject& json) {
  return QHttpServerResponse(kJson, QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// The same status and reason either way: an object with an "error" key for the API, an error page
// for a browser.
QHttpServerResponse refused(const Refusal& refusal, bool api) {
  if (api) {
    return QHttpServerResponse(QJsonObject{{"error", refusal.why}}, refusal.status);
  }
  return htmlResponse(errorPageHtml(static_cast<int>(refusal.status), refusal.why), refusal.status);
}

// Answers 503 with Retry-After in both forms; the page is given the same number of seconds as the
// header.
QHttpServerResponse storeAway(const QString& store, const QString& why, bool api) {
  if (api) {
    QHttpServerResponse response(QJsonObject{{"error", why}}, Status::ServiceUnavailable);
    response.setHeader("Retry-After", QByteArray::number(kRetrySeconds));
    return response;
  }
  QHttpServerResponse response =
      htmlResponse(storeAwayHtml(store, why, kRetrySeconds), Status::ServiceUnavailable);
  response.setHeader("Retry-After", QByteArray::number(kRetrySeconds));
  return response;
}

// The path's parts, each percent-decoded: a serial may hold a slash.
QStringList pathParts(const QUrl& url) {
  QStringList parts;
  // Split first, decode after: "/unit/AB%2F12" gives "unit" and "AB/12", where decoding first
  // would give three parts. Empty parts are skipped, so "/" gives an empty list and a trailing
  // slash changes nothing.
  for (const QString& part :
       url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    parts.append(QUrl::fromPercentEncoding(part.toUtf8()));
  }
  return parts;
}

}  // namespace

DashboardServer::DashboardServer(const DatabaseAddress& address)
    : m_store(address, kStoreDeadline) {
  // No routes are registered, so every request arrives at this handler and answer() does the
  // routing. The handler holds `this`, so the object must stay where it is while the server runs.
  m_server.setMissingHandler(
      [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        answer(request, std::move(responder));
      });
}

// Gives the port really bound, which differs from the one asked for when that is 0 and the system
// picks one. 0 means failure; only then is *error written, so it must not be null.
quint16 DashboardServer::listen(const QHostAddress& address, quint16 port, QString* error) {
  const quint16 listening = m_server.listen(address, port);
  if (listening == 0) {
    *error = QStringLiteral("cannot listen on %1 port %2: %3")
                 .arg(address.toString(), QString::number(port),
                      m_server.servers().isEmpty() ? QStringLiteral("address in use or not here")
                                                   : m_server.servers().first()->errorString());
  }
  return listening;
}

// Picks the branch by the path's parts. A leading "api" is taken off first, so a page and its JSON
// share one branch and differ only in how the result is written. respond() moves the responder
// away and can be used once, hence each branch returns right after it.
void DashboardServer::answer(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
  const auto respond = [&](QHttpServerResponse response) {
    withHeaders(std::move(response)).write(std::move(responder));
  };
  // HEAD takes the same way as GET. These refusals come before the path is looked at, so they are
  // HTML even for an API address.
  if (request.method() != QHttpServerRequest::Method::Get &&
      request.method() != QHttpServerRequest::Method::Head) {
    respond(refused({Status::MethodNotAllowed, QStringLiteral("the dashboard only reads")}, false));
    return;
  }
  if (request.url().toEncoded().size() > kLongestUrl) {
    respond(refused({Status::UriTooLong, QStringLiteral("the address is too long")}, false));
    return;
  }
  QStringList parts = pathParts(request.url());
  const bool api = !parts.isEmpty() && parts.first() == QStringLiteral("api");
  if (api) {
    parts.removeFirst();
  }
  const QString store = m_store.address().display();
  QString away;
  // Called only by the branches that take a period, so a bad since in the query does not spoil a
  // unit's page or a certificate.
  const auto period = [&]() { return periodOf(request.query()); };

  if (!api && parts == QStringList{QStringLiteral("style.css")}) {
    respond(QHttpServerResponse("text/css; charset=utf-8", styleSheet()));
    return;
  }
  // A browser asks for /favicon.ico where no page names an icon (a PDF).
  if (!api && parts.size() == 1 &&
      (parts.first() == QStringLiteral("icon.svg") ||
       parts.first() == QStringLiteral("favicon.ico"))) {
    respond(QHttpServerResponse("image/svg+xml", iconSvg()));
    return;
  }
  if (!api && parts == QStringList{QStringLiteral("refresh.js")}) {
    respond(QHttpServerResponse("text/javascript; charset=utf-8", refreshScript()));
    return;
  }
  // "/" is the line's page and "/api/line" its JSON; "/api" alone also lands here, with no parts
  // left. "/line" without the prefix does not.
  if (parts.isEmpty() || (api && parts == QStringList{QStringLiteral("line")})) {
    const auto asked = period();
    if (const auto* refusal = std::get_if<Refusal>(&asked)) {
      respond(refused(*refusal, api));
      return;
    }
    const PeriodAsked& p = std::get<PeriodAsked>(asked);
    // The query is copied into the callback. An empty result means the store gave no answer, and
    // `away` then holds the reason shown with the 503.
    const auto line = m_store.ask<LineView>(
        [query = p.lot](ResultsStore& s) {
          return readLine(s, query, QDateTime::currentMSecsSinceEpoch());
        },
        &away);
    if (!line) {
      respond(storeAway(store, away, api));
    } else {
      respond(api ? jsonResponse(lineJson(*line)) : htmlResponse(linePageHtml(*line, p.context)));
    }
    return;
  }
  if (parts.size() == 2 && parts.first() == QStringLiteral("unit")) {
    const auto unit = m_store.ask<UnitView>(
        [serial = parts.at(1)](ResultsStore& s) { return readUnit(s, serial); }, &away);
    if (!unit) {
      respond(storeAway(store, away, api));
    } else if (unit->runs.empty()) {
      respond(refused({Status::NotFound, QStringLiteral("no run of that serial")}, api));
    } else {
      respond(api ? jsonResponse(unitJson(*unit)) : htmlResponse(unitPageHtml(*unit)));
    }
    return;
  }
  // Plan and measurement name are one part each; a slash inside either has to come as %2F, or the
  // count is no longer three and the path matches nothing.
  if (parts.size() == 3 && parts.first() == QStringLiteral("chart")) {
    const auto asked = period();
    if (const auto* refusal = std::get_if<Refusal>(&asked)) {
      respond(refused(*refusal, api));
      return;
    }
    const PeriodAsked& p = std::get<PeriodAsked>(asked);
    const auto chart = m_store.ask<ControlChart>(
        [query = p.lot, plan = parts.at(1), name = parts.at(2)](ResultsStore& s) {
          // A lot that could not be read is passed on as an empty optional and ends as a 503,
          // while a chart without points becomes a 404 below.
          const auto lot = readLot(s, query, QDateTime::currentMSecsSinceEpoch(), name);
          return lot ? std::optional(controlChart(*lot, plan, name)) : std::nullopt;
        },
        &away);
    if (!chart) {
      respond(storeAway(store, away, api));
    } else if (chart->points.empty()) {
      respond(refused({Status::NotFound, QStringLiteral("no value of that measurement")}, api));
    } else {
      respond(api ? jsonResponse(chartJson(*chart))
                  : htmlResponse(chartPageHtml(*chart, p.context)));
    }
    return;
  }
  if (!api && parts.size() == 2 && parts.first() == QStringLiteral("certificate") &&
      parts.at(1).endsWith(QStringLiteral(".pdf"))) {
    // Takes off ".pdf": "ab12.pdf" asks for run "ab12".
    const QString runId = parts.at(1).chopped(4);
    // A missing run or issue is no outage: told apart by what is empty.
    const auto pdf = m_store.ask<std::pair<QByteArray, QString>>(
        [runId, site = readSiteSettings().settings](
            ResultsStore& s) -> std::optional<std::pair<QByteArray, QString>> {
          const auto record = s.loadRun(runId);
          if (!record) {
            return std::pair{QByteArray(), s.lastError()};
          }
          // Written to memory first, so a certificate that fails halfway is answered with its
          // error and no part of a PDF is sent.
          QBuffer buffer;
          buffer.open(QIODevice::WriteOnly);
          QString error;
          if (!writeIssuedCertificate(s, *record, site, buffer, &error)) {
            return std::pair{QByteArray(), error};
          }
          return std::pair{buffer.data(), QString()};
        },
        &away);
    if (!pdf) {
      respond(storeAway(store, away, false));
    } else if (pdf->first.isEmpty()) {
      respond(refused({Status::NotFound, pdf->second}, false));
    } else {
      // The name holds nothing but letters, digits and dashes, whatever
      // the address held.
      const QString name =
          reportNumber(runId).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
      QHttpServerResponse response(kPdf, pdf->first);
      // With the name cut down to those characters no quote can end the file name early, and
      // toLatin1 loses nothing.
      response.setHeader("Content-Disposition",
                         QStringLiteral("attachment; filename=\"%1.pdf\"").arg(name).toLatin1());
      respond(std::move(response));
    }
    return;
  }
  if (!api && parts == QStringList{QStringLiteral("report"), QStringLiteral("lot.pdf")}) {
    const auto asked = period();
    if (const auto* refusal = std::get_if<Refusal>(&asked)) {
      respond(refused(*refusal, false));
      return;
    }
    // Three results are told apart: no value when the store did not deliver the lot (503), empty
    // bytes when the PDF could not be written (500), otherwise the report.
    const auto pdf = m_store.ask<QByteArray>(
        [query = std::get<PeriodAsked>(asked).lot](ResultsStore& s) -> std::optional<QByteArray> {
          const auto lot = readLot(s, query, QDateTime::currentMSecsSinceEpoch());
          if (!lot) {
            return std::nullopt;
          }
          QBuffer buffer;
          buffer.open(QIODevice::WriteOnly);
          QString error;
          // An empty answer: the report could not be made.
          return writeLotReport(*lot, buffer, &error) ? buffer.data() : QByteArray();
        },
        &away);
    if (!pdf) {
      respond(storeAway(store, away, false));
    } else if (pdf->isEmpty()) {
      respond(
          refused({Status::InternalServerError, QStringLiteral("the lot report could not be made")},
                  false));
    } else {
      QHttpServerResponse response(kPdf, *pdf);
      response.setHeader("Content-Disposition", "attachment; filename=\"lot-report.pdf\"");
      respond(std::move(response));
    }
    return;
  }
  // Reached by whatever matched no branch, including "/api" forms of paths that exist only as
  // files, such as "/api/style.css".
  respond(refused({Status::NotFound, QStringLiteral("no such page")}, api));
}
