#include "run/run_flow.h"

#include "run/drop_list.h"
#include "wav/track_table.h"

namespace run {
namespace {

constexpr std::string_view WindowTitle = "TUNEKITE v03-v04 Packwerk - erstellt von ostwindKR (2020)";
constexpr std::string_view Header = "            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR";
constexpr std::string_view Ruler =
    "-+--------------------------------------------------------------------------+-";

void printLine(Console& console, std::string_view text) {
  console.printItem(text);
  console.endLine();
}

// Everything one run hands from phase to phase.
struct Run {
  Console& console;
  FileSystem& files;
  wav::TrackTable tracks;
  std::string sourceFolder;
};

[[noreturn]] void wavErrorExit(Run& run) {
  run.console.endLine();
  printLine(run.console, "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !");
  run.console.endRun(ExitStatus::Refused);
}

void runPhases(Run& run, std::string_view commandLine) {
  Console& console = run.console;
  console.setTitle(WindowTitle);
  console.clear();
  printLine(console, Header);
  printLine(console, Ruler);
  if (commandLine.empty()) {
    printLine(console, "Bitte die zu konvertierende(n) wav-Datei(en)");
    printLine(console, "auf die TUNEKITE_v03_v04_Packwerk.exe per Drag & Drop ziehen !");
    console.endRun(ExitStatus::Refused);
  }

  run.sourceFolder = splitDropList(commandLine, run.tracks);

  // Intake, capacity decision, track list, format menus, image layout,
  // conversion and completion follow here.
  (void)&wavErrorExit;

  console.endRun(ExitStatus::ImageWritten);
}

}  // namespace

std::string joinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  return line;
}

ExitStatus runConverter(std::string_view commandLine, Console& console, FileSystem& files) {
  Run run{console, files, {}, {}};
  try {
    runPhases(run, commandLine);
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return ExitStatus::ImageWritten;
}

}  // namespace run
