// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware driver library's five functions against the libieee1284
// stand-in: the library calls each register access turns into, when the port
// opens, which port it is, and how opening fails.
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ControlLines.h"
#include "FakeIeee1284.h"
#include "OtherProgram.h"
#include "PortLib.h"

namespace {

using fake::Call;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// Checks the driver from both sides: what it returns, prints and reports as its status, and which
// calls reach the fake library. A test arranges the machine through the fake script, acts through
// the driver's functions, then compares the recorded calls, often the whole list in order, and the
// counts of what is still open. The driver keeps its port and its last failure between calls, so
// the fixture closes it around each test. Opening makes calls of its own, so tests of a single
// access open first and clear the record.
constexpr uint16_t kDataRegister = 0x378;
constexpr uint16_t kControlRegister = 0x37A;
// Equal to kDataRegister but used differently: this is the base address the fake records for a
// port, the other an address handed to ReadPort and WritePort.
constexpr unsigned long kLpt1 = 0x378;
// What a read gives when no port answers: an address other than the data register, a library error
// or a port that failed to open.
constexpr uint8_t kNothing = 0xFF;
constexpr const char* kPortVariable = "DULO517_PORT";

// Looks up the line levels expected for a control byte: 0x2E becomes a write_control call with
// nStrobe and nInit high. A byte missing from the table fails the test through ADD_FAILURE,
// because the ASSERT macros cannot be used in a function that returns a value.
Call writeControl(uint8_t value) {
  for (const ControlByte& byte : kControlBytes) {
    if (byte.value == value) {
      return {"write_control", kLpt1, byte.levels};
    }
  }
  ADD_FAILURE() << "no line levels listed for control byte " << int{value};
  return {};
}

// The argument is the library's reverse flag: 1 turns the data lines into inputs, 0 back into
// outputs.
const Call kInputs{"data_dir", kLpt1, 1};
const Call kOutputs{"data_dir", kLpt1, 0};

// The calls of one successful opening, in order. The flags for open are 0, which asks for no
// exclusive access, and the direction is set only once the port is claimed.
std::vector<Call> openingCalls(unsigned long base) {
  return {{"find_ports", 0, 0}, {"open", base, 0}, {"claim", base, 0}, {"data_dir", base, 0}};
}

// Two upper-case digits without a prefix, so the result fits both into messages and into test
// names, which take letters, digits and underscores.
std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Messages begin with the name of the program that prints them.
const std::string kPrefix = std::string(program_invocation_short_name) + ": ";

struct Opening {
  int32_t result;
  std::string message;
};

// The result is stored before the capture ends, so that the message holds what this one opening
// printed. GoogleTest allows one capture of stderr at a time, so calls must not be nested.
Opening openCapturingStderr() {
  testing::internal::CaptureStderr();
  const int32_t result = OpenTVicPort();
  return {result, testing::internal::GetCapturedStderr()};
}

// Runs any callable under the same capture, for accesses that open the port on their own.
template <typename Action>
std::string stderrOf(Action action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

// What the driver tells the window is what it told stderr, without the
// program's name.
void expectStatusIs(const std::string& message) {
  // Must stop here on a mismatch: for a message shorter than the prefix, substr below would throw.
  ASSERT_THAT(message, StartsWith(kPrefix));
  // The status carries no line end, while the printed message does.
  EXPECT_EQ(PortLibStatus() + std::string("\n"), message.substr(kPrefix.size()));
}

// Counts calls by name whatever their port or argument, for tests that need to show that a call
// was not made.
long countOf(const std::string& function) {
  return std::count_if(fake::calls().begin(), fake::calls().end(),
                       [&](const Call& call) { return call.function == function; });
}

// One newline in total, and it is the last character, so the explanation cannot spread over
// several lines.
void expectOneLine(const std::string& message) {
  EXPECT_THAT(message, StartsWith(kPrefix));
  EXPECT_THAT(message, EndsWith("\n"));
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
}

class HardwareDriverTest : public testing::Test {
 protected:
  // The order matters. The variable goes first, so that the user's own setting cannot choose the
  // port. The driver is closed before the reset: closing afterwards would put release and close
  // calls into the new record and take its counters to -1. When cases run in one process, closing
  // must also make the driver forget its last failure, or the second of two cases with the same
  // reason would see no message.
  void SetUp() override {
    unsetenv(kPortVariable);
    CloseTVicPort();
    fake::reset({});
  }

  void TearDown() override {
    CloseTVicPort();
    unsetenv(kPortVariable);
  }

  // Opens on the given machine and forgets the calls opening made.
  static void openOn(const fake::Script& script) {
    // Replaces the whole machine, so changes made earlier through fake::script() are lost. The
    // record is cleared at the end, and the test then sees its own calls alone.
    fake::reset(script);
    ASSERT_EQ(OpenTVicPort(), 1);
    fake::clearCalls();
  }
};

// The expected choice is the port at 0x378 wherever it stands in the list, otherwise the first one
// listed: {0x3BC, 0x278} gives 0x3BC, by position and not by lowest address.
struct PortChoice {
  const char* name;
  std::vector<unsigned long> bases;
  unsigned long chosen;
};

// Shows the case's name in failure output instead of the struct's bytes; the other PrintTo
// functions here do likewise.
void PrintTo(const PortChoice& choice, std::ostream* out) { *out << choice.name; }

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class PortChoiceTest : public HardwareDriverTest, public testing::WithParamInterface<PortChoice> {};

TEST_P(PortChoiceTest, OpensAndClaimsTheChosenPortWithoutExclusiveAccess) {
  fake::script().ports = fake::ppdevPorts(GetParam().bases);

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 1);
  EXPECT_THAT(opening.message, IsEmpty());
  // Comparing the full list also shows that no other port was tried on the way.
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

// A second opening must not claim the port again or fetch a second list, since one close has to
// undo everything. The one live list belongs to the open port and stays until closing.
TEST_F(HardwareDriverTest, OpeningAgainWhileOpenDoesNothing) {
  openOn({});

  EXPECT_EQ(OpenTVicPort(), 1);

  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_EQ(fake::openPorts(), 1);
  EXPECT_EQ(fake::claimedPorts(), 1);
  EXPECT_EQ(fake::liveLists(), 1);
}

TEST_F(HardwareDriverTest, ClosingReleasesClosesAndFreesOnlyOnce) {
  openOn({});

  CloseTVicPort();
  CloseTVicPort();

  // Undoes the opening in reverse: the claim needs an open port, and the port comes from the list,
  // so the list is freed last. The second close adds nothing.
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

// The bench program writes the DAC and resets the module before it opens the
// driver: those writes must reach the module.
struct FirstUse {
  const char* name;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  void (*access)();
  // The calls expected after those of the opening itself; empty when the access touches no line.
  std::vector<Call> ownCalls;
};

void PrintTo(const FirstUse& use, std::ostream* out) { *out << use.name; }

class FirstUseTest : public HardwareDriverTest, public testing::WithParamInterface<FirstUse> {};

TEST_P(FirstUseTest, OpensThePortAsOpeningWouldAndOpeningThenFindsItOpen) {
  const std::string message = stderrOf(GetParam().access);

  std::vector<Call> expected = openingCalls(kLpt1);
  // The access must not be lost: its own calls come straight after the full opening sequence.
  expected.insert(expected.end(), GetParam().ownCalls.begin(), GetParam().ownCalls.end());
  EXPECT_EQ(fake::calls(), expected);
  EXPECT_THAT(message, IsEmpty());
  EXPECT_EQ(PortLibStatus(), std::string("parport0 at 0x378"));
  // From here on any recorded call would mean that the explicit opening did not notice the port
  // was already open.
  fake::clearCalls();

  EXPECT_EQ(OpenTVicPort(), 1);

  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_EQ(fake::openPorts(), 1);
  EXPECT_EQ(fake::claimedPorts(), 1);
  EXPECT_EQ(fake::liveLists(), 1);
}

// Writing 0x2E needs the direction switched to inputs first, as opening leaves the lines as
// outputs. Reading 0x379 still opens the port although it makes no call of its own and gives 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Accesses, FirstUseTest,
    testing::Values(
        FirstUse{
            "WriteData", [] { WritePort(kDataRegister, 0x5A); }, {{"write_data", kLpt1, 0x5A}}},
        FirstUse{"WriteControl",
                 [] { WritePort(kControlRegister, 0x2E); },
                 {kInputs, writeControl(0x2E)}},
        FirstUse{"ReadData", [] { EXPECT_EQ(ReadPort(kDataRegister), 0); }, {{"read_data", kLpt1}}},
        FirstUse{"ReadOtherAddress", [] { EXPECT_EQ(ReadPort(0x379), kNothing); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HardwareDriverTest, AfterClosingTheNextAccessOpensAgainWithDataLinesAsOutputs) {
  openOn({});
  // Leaves the data lines as inputs, so that a direction remembered across the close would show
  // below.
  WritePort(kControlRegister, 0x2E);
  CloseTVicPort();
  fake::clearCalls();

  WritePort(kControlRegister, 0x2E);

  std::vector<Call> expected = openingCalls(kLpt1);
  // The opening set the lines to outputs, so the same byte must switch them to inputs again. Had
  // the driver kept the old direction, kInputs would be missing here.
  expected.insert(expected.end(), {kInputs, writeControl(0x2E)});
  EXPECT_EQ(fake::calls(), expected);
  EXPECT_EQ(fake::claimedPorts(), 1);
}

TEST_F(HardwareDriverTest, DataRegisterWritesGoToTheDataLines) {
  openOn({});

  for (const uint8_t value : {0x00, 0x5A, 0xFF}) {
    WritePort(kDataRegister, value);
  }

  // No data_dir call appears among them: a data write leaves the direction alone.
  const std::vector<Call> expected{
      {"write_data", kLpt1, 0x00}, {"write_data", kLpt1, 0x5A}, {"write_data", kLpt1, 0xFF}};
  EXPECT_EQ(fake::calls(), expected);
}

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
    // Changed while the port is open, so each read must ask the library afresh.
    fake::script().readData = read.lines;
    fake::clearCalls();

    EXPECT_EQ(ReadPort(kDataRegister), read.expected);

    EXPECT_EQ(fake::calls(), (std::vector<Call>{{"read_data", kLpt1}}));
  }
}

// One step from a known control byte to the next, with the calls that step alone should cause.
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

// Covers the five control bytes after opening and after each of the five, 30 rows. Bit 5 (0x20),
// set in 0x2E and 0x2A, decides the direction, and data_dir is called only when it changes; a
// fresh opening counts as clear. Towards inputs the direction comes first, so the port stops
// driving before the control lines move. Towards outputs it comes last: 0x2E to 0x04 writes the
// lines and then switches.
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
  // After the earlier byte the record is cleared, so its direction change is not counted; without
  // one, openOn has cleared it already.
  if (GetParam().before) {
    WritePort(kControlRegister, *GetParam().before);
    fake::clearCalls();
  }

  WritePort(kControlRegister, GetParam().value);

  EXPECT_EQ(fake::calls(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AllTransitions, ControlWriteTest, testing::ValuesIn(controlWrites()),
                         [](const auto& info) {
                           // Yields names such as From2ETo04 and JustOpenedTo04, which stay unique
                           // because no pair occurs twice in the table.
                           const std::optional<uint8_t>& before = info.param.before;
                           return (before ? "From" + hex(*before) : std::string("JustOpened")) +
                                  "To" + hex(info.param.value);
                         });

TEST_F(HardwareDriverTest, OtherAddressesAreIgnoredAndReadAsNothing) {
  openOn({});

  for (const uint16_t address : {0x000, 0x278, 0x377, 0x379, 0x37A, 0x37B, 0x3BC}) {
    SCOPED_TRACE(address);
    // 0x37A takes writes, so for that address only the read is checked. The others, among them the
    // bases of other ports, must cause no call in either direction.
    if (address != kControlRegister) {
      WritePort(address, 0x2E);
    }
    EXPECT_EQ(ReadPort(address), kNothing);
  }

  EXPECT_THAT(fake::calls(), IsEmpty());
}

// A port that cannot be opened: the program runs on, reading 255, and the
// reason is said once, however many accesses follow.
TEST_F(HardwareDriverTest, FailedFirstUseIsExplainedOnceAndOnlyOpeningTriesAgain) {
  fake::script().openResult = E1284_NOTAVAIL;

  const std::string firstUse = stderrOf([] { WritePort(kDataRegister, 0x5A); });

  expectOneLine(firstUse);
  expectStatusIs(firstUse);
  // Forgets the failed attempt, so that the empty record below shows that later accesses do not
  // try to open again.
  fake::clearCalls();
  // Thirty accesses in a row stay silent and reach no library call: the driver remembers that
  // opening failed.
  const std::string later = stderrOf([] {
    for (int access = 0; access < 10; ++access) {
      WritePort(kDataRegister, 0x5A);
      WritePort(kControlRegister, 0x2E);
      EXPECT_EQ(ReadPort(kDataRegister), kNothing);
    }
  });
  EXPECT_THAT(later, IsEmpty());
  EXPECT_THAT(fake::calls(), IsEmpty());

  // An explicit opening does try again, as the calls below show, but the reason is unchanged and
  // so is not printed a second time.
  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 0);
  EXPECT_THAT(opening.message, IsEmpty());
  // The list is freed although the open failed; release and close are absent because nothing was
  // claimed or opened.
  EXPECT_EQ((std::vector<Call>{{"find_ports"}, {"open", kLpt1}, {"free_ports"}}), fake::calls());
  EXPECT_EQ(fake::liveLists(), 0);
  expectStatusIs(firstUse);
}

TEST_F(HardwareDriverTest, ANewReasonIsExplainedAndASuccessfulOpeningEndsTheFailure) {
  fake::script().openResult = E1284_NOTAVAIL;
  const std::string first = openCapturingStderr().message;
  // A system error with EACCES turns the reason from an unusable port into a refused permission,
  // which must be said even though a failure was already reported.
  fake::script().openResult = E1284_SYS;
  fake::script().openErrno = EACCES;

  const Opening refused = openCapturingStderr();

  expectOneLine(refused.message);
  EXPECT_NE(refused.message, first);
  expectStatusIs(refused.message);

  fake::script().openResult = E1284_OK;
  fake::clearCalls();
  const Opening opened = openCapturingStderr();

  EXPECT_EQ(opened.result, 1);
  EXPECT_THAT(opened.message, IsEmpty());
  EXPECT_EQ(PortLibStatus(), std::string("parport0 at 0x378"));
  // Shows that the remembered failure is gone: a driver still holding it would drop this write.
  WritePort(kDataRegister, 0x5A);
  EXPECT_EQ(fake::calls().back(), (Call{"write_data", kLpt1, 0x5A}));
}

// What a failure message must contain: it begins with the reason after the program's name, and
// holds the port and each remedy somewhere in the line.
struct Explanation {
  std::string reason;
  // The port the explanation names, if one was chosen.
  std::string port;
  std::vector<std::string> remedy;
};

// One machine on which opening fails, with the explanation expected for it.
struct OpenFailure {
  const char* name;
  // Changes the stand-in's default machine into this one. A function rather
  // than a Script value: g++ 12 warns falsely about the vector member of
  // Script values built in an initializer list.
  void (*arrange)(fake::Script& script);
  Explanation explanation;
};

void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

// The failures fall into three explanations: no port to choose, a chosen port that does not work,
// and a refused permission. The last one suggests joining the group instead of the firmware setup,
// so a wrong classification sends the user to the wrong remedy.
std::vector<OpenFailure> openFailures() {
  const std::vector<std::string> enablePort{"firmware setup", "parport_pc", "ppdev"};
  const std::vector<std::string> joinGroup{"group lp", "parport_pc", "ppdev"};
  const Explanation noPort{"no usable parallel port", "", enablePort};
  const Explanation portUnusable{"no usable parallel port", "parport0 at 0x378", enablePort};
  const Explanation noPermission{"permission denied", "parport0 at 0x378", joinGroup};
  using S = fake::Script;
  return {
      {"NoPortListed", [](S& s) { s.ports.clear(); }, noPort},
      {"PortSearchFails", [](S& s) { s.findResult = E1284_NOMEM; }, noPort},
      {"GuessedPortUnavailable",
       [](S& s) {
         // A port listed by its address has no kernel name, so the message calls it "port at
         // 0x378".
         s.ports = {{"0x378", "/dev/port", 0x378}};
         s.openResult = E1284_NOTAVAIL;
       },
       {"no usable parallel port", "port at 0x378", enablePort}},
      {"PortUnavailable", [](S& s) { s.openResult = E1284_NOTAVAIL; }, portUnusable},
      {"PortWontInitialise", [](S& s) { s.openResult = E1284_INIT; }, portUnusable},
      {"StaleErrnoFromPortSearch",
       [](S& s) {
         // The search leaves EACCES in errno, and the failed open, which is no system error, does
         // not overwrite it. The driver must consult errno only for E1284_SYS, or this would pass
         // for a refused permission.
         s.findErrno = EACCES;
         s.openResult = E1284_INIT;
       },
       portUnusable},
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
         // The library's own code says nothing of permissions here; the separate check of the
         // device node is what turns the result into a refusal.
         s.openResult = E1284_INIT;
         s.ppdevDenied = true;
       },
       noPermission},
      {"ClaimRefused",
       [](S& s) {
         // Here the open succeeds and only the claim fails, so the driver has to close the port
         // again; the test checks that none stays open.
         s.claimResult = E1284_SYS;
         s.claimErrno = EACCES;
       },
       noPermission},
      {"ClaimFails",
       [](S& s) {
         s.claimResult = E1284_SYS;
         // A system error that is not about permission keeps the general explanation.
         s.claimErrno = EIO;
       },
       portUnusable},
  };
}

class OpenFailureTest : public HardwareDriverTest,
                        public testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, ExplainsInOneLineAndLeavesNothingOpen) {
  GetParam().arrange(fake::script());

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 0);
  expectOneLine(opening.message);
  EXPECT_THAT(opening.message, StartsWith(kPrefix + GetParam().explanation.reason));
  // Empty where no port was chosen, so there is none for the message to name.
  if (!GetParam().explanation.port.empty()) {
    EXPECT_THAT(opening.message, HasSubstr(GetParam().explanation.port));
  }
  for (const std::string& remedy : GetParam().explanation.remedy) {
    EXPECT_THAT(opening.message, HasSubstr(remedy));
  }
  expectStatusIs(opening.message);
  // Whatever step failed, the steps before it must have been undone.
  EXPECT_EQ(fake::openPorts(), 0);
  EXPECT_EQ(fake::claimedPorts(), 0);
  EXPECT_EQ(fake::liveLists(), 0);
}

INSTANTIATE_TEST_SUITE_P(Machines, OpenFailureTest, testing::ValuesIn(openFailures()),
                         [](const auto& info) { return std::string(info.param.name); });

// A port that opens but cannot turn its data lines round, either because byte mode is not among
// its capabilities or because the switch itself fails.
struct NoReverse {
  const char* name;
  void (*arrange)(fake::Script& script);
};

void PrintTo(const NoReverse& port, std::ostream* out) { *out << port.name; }

class NoReverseTest : public HardwareDriverTest, public testing::WithParamInterface<NoReverse> {};

// This is a warning and not a failure: opening returns 1 and keeps the claim, yet prints a line,
// which becomes the status in place of the plain port name.
TEST_P(NoReverseTest, OpensAnywayAndSaysReadsEchoTheLastWrite) {
  GetParam().arrange(fake::script());

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 1);
  expectOneLine(opening.message);
  EXPECT_THAT(opening.message, HasSubstr("parport0 at 0x378"));
  EXPECT_THAT(opening.message, HasSubstr("last byte written"));
  EXPECT_THAT(opening.message, HasSubstr("PS/2, EPP or ECP mode in the firmware setup"));
  expectStatusIs(opening.message);
  EXPECT_EQ(fake::claimedPorts(), 1);
  fake::clearCalls();
  // Writing still works on such a port, with the data going out unchanged.
  WritePort(kDataRegister, 0x5A);
  EXPECT_EQ(fake::calls(), (std::vector<Call>{{"write_data", kLpt1, 0x5A}}));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, NoReverseTest,
    testing::Values(
        NoReverse{"NoByteMode",
                  [](fake::Script& s) { s.capabilities = CAP1284_RAW | CAP1284_COMPAT; }},
        NoReverse{"DirectionSwitchFails", [](fake::Script& s) { s.dataDirResult = E1284_SYS; }},
        NoReverse{"DirectionSwitchUnavailable",
                  [](fake::Script& s) { s.dataDirResult = E1284_NOTAVAIL; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The user names the port in DULO517_PORT as the kernel does (parport1) or
// by its device node, whichever way libieee1284 lists the ports.
struct NamedPort {
  const char* name;
  std::vector<fake::Port> ports;
  const char* wanted;
  // Base address of the port that must be opened, as the ports in a row differ in it.
  unsigned long chosen;
  // How the driver names the port, which may differ from the name in the list.
  const char* status;
};

void PrintTo(const NamedPort& port, std::ostream* out) { *out << port.name; }

// The same two ports in the four forms in which the library may list them. With the names "0" and
// "1" the kernel name has to come from the device node; with raw access both share /dev/port, so
// /dev/parport1 has to be matched by name. A guessed port answers to its address alone. An empty
// variable counts as unset, and a named port wins over the one at 0x378.
std::vector<NamedPort> namedPorts() {
  const std::vector<fake::Port> ppdev = fake::ppdevPorts({0x378, 0x278});
  const std::vector<fake::Port> procParport{{"0", "/dev/parport0", 0x378},
                                            {"1", "/dev/parport1", 0x278}};
  const std::vector<fake::Port> rawIo{{"parport0", "/dev/port", 0x378},
                                      {"parport1", "/dev/port", 0x278}};
  const std::vector<fake::Port> guessed{{"0x378", "/dev/port", 0x378},
                                        {"0x278", "/dev/port", 0x278}};
  return {
      {"KernelName", ppdev, "parport1", 0x278, "parport1 at 0x278"},
      {"DeviceNode", ppdev, "/dev/parport1", 0x278, "parport1 at 0x278"},
      {"ChosenOverLpt1", fake::ppdevPorts({0x278, 0x378}), "parport0", 0x278, "parport0 at 0x278"},
      {"EmptyMeansTheUsualChoice", ppdev, "", 0x378, "parport0 at 0x378"},
      {"ProcParportKernelName", procParport, "parport1", 0x278, "parport1 at 0x278"},
      {"ProcParportDeviceNode", procParport, "/dev/parport1", 0x278, "parport1 at 0x278"},
      {"RawIoKernelName", rawIo, "parport1", 0x278, "parport1 at 0x278"},
      {"RawIoDeviceNode", rawIo, "/dev/parport1", 0x278, "parport1 at 0x278"},
      {"GuessedByAddress", guessed, "0x278", 0x278, "port at 0x278"},
  };
}

class NamedPortTest : public HardwareDriverTest, public testing::WithParamInterface<NamedPort> {};

TEST_P(NamedPortTest, OpensThatPort) {
  fake::script().ports = GetParam().ports;
  // Set before the opening, which is when the driver reads it; TearDown removes it again.
  setenv(kPortVariable, GetParam().wanted, 1);

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 1);
  EXPECT_THAT(opening.message, IsEmpty());
  EXPECT_EQ(fake::calls(), openingCalls(GetParam().chosen));
  EXPECT_EQ(PortLibStatus(), std::string(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(Names, NamedPortTest, testing::ValuesIn(namedPorts()),
                         [](const auto& info) { return std::string(info.param.name); });

// udev rules can give a port a name of the owner's choosing: a link to the
// node.
TEST_F(HardwareDriverTest, ALinkToTheDeviceNodeNamesThePort) {
  const std::filesystem::path folder = testing::TempDir() + "/linked-port";
  // Clears what an interrupted earlier run left behind; create_symlink would throw if the link
  // were there.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // An ordinary file serves as the node, since the fake library never opens it.
  std::ofstream(folder / "parport1").put('\0');
  std::filesystem::create_symlink(folder / "parport1", folder / "bench-port");
  fake::script().ports = {{"parport0", "/dev/parport0", 0x378},
                          {"parport1", (folder / "parport1").string(), 0x278}};
  setenv(kPortVariable, (folder / "bench-port").c_str(), 1);

  EXPECT_EQ(OpenTVicPort(), 1);

  // The link's own name matches no listed port, so 0x278 can only be reached by following it to
  // parport1.
  EXPECT_EQ(fake::calls(), openingCalls(0x278));
  std::filesystem::remove_all(folder);
}

// A wanted name that matches nothing, with the parts of the message that tell the user what there
// is instead.
struct MissingPort {
  const char* name;
  std::vector<fake::Port> ports;
  const char* wanted;
  std::vector<std::string> explanation;
};

void PrintTo(const MissingPort& port, std::ostream* out) { *out << port.name; }

// When real ports exist the message lists them; otherwise it tells how to enable one. /dev/port
// names no port, as any raw port may share it, and a port that was only guessed does not count as
// found.
std::vector<MissingPort> missingPorts() {
  const std::vector<std::string> enablePort{"no parallel port found at all", "firmware setup",
                                            "parport_pc", "ppdev"};
  return {
      {"NotAmongThePorts",
       fake::ppdevPorts({0x378, 0x278}),
       "parport2",
       {"parport0 at 0x378, parport1 at 0x278"}},
      {"DeviceNodeNotAmongThePorts",
       fake::ppdevPorts({0x378}),
       "/dev/parport1",
       {"parport0 at 0x378"}},
      {"RawIoDeviceIsNoPort",
       {{"parport0", "/dev/port", 0x378}},
       "/dev/port",
       {"parport0 at 0x378"}},
      {"NoPortsAtAll", {}, "parport1", enablePort},
      {"OnlyGuessedPorts", {{"0x378", "/dev/port", 0x378}}, "parport0", enablePort},
  };
}

class MissingPortTest : public HardwareDriverTest,
                        public testing::WithParamInterface<MissingPort> {};

TEST_P(MissingPortTest, IsNamedWithWhatThereIsAndNothingIsOpened) {
  fake::script().ports = GetParam().ports;
  setenv(kPortVariable, GetParam().wanted, 1);

  const Opening opening = openCapturingStderr();

  EXPECT_EQ(opening.result, 0);
  expectOneLine(opening.message);
  // The space after the name makes sure that it is quoted whole and not just as the start of a
  // longer one.
  EXPECT_THAT(opening.message,
              StartsWith(kPrefix + "no parallel port " + std::string(GetParam().wanted) + " "));
  EXPECT_THAT(opening.message, HasSubstr(kPortVariable));
  for (const std::string& part : GetParam().explanation) {
    EXPECT_THAT(opening.message, HasSubstr(part));
  }
  expectStatusIs(opening.message);
  // The driver must not fall back on another port when the named one is missing; it may only
  // search and free the list.
  EXPECT_EQ(countOf("open"), 0);
  EXPECT_EQ(fake::liveLists(), 0);
}

// A port held elsewhere and the start of the message expected for it, by kernel name or, for a
// guessed port, by address.
struct HeldPort {
  const char* name;
  fake::Port port;
  const char* busy;
};

void PrintTo(const HeldPort& held, std::ostream* out) { *out << held.name; }

// However libieee1284 reaches the port: through its ppdev node, by address
// through /dev/port, or with no file name at all; and a port it only guessed.
const HeldPort kHeldPorts[] = {
    {"DeviceNode", {"parport0", "/dev/parport0", 0x378}, "parport0 is in use by another program; "},
    {"RawIo", {"parport0", "/dev/port", 0x378}, "parport0 is in use by another program; "},
    {"NoFileName", {"parport0", "", 0x378}, "parport0 is in use by another program; "},
    {"GuessedPort", {"0x378", "", 0x378}, "port at 0x378 is in use by another program; "},
};

class HeldPortTest : public HardwareDriverTest, public testing::WithParamInterface<HeldPort> {};

// A port that another program holds is refused at once, before the library
// opens or claims it; once that program lets go, it opens.
TEST_P(HeldPortTest, IsBusyAtOnceUntilTheOtherProgramLetsGo) {
  fake::script().ports = {GetParam().port};
  // Held in an optional so that the other program can be ended in the middle of the test.
  std::optional<fake::OtherProgram> other;
  other.emplace();
  // Makes sure the other side really has the port; otherwise the refusal below would prove
  // nothing.
  ASSERT_TRUE(other->opened());

  const Opening busy = openCapturingStderr();

  EXPECT_EQ(busy.result, 0);
  expectOneLine(busy.message);
  EXPECT_THAT(busy.message, StartsWith(kPrefix + GetParam().busy));
  expectStatusIs(busy.message);
  // The lock must be tried before the library's open, so neither call may appear in the record.
  EXPECT_EQ(countOf("open"), 0);
  EXPECT_EQ(countOf("claim"), 0);
  EXPECT_EQ(fake::liveLists(), 0);

  // Destroying the other program gives up the port, after which the same driver must be able to
  // open it.
  other.reset();
  CloseTVicPort();
  EXPECT_EQ(OpenTVicPort(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ports, HeldPortTest, testing::ValuesIn(kHeldPorts),
                         [](const auto& info) { return std::string(info.param.name); });

// A name from the environment may hold anything; the terminal sees its
// control characters escaped, on one line.
TEST_F(HardwareDriverTest, ControlCharactersOfANamedPortReachTheTerminalEscaped) {
  // Holds a line feed and the start of a terminal control sequence; printed raw, the first would
  // break the line and the second would act on the screen.
  setenv(kPortVariable, "parport9\n\x1b[2J", 1);
  const Opening opening = openCapturingStderr();
  expectOneLine(opening.message);
  // Each control character becomes \x and two upper-case digits, while the printable "[2J" stays
  // as it is.
  EXPECT_THAT(opening.message, HasSubstr("no parallel port parport9\\x0A\\x1B[2J "));
}

INSTANTIATE_TEST_SUITE_P(Names, MissingPortTest, testing::ValuesIn(missingPorts()),
                         [](const auto& info) { return std::string(info.param.name); });

// The first opening takes parport1 at 0x278. With the variable gone, the second must return to the
// port at 0x378, which a value kept from the first opening would prevent.
TEST_F(HardwareDriverTest, TheVariableIsReadAtEachOpening) {
  fake::script().ports = fake::ppdevPorts({0x378, 0x278});
  setenv(kPortVariable, "parport1", 1);
  ASSERT_EQ(OpenTVicPort(), 1);
  CloseTVicPort();
  unsetenv(kPortVariable);
  // Drops the calls of the first opening and its close, leaving the second opening to be compared
  // by itself.
  fake::clearCalls();

  ASSERT_EQ(OpenTVicPort(), 1);

  EXPECT_EQ(fake::calls(), openingCalls(kLpt1));
}

}  // namespace
