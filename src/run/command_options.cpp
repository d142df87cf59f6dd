// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/command_options.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "rules/c64_rules.h"

namespace run {
namespace {

// These three are matched against whole arguments only. The first "--" ends option reading both in
// readCommandLine and in asksToPause, so a "--pause" after it is a file name.
constexpr std::string_view EndOfOptions = "--";
constexpr std::string_view SlashQuestion = "/?";
constexpr std::string_view PauseOption = "--pause";

// Each meaning an option can have; several names in KnownOptions may lead to one, as "-o" and
// "--output" both lead to Output.
enum class Option {
  Help,
  Version,
  Pause,
  Sort,
  Prepare,
  Ntsc,
  Rate,
  Stereo,
  NoNormalize,
  Keep,
  List,
  Json,
  Extract,
  Format,
  FourBit,
  Output,
  OnFailure
};

// Every option the program knows, by each of its names. An option joins here and
// gets its meaning in `apply`; whatever starts with "-" and is in neither place
// is refused as unknown.
struct OptionName {
  std::string_view name;
  Option option;
};
// The lookup is a linear search for the exact name. No name appears twice, so the order of the
// entries changes no result.
constexpr std::array KnownOptions = {
    OptionName{"-h", Option::Help},
    OptionName{"--help", Option::Help},
    OptionName{"-V", Option::Version},
    OptionName{"--version", Option::Version},
    OptionName{"--pause", Option::Pause},
    OptionName{"--sort", Option::Sort},
    OptionName{"--prepare", Option::Prepare},
    OptionName{"--ntsc", Option::Ntsc},
    OptionName{"--rate", Option::Rate},
    OptionName{"--stereo", Option::Stereo},
    OptionName{"--no-normalize", Option::NoNormalize},
    OptionName{"--keep", Option::Keep},
    OptionName{"--list", Option::List},
    OptionName{"--json", Option::Json},
    OptionName{"--extract", Option::Extract},
    OptionName{"--format", Option::Format},
    OptionName{"--4bit", Option::FourBit},
    OptionName{"-o", Option::Output},
    OptionName{"--output", Option::Output},
    OptionName{"--on-failure", Option::OnFailure},
};

// Help and Version are answered only when they stand alone (answerQuestion); anywhere else
// readCommandLine refuses them.
bool asksQuestion(Option option) {
  return option == Option::Help || option == Option::Version;
}

// These six read a value, either after "=" or as the next argument; every other option is refused
// when given a value after "=".
bool takesValue(Option option) {
  return option == Option::Rate || option == Option::Keep || option == Option::Format ||
         option == Option::FourBit || option == Option::Output || option == Option::OnFailure;
}

// The answers of the dialogue, which it takes with or without `--prepare`.
bool answersDialogue(Option option) {
  // Their values are copied into CommandLine whether or not `--prepare` was given, and they count
  // as dialogue options, so `--list` and `--extract` refuse them.
  return option == Option::Format || option == Option::FourBit || option == Option::Output ||
         option == Option::OnFailure;
}

// The options of the dialogue: `--sort`, `--prepare` and those only it takes.
bool belongsToDialogue(Option option) {
  // True for Help, Version, Sort, Prepare, Ntsc, Rate, Stereo, NoNormalize, Keep and the four
  // answers; Help and Version never reach takeOption, so in practice it marks what the image
  // commands refuse.
  return option != Option::List && option != Option::Json && option != Option::Extract &&
         option != Option::Pause;
}

// The order of the files is the dialogue's with or without `--prepare`.
bool needsPrepare(Option option) {
  // What remains is Ntsc, Rate, Stereo, NoNormalize and Keep, which finishCommand refuses without
  // `--prepare`: "--ntsc a.wav" gives "--ntsc works only together with --prepare".
  return belongsToDialogue(option) && option != Option::Prepare && option != Option::Sort &&
         !answersDialogue(option);
}

// "15638, 11728, 7819, 5864": the rates of a standard, or those of them that play
// stereo, as the English lines list them.
std::string rateList(wav::VideoStandard standard, bool stereoOnly = false) {
  std::string list;
  // The separator is added only once the list holds a rate; PAL stereo-only gives "11728, 7819,
  // 5864", NTSC stereo-only gives "7867".
  for (int rate : stereoOnly ? rules::stereoRatesOf(standard) : rules::ratesOf(standard))
    list += (list.empty() ? "" : ", ") + std::to_string(rate);
  return list;
}

// Kept to the essentials and to 80 columns; the manual page or the README has
// the rest. The rates come between the two parts.
constexpr std::string_view HelpIntro =
    "\n"
    "Turns up to 14 WAV files of 8-bit unsigned PCM (mono or stereo) into one\n"
    "16 MiB REU image for the TUNEKITE sample player (v03 or later). The dialogue\n"
    "runs on an 80 x 25 text screen, in German; the image TUNEKITE*.reu is written\n"
    "into the folder of the first file.\n"
    "\n";
constexpr std::string_view HelpBody =
    "When standard input is not a terminal, the keys are read from it and the\n"
    "final screen is printed to standard output.\n"
    "\n"
    "Options go before the files:\n"
    "  --sort          order the files by name, numbers by value (2 before 10),\n"
    "                  without case, umlauts as their base letters; without it\n"
    "                  the tracks come in the order the files are given\n"
    "  --prepare       first make 8-bit tracks of any audio that FFmpeg reads\n"
    "                  (WAV of any depth, AIFF, FLAC, Ogg, MP3, M4A, WMA, the\n"
    "                  sound of a video...); ready 8-bit WAV files stay as they are\n"
    "  --ntsc          prepare for NTSC rather than PAL\n"
    "  --rate HZ       rate of the prepared tracks (default: highest that fits)\n"
    "  --stereo        keep two channels where the rate allows stereo\n"
    "  --no-normalize  keep the level (default: peak-normalized)\n"
    "  --keep DIR      also write each track into the folder DIR, which is made\n"
    "                  where its parent exists; no file is replaced\n"
    "\n"
    "The dialogue's answers, with or without --prepare; given them all, the run\n"
    "reads no key and needs no terminal (what a run without one lacks is refused):\n"
    "  --4bit TRACKS   pack these tracks to 4 bits, as 3,5; none keeps all at 8\n"
    "  --format FMT    the format of the 8-bit tracks: 6581, 8580, fpga, or with\n"
    "                  a stereo track 6581+8580 or 8580+6581\n"
    "  --format N=FMT[/TABLE]\n"
    "                  the format of track N alone, with its table of 256 (the\n"
    "                  default), 128 or 64 values; once for each 8-bit track\n"
    "  -o, --output PATH\n"
    "                  write the image to PATH, or into PATH under its usual\n"
    "                  name where PATH is a folder\n"
    "  --on-failure continue|stop\n"
    "                  answer the question after a failure to read or write\n"
    "\n"
    "Reading images back, without the dialogue:\n"
    "  --list          show the tracks of each IMAGE, the room left and any damage\n"
    "  --json          with --list: the same facts as JSON, for scripts\n"
    "  --extract       write each track of IMAGE into the existing folder DIR as\n"
    "                  an 8-bit WAV file, \"01 Name.wav\"; no file is replaced\n";

// The usage lines, the intro, the rate line and the body are joined in this order; the rates come
// from rules, so the help lists the same rates the checks accept.
std::string helpText(const CommandSyntax& syntax) {
  const std::string& name = syntax.programName;
  std::string text = "Usage: " + name + " [--] FILE.wav...\n" +                    //
                     "       " + name + " --prepare [OPTION]... [--] FILE...\n" +  //
                     "       " + name + " --list [--json] IMAGE.reu...\n" +        //
                     "       " + name + " --extract IMAGE.reu DIR\n" +             //
                     "       " + name + " [--pause] --help | --version\n" + std::string(HelpIntro) +
                     "Sample rates: PAL " + rateList(wav::VideoStandard::Pal) + " Hz; NTSC " +
                     rateList(wav::VideoStandard::Ntsc) + " Hz.\n" + std::string(HelpBody);
  // "/?" is listed only where optionNamed accepts it, so the help never offers a form that would
  // be refused as unknown.
  text += syntax.slashQuestionIsHelp ? "  -h, --help, /?  show this help and exit\n"
                                     : "  -h, --help      show this help and exit\n";
  text +=
      "  -V, --version   show the version and exit\n"
      "  --pause         the window was opened for this run: at the end, wait for a\n"
      "                  key before it closes (with any command, even a refused one)\n"
      "  --              end of options: every later argument is a file\n"
      "\n";
  // helpReference is printed as given, with a line end added.
  text += std::string(syntax.helpReference) + "\n";
  return text;
}

// Digits only: "7819" and nothing else, so that "7819Hz" or "+7819" are not
// silently read as a rate.
std::optional<int> parseRate(const std::string& text) {
  // At most six digits keeps std::stoi far below int overflow; every known rate has five digits,
  // so a longer text can only be refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Past the checks stoi cannot throw; leading zeros are read as decimal, so "07819" becomes 7819.
  return std::stoi(text);
}

// Empty when `text` is a rate of `standard`; else what is wrong, and for a rate
// of the other standard, how to get it.
std::string rateProblem(const std::string& text, wav::VideoStandard standard) {
  // A text that is not digits and a number that is no rate of this standard get the same opening,
  // listing the standard's rates.
  const std::optional<int> rate = parseRate(text);
  if (rate && rules::isRateOf(standard, *rate)) return {};
  std::string problem = "--rate " + text + ": the rates of " + rules::standardName(standard) + " are " +
                        rateList(standard) + " Hz";
  // Example: "--rate 7867" without --ntsc gives "--rate 7867: the rates of PAL are 15638, 11728,
  // 7819, 5864 Hz; 7867 Hz is NTSC: add --ntsc, or leave --rate out".
  if (rate && standard == wav::VideoStandard::Pal && rules::isRateOf(wav::VideoStandard::Ntsc, *rate)) {
    problem += "; " + text + " Hz is NTSC: add --ntsc, or leave --rate out";
  } else if (rate && standard == wav::VideoStandard::Ntsc &&
             rules::isRateOf(wav::VideoStandard::Pal, *rate)) {
    problem += "; " + text + " Hz is PAL: leave out --ntsc, or leave --rate out";
  }
  return problem;
}

// Empty unless `--stereo` asks for two channels at a `rate` of `standard` that
// plays mono only: the stereo files would come out mono without a word.
std::string stereoProblem(int rate, wav::VideoStandard standard) {
  // Called only after rateProblem has accepted the rate, so false here means this rate of the
  // standard plays mono only.
  if (rules::allowsStereo(standard, rate)) return {};
  // PAL 15638 has three stereo rates, so the message reads "give one of 11728, 7819, 5864"; NTSC
  // 15734 has one and reads "give 7867".
  return "--rate " + std::to_string(rate) + " plays mono only, which --stereo contradicts: give " +
         (rules::stereoRatesOf(standard).size() > 1 ? "one of " : "") + rateList(standard, true) +
         " or leave out --stereo";
}

// `named` is how the command names the folder ("--keep DIR"), `place` where
// the folder goes in it.
std::string folderProblem(const std::string& named, std::string_view place, fileio::FolderState state) {
  // Writable is the only state that yields no problem.
  switch (state) {
    case fileio::FolderState::Writable:
      return {};
    case fileio::FolderState::Missing:
      return named + ": no such folder; make it first, or name one that exists";
    case fileio::FolderState::NotAFolder:
      return named + ": this is a file, not a folder; the folder goes right after " + std::string(place);
    case fileio::FolderState::NotWritable:
      return named + ": no file can be made in this folder; name one you may write into";
  }
  // Reached only for a value outside the four named states.
  return {};
}

// An option as recognised in one argument; name refers to KnownOptions or SlashQuestion, not to
// the argument's text.
struct FoundOption {
  Option option;
  std::string_view name;
  std::optional<std::string> value;  // given after "="
};

std::optional<FoundOption> optionNamed(const std::string& argument, const CommandSyntax& syntax) {
  // "/?" is matched whole, before any split at "=", and only where the syntax makes it the help.
  if (syntax.slashQuestionIsHelp && argument == SlashQuestion)
    return FoundOption{Option::Help, SlashQuestion, {}};
  std::string_view name = argument;
  std::optional<std::string> value;
  // Only arguments starting with "--" are split, at the first "="; "--rate=7819" becomes "--rate"
  // and "7819", while "-o=x" stays whole and is not found.
  if (const std::size_t equals = argument.find('=');
      argument.starts_with("--") && equals != std::string::npos) {
    name = std::string_view(argument).substr(0, equals);
    value = argument.substr(equals + 1);
  }
  const auto* found = std::find_if(KnownOptions.begin(), KnownOptions.end(),
                                   [&](const OptionName& known) { return known.name == name; });
  // nullopt means the name is unknown; readCommandLine has already ruled out an existing file of
  // that name before refusing it.
  if (found == KnownOptions.end()) return std::nullopt;
  // The stored name is the known one, not the argument, so messages name the option without its
  // "=" value.
  return FoundOption{found->option, found->name, value};
}

}  // namespace

bool asksToPause(const std::vector<std::string>& arguments,
                 const std::function<bool(const std::string&)>& isExistingFile) {
  for (const std::string& argument : arguments) {
    // The scan stops at the first "--", so nothing after it can ask for the pause.
    if (argument == EndOfOptions) return false;
    // When isExistingFile is empty, every "--pause" before "--" counts.
    if (argument == PauseOption && !(isExistingFile && isExistingFile(argument))) return true;
  }
  return false;
}

bool takesNextArgument(std::string_view argument) {
  // Only the whole argument is matched, so "--rate=7819" finds nothing and gives false: its value
  // is already inside it.
  const auto* found = std::find_if(KnownOptions.begin(), KnownOptions.end(),
                                   [&](const OptionName& known) { return known.name == argument; });
  return found != KnownOptions.end() && takesValue(found->option);
}

std::string usageLine(const CommandSyntax& syntax) {
  return "Usage: " + syntax.programName + " [--prepare [OPTION]...] [--] FILE... (see --help)\n";
}

std::string programNameFrom(std::string_view started, bool backslashSeparates, std::string_view fallback) {
  // With backslashSeparates both separators end the folder, otherwise "\" stays part of the name;
  // "C:\tools\tk.exe" then gives "tk.exe".
  const std::size_t folderEnd = started.find_last_of(backslashSeparates ? "/\\" : "/");
  if (folderEnd != std::string_view::npos) started.remove_prefix(folderEnd + 1);
  // An empty start, or one ending in a separator, leaves nothing, and the fallback is used.
  return std::string(started.empty() ? fallback : started);
}

namespace {

// withUsage is false for the problems from rateProblem, stereoProblem and folderProblem, which
// already say how to mend the command.
CommandLine refusal(const CommandSyntax& syntax, const std::string& line, bool withUsage = true) {
  return CommandLine{CommandAction::Refuse,
                     syntax.programName + ": " + line + "\n" + (withUsage ? usageLine(syntax) : ""),
                     {},
                     {}};
}

// `--help` or `--version` as the only argument but for `--pause`, which only
// says how the window ends. Either of them that names an existing file is that
// file, as every other argument is.
std::optional<CommandLine> answerQuestion(const std::vector<std::string>& arguments, std::string_view version,
                                          const CommandSyntax& syntax, const PathQueries& paths) {
  // `--pause` is dropped before counting, so "--pause --help" still counts as a single question.
  std::vector<std::string> asked;
  std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(asked),
               [](const std::string& argument) { return argument != PauseOption; });
  // Two questions, or a question beside anything else, fall through to readCommandLine, which
  // refuses the question as not the only argument.
  if (asked.size() != 1) return std::nullopt;
  const std::optional<FoundOption> found = optionNamed(asked.front(), syntax);
  // "--help=x" carries a value and is not answered here; readCommandLine then refuses it.
  if (!found || found->value || !asksQuestion(found->option)) return std::nullopt;
  // An existing file named like the question is a path, and readCommandLine takes it as a dropped
  // file.
  if (paths.isExistingFile(asked.front())) return std::nullopt;
  // A `--pause` beside it that names a file is a file too.
  if (asked.size() != arguments.size() && !asksToPause(arguments, paths.isExistingFile)) return std::nullopt;
  // The help or version text goes out as an Answer with no paths.
  if (found->option == Option::Help) return CommandLine{CommandAction::Answer, helpText(syntax), {}, {}};
  return CommandLine{CommandAction::Answer, syntax.programName + " " + std::string(version) + "\n", {}, {}};
}

// The options as given, before the values that need the whole command are checked.
struct GivenOptions {
  // Filled as each option is read; the rate and the keep folder wait as text and reach these
  // options only in finishCommand.
  prepare::Options options;
  bool prepare = false;
  bool sort = false;
  std::string_view needsPrepare;    // the first option given that only `--prepare` takes
  std::string_view dialogueOption;  // the first of `--prepare` and those options
  std::string_view imageCommand;    // `--list` or `--extract`, the first one given
  std::string_view otherCommand;    // the other one, when both were given
  bool json = false;
  // Kept as typed and judged only in finishCommand, so --ntsc may come before or after --rate.
  std::optional<std::string> rateText;
  // Looked at on disk only once every other check of the command has passed.
  std::optional<std::string> keepFolder;
  planning::PlanAnswers answers;
  std::optional<std::string> output;
  // nullopt when --on-failure was not given.
  std::optional<bool> continueAfterFailure;
};

// The formats by their names in the options, in the order of the global menu.
constexpr std::array FormatNames = {
    wav::ChipFormat::Sid6581,        wav::ChipFormat::Sid8580,        wav::ChipFormat::FpgaSid,
    wav::ChipFormat::Sid6581And8580, wav::ChipFormat::Sid8580And6581,
};

// Matches the exact text that planning::formatName gives each format; FormatChoices names the same
// five for the messages.
std::optional<wav::ChipFormat> formatNamed(std::string_view name) {
  for (wav::ChipFormat format : FormatNames) {
    if (planning::formatName(format) == name) return format;
  }
  return std::nullopt;
}

// A track number of the image: 1 to 14, digits only.
std::optional<int> trackNumber(std::string_view text) {
  // At most two digits before stoi; "03" reads as 3, while "0" and "15" fail the range of 1 to
  // MaxTracks.
  if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return std::nullopt;
  const int number = std::stoi(std::string(text));
  if (number < 1 || number > wav::MaxTracks) return std::nullopt;
  return number;
}

constexpr std::string_view FormatChoices = "6581, 8580, fpga, 6581+8580 or 8580+6581";

// `--format FORMAT` or `--format N=FORMAT[/RES]`; returns why it is refused, or "".
std::string takeFormat(const std::string& value, planning::PlanAnswers& answers) {
  // Built from the value as given, so every message repeats what was typed.
  const std::string option = "--format " + value;
  const std::size_t equals = value.find('=');
  // Without "=", the whole value is a single format for every track.
  if (equals == std::string::npos) {
    const std::optional<wav::ChipFormat> format = formatNamed(value);
    if (!format) return option + ": the format is one of " + std::string(FormatChoices);
    // A second format for all tracks is refused rather than replacing the first, and so is one
    // given after any per-track format.
    if (answers.formatForAll) return option + ": the format for all tracks is given twice";
    if (!answers.formatByTrack.empty())
      return option + ": give one format for all tracks, or one for each track, not both";
    answers.formatForAll = format;
    return {};
  }
  // In "2=8580/128" the text before "=" is the track, 2.
  const std::optional<int> track = trackNumber(std::string_view(value).substr(0, equals));
  if (!track)
    return option + ": a track is numbered 1 to " + std::to_string(wav::MaxTracks) +
           ", as in --format 2=8580/128";
  std::string_view rest = std::string_view(value).substr(equals + 1);
  std::string_view resolutionText;
  // The text after the first "/" is the table; "8580/" with nothing after the slash is refused at
  // once.
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    resolutionText = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
    if (resolutionText.empty()) return option + ": the table is 256, 128 or 64";
  }
  const std::optional<wav::ChipFormat> format = formatNamed(rest);
  if (!format) return option + ": the format is one of " + std::string(FormatChoices);
  // The table defaults to 256 levels, both without "/" and with "/256".
  planning::TrackFormatAnswer answer{*track, *format, wav::MahoneyResolution::Levels256};
  // fpga takes no table: "3=fpga/64" is refused, and its resolution is None.
  if (*format == wav::ChipFormat::FpgaSid) {
    if (!resolutionText.empty()) return option + ": fpga has a single table; leave out /" +
                                        std::string(resolutionText);
    answer.resolution = wav::MahoneyResolution::None;
  } else if (resolutionText == "128") {
    answer.resolution = wav::MahoneyResolution::Levels128;
  } else if (resolutionText == "64") {
    answer.resolution = wav::MahoneyResolution::Levels64;
  } else if (!resolutionText.empty() && resolutionText != "256") {
    return option + ": the table is 256, 128 or 64";
  }
  // The mix of forms is checked only once the value has parsed, so a malformed value reports its
  // own problem first.
  if (answers.formatForAll) return option + ": give one format for all tracks, or one for each track, not both";
  // A second answer for the same track is refused; tracks may be given in any order and are stored
  // in the order given.
  if (std::ranges::find(answers.formatByTrack, *track, &planning::TrackFormatAnswer::track) !=
      answers.formatByTrack.end())
    return option + ": the format of track " + std::to_string(*track) + " is given twice";
  answers.formatByTrack.push_back(answer);
  return {};
}

// `--4bit 3,5` or `--4bit none`.
std::string takePackedTracks(const std::string& value, planning::PlanAnswers& answers) {
  const std::string option = "--4bit " + value;
  // packedTracks set, even to an empty list, marks --4bit as given, so "--4bit none" twice is
  // refused as well.
  if (answers.packedTracks) return option + ": --4bit is given twice; name all its tracks at once, as 3,5";
  std::vector<int> tracks;
  // "none" stores an empty list: no track is packed to 4 bits.
  if (value != "none") {
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = value.find(',', start);
      // On the last piece comma is npos and substr shortens the length to what is left; for "3,5"
      // the pieces are "3" from 0, then "5" from 2.
      const std::optional<int> track = trackNumber(std::string_view(value).substr(start, comma - start));
      // An empty piece fails trackNumber, so "", "3," and "3,,5" are all refused.
      if (!track)
        return option + ": name the tracks by their numbers 1 to " + std::to_string(wav::MaxTracks) +
               " with commas, as 3,5, or give none";
      // Repeats are dropped, not refused: "3,3,5" stores 3 and 5.
      if (std::ranges::find(tracks, *track) == tracks.end()) tracks.push_back(*track);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  answers.packedTracks = tracks;
  return {};
}

// Takes one option with its value; returns why it is refused, or "".
std::string takeOption(const FoundOption& found, const std::string& value, GivenOptions& given) {
  // Only the first name of each kind is kept, so the messages name the earliest option that is in
  // the way.
  if (belongsToDialogue(found.option)) {
    if (needsPrepare(found.option) && given.needsPrepare.empty()) given.needsPrepare = found.name;
    if (given.dialogueOption.empty()) given.dialogueOption = found.name;
  }
  switch (found.option) {
    case Option::Sort:
      given.sort = true;
      break;
    case Option::Prepare:
      given.prepare = true;
      break;
    case Option::Ntsc:
      given.options.standard = wav::VideoStandard::Ntsc;
      given.options.standardChosen = true;
      break;
    case Option::Rate:
      given.rateText = value;
      break;
    case Option::Stereo:
      given.options.stereo = true;
      break;
    case Option::NoNormalize:
      given.options.normalize = false;
      break;
    case Option::Keep:
      // "--keep=" yields an empty value, refused here before any disk lookup.
      if (value.empty()) return "--keep needs a folder";
      given.keepFolder = value;
      break;
    case Option::List:
    case Option::Extract:
      // The first image command is kept; a repeat of it is ignored, and a different one is
      // recorded for finishImageCommand to refuse.
      if (given.imageCommand.empty()) {
        given.imageCommand = found.name;
      } else if (given.imageCommand != found.name) {
        given.otherCommand = found.name;
      }
      break;
    case Option::Json:
      given.json = true;
      break;
    case Option::Format:
      // The problem text is returned as is; readCommandLine adds the program name and the usage
      // line.
      return takeFormat(value, given.answers);
    case Option::FourBit:
      return takePackedTracks(value, given.answers);
    case Option::Output:
      // found.name is the form used, "-o" or "--output", so the message names the option as it was
      // typed.
      if (value.empty()) return std::string(found.name) + " needs the image's path";
      if (given.output) return std::string(found.name) + " is given twice";
      given.output = value;
      break;
    case Option::OnFailure:
      if (value != "continue" && value != "stop")
        return "--on-failure " + value + ": the answer is continue or stop";
      // Set for both answers, so nullopt means the option was absent, not "stop".
      given.continueAfterFailure = value == "continue";
      break;
    // Pause is read only by asksToPause; Help and Version never arrive here, because
    // readCommandLine refuses them first.
    case Option::Pause:
    case Option::Help:
    case Option::Version:
      break;
  }
  return {};
}

// The value of an option that takes one, from "--name=value" or the next
// argument; `next` then moves past it. nullopt when the value is missing.
std::optional<std::string> optionValue(const FoundOption& found, const std::vector<std::string>& arguments,
                                       std::size_t& next) {
  // A value after "=" is used, and next stays where it is.
  if (found.value) return found.value;
  // The next argument is taken whatever it looks like, even "--" or an option name, and it is not
  // checked as a file.
  if (next + 1 < arguments.size()) return arguments[++next];
  return std::nullopt;
}

// `--list` and `--extract` read images alone: they take none of the dialogue's
// options, and `--extract` looks at its folder last, as `--keep` does.
CommandLine finishImageCommand(CommandLine command, const GivenOptions& given, const CommandSyntax& syntax,
                               const PathQueries& paths) {
  // Checks run in order: both commands together, then any dialogue option, then each command's own
  // arguments.
  const std::string name(given.imageCommand);
  if (!given.otherCommand.empty())
    return refusal(syntax, name + " and " + std::string(given.otherCommand) + " do not go together");
  if (!given.dialogueOption.empty())
    return refusal(syntax, name + " works on images alone; it takes no " + std::string(given.dialogueOption));
  // --extract wants exactly two paths, the image then the folder; the folder is looked up only
  // once the count is right.
  if (given.imageCommand == "--extract") {
    if (given.json) return refusal(syntax, "--json works only together with --list");
    if (command.paths.size() != 2)
      return refusal(syntax, "--extract needs an image and a folder, in this order");
    const std::string& folder = command.paths[1];
    // Only the folder is looked at here; the image path goes on unchecked.
    if (const std::string problem = folderProblem("--extract " + command.paths[0] + " " + folder, "the image",
                                                  paths.folderState(folder));
        !problem.empty())
      return refusal(syntax, problem, false);
    command.action = CommandAction::ExtractImage;
    return command;
  }
  // --list takes any number of images from one on, with or without --json.
  if (command.paths.empty()) return refusal(syntax, "--list needs at least one image");
  command.action = CommandAction::ListImages;
  command.json = given.json;
  return command;
}

// The checks that need the whole command: `--prepare` given, the rate sound for
// the standard, and last, once the command is known to be sound, the keep folder:
// the only look at the disk that is not about a path.
CommandLine finishCommand(CommandLine command, GivenOptions& given, const CommandSyntax& syntax,
                          const PathQueries& paths) {
  // Image commands skip every check below; finishImageCommand has its own refusal of dialogue
  // options.
  if (!given.imageCommand.empty()) return finishImageCommand(std::move(command), given, syntax, paths);
  if (given.json) return refusal(syntax, "--json works only together with --list");
  // Without --prepare, any of Ntsc, Rate, Stereo, NoNormalize or Keep is refused by its first name
  // given.
  if (!given.prepare && !given.needsPrepare.empty())
    return refusal(syntax, std::string(given.needsPrepare) + " works only together with --prepare");
  // The dialogue's answers, the sort and the output are passed on for a plain run and a prepared
  // one alike.
  command.sort = given.sort;
  command.answers = given.answers;
  command.output = given.output;
  command.continueAfterFailure = given.continueAfterFailure;
  // A plain run leaves command.prepare unset.
  if (!given.prepare) return command;
  prepare::Options& options = given.options;
  // "--prepare --ntsc --rate 7867 --stereo" passes both checks: 7867 is NTSC's rate and plays
  // stereo.
  if (given.rateText) {
    if (const std::string problem = rateProblem(*given.rateText, options.standard); !problem.empty())
      return refusal(syntax, problem, false);
    // parseRate cannot fail here, since rateProblem has just accepted the same text.
    options.rate = parseRate(*given.rateText);
    // A rate counts as a chosen standard, since each rate belongs to exactly one.
    options.standardChosen = true;
    // --stereo without --rate is not checked against a rate here.
    if (options.stereo) {
      if (const std::string problem = stereoProblem(*options.rate, options.standard); !problem.empty())
        return refusal(syntax, problem, false);
    }
  }
  if (given.keepFolder) {
    fileio::FolderState state = paths.folderState(*given.keepFolder);
    // A folder for the copies that is not there yet is made where its parent is;
    // a missing parent is more likely a name mistyped than a wish for two folders.
    if (state == fileio::FolderState::Missing && paths.makeFolder && paths.makeFolder(*given.keepFolder))
      state = paths.folderState(*given.keepFolder);
    if (const std::string problem = folderProblem("--keep " + *given.keepFolder, "--keep", state);
        !problem.empty())
      return refusal(syntax, problem, false);
    // Only a folder found Writable reaches the options.
    options.keepFolder = *given.keepFolder;
  }
  command.prepare = options;
  return command;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments, std::string_view version,
                            const CommandSyntax& syntax, const PathQueries& paths) {
  // A lone question is answered before any file or order check applies.
  if (std::optional<CommandLine> answer = answerQuestion(arguments, version, syntax, paths)) return *answer;

  CommandLine command;
  GivenOptions given;
  bool optionsEnded = false;
  // optionValue may move next past a value, so one pass can use up two arguments.
  for (std::size_t next = 0; next < arguments.size(); ++next) {
    const std::string& argument = arguments[next];
    // Only the first "--" ends the options; any later "--" is a path.
    if (!optionsEnded && argument == EndOfOptions) {
      optionsEnded = true;
      continue;
    }
    const bool mayBeOption =
        argument.starts_with('-') || (syntax.slashQuestionIsHelp && argument == SlashQuestion);
    // An existing file is a path even when named like an option, and so is anything not starting
    // with "-", or "/?" where that is help.
    if (optionsEnded || !mayBeOption || paths.isExistingFile(argument)) {
      command.paths.push_back(argument);
      continue;
    }
    const std::optional<FoundOption> found = optionNamed(argument, syntax);
    // An unknown option ends reading at once; later arguments are never looked at.
    if (!found) return refusal(syntax, "unknown option '" + argument + "' (and no such file)");
    if (asksQuestion(found->option))
      return refusal(syntax, "option '" + argument + "' must be the only argument");
    // Any non-empty path seen so far puts this option after a file; empty arguments do not count.
    const bool afterFile = std::any_of(command.paths.begin(), command.paths.end(),
                                       [](const std::string& path) { return !path.empty(); });
    if (afterFile)
      return refusal(syntax, "option '" + argument + "' stands after a file; options go before the files");
    std::string value;
    if (takesValue(found->option)) {
      const std::optional<std::string> taken = optionValue(*found, arguments, next);
      if (!taken) return refusal(syntax, std::string(found->name) + " needs a value");
      value = *taken;
    } else if (found->value) {
      return refusal(syntax, "option '" + argument + "': " + std::string(found->name) + " takes no value");
    }
    if (const std::string problem = takeOption(*found, value, given); !problem.empty())
      return refusal(syntax, problem);
  }
  // With every argument taken, finishCommand makes the checks that need the whole command and
  // looks at the keep folder last.
  return finishCommand(std::move(command), given, syntax, paths);
}

}  // namespace run
