// The demo program started as a user starts it, in environments that used to hang or abort it:
// whatever the display variables say, it ends by itself, and it says in one line what it refused.
#include <gtest/gtest.h>

#ifdef QV_DEMO_EXE

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode = -1;  // -1: killed after the limit (it hung), -2: died of a signal
  std::string out, err;
  fs::path folder;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the demo in a copy of the test pictures' folder with the display variables replaced by
// `env` (and Qt's platform left to its default), and `args`.
Outcome RunDemoProgram(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  Outcome o;
  std::string pattern = (fs::temp_directory_path() / "qv-demo-run-XXXXXX").string();
  o.folder = mkdtemp(pattern.data());
  fs::copy(qv::testing::WriteDemoPictures(), o.folder, fs::copy_options::recursive);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string var(*e);
    const std::string name = var.substr(0, var.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QV_HOST" && name != "QT_QPA_PLATFORM")
      envStrings.push_back(var);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp, argv;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = QV_DEMO_EXE;
  std::vector<std::string> argStrings{exe};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string dir = o.folder.string(), out = (o.folder / "stdout").string(), err = (o.folder / "stderr").string();

  const pid_t pid = fork();
  if (pid == 0) {
    const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(dir.c_str()) != 0 || fo < 0 || fe < 0) _exit(127);
    dup2(fo, 1);
    dup2(fe, 2);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Only a bound for a demo that hangs; a normal run takes a few seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (status != -1) o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  o.out = ReadFile(o.folder / "stdout");
  o.err = ReadFile(o.folder / "stderr");
  return o;
}

int CountLinesWith(const std::string& text, const std::string& part) {
  int n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

TEST(DemoProgram, EndsByItselfWhateverTheDisplaySays) {
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    bool notice;  // the one line saying Qt could not open the display
    bool dialog;  // the scripted session met the driver dialog
  } cases[] = {
      {{"DISPLAY=:987"}, {}, true, true},                          // no X server there
      {{"QV_HOST=headless", "DISPLAY=:987"}, {}, false, true},     // forced, though a display is named
      {{"DISPLAY="}, {"--driver", "direct2d"}, false, false},      // set but empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.front() + (c.args.empty() ? "" : " " + c.args.back()));
    const Outcome o = RunDemoProgram(c.env, c.args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(CountLinesWith(o.err, "cannot open X display \":987\""), c.notice ? 1 : 0) << o.err;
    EXPECT_NE(o.out.find("snapshots written"), std::string::npos) << o.out;
    for (const char* name : {"main.png", "main-mouse-400.png", "settings.png", "superbuffer-list.png",
                             "superbuffer-dump.png"})
      EXPECT_TRUE(fs::exists(o.folder / "snapshots" / name)) << name;
    for (const auto& entry : fs::directory_iterator(o.folder / "snapshots"))
      EXPECT_EQ(entry.path().filename().string().rfind("window-", 0), std::string::npos) << entry.path();
    EXPECT_EQ(fs::exists(o.folder / "snapshots" / "driver-dialog.png"), c.dialog);
    fs::remove_all(o.folder);
  }
}

TEST(DemoProgram, RefusesAnUnknownDriverWithOneLineAndExitCode2) {
  const Outcome o = RunDemoProgram({"DISPLAY="}, {"--driver", "vulkan"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(CountLinesWith(o.err, "vulkan"), 1) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_FALSE(fs::exists(o.folder / "snapshots"));
  fs::remove_all(o.folder);
}

TEST(DemoProgram, HelpAndVersionPrintAndEndWithoutRunningTheDemo) {
  struct Case {
    const char* arg;
    std::vector<std::string> mentions;
  } cases[] = {
      {"--help", {"--driver", "--version", "QV_HOST", "QV_FPS", "QV_DEBUG_OUTPUT", "QV_PIXELS_TARGET", "QV_THREADS"}},
      {"-h", {"--driver"}},
      {"--version", {"quorvane-demo 0."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const Outcome o = RunDemoProgram({"DISPLAY="}, {c.arg});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    for (const std::string& m : c.mentions) EXPECT_NE(o.out.find(m), std::string::npos) << m << " in\n" << o.out;
    EXPECT_FALSE(fs::exists(o.folder / "snapshots"));  // nothing ran, nothing was overwritten
    fs::remove_all(o.folder);
  }
  const Outcome version = RunDemoProgram({"DISPLAY="}, {"--version"});
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  fs::remove_all(version.folder);
}

TEST(DemoProgram, RefusesAnUnknownOptionWithOneLineAndExitCode2) {
  for (const char* arg : {"--fullscreen", "-x", "stray"}) {
    SCOPED_TRACE(arg);
    const Outcome o = RunDemoProgram({"DISPLAY="}, {arg});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(CountLinesWith(o.err, arg), 1) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(fs::exists(o.folder / "snapshots"));
    fs::remove_all(o.folder);
  }
}

}  // namespace

#endif  // QV_DEMO_EXE
