// SPDX-FileCopyrightText: 2026 The dulo517 authors
// SPDX-License-Identifier: GPL-3.0-or-later
// Parts of a test that need a process of their own: as an ordinary user when
// the tests run as root (whom file modes do not stop), with a limit on file
// size, or in a mount namespace with a small file system of its own.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace child {

inline constexpr int kSkipped = 77;
inline constexpr uid_t kNobody = 65534;

// Why the child cannot do what the test needs, or empty when it can.
using Preparation = std::function<std::string()>;

// Runs prepare, then body, in a forked child. Failures in the child are
// printed by it and fail the test here; when prepare gives a reason, the test
// is skipped with it.
inline void run(const Preparation& prepare, const std::function<void()>& body) {
  int reasonPipe[2];
  ASSERT_EQ(pipe(reasonPipe), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(reasonPipe[0]);
    const std::string reason = prepare();
    if (!reason.empty()) {
      const ssize_t written = write(reasonPipe[1], reason.data(), reason.size());
      _exit(written >= 0 ? kSkipped : 2);
    }
    body();
    std::fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  close(reasonPipe[1]);
  std::string reason;
  char buffer[256];
  for (ssize_t got; (got = read(reasonPipe[0], buffer, sizeof buffer)) > 0;) {
    reason.append(buffer, static_cast<size_t>(got));
  }
  close(reasonPipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kSkipped) {
    GTEST_SKIP() << reason;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are printed above";
}

// Runs body in a forked child of its own; the signal that ended it, or 0
// when it exited.
inline int signalThatEnded(const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "cannot run a child process";
    return 0;
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

inline std::string nothingToPrepare() { return {}; }

// Root becomes the user nobody, whom file modes stop; anyone else stays.
inline std::string becomeOrdinaryUser() {
  if (geteuid() != 0) {
    return {};
  }
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
    return "cannot become the user nobody";
  }
  return {};
}

inline bool writeProcFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// Mounts a tmpfs of the given size on folder, seen only by this process.
// Root unshares its mount namespace; anyone else needs a user namespace too.
inline std::string mountSmallTmpfs(const std::string& folder, int kibibytes) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "no user and mount namespace of the test's own (unshare -rm) here";
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return "no mount namespace of the test's own here";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder.c_str(), "tmpfs", 0,
            ("size=" + std::to_string(kibibytes) + "k").c_str()) != 0) {
    return "cannot mount a tmpfs here";
  }
  return {};
}

}  // namespace child
