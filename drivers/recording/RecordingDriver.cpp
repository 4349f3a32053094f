// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingDriver.h"

#include <iomanip>
#include <utility>

#include "PortLib.h"

namespace recording {
namespace {

// Takes the place of the port library with functions that touch no port. Each open, close, read
// and write appends an entry to one shared Recorder, which also holds the scripted answers, the
// open result and the status text. A test sets those up, runs the program, then compares
// operations() with a sequence built from openCall, closeCall, portRead and portWrite.
struct Recorder {
  Operations operations;
  std::deque<uint8_t> answers;
  int32_t openResult = 1;
  std::string status = "Recording driver";
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

constexpr uint8_t kUndrivenPort = 0xFF;

}  // namespace

PortOperation openCall() { return {PortOperation::Kind::Open, 0, 0}; }
PortOperation closeCall() { return {PortOperation::Kind::Close, 0, 0}; }
PortOperation portRead(uint16_t address, uint8_t answer) {
  return {PortOperation::Kind::Read, address, answer};
}
PortOperation portWrite(uint16_t address, uint8_t value) {
  return {PortOperation::Kind::Write, address, value};
}

// The reference is to the live record, so later port calls and reset() show through it; copy it to
// keep a snapshot.
const Operations& operations() { return recorder().operations; }

void reset() { recorder() = Recorder{}; }

void scriptReads(std::deque<uint8_t> answers) { recorder().answers = std::move(answers); }

void setOpenResult(int32_t result) { recorder().openResult = result; }

void setStatus(std::string status) { recorder().status = std::move(status); }

std::ostream& operator<<(std::ostream& out, const PortOperation& operation) {
  switch (operation.kind) {
    case PortOperation::Kind::Open:
      return out << "open";
    case PortOperation::Kind::Close:
      return out << "close";
    case PortOperation::Kind::Read:
      out << "read ";
      break;
    case PortOperation::Kind::Write:
      out << "write ";
      break;
  }
  // The cast prints the byte as a number, not a character. A write of 5 to 0x378 gives "write
  // 0x378 0x05".
  return out << std::hex << std::uppercase << "0x" << operation.address << " 0x" << std::setw(2)
             << std::setfill('0') << int{operation.value} << std::dec << std::setfill(' ');
}

}  // namespace recording

using recording::recorder;

extern "C" {

int32_t OpenTVicPort(void) {
  recorder().operations.push_back(recording::openCall());
  return recorder().openResult;
}

void CloseTVicPort(void) { recorder().operations.push_back(recording::closeCall()); }

uint8_t ReadPort(uint16_t address) {
  auto& answers = recorder().answers;
  uint8_t answer = recording::kUndrivenPort;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  // Recorded once the answer is known, so the entry carries the byte returned.
  recorder().operations.push_back(recording::portRead(address, answer));
  return answer;
}

void WritePort(uint16_t address, uint8_t value) {
  recorder().operations.push_back(recording::portWrite(address, value));
}

// The pointer is into the recorder's own string; setStatus() or reset() can invalidate it.
const char* PortLibStatus(void) { return recorder().status.c_str(); }
}
