#include "BenchOptions.h"

#include "Converter.h"

#include "NumberText.h"

namespace {

const QString kBase = QStringLiteral("base");
const QString kConverter = QStringLiteral("converter");
const QString kDevice = QStringLiteral("device");
// A register address or byte, in any form the tester's fields take (240,
// $F0, 0xF0), with no blank around it.
std::optional<uint8_t> byteValue(const QString& text) {
  if (text.startsWith(QLatin1Char(' '))) {
    return std::nullopt;
  }
  const FieldNumber number = parseFieldNumber(text);
  if (!number.ok || number.value < 0 || number.value > 255) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(number.value);
}

// 0 stops the converter.
std::optional<double> hertzValue(const QString& text) {
  const std::optional<double> hertz = parsePlainDecimal(text);
  if (!hertz || (*hertz != 0 && !Converter::runs(*hertz))) {
    return std::nullopt;
  }
  return hertz;
}

std::optional<BusDevice> deviceValue(const QString& text) {
  const qsizetype equals = text.indexOf(QLatin1Char('='));
  if (equals < 0) {
    return std::nullopt;
  }
  const std::optional<uint8_t> address = byteValue(text.left(equals));
  const std::optional<uint8_t> answer = byteValue(text.mid(equals + 1));
  if (!address || !answer) {
    return std::nullopt;
  }
  return BusDevice{*address, *answer};
}

QString badValue(const QString& option, const QString& value, const QString& expected) {
  return QStringLiteral("--%1: '%2' is not %3").arg(option, value, expected);
}

}  // namespace

void addBenchOptions(QCommandLineParser& parser) {
  parser.addOption(
      {kBase,
       QStringLiteral(
           "Where the simulated module answers: its base address, 0 to 255 (default 240)."),
       QStringLiteral("N")});
  parser.addOption({kConverter,
                    QStringLiteral("The converter's frequency in Hz, 0 (stopped) or 0.01 to "
                                   "1000000, as a plain decimal (default 2000)."),
                    QStringLiteral("HZ")});
  parser.addOption({kDevice,
                    QStringLiteral("Another device on the bus: a register at ADDRESS that reads "
                                   "BYTE, both 0 to 255. Repeatable."),
                    QStringLiteral("ADDRESS=BYTE")});
}

BenchOptions readBenchOptions(const QCommandLineParser& parser) {
  BenchOptions options;
  if (parser.isSet(kBase)) {
    const QString text = parser.value(kBase);
    options.setup.baseAddress = byteValue(text);
    if (!options.setup.baseAddress) {
      options.error = badValue(kBase, text, QStringLiteral("an address from 0 to 255"));
      return options;
    }
  }
  if (parser.isSet(kConverter)) {
    const QString text = parser.value(kConverter);
    options.setup.converterHertz = hertzValue(text);
    if (!options.setup.converterHertz) {
      options.error =
          badValue(kConverter, text, QStringLiteral("0 or a frequency from 0.01 to 1000000 Hz"));
      return options;
    }
  }
  for (const QString& text : parser.values(kDevice)) {
    const std::optional<BusDevice> device = deviceValue(text);
    if (!device) {
      options.error =
          badValue(kDevice, text, QStringLiteral("ADDRESS=BYTE with both from 0 to 255"));
      return options;
    }
    options.setup.devices.push_back(*device);
  }
  return options;
}

void applyBenchSetup(const BenchSetup& setup, SimulatedBench& bench) {
  if (setup.baseAddress) {
    bench.module().setBaseAddress(*setup.baseAddress);
  }
  if (setup.converterHertz) {
    bench.module().setConverterHertz(*setup.converterHertz);
  }
  for (const BusDevice& device : setup.devices) {
    bench.addDevice(device.address, device.answer);
  }
}
