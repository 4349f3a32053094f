// The hardware driver library's four functions against the libieee1284
// stand-in: the library calls each register access turns into, and how
// opening fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeIeee1284.h"
#include "PortLib.h"

namespace {

using fake::Call;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr uint16_t kDataRegister = 0x378;
constexpr uint16_t kControlRegister = 0x37A;
constexpr unsigned long kLpt1 = 0x378;
// What ReadPort gives when there is no value to return: port not open, another address, or a
// failed read.
constexpr uint8_t kNothing = 0xFF;

// The logical line levels libieee1284 takes for each control byte the bench
// program writes. In the PC control register nStrobe, nAutoFd and nSelectIn
// read inverted and nInit does not; bit 5 is the data direction, no line.
struct ControlByte {
  uint8_t value;
  int levels;
};

// For example, 0x2E has bits 1, 2, 3 and 5 set. Bit 0 is clear and inverted, so nStrobe is high;
// bits 1 and 3 are set and inverted, so nAutoFd and nSelectIn are low; bit 2 is set and not
// inverted, so nInit is high. That leaves C1284_NSTROBE | C1284_NINIT.
constexpr ControlByte kControlBytes[] = {
    {0x04, C1284_NSTROBE | C1284_NAUTOFD | C1284_NINIT | C1284_NSELECTIN},
    {0x0C, C1284_NSTROBE | C1284_NAUTOFD | C1284_NINIT},
    {0x08, C1284_NSTROBE | C1284_NAUTOFD},
    {0x2E, C1284_NSTROBE | C1284_NINIT},
    {0x2A, C1284_NSTROBE},
};

// Looks the byte up in kControlBytes rather than computing the levels, so the expectation doesn't
// repeat the driver's arithmetic. A byte missing from the table records a test failure and yields
// an empty Call.
Call writeControl(uint8_t value) {
  for (const ControlByte& byte : kControlBytes) {
    if (byte.value == value) {
      return {"write_control", kLpt1, byte.levels};
    }
  }
  ADD_FAILURE() << "no line levels listed for control byte " << int{value};
  return {};
}

// The last value is the direction passed to libieee1284: 1 turns the data lines to inputs, 0 back
// to outputs.
const Call kInputs{"data_dir", kLpt1, 1};
const Call kOutputs{"data_dir", kLpt1, 0};

// The closing data_dir call puts the data lines in a known state, outputs, which the transitions
// from "JustOpened" rely on.
std::vector<Call> openingCalls(unsigned long base) {
  return {{"find_ports", 0, 0}, {"open", base, 0}, {"claim", base, 0}, {"data_dir", base, 0}};
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

struct Opening {
  int32_t result;
  std::string message;
};

// GetCapturedStderr also ends the capture, so the open has to run between the two calls and its
// result is kept until the text is fetched.
Opening openCapturingStderr() {
  testing::internal::CaptureStderr();
  const int32_t result = OpenTVicPort();
  return {result, testing::internal::GetCapturedStderr()};
}

// One newline in total, and it is the last character: a second line or an unfinished one fails.
void expectOneLine(const std::string& message) {
  EXPECT_THAT(message, StartsWith("dulo517: "));
  EXPECT_THAT(message, EndsWith("\n"));
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
}

class HardwareDriverTest : public testing::Test {
 protected:
  // Closing comes before the reset so that the calls made for a port left open don't land in the
  // new test's log.
  void SetUp() override {
    CloseTVicPort();
    fake::reset({});
  }

  void TearDown() override { CloseTVicPort(); }

  // Opens on the given machine and forgets the calls opening made.
  static void openOn(const fake::Script& script) {
    fake::reset(script);
    // A failed ASSERT returns from this helper only; the calling test goes on, already marked as
    // failed.
    ASSERT_EQ(OpenTVicPort(), 1);
    fake::clearCalls();
  }
};

// 0x378 wins wherever it stands in the list; without it the first listed port is taken, so {0x3BC,
// 0x278} gives 0x3BC.
struct PortChoice {
  const char* name;
  std::vector<unsigned long> bases;
  unsigned long chosen;
};

void PrintTo(const PortChoice& choice, std::ostream* out) { *out << choice.name; }

class PortChoiceTest : public HardwareDriverTest, public testing::WithParamInterface<PortChoice> {};

TEST_P(PortChoiceTest, OpensAndClaimsTheChosenPortWithoutExclusiveAccess) {
  fake::script().portBases = GetParam().bases;

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 1);
  EXPECT_THAT(opening.message, IsEmpty());
  EXPECT_EQ(fake::calls(), openingCalls(GetParam().chosen));
  EXPECT_EQ(fake::openPorts(), 1);
  EXPECT_EQ(fake::claimedPorts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Machines, PortChoiceTest,
                         testing::Values(PortChoice{"OnlyLpt1", {0x378}, 0x378},
                                         PortChoice{
                                             "Lpt1AmongOthers", {0x278, 0x378, 0x3BC}, 0x378},
                                         PortChoice{"FirstPortWithoutLpt1", {0x3BC, 0x278}, 0x3BC},
                                         PortChoice{"AddInCardOnly", {0xD010}, 0xD010}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HardwareDriverTest, OpeningAgainWhileOpenDoesNothing) {
  openOn({});

  EXPECT_EQ(OpenTVicPort(), 1);

  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_EQ(fake::openPorts(), 1);
  EXPECT_EQ(fake::claimedPorts(), 1);
  // The port list stays allocated as long as the port is open, and a second open must not fetch
  // another.
  EXPECT_EQ(fake::liveLists(), 1);
}

// The order matters: the claim is given up before the port is closed, and the list the port came
// from is freed last. The second close must add nothing to the log.
TEST_F(HardwareDriverTest, ClosingReleasesClosesAndFreesOnlyOnce) {
  openOn({});

  CloseTVicPort();
  CloseTVicPort();

  const std::vector<Call> expected{{"release", kLpt1}, {"close", kLpt1}, {"free_ports"}};
  EXPECT_EQ(fake::calls(), expected);
  EXPECT_EQ(fake::openPorts(), 0);
  EXPECT_EQ(fake::claimedPorts(), 0);
  EXPECT_EQ(fake::liveLists(), 0);
}

TEST_F(HardwareDriverTest, ClosingWhatWasNeverOpenedDoesNothing) {
  CloseTVicPort();

  EXPECT_THAT(fake::calls(), IsEmpty());
}

// The first 0x2E leaves the lines as inputs. If the driver carried that direction over the close,
// the second 0x2E would skip data_dir and the lines would stay outputs.
TEST_F(HardwareDriverTest, ReopeningStartsAgainWithDataLinesAsOutputs) {
  openOn({});
  WritePort(kControlRegister, 0x2E);
  CloseTVicPort();
  ASSERT_EQ(OpenTVicPort(), 1);
  fake::clearCalls();

  WritePort(kControlRegister, 0x2E);

  EXPECT_EQ(fake::calls(), (std::vector<Call>{kInputs, writeControl(0x2E)}));
}

TEST_F(HardwareDriverTest, DataRegisterWritesGoToTheDataLines) {
  openOn({});

  for (const uint8_t value : {0x00, 0x5A, 0xFF}) {
    WritePort(kDataRegister, value);
  }

  const std::vector<Call> expected{
      {"write_data", kLpt1, 0x00}, {"write_data", kLpt1, 0x5A}, {"write_data", kLpt1, 0xFF}};
  EXPECT_EQ(fake::calls(), expected);
}

// A successful answer passes through unchanged, while a negative one must become 0xFF rather than
// be cut down to its low byte.
TEST_F(HardwareDriverTest, DataRegisterReadsTheDataLines) {
  struct Read {
    int lines;
    uint8_t expected;
  };
  // A negative answer is a libieee1284 error code.
  const Read reads[] = {{0x00, 0x00}, {0xA5, 0xA5}, {0x5A, 0x5A}, {E1284_NOTAVAIL, kNothing}};
  openOn({});

  for (const Read& read : reads) {
    SCOPED_TRACE(read.lines);
    fake::script().readData = read.lines;
    fake::clearCalls();

    EXPECT_EQ(ReadPort(kDataRegister), read.expected);

    EXPECT_EQ(fake::calls(), (std::vector<Call>{{"read_data", kLpt1}}));
  }
}

struct ControlWrite {
  // Control byte written before, if any since opening.
  std::optional<uint8_t> before;
  uint8_t value;
  std::vector<Call> expected;
};

void PrintTo(const ControlWrite& write, std::ostream* out) {
  *out << "0x" << hex(write.value) << " after "
       << (write.before ? "0x" + hex(*write.before) : "opening");
}

// Each of the five bytes is written just after opening and after each of the five, 30 cases. A
// direction call appears only when bit 5 changes: 0x0C to 0x2E turns the lines to inputs before
// the control write, 0x2E to 0x0C writes control first and turns them back afterwards, and 0x2E to
// 0x2A needs no turn. Swapping either order would let both sides drive the data lines for a
// moment.
std::vector<ControlWrite> controlWrites() {
  const std::optional<uint8_t> justOpened;
  return {
      {justOpened, 0x04, {writeControl(0x04)}},
      {justOpened, 0x0C, {writeControl(0x0C)}},
      {justOpened, 0x08, {writeControl(0x08)}},
      {justOpened, 0x2E, {kInputs, writeControl(0x2E)}},
      {justOpened, 0x2A, {kInputs, writeControl(0x2A)}},
      {0x04, 0x04, {writeControl(0x04)}},
      {0x04, 0x0C, {writeControl(0x0C)}},
      {0x04, 0x08, {writeControl(0x08)}},
      {0x04, 0x2E, {kInputs, writeControl(0x2E)}},
      {0x04, 0x2A, {kInputs, writeControl(0x2A)}},
      {0x0C, 0x04, {writeControl(0x04)}},
      {0x0C, 0x0C, {writeControl(0x0C)}},
      {0x0C, 0x08, {writeControl(0x08)}},
      {0x0C, 0x2E, {kInputs, writeControl(0x2E)}},
      {0x0C, 0x2A, {kInputs, writeControl(0x2A)}},
      {0x08, 0x04, {writeControl(0x04)}},
      {0x08, 0x0C, {writeControl(0x0C)}},
      {0x08, 0x08, {writeControl(0x08)}},
      {0x08, 0x2E, {kInputs, writeControl(0x2E)}},
      {0x08, 0x2A, {kInputs, writeControl(0x2A)}},
      {0x2E, 0x04, {writeControl(0x04), kOutputs}},
      {0x2E, 0x0C, {writeControl(0x0C), kOutputs}},
      {0x2E, 0x08, {writeControl(0x08), kOutputs}},
      {0x2E, 0x2E, {writeControl(0x2E)}},
      {0x2E, 0x2A, {writeControl(0x2A)}},
      {0x2A, 0x04, {writeControl(0x04), kOutputs}},
      {0x2A, 0x0C, {writeControl(0x0C), kOutputs}},
      {0x2A, 0x08, {writeControl(0x08), kOutputs}},
      {0x2A, 0x2E, {writeControl(0x2E)}},
      {0x2A, 0x2A, {writeControl(0x2A)}},
  };
}

class ControlWriteTest : public HardwareDriverTest,
                         public testing::WithParamInterface<ControlWrite> {};

TEST_P(ControlWriteTest, SetsDirectionAndLinesSoThatOnlyOneSideDrivesTheData) {
  openOn({});
  if (GetParam().before) {
    WritePort(kControlRegister, *GetParam().before);
    // Leaves only the calls of the transition itself in the log.
    fake::clearCalls();
  }

  WritePort(kControlRegister, GetParam().value);

  EXPECT_EQ(fake::calls(), GetParam().expected);
}

// Names come out as "From0CTo2E" or "JustOpenedTo04"; GoogleTest needs them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllTransitions, ControlWriteTest, testing::ValuesIn(controlWrites()),
                         [](const auto& info) {
                           const std::optional<uint8_t>& before = info.param.before;
                           return (before ? "From" + hex(*before) : std::string("JustOpened")) +
                                  "To" + hex(info.param.value);
                         });

TEST_F(HardwareDriverTest, OtherAddressesAreIgnoredAndReadAsNothing) {
  openOn({});

  for (const uint16_t address : {0x000, 0x278, 0x377, 0x379, 0x37A, 0x37B, 0x3BC}) {
    SCOPED_TRACE(address);
    // The control register accepts writes, so only its read belongs in this test.
    if (address != kControlRegister) {
      WritePort(address, 0x2E);
    }
    EXPECT_EQ(ReadPort(address), kNothing);
  }

  EXPECT_THAT(fake::calls(), IsEmpty());
}

struct NotOpen {
  const char* name;
  void (*arrange)();
};

void PrintTo(const NotOpen& state, std::ostream* out) { *out << state.name; }

class NotOpenTest : public HardwareDriverTest, public testing::WithParamInterface<NotOpen> {};

TEST_P(NotOpenTest, TouchesNoLineAndReadsNothing) {
  GetParam().arrange();
  // Drops what arranging the state logged, such as the failed open or the close.
  fake::clearCalls();

  WritePort(kDataRegister, 0x5A);
  WritePort(kControlRegister, 0x2E);
  EXPECT_EQ(ReadPort(kDataRegister), kNothing);

  EXPECT_THAT(fake::calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(States, NotOpenTest,
                         testing::Values(NotOpen{"NeverOpened", [] {}},
                                         NotOpen{"OpenFailed",
                                                 [] {
                                                   fake::script().openResult = E1284_NOTAVAIL;
                                                   // Capturing keeps the expected error message out of
                                                   // the test output.
                                                   EXPECT_EQ(openCapturingStderr().result, 0);
                                                 }},
                                         NotOpen{"Closed",
                                                 [] {
                                                   EXPECT_EQ(OpenTVicPort(), 1);
                                                   CloseTVicPort();
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason must follow the "dulo517: " prefix directly; the remedies may stand anywhere in the
// line.
struct Explanation {
  std::string reason;
  std::vector<std::string> remedy;
};

struct OpenFailure {
  const char* name;
  // Changes the stand-in's default machine into this one. A function rather
  // than a Script value: g++ 12 warns falsely about the vector member of
  // Script values built in an initializer list.
  void (*arrange)(fake::Script& script);
  Explanation explanation;
};

void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

// EACCES or EPERM from a failing open or claim means no permission, as does a refused ppdev node;
// the other failures count as no usable port.
std::vector<OpenFailure> openFailures() {
  const Explanation noPort{"no usable parallel port", {"firmware setup", "parport_pc", "ppdev"}};
  const Explanation noPermission{"permission denied", {"group lp", "parport_pc", "ppdev"}};
  using S = fake::Script;
  return {
      {"NoPortListed", [](S& s) { s.portBases.clear(); }, noPort},
      {"PortSearchFails", [](S& s) { s.findResult = E1284_NOMEM; }, noPort},
      {"GuessedPortUnavailable", [](S& s) { s.openResult = E1284_NOTAVAIL; }, noPort},
      {"GuessedPortWontInitialise", [](S& s) { s.openResult = E1284_INIT; }, noPort},
      {"StaleErrnoFromPortSearch",
       [](S& s) {
         // The search leaves EACCES in errno, but the open then fails with E1284_INIT, so the old
         // errno must not be taken for a permission problem.
         s.findErrno = EACCES;
         s.openResult = E1284_INIT;
       },
       noPort},
      {"OpenRefused",
       [](S& s) {
         s.openResult = E1284_SYS;
         s.openErrno = EACCES;
       },
       noPermission},
      {"OpenNotPermitted",
       [](S& s) {
         s.openResult = E1284_SYS;
         s.openErrno = EPERM;
       },
       noPermission},
      {"PpdevNodeRefused",
       [](S& s) {
         // Same result code as GuessedPortWontInitialise; only the refused node changes the
         // explanation.
         s.openResult = E1284_INIT;
         s.ppdevDenied = true;
       },
       noPermission},
      {"ClaimRefused",
       [](S& s) {
         // Here the open has already succeeded, so the driver must close the port again as well as
         // free the list.
         s.claimResult = E1284_SYS;
         s.claimErrno = EACCES;
       },
       noPermission},
      {"ClaimFails",
       [](S& s) {
         // A system error other than a permission one falls back to the general explanation.
         s.claimResult = E1284_SYS;
         s.claimErrno = EIO;
       },
       noPort},
  };
}

class OpenFailureTest : public HardwareDriverTest,
                        public testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, ExplainsInOneLineAndLeavesNothingOpen) {
  // Runs after SetUp's reset, so it alters a default script.
  GetParam().arrange(fake::script());

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 0);
  expectOneLine(opening.message);
  EXPECT_THAT(opening.message, StartsWith("dulo517: " + GetParam().explanation.reason));
  for (const std::string& remedy : GetParam().explanation.remedy) {
    EXPECT_THAT(opening.message, HasSubstr(remedy));
  }
  EXPECT_EQ(fake::openPorts(), 0);
  EXPECT_EQ(fake::claimedPorts(), 0);
  EXPECT_EQ(fake::liveLists(), 0);
}

INSTANTIATE_TEST_SUITE_P(Machines, OpenFailureTest, testing::ValuesIn(openFailures()),
                         [](const auto& info) { return std::string(info.param.name); });

// Ports that can't turn their data lines round, either because byte mode is missing from the
// capabilities or because the direction call fails. Fields not named in a script keep their
// defaults.
struct NoReverse {
  const char* name;
  fake::Script script;
};

void PrintTo(const NoReverse& port, std::ostream* out) { *out << port.name; }

class NoReverseTest : public HardwareDriverTest, public testing::WithParamInterface<NoReverse> {};

// This is a warning, not a failure: the open returns 1, the claim is kept and data writes still
// reach the port.
TEST_P(NoReverseTest, OpensAnywayAndSaysReadsEchoTheLastWrite) {
  fake::reset(GetParam().script);

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 1);
  expectOneLine(opening.message);
  EXPECT_THAT(opening.message, HasSubstr("last byte written"));
  EXPECT_THAT(opening.message, HasSubstr("PS/2, EPP or ECP mode in the firmware setup"));
  EXPECT_EQ(fake::claimedPorts(), 1);
  fake::clearCalls();
  WritePort(kDataRegister, 0x5A);
  EXPECT_EQ(fake::calls(), (std::vector<Call>{{"write_data", kLpt1, 0x5A}}));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, NoReverseTest,
    testing::Values(NoReverse{"NoByteMode", {.capabilities = CAP1284_RAW | CAP1284_COMPAT}},
                    NoReverse{"DirectionSwitchFails", {.dataDirResult = E1284_SYS}},
                    NoReverse{"DirectionSwitchUnavailable", {.dataDirResult = E1284_NOTAVAIL}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
