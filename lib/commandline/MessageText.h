// What a message may quote (a file name, a log's field, an option's value):
// shown as it is, but never as control sequences a terminal would act on, nor
// as characters that turn the rest of the line round.
#pragma once

#include <QString>

// C0 and C1 controls and DEL as \xNN, the line and paragraph separators and
// the bidirectional embeddings, overrides and isolates (U+2028 to U+202E,
// U+2066 to U+2069) as \u{NNNN};
// everything else as it is. A message stays one line whatever it quotes.
QString escapedForMessage(const QString& text);
