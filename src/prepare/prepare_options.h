#pragma once
// The options that make the converter prepare arbitrary audio before the
// dialogue: `--prepare [--ntsc] [--rate HZ] [--stereo] [--no-normalize]
// [--keep DIR]`, all before the first file. Without `--prepare` none of them is
// taken, so the arguments stay the dropped paths they always were.

#include <optional>
#include <string>
#include <vector>

#include "wav/track_table.h"

namespace prepare {

struct AudioLibrary;

struct Options {
  wav::VideoStandard standard = wav::VideoStandard::Pal;
  std::optional<int> rate;  // one of the standard's rates; none: chosen to fit the image
  bool stereo = false;      // keep two channels where the rate allows stereo
  bool normalize = true;    // peak-normalize to full scale
  std::string keepFolder;   // where to write each prepared track as well; empty: nowhere
  // The decoder and resampler, set by whoever runs the preparation (the arguments
  // never name them); it must outlive the run.
  const AudioLibrary* audio = nullptr;
};

struct ParsedArguments {
  std::optional<Options> options;  // set when `--prepare` was given
  std::vector<std::string> rest;   // the arguments after the prepare options
  std::string error;               // an English message for standard error; empty when fine
};

// Takes the leading prepare options from `arguments` (without the program name).
// Parsing stops at the first argument that is none of them. An option other than
// `--prepare` without `--prepare`, a missing value, or a rate outside the chosen
// standard is an error. Arguments that hold no prepare option come back as `rest`
// unchanged, with no options.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// The rates of a standard, highest first, and whether a rate allows stereo.
std::vector<int> ratesOf(wav::VideoStandard standard);
bool allowsStereo(int rate);

}  // namespace prepare
