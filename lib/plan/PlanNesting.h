// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// How deep a plan's text nests and how long its keys are, found before the
// TOML parser reads it: the parser bounds the nesting of lists and inline
// tables, but not of dotted keys or table headers, and a plan of a few
// kilobytes with a key of thousands of dots would take the program down.
// A plain plan nests four levels at most.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

// Tables, lists and the parts of dotted keys within one another.
constexpr int kDeepestPlanNesting = 32;
// A key as written, its dots included.
constexpr int kLongestPlanKey = 1000;

struct NestingMistake {
  // From 1, in characters, as the parser's are.
  int line = 0;
  int column = 0;
  QString message;
};

// The first place past either bound; none when the text keeps within them.
// Text that is no TOML is left for the parser to refuse.
std::optional<NestingMistake> planNestingMistake(std::string_view text);
