#include "TestRecord.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<Outcome, const char*>, 4> outcomeNames{{
    {Outcome::Pass, "PASS"},
    {Outcome::Fail, "FAIL"},
    {Outcome::Error, "ERROR"},
    {Outcome::Aborted, "ABORTED"},
}};

}  // namespace

QString outcomeName(Outcome outcome) {
  for (const auto& [value, name] : outcomeNames) {
    if (value == outcome) {
      return QString::fromLatin1(name);
    }
  }
  return {};
}

std::optional<Outcome> outcomeFromName(const QString& name) {
  for (const auto& [value, text] : outcomeNames) {
    if (name == QLatin1String(text)) {
      return value;
    }
  }
  return std::nullopt;
}
