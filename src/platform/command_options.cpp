#include "platform/command_options.h"

namespace platform {
namespace {

constexpr std::string_view ProgramName = "tunekite-packwerk";
constexpr std::string_view HelpOption = "--help";
constexpr std::string_view VersionOption = "--version";

// Kept to the essentials and to 80 columns; the manual page has the rest.
constexpr std::string_view HelpBody =
    " FILE.wav...\n"
    "       tunekite-packwerk --prepare [--ntsc] [--rate HZ] [--stereo]\n"
    "                         [--no-normalize] [--keep DIR] FILE...\n"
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
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "See tunekite-packwerk(1) for the dialogue, the key bytes and the exit statuses.\n";

}  // namespace

std::optional<std::string> commandOptionAnswer(const std::vector<std::string>& arguments,
                                               std::string_view version) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments.front() == HelpOption) return "Usage: " + std::string(ProgramName) + std::string(HelpBody);
  if (arguments.front() == VersionOption) return std::string(ProgramName) + " " + std::string(version) + "\n";
  return std::nullopt;
}

}  // namespace platform
