// A report's PDF written to a file that must not exist yet: beside its place
// under a name of its own, then put in place only when whole, so that a
// failed write leaves nothing and a file already there is never replaced.
#pragma once

#include <QIODevice>
#include <QString>
#include <functional>

// `write` makes the PDF on the device it is given. False with *error, one
// line naming the file ("... exists already", "cannot write ...: why").
bool writeNewPdf(const QString& path, const std::function<bool(QIODevice&, QString*)>& write,
                 QString* error);
