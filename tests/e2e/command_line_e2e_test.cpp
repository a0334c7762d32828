// --help, --version and a refused argument on the built programs: what each
// prints where, its status, and a terminal left exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "scratch_dir.h"

namespace {

struct Case {
  const char* program;
  std::vector<std::string> arguments;
  int status;
  std::string out_starts;  // standard output begins so ("" for none)
  std::string err_line;    // the one line on standard error ("" for none)
};

const Case kCases[] = {
    {APPGEN_BIN, {"--help"}, 0, "Usage: appgen [--help] [--version] [-D FILE] [--rows N] [--cols N]\n", ""},
    {REQGEN_BIN, {"--help"}, 0, "Usage: reqgen [--help] [--version] [-D FILE] [--rows N] [--cols N]\n", ""},
    {APPGEN_BIN, {"--version"}, 0, "appgen (VExL) ", ""},
    {REQGEN_BIN, {"--version"}, 0, "reqgen (VExL) ", ""},
    {APPGEN_BIN, {"-D"}, 2, "", "appgen: -D needs FILE (try appgen --help)"},
    {REQGEN_BIN, {"-d", "door32.sys"}, 2, "", "reqgen: unknown argument '-d' (try reqgen --help)"},
    {REQGEN_BIN, {"appgen"}, 2, "", "reqgen: unknown argument 'appgen' (try reqgen --help)"},
};

std::string describe(const Case& c) {
  std::string s = c.program;
  for (const auto& a : c.arguments) s += " " + a;
  return s;
}

// With no terminal at all: the answers need none.
TEST(CommandLine, AnswersAndRefusalsNeedNoTerminal) {
  for (const Case& c : kCases) {
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const e2e::DetachedResult r = e2e::run_without_terminal(argv);
    EXPECT_TRUE(r.status.exited_with(c.status)) << describe(c) << ": " << r.status.describe();
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "") << describe(c);
    } else {
      EXPECT_TRUE(r.out.starts_with(c.out_starts)) << describe(c) << ": " << r.out;
    }
    EXPECT_EQ(r.err, c.err_line.empty() ? "" : c.err_line + "\n") << describe(c);
  }
}

// On a terminal: no escape sequence and no change of its settings.
TEST(CommandLine, TheTerminalIsNotTouched) {
  for (const Case& c : kCases) {
    test_support::ScratchDir dir("command_line");
    std::string command = std::string("stty -g > before; ") + c.program;
    for (const auto& a : c.arguments) command += " '" + a + "'";
    command += "; echo $? > status; stty -g > after";
    e2e::Options o;
    o.argv = {"/bin/sh", "-c", command};
    o.cwd = dir.path();
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_exit(10000).exited_with(0)) << describe(c);
    EXPECT_EQ(dir.read("status"), std::to_string(c.status) + "\n") << describe(c);
    EXPECT_FALSE(dir.read("before").empty());
    EXPECT_EQ(dir.read("after"), dir.read("before")) << describe(c);
    EXPECT_EQ(p.bytes_received().find('\x1b'), std::string::npos) << describe(c) << ": " << p.bytes_received();
  }
}

}  // namespace
