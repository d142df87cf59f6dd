/*
 * Turns the argument list into one CommandLine, either an answer, a refusal or a run on paths. A
 * sole argument that KnownOptions names is answered with the help or version text at once.
 * Otherwise every argument is a path unless it starts with "-" before the first "--" and
 * isExistingFile rejects it; such an argument is refused, and KnownOptions only chooses the
 * wording of that refusal. The first refused argument ends the reading, and paths keep their
 * order.
 */
#include "platform/command_options.h"

#include <algorithm>
#include <array>
#include <optional>

namespace platform {
namespace {

constexpr std::string_view ProgramName = "tunekite-packwerk";
constexpr std::string_view EndOfOptions = "--";
constexpr std::string_view UsageLine = "Usage: tunekite-packwerk [--] FILE.wav...\n";

enum class Option { Help, Version };

// Every option the program knows, by each of its names. An option joins here and
// gets its answer in readCommandLine; whatever starts with "-" and is in neither
// place is refused as unknown.
struct OptionName {
  std::string_view name;
  Option option;
};
constexpr std::array KnownOptions = {
    OptionName{"-h", Option::Help},
    OptionName{"--help", Option::Help},
    OptionName{"-V", Option::Version},
    OptionName{"--version", Option::Version},
};

// Kept to the essentials and to 80 columns; the manual page has the rest.
constexpr std::string_view HelpBody =
    " [--] FILE.wav...\n"
    "       tunekite-packwerk --prepare [--ntsc] [--rate HZ] [--stereo]\n"
    "                         [--no-normalize] [--keep DIR] [--] FILE...\n"
    "       tunekite-packwerk --help | --version\n"
    "\n"
    "Turns up to 14 WAV files of 8-bit unsigned PCM (mono or stereo) into one\n"
    "16 MiB REU image for the TUNEKITE sample player (v03 or later). The dialogue\n"
    "runs on an 80 x 25 text screen, in German; the image TUNEKITE*.reu is written\n"
    "into the folder of the first file.\n"
    "\n"
    "Sample rates: PAL 15638, 11728, 7819, 5864 Hz; NTSC 15734, 7867 Hz.\n"
    "When standard input is not a terminal, the keys are read from it and the\n"
    "final screen is printed to standard output.\n"
    "\n"
    "  --prepare       first make 8-bit tracks of one rate from any audio that\n"
    "                  libsndfile reads (16/24-bit or float WAV, AIFF, FLAC, Ogg...)\n"
    "  --ntsc          prepare for NTSC rather than PAL\n"
    "  --rate HZ       rate of the prepared tracks (default: highest that fits)\n"
    "  --stereo        keep two channels where the rate allows stereo\n"
    "  --no-normalize  keep the level (default: peak-normalized)\n"
    "  --keep DIR      also write each prepared track into DIR as a WAV file\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "  --              end of options: every later argument is a file\n"
    "\n"
    "See tunekite-packwerk(1) for the dialogue, the key bytes and the exit statuses.\n";

// An exact, case-sensitive match against every name in the table, so "--help=x" or "--HELP" is no
// known option and is refused as unknown.
std::optional<Option> optionNamed(std::string_view argument) {
  const auto* found = std::find_if(KnownOptions.begin(), KnownOptions.end(),
                                   [&](const OptionName& known) { return known.name == argument; });
  if (found == KnownOptions.end()) return std::nullopt;
  return found->option;
}

// Builds "tunekite-packwerk: <line>", a line end, then the usage line; paths stay empty, since a
// refusal runs no dialogue.
CommandLine refusal(std::string_view line) {
  return {CommandAction::Refuse,
          std::string(ProgramName) + ": " + std::string(line) + "\n" + std::string(UsageLine),
          {}};
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments, std::string_view version,
                            const std::function<bool(const std::string&)>& isExistingFile) {
  // Only a sole argument can be answered: "-h" next to a file falls through to the loop and is
  // refused as "must be the only argument" (unless a file of that name exists). A lone "--" also
  // falls through and yields RunDialogue with no paths.
  if (arguments.size() == 1) {
    if (const std::optional<Option> option = optionNamed(arguments.front())) {
      switch (*option) {
        case Option::Help:
          // HelpBody begins with " [--] FILE.wav...", so "Usage: " plus the name plus it forms the
          // first usage line.
          return {CommandAction::Answer, "Usage: " + std::string(ProgramName) + std::string(HelpBody), {}};
        case Option::Version:
          return {CommandAction::Answer, std::string(ProgramName) + " " + std::string(version) + "\n", {}};
      }
    }
  }

  CommandLine command;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // Only the first "--" is swallowed; a second one is already past the options and is kept as a
    // path.
    if (!optionsEnded && argument == EndOfOptions) {
      optionsEnded = true;
      continue;
    }
    // isExistingFile is consulted only here, for dash arguments before "--"; a lone "-" is refused
    // unless a file has that name.
    if (!optionsEnded && argument.starts_with('-') && !isExistingFile(argument)) {
      if (optionNamed(argument)) return refusal("option '" + argument + "' must be the only argument");
      return refusal("unknown option '" + argument + "' (and no such file)");
    }
    command.paths.push_back(argument);
  }
  return command;
}

}  // namespace platform
