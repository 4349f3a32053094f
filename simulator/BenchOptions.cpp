// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchOptions.h"

#include <cmath>

#include "Converter.h"

#include "NumberText.h"

namespace {

// Option names without their dashes, as QCommandLineParser wants them; badValue puts the dashes
// back. addBenchOptions and the readers share these constants, so both sides use the same names.
const QString kBase = QStringLiteral("base");
const QString kConverter = QStringLiteral("converter");
const QString kDevice = QStringLiteral("device");
const QString kStep = QStringLiteral("step");
const QString kTransfer = QStringLiteral("transfer");
const QString kUnit = QStringLiteral("unit");
const QString kNoise = QStringLiteral("noise-ppm");
const QString kFault = QStringLiteral("fault");
// 100000 parts per million is a jitter of 10 %. The error text for --noise-ppm spells this limit
// out on its own and has to change with it.
constexpr double kLargestNoisePpm = 100000;
// Bits 0 to 11 make a 12-bit DAC with codes 0 to 4095.
constexpr int kHighestDacBit = 11;
// A register address or byte, in any form the tester's fields take (240,
// $F0, 0xF0), with no blank around it.
std::optional<uint8_t> byteValue(const QString& text) {
  if (text.startsWith(QLatin1Char(' '))) {
    return std::nullopt;
  }
  const FieldNumber number = parseFieldNumber(text);
  // The range is checked on the wide value, before the cast: 256 would otherwise wrap round to 0
  // and pass.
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
  // Split at the first '=': 16=42 is a device at 16 that answers 42. An empty side or a further
  // '=' is left to byteValue to judge.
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
  // All three texts go in with one call to arg, so a %1 or %3 the user typed stays as typed
  // instead of being taken for a placeholder.
  return QStringLiteral("--%1: '%2' is not %3").arg(option, value, expected);
}

// N,HZ: a whole number of measurements, then a frequency as --converter's.
std::optional<std::pair<uint64_t, double>> stepValue(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) {
    return std::nullopt;
  }
  const FieldNumber measurements = parseFieldNumber(parts[0]);
  const std::optional<double> hertz = hertzValue(parts[1]);
  // 5,1000 gives 5 measurements and 1000 Hz. The sign is checked before the count becomes a
  // uint64_t, where -1 would turn into a huge number.
  if (!measurements.ok || measurements.value < 0 || parts[0].startsWith(QLatin1Char(' ')) ||
      !hertz) {
    return std::nullopt;
  }
  return std::pair<uint64_t, double>{measurements.value, *hertz};
}

// HZ0,HZ_PER_MV: plain decimals, the slope of either sign.
bool readTransfer(const QString& text, FixtureSetup& fixture) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2 || parts[1].startsWith(QLatin1Char(' '))) {
    return false;
  }
  // The slope's sign is taken off here and put back below: 2000,-0.5 is parsed as 2000 and 0.5,
  // and the 0.5 is then negated.
  const bool negative = parts[1].startsWith(QLatin1Char('-'));
  const std::optional<double> atZero = parsePlainDecimal(parts[0]);
  const std::optional<double> slope = parsePlainDecimal(negative ? parts[1].mid(1) : parts[1]);
  if (!atZero || !slope || *atZero > Converter::kHighestHertz) {
    return false;
  }
  // Written only once both numbers are good, so a refused text leaves the fixture as it was.
  fixture.hertzAtZero = *atZero;
  fixture.hertzPerMillivolt = negative ? -*slope : *slope;
  return true;
}

// N or N:1: a switch 0 to 3 whose contact is stuck open, or closed with
// ":1".
bool readStuckSwitch(const QString& value, FixtureSetup& fixture) {
  const QStringList parts = value.split(QLatin1Char(':'));
  if (parts.size() > 2 || (parts.size() == 2 && parts[1] != QLatin1String("1"))) {
    return false;
  }
  const QString& number = parts[0];
  if (number.size() != 1 || number[0] < QLatin1Char('0') ||
      number[0] >= QLatin1Char('0' + DummyCell::kSwitches)) {
    return false;
  }
  // Three states: no value is a working switch, false one stuck open, true one stuck closed. So 2
  // stores false for switch 2 and 2:1 stores true. The one-digit test above keeps the index inside
  // the array.
  fixture.stuckSwitches[static_cast<size_t>(number[0].unicode() - u'0')] = parts.size() == 2;
  return true;
}

// dac-bit=N, mode-bit=N[:1], no-converter, control=N, gain=FACTOR.
bool readFault(const QString& kind, const QString& value, FixtureSetup& fixture) {
  // An unknown kind falls through the whole chain with ok still false. A bad value may already
  // have been stored in fixture by then, so on false the caller must drop the fixture, as
  // readFixtureOptions does.
  if (kind == QLatin1String("no-converter")) {
    fixture.noConverter = true;
    // Null means the text had no '=' at all. no-converter= comes with a value that is empty but
    // not null, and is refused.
    return value.isNull();
  }
  bool ok = false;
  if (kind == QLatin1String("dac-bit")) {
    const int bit = value.toInt(&ok);
    // toInt alone would accept +3, so the plus is refused apart.
    ok = ok && bit >= 0 && bit <= kHighestDacBit && !value.startsWith(QLatin1Char('+'));
    fixture.stuckDacBit = bit;
  } else if (kind == QLatin1String("mode-bit")) {
    ok = readStuckSwitch(value, fixture);
  } else if (kind == QLatin1String("control")) {
    const std::optional<uint8_t> byte = byteValue(value);
    ok = byte.has_value();
    fixture.controlByte = byte;
  } else if (kind == QLatin1String("gain")) {
    const std::optional<double> factor = parsePlainDecimal(value);
    ok = factor.has_value();
    fixture.gainFactor = factor.value_or(1);
  }
  return ok;
}

// What a fault is one of: a unit has one of each, and one a switch.
QString faultKind(const QString& text) {
  // mode-bit=2 and mode-bit=2:1 both become mode-bit=2 and clash, while mode-bit=1 differs from
  // them; dac-bit=3 and dac-bit=5 both become dac-bit.
  const QString kind = text.section(QLatin1Char('='), 0, 0);
  return kind == QLatin1String("mode-bit") ? text.section(QLatin1Char(':'), 0, 0) : kind;
}

// Every --fault, each kind once; false with the error set when one is
// wrong.
bool readFaults(const QCommandLineParser& parser, FixtureSetup& fixture, QStringList& given,
                BenchOptions& options) {
  // The faults given so far, and the kind of each.
  QStringList kinds;
  // Runs beside kinds, index for index, so that the error can quote the earlier fault of the same
  // kind.
  QStringList texts;
  for (const QString& text : parser.values(kFault)) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString value = equals < 0 ? QString() : text.mid(equals + 1);
    // left takes the whole text when equals is -1, so a fault without '=' arrives as its kind,
    // with a null value.
    if (!readFault(text.left(equals), value, fixture)) {
      options.error = badValue(kFault, text,
                               QStringLiteral("dac-bit=0..11, mode-bit=0..3[:1], no-converter, "
                                              "control=BYTE or gain=FACTOR"));
      return false;
    }
    const QString kind = faultKind(text);
    // Checked after readFault, which may by then have overwritten the earlier value; that does no
    // harm, as the error makes the whole fixture go unused.
    if (kinds.contains(kind)) {
      options.error = QStringLiteral(
                          "--fault: '%1' after '%2': a unit has one fault of each kind, and one a "
                          "switch")
                          .arg(text, texts[kinds.indexOf(kind)]);
      return false;
    }
    kinds << kind;
    texts << text;
    given << QStringLiteral("--fault ") + text;
  }
  return true;
}

// The fixture's options; false with the error set when one is wrong.
bool readFixtureOptions(const QCommandLineParser& parser, BenchOptions& options) {
  // Built apart and handed to options only at the end, so an early return leaves
  // options.setup.fixture empty. given doubles as the sign that a fixture is wanted; its order is
  // that of the checks here, not of the command line.
  FixtureSetup fixture;
  QStringList given;
  if (parser.isSet(kTransfer)) {
    const QString text = parser.value(kTransfer);
    if (!readTransfer(text, fixture)) {
      options.error = badValue(kTransfer, text, QStringLiteral("HZ0,HZ_PER_MV such as 2000,1"));
      return false;
    }
    given << QStringLiteral("--transfer ") + text;
  }
  if (parser.isSet(kUnit)) {
    const QString text = parser.value(kUnit);
    // An empty serial stands for no unit, as fixtureDescription reads it, so it cannot be given as
    // one.
    if (text.isEmpty()) {
      options.error = QStringLiteral("--unit needs a serial number");
      return false;
    }
    fixture.unitSerial = text.toStdString();
    given << QStringLiteral("--unit ") + text;
  }
  if (parser.isSet(kNoise)) {
    const QString text = parser.value(kNoise);
    const std::optional<double> ppm = parsePlainDecimal(text);
    if (!ppm || *ppm > kLargestNoisePpm) {
      options.error = badValue(kNoise, text, QStringLiteral("parts per million from 0 to 100000"));
      return false;
    }
    fixture.noisePpm = *ppm;
    given << QStringLiteral("--noise-ppm ") + text;
  }
  if (!readFaults(parser, fixture, given, options)) {
    return false;
  }
  // Relies on readBenchOptions having read --converter already. With --converter 500 --unit A7 the
  // setup gets 500 Hz at 0 mV and a slope of 0, so the DAC no longer moves the frequency.
  // --converter alone makes no fixture.
  if (!given.isEmpty() && options.setup.converterHertz) {
    // On a fixture the converter follows the DAC: --converter sets that
    // frequency at every DAC output, unless --transfer sets another.
    if (parser.isSet(kTransfer)) {
      options.error =
          QStringLiteral("--converter and --transfer both set the converter's frequency: give one");
      return false;
    }
    fixture.hertzAtZero = *options.setup.converterHertz;
    fixture.hertzPerMillivolt = 0;
  }
  if (!given.isEmpty() && options.setup.step) {
    options.error = QStringLiteral(
        "--step steps the module's own converter; on a fixture the converter follows the DAC");
    return false;
  }
  if (!given.isEmpty()) {
    options.setup.fixture = fixture;
    options.setup.fixtureText = given.join(QLatin1Char(' '));
  }
  return true;
}

}  // namespace

// Must run before the parser parses, and readBenchOptions after. The last text of each option
// names its value, and its being there is what makes the parser expect one. The ranges in the
// descriptions are copies: the checks themselves lie in the readers above.
void addBenchOptions(QCommandLineParser& parser) {
  parser.addOption(
      {kBase,
       QStringLiteral(
           "Where the simulated module answers: its base address, 0 to 255 (default 240)."),
       QStringLiteral("N")});
  parser.addOption({kConverter,
                    QStringLiteral("The converter's frequency in Hz, 0 (stopped) or 0.01 to "
                                   "1000000, as a plain decimal (default 2000); on a fixture, "
                                   "at every DAC output."),
                    QStringLiteral("HZ")});
  parser.addOption({kStep,
                    QStringLiteral("After N more measurements the converter runs at HZ (as "
                                   "--converter): a frequency that steps during a run."),
                    QStringLiteral("N,HZ")});
  parser.addOption({kDevice,
                    QStringLiteral("Another device on the bus: a register at ADDRESS that reads "
                                   "BYTE, both 0 to 255. Repeatable."),
                    QStringLiteral("ADDRESS=BYTE")});
  parser.addOption({kTransfer,
                    QStringLiteral("Puts the module on a test fixture whose converter follows the "
                                   "DAC: HZ0 + HZ_PER_MV x output in mV, never below 0 (default "
                                   "2000,1 once any fixture option is given)."),
                    QStringLiteral("HZ0,HZ_PER_MV")});
  parser.addOption({kUnit,
                    QStringLiteral("On the fixture, the unit with this serial number: its own "
                                   "gain and offset, drawn from the serial within a small "
                                   "spread."),
                    QStringLiteral("SERIAL")});
  parser.addOption({kNoise,
                    QStringLiteral("On the fixture, the converter's jitter in parts per million "
                                   "(one standard deviation), from a seeded generator."),
                    QStringLiteral("N")});
  parser.addOption({kFault,
                    QStringLiteral("On the fixture, a bad unit: dac-bit=N (DAC bit N, 0 to 11, "
                                   "stuck at 0), mode-bit=N (working-mode switch N, 0 to 3, "
                                   "stuck open; N:1 stuck closed), no-converter, control=BYTE "
                                   "(the control byte always answers BYTE) or gain=FACTOR. "
                                   "Repeatable, one fault of each kind (and of each switch)."),
                    QStringLiteral("FAULT")});
}

// Stops at the first wrong option, so setup may be half filled and a caller has to look at error
// before using it. The order counts: --converter and --step have to be read before
// readFixtureOptions, which holds them against the fixture's options.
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
  if (parser.isSet(kStep)) {
    const QString text = parser.value(kStep);
    options.setup.step = stepValue(text);
    if (!options.setup.step) {
      options.error = badValue(kStep, text,
                               QStringLiteral("N,HZ: a number of measurements, then 0 or a "
                                              "frequency from 0.01 to 1000000 Hz"));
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
  // The returned false is not needed: the error is already in options.
  readFixtureOptions(parser, options);
  return options;
}

void applyBenchSetup(const BenchSetup& setup, SimulatedBench& bench) {
  // An option that was not given leaves what the bench already has. step and fixture do not come
  // together, since readFixtureOptions refuses the pair and onTestFixture adds no fixture beside a
  // step.
  if (setup.baseAddress) {
    bench.module().setBaseAddress(*setup.baseAddress);
  }
  if (setup.converterHertz) {
    bench.module().setConverterHertz(*setup.converterHertz);
  }
  if (setup.step) {
    bench.module().stepConverterAfter(setup.step->first, setup.step->second);
  }
  for (const BusDevice& device : setup.devices) {
    bench.addDevice(device.address, device.answer);
  }
  if (setup.fixture) {
    bench.module().setFixture(*setup.fixture);
  }
}

BenchSetup onTestFixture(BenchSetup setup) {
  if (setup.fixture || setup.step) {
    return setup;
  }
  // A default FixtureSetup is the nominal fixture. The text below is made from its fields, so a
  // changed default shows up in the record as well.
  FixtureSetup nominal;
  if (setup.converterHertz) {
    nominal.hertzAtZero = *setup.converterHertz;
    nominal.hertzPerMillivolt = 0;
    setup.fixtureText = QStringLiteral("a fixture at --converter %1").arg(*setup.converterHertz);
  } else {
    setup.fixtureText = QStringLiteral("the nominal fixture, --transfer %1,%2")
                            .arg(nominal.hertzAtZero)
                            .arg(nominal.hertzPerMillivolt);
  }
  setup.fixture = nominal;
  return setup;
}

QString fixtureDescription(const UnitFixture& fixture) {
  const FixtureSetup& setup = fixture.setup();
  // The transfer is asked of the fixture itself, the rest of the setup it holds. The sign is set
  // apart from the size: 2000 and -0.5 read 2000.00 Hz - 0.50000 Hz/mV.
  QStringList parts{QStringLiteral("%1 Hz %2 %3 Hz/mV")
                        .arg(fixture.hertzAtZero(), 0, 'f', 2)
                        .arg(fixture.hertzPerMillivolt() < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                        .arg(std::abs(fixture.hertzPerMillivolt()), 0, 'f', 5)};
  if (!setup.unitSerial.empty()) {
    parts << QStringLiteral("unit %1").arg(QString::fromStdString(setup.unitSerial));
  }
  if (setup.noisePpm != 0) {
    parts << QStringLiteral("noise %1 ppm").arg(setup.noisePpm);
  }
  if (setup.stuckDacBit) {
    parts << QStringLiteral("DAC bit %1 stuck at 0").arg(*setup.stuckDacBit);
  }
  for (size_t n = 0; n < setup.stuckSwitches.size(); ++n) {
    // Tests whether there is a value, not what it is: a switch stuck open holds false and must
    // still be listed.
    if (setup.stuckSwitches[n]) {
      parts << QStringLiteral("mode switch D%1 stuck %2")
                   .arg(n)
                   .arg(*setup.stuckSwitches[n] ? QStringLiteral("closed")
                                                : QStringLiteral("open"));
    }
  }
  if (setup.noConverter) {
    parts << QStringLiteral("no converter");
  }
  if (setup.controlByte) {
    parts << QStringLiteral("control byte %1").arg(*setup.controlByte);
  }
  // A factor of 1 changes nothing, so even a given gain=1 is not listed.
  if (setup.gainFactor != 1) {
    parts << QStringLiteral("gain x %1").arg(setup.gainFactor);
  }
  return parts.join(QStringLiteral(", "));
}
