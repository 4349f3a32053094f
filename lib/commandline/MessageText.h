// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// What a message may quote (a file name, a log's field, an option's value):
// shown as it is, but never as control sequences a terminal would act on, nor
// as characters that turn the rest of the line round.
#pragma once

#include <QString>

// C0 and C1 controls and DEL as \xNN, the line and paragraph separators and
// the bidirectional embeddings, overrides, isolates and marks (U+2028 to
// U+202E, U+2066 to U+2069, U+200E, U+200F, U+061C) as \u{NNNN};
// everything else as it is. A message stays one line whatever it quotes.
QString escapedForMessage(const QString& text);
// Whether escapedForMessage() shows c as an escape.
bool isEscapedInMessage(QChar c);
