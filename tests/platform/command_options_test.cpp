/*
 * Checks how readCommandLine sorts arguments into running the dialogue with paths, answering with
 * help or version text, or refusing with a message that names one argument. Each case passes a
 * callback standing for the file system; the test records which arguments it was asked about and
 * expects only ones starting with '-'. A refusal must begin with the program prefix, quote the
 * offending argument, hold a usage line and end in a newline.
 */
#include "platform/command_options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using platform::CommandAction;

// One table row: the arguments in, the action and path list expected, and for a refusal the
// argument its message must quote.
struct OptionCase {
  std::vector<std::string> arguments;
  CommandAction action;
  std::vector<std::string> paths;  // for the dialogue
  std::string named;               // for a refusal: the argument its line names
};

// Files that exist in the imagined folder; nothing else does.
const std::set<std::string> ExistingFiles = {"-odd.wav", "--help"};

TEST(CommandLine, OptionsPathsAndRefusals) {
  // In these cases help and version answer only when given alone; next to a path they are refused
  // like an unknown option.
  const OptionCase cases[] = {
      {{}, CommandAction::RunDialogue, {}, ""},
      {{"a.wav", "", "b c.wav"}, CommandAction::RunDialogue, {"a.wav", "", "b c.wav"}, ""},
      {{"-h"}, CommandAction::Answer, {}, ""},
      {{"--version"}, CommandAction::Answer, {}, ""},
      // "--" ends the options and is no path itself.
      {{"--", "-odd.wav", "-h", "--"}, CommandAction::RunDialogue, {"-odd.wav", "-h", "--"}, ""},
      {{"--"}, CommandAction::RunDialogue, {}, ""},
      // A file that exists is a path, whatever its name looks like.
      {{"-odd.wav", "a.wav"}, CommandAction::RunDialogue, {"-odd.wav", "a.wav"}, ""},
      {{"a.wav", "--help"}, CommandAction::RunDialogue, {"a.wav", "--help"}, ""},
      {{"-x"}, CommandAction::Refuse, {}, "-x"},
      {{"a.wav", "--verbose", "b.wav"}, CommandAction::Refuse, {}, "--verbose"},
      {{"-"}, CommandAction::Refuse, {}, "-"},
      {{"-V", "a.wav"}, CommandAction::Refuse, {}, "-V"},
      {{"a.wav", "-h"}, CommandAction::Refuse, {}, "-h"},
  };
  for (const OptionCase& c : cases) {
    std::string shown;
    // Brackets make empty arguments visible in the trace, as in the case with "" between two
    // paths.
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    std::vector<std::string> asked;
    const platform::CommandLine command =
        platform::readCommandLine(c.arguments, "1.2.3", [&](const std::string& path) {
          asked.push_back(path);
          return ExistingFiles.contains(path);
        });
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.paths, c.paths);
    // Only arguments that could be options are looked up on the disk.
    for (const std::string& path : asked) EXPECT_TRUE(path.starts_with('-')) << path;
    if (c.action == CommandAction::Refuse) {
      EXPECT_TRUE(command.text.starts_with("tunekite-packwerk: ")) << command.text;
      EXPECT_NE(command.text.find("'" + c.named + "'"), std::string::npos) << command.text;
      EXPECT_NE(command.text.find("\nUsage: tunekite-packwerk "), std::string::npos) << command.text;
      EXPECT_TRUE(command.text.ends_with("\n"));
    }
  }
}

TEST(CommandLine, AnswersHelpAndVersion) {
  const auto noFiles = [](const std::string&) { return false; };
  // "-V" answers with the program name and version on one line; "-h" and "--help" give the same
  // usage text.
  EXPECT_EQ(platform::readCommandLine({"-V"}, "1.2.3", noFiles).text, "tunekite-packwerk 1.2.3\n");
  const std::string help = platform::readCommandLine({"--help"}, "1.2.3", noFiles).text;
  EXPECT_TRUE(help.starts_with("Usage: tunekite-packwerk [--] FILE.wav...\n")) << help;
  EXPECT_EQ(platform::readCommandLine({"-h"}, "1.2.3", noFiles).text, help);
}

}  // namespace
