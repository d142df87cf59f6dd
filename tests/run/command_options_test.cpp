// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/command_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using run::CommandAction;
using Arguments = std::vector<std::string>;

// The first field is the program name that starts every answer and refusal, and the second is the
// last line of the help. The third is true only for Windows, where the tests show "/?" asking for
// help instead of naming a path.
const run::CommandSyntax Linux{"tunekite-packwerk", "See tunekite-packwerk(1).", false};
const run::CommandSyntax Windows{"Packwerk.exe", "See the README.", true};

// Files and folders of the imagined disk; nothing else exists.
const std::set<std::string> ExistingFiles = {"-odd.wav", "--help", "in.flac"};
// Only /k may be written into; /ro exists but takes no files, and every other folder is missing
// unless it is made during the same read.
const std::map<std::string, fileio::FolderState> Folders = {{"/k", fileio::FolderState::Writable},
                                                             {"/ro", fileio::FolderState::NotWritable}};

// Records every question readCommandLine puts to the disk, in order, so a test can check which
// arguments were looked up and which folders were made.
struct Asked {
  // Paths asked about as files, whatever the answer was.
  std::vector<std::string> files;
  // Paths whose folder state was asked for.
  std::vector<std::string> folders;
  std::vector<std::string> made;  // folders made, each in a writable folder of Folders
};

// `existing`: the files of the disk, ExistingFiles unless the test needs others.
run::CommandLine read(const Arguments& arguments, Asked& asked, const run::CommandSyntax& syntax = Linux,
                      const std::set<std::string>& existing = ExistingFiles) {
  // Passes the version "1.2.3", the syntax and three disk callbacks: whether a file exists, what
  // state a folder is in, and a request to make a folder that answers whether it was made.
  return run::readCommandLine(
      arguments, "1.2.3", syntax,
      {[&](const std::string& path) {
         asked.files.push_back(path);
         return existing.contains(path);
       },
       [&](const std::string& path) {
         asked.folders.push_back(path);
         // The known folders answer first; after that, a folder made earlier in this read counts
         // as writable, so a check made after making it finds it.
         if (auto found = Folders.find(path); found != Folders.end()) return found->second;
         if (std::find(asked.made.begin(), asked.made.end(), path) != asked.made.end())
           return fileio::FolderState::Writable;
         // This test uses ExistingFiles rather than `existing`, so a name in ExistingFiles such as
         // "in.flac" is NotAFolder even when a test passes other files; every other name is
         // Missing.
         return ExistingFiles.contains(path) ? fileio::FolderState::NotAFolder
                                             : fileio::FolderState::Missing;
       },
       [&](const std::string& path) {
         // The parent is everything before the last '/'. "/k/new" finds the writable /k and is
         // made, "/ro/new" finds a folder that takes no files, and "/nonexistent/dir" finds none.
         // A path without '/' is looked up as itself, since rfind gives npos and substr then keeps
         // the whole string.
         const auto parent = Folders.find(path.substr(0, path.rfind('/')));
         if (parent == Folders.end() || parent->second != fileio::FolderState::Writable) return false;
         asked.made.push_back(path);
         return true;
       }});
}

// Brackets make empty arguments and spaces visible in a trace: {"a.wav", "", "b c.wav"} shows as
// "[a.wav][][b c.wav]".
std::string shown(const Arguments& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

TEST(CommandLine, PathsAndTheDialogue) {
  struct Case {
    Arguments arguments;
    Arguments paths;
  };
  // Empty arguments and names with spaces are paths as they stand. Only the first "--" ends the
  // options, so a later "--", and the "-h" before it, are paths.
  const Case cases[] = {
      {{}, {}},
      {{"a.wav", "", "b c.wav"}, {"a.wav", "", "b c.wav"}},
      // "--" ends the options and is no path itself.
      {{"--", "-odd.wav", "-h", "--"}, {"-odd.wav", "-h", "--"}},
      {{"--"}, {}},
      // A file that exists is a path, whatever its name looks like.
      {{"-odd.wav", "a.wav"}, {"-odd.wav", "a.wav"}},
      {{"a.wav", "--help"}, {"a.wav", "--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    // A fresh Asked for each case, so the check below sees only this read's lookups.
    const run::CommandLine command = read(c.arguments, asked);
    EXPECT_EQ(command.action, CommandAction::RunDialogue);
    EXPECT_EQ(command.paths, c.paths);
    EXPECT_FALSE(command.prepare.has_value());
    EXPECT_FALSE(command.sort);
    // Only arguments that could be options are looked up on the disk.
    for (const std::string& path : asked.files) EXPECT_TRUE(path.starts_with('-')) << path;
  }
}

TEST(CommandLine, PrepareAndItsOptionsInEitherForm) {
  Asked asked;
  // The options may stand in any order before the first file. --ntsc makes 7867 a valid rate, and
  // /k is the only folder asked about; it exists and is writable, so nothing is made.
  const run::CommandLine command = read(
      {"--ntsc", "--prepare", "--rate=7867", "--stereo", "--no-normalize", "--keep", "/k", "a.flac", "", "b"},
      asked);
  // command.text holds the refusal, so a failed assertion shows why the command was refused.
  ASSERT_EQ(command.action, CommandAction::RunDialogue) << command.text;
  ASSERT_TRUE(command.prepare.has_value());
  EXPECT_EQ(command.prepare->standard, wav::VideoStandard::Ntsc);
  EXPECT_TRUE(command.prepare->standardChosen);
  EXPECT_EQ(command.prepare->rate, 7867);
  EXPECT_TRUE(command.prepare->stereo);
  // --no-normalize gives None, not the default Peak.
  EXPECT_EQ(command.prepare->normalize, prepare::Normalization::None);
  EXPECT_EQ(command.prepare->keepFolder, "/k");
  EXPECT_EQ(command.paths, (Arguments{"a.flac", "", "b"}));
  EXPECT_EQ(asked.folders, Arguments{"/k"});

  // `asked` is reused by the reads that follow, so its lists grow; --rate 7819 alone sets PAL and
  // marks the standard as chosen.
  const run::CommandLine plain = read({"--prepare", "--rate", "7819", "--keep=/k", "a.wav"}, asked);
  ASSERT_TRUE(plain.prepare.has_value()) << plain.text;
  EXPECT_EQ(plain.prepare->rate, 7819);
  EXPECT_EQ(plain.prepare->standard, wav::VideoStandard::Pal);
  EXPECT_TRUE(plain.prepare->standardChosen);
  EXPECT_EQ(plain.prepare->keepFolder, "/k");

  // Without --ntsc or --rate the first file decides the standard, as without --prepare.
  const run::CommandLine open = read({"--prepare", "a.wav"}, asked);
  ASSERT_TRUE(open.prepare.has_value());
  EXPECT_FALSE(open.prepare->standardChosen);
  EXPECT_FALSE(open.prepare->rate.has_value());
  EXPECT_TRUE(open.prepare->keepFolder.empty());
  EXPECT_EQ(open.prepare->normalize, prepare::Normalization::Peak);
  // No read so far has made a folder: /k already existed, and the other reads gave no --keep.
  EXPECT_TRUE(asked.made.empty());

  // --stereo goes with every rate that plays stereo, and without a rate.
  for (const Arguments& stereo : {Arguments{"--prepare", "--stereo", "--rate", "11728", "a.wav"},
                                  Arguments{"--prepare", "--rate=5864", "--stereo", "a.wav"},
                                  Arguments{"--ntsc", "--stereo", "--prepare", "--rate", "7867", "a.wav"},
                                  Arguments{"--prepare", "--stereo", "a.wav"}}) {
    SCOPED_TRACE(shown(stereo));
    const run::CommandLine taken = read(stereo, asked);
    ASSERT_TRUE(taken.prepare.has_value()) << taken.text;
    EXPECT_TRUE(taken.prepare->stereo);
  }
}

// Peak normalization unless asked otherwise; the same choice given twice is
// taken, two different ones are refused.
TEST(CommandLine, NormalizationIsPeakLoudnessOrNone) {
  struct Case {
    Arguments options;
    prepare::Normalization normalize;
  };
  // Peak is the default; a choice given twice is kept, in the spaced form as well as the = form,
  // and --no-normalize gives None.
  const Case cases[] = {
      {{}, prepare::Normalization::Peak},
      {{"--normalize", "peak"}, prepare::Normalization::Peak},
      {{"--normalize=loudness"}, prepare::Normalization::Loudness},
      {{"--normalize", "loudness", "--normalize=loudness"}, prepare::Normalization::Loudness},
      {{"--no-normalize"}, prepare::Normalization::None},
      {{"--no-normalize", "--no-normalize"}, prepare::Normalization::None},
  };
  for (const Case& c : cases) {
    // Each case is wrapped as --prepare, its options, then a.wav, because normalization is refused
    // without --prepare and after a file.
    Arguments arguments = {"--prepare"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("a.wav");
    SCOPED_TRACE(shown(arguments));
    Asked asked;
    const run::CommandLine command = read(arguments, asked);
    ASSERT_TRUE(command.prepare.has_value()) << command.text;
    EXPECT_EQ(command.prepare->normalize, c.normalize);
  }
}

// `--sort` goes with the dialogue, with or without `--prepare`; the paths stay
// as given here and are ordered where they become tracks.
TEST(CommandLine, SortWithOrWithoutPrepare) {
  struct Case {
    Arguments arguments;
    bool sort;
    bool prepare;
    Arguments paths;
  };
  // --sort with no files still runs the dialogue; behind "--" the word "--sort" is a path, and
  // sort stays false.
  const Case cases[] = {
      {{"--sort", "b.wav", "a.wav"}, true, false, {"b.wav", "a.wav"}},
      {{"--pause", "--sort", "--prepare", "b.flac", "a.wav"}, true, true, {"b.flac", "a.wav"}},
      {{"--prepare", "--stereo", "--sort", "--", "-odd.wav"}, true, true, {"-odd.wav"}},
      {{"--pause", "--sort"}, true, false, {}},
      {{"--prepare", "b.flac", "a.wav"}, false, true, {"b.flac", "a.wav"}},
      {{"--", "--sort", "a.wav"}, false, false, {"--sort", "a.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    const run::CommandLine command = read(c.arguments, asked);
    ASSERT_EQ(command.action, CommandAction::RunDialogue) << command.text;
    EXPECT_EQ(command.sort, c.sort);
    EXPECT_EQ(command.prepare.has_value(), c.prepare);
    EXPECT_EQ(command.paths, c.paths);
  }
}

// A keep folder that is not there yet is made in the folder that is; one
// whose parent is missing too, or cannot take it, is refused, and the folder
// of --extract is never made.
TEST(CommandLine, AMissingKeepFolderIsMadeWhereItsParentIs) {
  Asked asked;
  // /k/new is missing but its parent /k is writable, so the callback makes it once, and keepFolder
  // keeps the name as given.
  const run::CommandLine made = read({"--prepare", "--keep", "/k/new", "a.wav"}, asked);
  ASSERT_EQ(made.action, CommandAction::RunDialogue) << made.text;
  ASSERT_TRUE(made.prepare.has_value());
  EXPECT_EQ(made.prepare->keepFolder, "/k/new");
  EXPECT_EQ(asked.made, Arguments{"/k/new"});

  struct Case {
    Arguments arguments;
    std::string line;
  };
  // --extract never makes its folder, even where the parent /k is writable. The last two cases
  // fail on the rate before the folder is judged, so /k/new is not made for them.
  const Case refused[] = {
      {{"--prepare", "--keep", "/nonexistent/dir", "a.wav"},
       "--keep /nonexistent/dir: no such folder; make it first, or name one that exists"},
      {{"--prepare", "--keep", "/ro/new", "a.wav"},
       "--keep /ro/new: no such folder; make it first, or name one that exists"},
      {{"--extract", "a.reu", "/k/new"},
       "--extract a.reu /k/new: no such folder; make it first, or name one that exists"},
      // Refused for another reason first: nothing is made.
      {{"--prepare", "--rate", "8000", "--keep", "/k/new", "a.wav"},
       "--rate 8000: the rates of PAL are 15638, 11728, 7819, 5864 Hz"},
      {{"--prepare", "--stereo", "--rate", "15638", "--keep", "/k/new", "a.wav"},
       "--rate 15638 plays mono only, which --stereo contradicts: give one of 11728, 7819, 5864 or leave out "
       "--stereo"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(shown(c.arguments));
    Asked refusedAsked;
    const run::CommandLine command = read(c.arguments, refusedAsked);
    EXPECT_EQ(command.action, CommandAction::Refuse);
    // These refusals come without the usage line, since their form was right.
    EXPECT_EQ(command.text, "tunekite-packwerk: " + c.line + "\n");
    EXPECT_TRUE(refusedAsked.made.empty());
  }
}

TEST(CommandLine, ImagesAreListedOrExtractedWithoutTheDialogue) {
  struct Case {
    Arguments arguments;
    CommandAction action;
    Arguments paths;
    bool json;
    Arguments foldersAsked;
  };
  // --list does not ask about folders, and a second --list is taken as a repeat. --extract asks
  // only about its second path, the folder; the image before it is not judged here.
  const Case cases[] = {
      {{"--list", "a.reu"}, CommandAction::ListImages, {"a.reu"}, false, {}},
      {{"--json", "--list", "a.reu", "-odd.wav", ""},
       CommandAction::ListImages,
       {"a.reu", "-odd.wav", ""},
       true,
       {}},
      {{"--list", "--list", "--", "-x.reu"}, CommandAction::ListImages, {"-x.reu"}, false, {}},
      {{"--extract", "a.reu", "/k"}, CommandAction::ExtractImage, {"a.reu", "/k"}, false, {"/k"}},
      {{"--extract", "--", "-odd.wav", "/k"}, CommandAction::ExtractImage, {"-odd.wav", "/k"}, false, {"/k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    const run::CommandLine command = read(c.arguments, asked);
    EXPECT_EQ(command.action, c.action) << command.text;
    EXPECT_EQ(command.paths, c.paths);
    EXPECT_EQ(command.json, c.json);
    EXPECT_EQ(asked.folders, c.foldersAsked);
    // Listing and extracting never carry prepare settings.
    EXPECT_FALSE(command.prepare.has_value());
  }
}

TEST(CommandLine, LanguageGoesWithAnyCommandAndIsEnOrDe) {
  using texts::Language;
  struct Case {
    Arguments arguments;
    CommandAction action;
    std::optional<Language> language;
  };
  // Without --language the language stays unset. The option is taken beside --prepare, --list and
  // --format alike, in the spaced and the = form.
  const Case cases[] = {
      {{"a.wav"}, CommandAction::RunDialogue, std::nullopt},
      {{"--language", "en", "a.wav"}, CommandAction::RunDialogue, Language::English},
      {{"--language=de", "a.wav"}, CommandAction::RunDialogue, Language::German},
      {{"--prepare", "--language", "en", "--rate", "7819", "in.flac"}, CommandAction::RunDialogue,
       Language::English},
      // The notes and the listing are English either way; the option does no harm there.
      {{"--language", "de", "--list", "a.reu"}, CommandAction::ListImages, Language::German},
      {{"--language=en", "--format", "8580", "a.wav"}, CommandAction::RunDialogue, Language::English},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    const run::CommandLine command = read(c.arguments, asked);
    EXPECT_EQ(command.action, c.action) << command.text;
    EXPECT_EQ(command.language, c.language);
  }
  // Refused: an unknown code, the upper-case "EN", a missing value, and the option standing after
  // a file.
  for (const Arguments& refused : {Arguments{"--language", "fr", "a.wav"}, Arguments{"--language=EN", "a.wav"},
                                   Arguments{"--language"}, Arguments{"a.wav", "--language", "en"}}) {
    SCOPED_TRACE(shown(refused));
    Asked asked;
    const run::CommandLine command = read(refused, asked);
    EXPECT_EQ(command.action, CommandAction::Refuse);
  }
  Asked asked;
  // A bad value is followed by the usage line, and both lines carry the name from the syntax.
  EXPECT_EQ(read({"--language", "fr", "a.wav"}, asked).text,
            "tunekite-packwerk: --language fr: the language is en or de\n"
            "Usage: tunekite-packwerk [--prepare [OPTION]...] [--] FILE... (see --help)\n");
}

TEST(CommandLine, RefusalsNameTheArgumentAndSayWhatToDo) {
  struct Case {
    Arguments arguments;
    std::string line;  // the first line, without the program name
    bool withUsage;
  };
  // Most refusals end with the usage line. The ones whose form was right but whose rate cannot be
  // used, or whose folder on disk is wrong, come without it, as withUsage false shows. "-x" and
  // "-" are unknown only because no file has their name.
  const Case cases[] = {
      {{"-x"}, "unknown option '-x' (and no such file)", true},
      {{"-"}, "unknown option '-' (and no such file)", true},
      {{"a.wav", "--verbose", "b.wav"}, "unknown option '--verbose' (and no such file)", true},
      {{"-V", "a.wav"}, "option '-V' must be the only argument", true},
      {{"a.wav", "-h"}, "option '-h' must be the only argument", true},
      {{"--prepare", "--version"}, "option '--version' must be the only argument", true},
      {{"--prepare", "in.mp3", "--rate", "7819"},
       "option '--rate' stands after a file; options go before the files",
       true},
      {{"--prepare", "--stereo=yes", "a.wav"}, "option '--stereo=yes': --stereo takes no value", true},
      {{"--stereo", "a.wav"}, "--stereo works only together with --prepare", true},
      {{"--sort", "--stereo", "a.wav"}, "--stereo works only together with --prepare", true},
      {{"--sort=yes", "a.wav"}, "option '--sort=yes': --sort takes no value", true},
      {{"a.wav", "--sort", "b.wav"},
       "option '--sort' stands after a file; options go before the files",
       true},
      {{"--sort", "-V"}, "option '-V' must be the only argument", true},
      {{"--prepare", "--rate"}, "--rate needs a value", true},
      {{"--prepare", "--keep"}, "--keep needs a value", true},
      {{"--prepare", "--normalize"}, "--normalize needs a value", true},
      {{"--prepare", "--normalize", "rms", "a.wav"}, "--normalize rms: the normalization is peak or loudness",
       true},
      {{"--prepare", "--normalize", "loudness", "--no-normalize", "a.wav"},
       "--no-normalize contradicts --normalize loudness; give one of them",
       true},
      {{"--prepare", "--normalize=peak", "--normalize=loudness", "a.wav"},
       "--normalize loudness contradicts --normalize peak; give one of them",
       true},
      {{"--normalize", "loudness", "a.wav"}, "--normalize works only together with --prepare", true},
      {{"--prepare", "--keep", "", "a.wav"}, "--keep needs a folder", true},
      {{"--prepare", "--rate", "8000", "a.wav"},
       "--rate 8000: the rates of PAL are 15638, 11728, 7819, 5864 Hz",
       false},
      {{"--prepare", "--rate", "7819Hz", "a.wav"},
       "--rate 7819Hz: the rates of PAL are 15638, 11728, 7819, 5864 Hz",
       false},
      {{"--prepare", "--rate", "7867", "a.wav"},
       "--rate 7867: the rates of PAL are 15638, 11728, 7819, 5864 Hz; 7867 Hz is NTSC: add --ntsc, or leave "
       "--rate out",
       false},
      {{"--prepare", "--ntsc", "--rate=7819", "a.wav"},
       "--rate 7819: the rates of NTSC are 15734, 7867 Hz; 7819 Hz is PAL: leave out --ntsc, or leave --rate "
       "out",
       false},
      // A rate that plays mono only leaves --stereo without effect, in either order.
      {{"--prepare", "--stereo", "--rate", "15638", "a.wav"},
       "--rate 15638 plays mono only, which --stereo contradicts: give one of 11728, 7819, 5864 or leave out "
       "--stereo",
       false},
      {{"--prepare", "--rate=15638", "--stereo", "a.wav"},
       "--rate 15638 plays mono only, which --stereo contradicts: give one of 11728, 7819, 5864 or leave out "
       "--stereo",
       false},
      {{"--ntsc", "--prepare", "--stereo", "--rate", "15734", "a.wav"},
       "--rate 15734 plays mono only, which --stereo contradicts: give 7867 or leave out --stereo",
       false},
      // The rate's own fault comes first.
      {{"--prepare", "--stereo", "--rate", "15734", "a.wav"},
       "--rate 15734: the rates of PAL are 15638, 11728, 7819, 5864 Hz; 15734 Hz is NTSC: add --ntsc, or leave "
       "--rate out",
       false},
      {{"--prepare", "--keep", "/nonexistent/dir", "a.wav", "in.flac"},
       "--keep /nonexistent/dir: no such folder; make it first, or name one that exists",
       false},
      // The folder's name forgotten: the first file took its place.
      {{"--prepare", "--keep", "in.flac"},
       "--keep in.flac: this is a file, not a folder; the folder goes right after --keep",
       false},
      {{"--prepare", "--keep", "/ro", "a.wav"},
       "--keep /ro: no file can be made in this folder; name one you may write into",
       false},
      {{"--list"}, "--list needs at least one image", true},
      {{"--json", "--list", "--"}, "--list needs at least one image", true},
      {{"--list", "--prepare", "a.reu"}, "--list works on images alone; it takes no --prepare", true},
      {{"--stereo", "--json", "--list", "a.reu"}, "--list works on images alone; it takes no --stereo", true},
      {{"--list", "--sort", "a.reu", "b.reu"}, "--list works on images alone; it takes no --sort", true},
      {{"--sort", "--extract", "a.reu", "/k"}, "--extract works on images alone; it takes no --sort", true},
      {{"--extract", "--keep", "/k", "a.reu", "/k"},
       "--extract works on images alone; it takes no --keep",
       true},
      {{"--prepare", "--extract", "a.reu", "/k"},
       "--extract works on images alone; it takes no --prepare",
       true},
      {{"--json", "a.reu"}, "--json works only together with --list", true},
      {{"--prepare", "--json", "a.wav"}, "--json works only together with --list", true},
      {{"--extract", "--json", "a.reu", "/k"}, "--json works only together with --list", true},
      {{"--list", "--extract", "a.reu", "/k"}, "--list and --extract do not go together", true},
      {{"a.reu", "--list"}, "option '--list' stands after a file; options go before the files", true},
      {{"--list=all", "a.reu"}, "option '--list=all': --list takes no value", true},
      {{"--extract", "a.reu"}, "--extract needs an image and a folder, in this order", true},
      {{"--extract", "a.reu", "/k", "b.reu"}, "--extract needs an image and a folder, in this order", true},
      {{"--extract", "a.reu", "/nonexistent"},
       "--extract a.reu /nonexistent: no such folder; make it first, or name one that exists",
       false},
      {{"--extract", "a.reu", "in.flac"},
       "--extract a.reu in.flac: this is a file, not a folder; the folder goes right after the image",
       false},
      {{"--extract", "a.reu", "/ro"},
       "--extract a.reu /ro: no file can be made in this folder; name one you may write into",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    // A fresh Asked for each case, so the lookups of earlier cases do not carry over.
    const run::CommandLine command = read(c.arguments, asked);
    EXPECT_EQ(command.action, CommandAction::Refuse);
    const std::string usage = "Usage: tunekite-packwerk [--prepare [OPTION]...] [--] FILE... (see --help)\n";
    // The first line is the program name, a colon and the reason; the usage line follows only
    // where withUsage is set.
    EXPECT_EQ(command.text, "tunekite-packwerk: " + c.line + "\n" + (c.withUsage ? usage : ""));
    // No prepare settings are left over from a refused command.
    EXPECT_FALSE(command.prepare.has_value());
  }
}

TEST(CommandLine, AnswersHelpAndVersionInTheNameTheProgramWasStartedBy) {
  Asked asked;
  // -V answers with the program name from the syntax and the version handed to readCommandLine.
  EXPECT_EQ(read({"-V"}, asked).text, "tunekite-packwerk 1.2.3\n");
  // The disk is given no files here, because "--help" is in ExistingFiles and would otherwise be
  // read as a path.
  const std::string help = read({"--help"}, asked, Linux, {}).text;
  EXPECT_TRUE(help.starts_with("Usage: tunekite-packwerk [--] FILE.wav...\n")) << help;
  EXPECT_TRUE(help.ends_with("\nSee tunekite-packwerk(1).\n")) << help;
  EXPECT_NE(help.find("\n  --sort          order the files by name"), std::string::npos) << help;
  for (const std::string_view usage : {"\n       tunekite-packwerk --list [--json] IMAGE.reu...\n",
                                       "\n       tunekite-packwerk --extract IMAGE.reu DIR\n"})
    EXPECT_NE(help.find(usage), std::string::npos) << usage;
  // "-h" is not in ExistingFiles, so the default disk will do, and the answer must equal the help
  // of --help.
  EXPECT_EQ(read({"-h"}, asked).text, help);
  // "/?" is a path (of a file that is not there) except where it asks for help.
  EXPECT_EQ(read({"/?"}, asked).action, CommandAction::RunDialogue);

  // Under the Windows syntax "/?" asks for help, and the help and every refusal use that syntax's
  // program name.
  const std::string windowsHelp = read({"/?"}, asked, Windows).text;
  EXPECT_TRUE(windowsHelp.starts_with("Usage: Packwerk.exe [--] FILE.wav...\n")) << windowsHelp;
  EXPECT_NE(windowsHelp.find("\n       Packwerk.exe --prepare [OPTION]... [--] FILE...\n"),
            std::string::npos);
  EXPECT_TRUE(windowsHelp.ends_with("\nSee the README.\n")) << windowsHelp;
  EXPECT_EQ(read({"-x"}, asked, Windows).text,
            "Packwerk.exe: unknown option '-x' (and no such file)\n"
            "Usage: Packwerk.exe [--prepare [OPTION]...] [--] FILE... (see --help)\n");
  for (const std::string& text : {help, windowsHelp}) {
    // Walks from newline to newline; end - start is the length of a line without its newline, and
    // each must fit in 80 columns. Since the help ends with '\n', the last line is checked as
    // well.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }
}

// A question is asked only where no file has its name: an existing file named
// like a question is a path, as every other argument that names one.
TEST(CommandLine, HelpAndVersionNamingAnExistingFileAreThatFile) {
  struct Case {
    Arguments arguments;
    std::set<std::string> existing;
    run::CommandSyntax syntax;
    CommandAction action;
    Arguments paths;
  };
  // Under "--version --pause", a file named --pause is a path, so --version is no longer the only
  // argument and the command is refused. Under "--pause --version", --pause is an option and the
  // file --version is a path.
  const Case cases[] = {
      {{"--help"}, {}, Linux, CommandAction::Answer, {}},
      {{"--help"}, {"--help"}, Linux, CommandAction::RunDialogue, {"--help"}},
      {{"-h"}, {"-h"}, Linux, CommandAction::RunDialogue, {"-h"}},
      {{"--version"}, {"--version"}, Linux, CommandAction::RunDialogue, {"--version"}},
      {{"-V"}, {"-V"}, Linux, CommandAction::RunDialogue, {"-V"}},
      {{"/?"}, {}, Windows, CommandAction::Answer, {}},
      {{"/?"}, {"/?"}, Windows, CommandAction::RunDialogue, {"/?"}},
      {{"--pause", "--version"}, {"--version"}, Linux, CommandAction::RunDialogue, {"--version"}},
      {{"--version", "--pause"}, {"--pause"}, Linux, CommandAction::Refuse, {}},
      {{"--prepare", "--help"}, {"--help"}, Linux, CommandAction::RunDialogue, {"--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    const run::CommandLine command = read(c.arguments, asked, c.syntax, c.existing);
    EXPECT_EQ(command.action, c.action) << command.text;
    EXPECT_EQ(command.paths, c.paths);
  }
}

// `--pause` is looked for before anything else is judged, so that a command
// refused for any reason still waits; it changes nothing else, and may stand
// beside a question.
TEST(CommandLine, PauseIsFoundAmongTheOptionsBeforeTheCommandIsJudged) {
  // asksToPause gets the arguments and a file test of its own, apart from readCommandLine's
  // callbacks.
  const auto isFile = [](const std::string& path) { return ExistingFiles.contains(path); };
  struct Case {
    Arguments arguments;
    bool pause;
    CommandAction action;
  };
  // --pause counts even where the command is refused for another reason: behind a misspelled
  // option, after a file, or beside -h and a file. It does not count with a value or behind "--".
  const Case cases[] = {
      {{"--pause", "a.wav"}, true, CommandAction::RunDialogue},
      {{"--pause"}, true, CommandAction::RunDialogue},
      {{"--prepare", "--pause", "--rate", "7819", "a.flac"}, true, CommandAction::RunDialogue},
      {{"--pause", "--list", "a.reu"}, true, CommandAction::ListImages},
      {{"--pause", "-h"}, true, CommandAction::Answer},
      {{"-V", "--pause"}, true, CommandAction::Answer},
      {{"--stero", "--pause", "a.wav"}, true, CommandAction::Refuse},
      {{"a.wav", "--pause"}, true, CommandAction::Refuse},
      {{"--pause", "-h", "a.wav"}, true, CommandAction::Refuse},
      {{"--pause=yes", "a.wav"}, false, CommandAction::Refuse},
      {{"--", "--pause"}, false, CommandAction::RunDialogue},
      {{"a.wav"}, false, CommandAction::RunDialogue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    // Both functions are checked on the same arguments; asksToPause may answer true where
    // readCommandLine refuses.
    EXPECT_EQ(run::asksToPause(c.arguments, isFile), c.pause);
    Asked asked;
    const run::CommandLine command = read(c.arguments, asked);
    EXPECT_EQ(command.action, c.action) << command.text;
    if (c.pause) {
      // Where a pause was asked for, --pause never reaches the paths.
      for (const std::string& path : command.paths) EXPECT_NE(path, "--pause");
    }
  }
  Asked asked;
  // --pause leaves the version answer unchanged.
  EXPECT_EQ(read({"--pause", "--version"}, asked).text, read({"--version"}, asked).text);
  // A file of that name is a file, as every argument that names one.
  EXPECT_FALSE(run::asksToPause({"--pause", "a.wav"}, [](const std::string&) { return true; }));
}

TEST(CommandLine, ProgramNameIsTheStartedFileWithoutItsFolder) {
  struct Case {
    std::string started;
    bool backslash;
    std::string name;
  };
  // The name is cut at the last '/', and at the last '\\' too when backslash is set; without it,
  // "a\\b" stays whole. An empty name, or one that ends in a separator, gives the fallback.
  const Case cases[] = {
      {"/usr/bin/tunekite-packwerk", false, "tunekite-packwerk"},
      {"./pw", false, "pw"},
      {"C:\\Tools\\TUNEKITE_v03_v04_Packwerk.exe", true, "TUNEKITE_v03_v04_Packwerk.exe"},
      {"a\\b", false, "a\\b"},
      {"", false, "fallback"},
      {"/dir/", false, "fallback"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run::programNameFrom(c.started, c.backslash, "fallback"), c.name) << c.started;
  }
}

TEST(CommandLine, AnswersOfTheDialogueWithOrWithoutPrepare) {
  using wav::ChipFormat;
  using wav::MahoneyResolution;
  struct Case {
    Arguments arguments;
    // An absent value means no --4bit was given; an empty vector means --4bit none.
    std::optional<std::vector<int>> packed;
    std::optional<ChipFormat> forAll;
    std::vector<planning::TrackFormatAnswer> byTrack;
    std::optional<std::string> output;
    std::optional<bool> continueAfterFailure;
  };
  // "14,1,1" keeps 14 and 1 in the order given, with the repeated track once. Per-track formats
  // keep the order of the options. Without a table size, "1=8580" takes Levels256, and fpga takes
  // None. --on-failure stop gives false, continue gives true, and without the option it stays
  // unset.
  const Case cases[] = {
      {{"a.wav"}, {}, {}, {}, {}, {}},
      {{"--4bit", "3,5", "--format", "8580", "a.wav"}, std::vector<int>{3, 5}, ChipFormat::Sid8580, {}, {}, {}},
      {{"--4bit=none", "--format=6581+8580", "a.wav"}, std::vector<int>{}, ChipFormat::Sid6581And8580, {}, {}, {}},
      {{"--4bit", "14,1,1", "--format", "8580+6581", "a.wav"},
       std::vector<int>{14, 1},
       ChipFormat::Sid8580And6581,
       {},
       {},
       {}},
      {{"--prepare", "--format", "fpga", "-o", "/k", "a.wav"}, {}, ChipFormat::FpgaSid, {}, "/k", {}},
      {{"--format", "2=6581/128", "--format=10=fpga", "--format", "3=8580/256", "--format", "4=6581+8580/64",
        "--output=x.reu", "--on-failure", "stop", "a.wav"},
       {},
       {},
       {{2, ChipFormat::Sid6581, MahoneyResolution::Levels128},
        {10, ChipFormat::FpgaSid, MahoneyResolution::None},
        {3, ChipFormat::Sid8580, MahoneyResolution::Levels256},
        {4, ChipFormat::Sid6581And8580, MahoneyResolution::Levels64}},
       "x.reu",
       false},
      {{"--format", "1=8580", "--on-failure=continue", "a.wav"},
       {},
       {},
       {{1, ChipFormat::Sid8580, MahoneyResolution::Levels256}},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    // Every case ends with a.wav, so the paths are always just that file.
    const run::CommandLine command = read(c.arguments, asked);
    ASSERT_EQ(command.action, CommandAction::RunDialogue) << command.text;
    EXPECT_EQ(command.paths, Arguments{"a.wav"});
    EXPECT_EQ(command.answers.packedTracks, c.packed);
    EXPECT_EQ(command.answers.formatForAll, c.forAll);
    // The sizes are asserted first, so the loop below never reads past the expected list.
    ASSERT_EQ(command.answers.formatByTrack.size(), c.byTrack.size());
    for (std::size_t i = 0; i < c.byTrack.size(); ++i) {
      EXPECT_EQ(command.answers.formatByTrack[i].track, c.byTrack[i].track);
      EXPECT_EQ(command.answers.formatByTrack[i].format, c.byTrack[i].format);
      EXPECT_EQ(command.answers.formatByTrack[i].resolution, c.byTrack[i].resolution);
    }
    EXPECT_EQ(command.output, c.output);
    EXPECT_EQ(command.continueAfterFailure, c.continueAfterFailure);
  }
}

TEST(CommandLine, AnswersThatCannotBeReadAreRefused) {
  struct Case {
    Arguments arguments;
    std::string line;
  };
  // The reason shared by every format that cannot be read.
  const std::string formats = "the format is one of 6581, 8580, fpga, 6581+8580 or 8580+6581";
  // Each refusal names the option and its value as given. Tracks are numbered 1 to 14 in --format
  // and --4bit. One format for all tracks and per-track formats exclude each other, whichever
  // comes first. A table size is 256, 128 or 64, and fpga takes none.
  const Case cases[] = {
      {{"--format", "sid", "a.wav"}, "--format sid: " + formats},
      {{"--format", "6581+", "a.wav"}, "--format 6581+: " + formats},
      {{"--format", "FPGA", "a.wav"}, "--format FPGA: " + formats},
      {{"--format", "2=6582", "a.wav"}, "--format 2=6582: " + formats},
      {{"--format", "0=6581", "a.wav"}, "--format 0=6581: a track is numbered 1 to 14, as in --format 2=8580/128"},
      {{"--format", "15=6581", "a.wav"},
       "--format 15=6581: a track is numbered 1 to 14, as in --format 2=8580/128"},
      {{"--format", "=6581", "a.wav"}, "--format =6581: a track is numbered 1 to 14, as in --format 2=8580/128"},
      {{"--format", "2=6581/32", "a.wav"}, "--format 2=6581/32: the table is 256, 128 or 64"},
      {{"--format", "2=6581/", "a.wav"}, "--format 2=6581/: the table is 256, 128 or 64"},
      {{"--format", "2=fpga/128", "a.wav"}, "--format 2=fpga/128: fpga has a single table; leave out /128"},
      {{"--format", "8580", "--format", "6581", "a.wav"},
       "--format 6581: the format for all tracks is given twice"},
      {{"--format", "8580", "--format", "2=6581", "a.wav"},
       "--format 2=6581: give one format for all tracks, or one for each track, not both"},
      {{"--format", "2=6581", "--format", "8580", "a.wav"},
       "--format 8580: give one format for all tracks, or one for each track, not both"},
      {{"--format", "2=6581", "--format", "2=8580", "a.wav"},
       "--format 2=8580: the format of track 2 is given twice"},
      {{"--format"}, "--format needs a value"},
      {{"--4bit", "3;5", "a.wav"},
       "--4bit 3;5: name the tracks by their numbers 1 to 14 with commas, as 3,5, or give none"},
      {{"--4bit", "3,", "a.wav"},
       "--4bit 3,: name the tracks by their numbers 1 to 14 with commas, as 3,5, or give none"},
      {{"--4bit", "", "a.wav"},
       "--4bit : name the tracks by their numbers 1 to 14 with commas, as 3,5, or give none"},
      {{"--4bit", "0", "a.wav"},
       "--4bit 0: name the tracks by their numbers 1 to 14 with commas, as 3,5, or give none"},
      {{"--4bit", "all", "a.wav"},
       "--4bit all: name the tracks by their numbers 1 to 14 with commas, as 3,5, or give none"},
      {{"--4bit", "3", "--4bit", "5", "a.wav"},
       "--4bit 5: --4bit is given twice; name all its tracks at once, as 3,5"},
      {{"-o", "", "a.wav"}, "-o needs the image's path"},
      {{"-o", "a.reu", "--output", "b.reu", "a.wav"}, "--output is given twice"},
      {{"-o"}, "-o needs a value"},
      {{"--on-failure", "yes", "a.wav"}, "--on-failure yes: the answer is continue or stop"},
      {{"--list", "--format", "8580", "a.reu"}, "--list works on images alone; it takes no --format"},
      {{"--extract", "-o", "/k", "a.reu", "/k"}, "--extract works on images alone; it takes no -o"},
      {{"a.wav", "--4bit", "1"}, "option '--4bit' stands after a file; options go before the files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.arguments));
    Asked asked;
    const run::CommandLine command = read(c.arguments, asked);
    EXPECT_EQ(command.action, CommandAction::Refuse);
    const std::string usage = "Usage: tunekite-packwerk [--prepare [OPTION]...] [--] FILE... (see --help)\n";
    // Every refusal in this table is followed by the usage line.
    EXPECT_EQ(command.text, "tunekite-packwerk: " + c.line + "\n" + usage);
  }
}

}  // namespace
