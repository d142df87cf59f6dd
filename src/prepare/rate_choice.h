// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rate the prepared tracks get when none is asked for: the highest rate of
// the standard at which all tracks together fit the image at 8 bits, else the
// lowest (the track list can then still pack mono tracks to 4 bits). A rate above
// the lowest one that holds every prepared input's band is never chosen:
// upsampling adds nothing but bytes. Ready tracks are not prepared at all: they
// keep their own rate and count at their own size. With stereo asked for and a
// two-channel input to prepare, only the rates that allow stereo are chosen.
// Lengths count as outputFrames bounds them, so no header overflows a sum.

#include <string>
#include <vector>

#include "prepare/track_preparation.h"

namespace prepare {

// `inputs` in track order. `target.sampleRate` is ignored; stereo and standard
// count as for preparing, so a stereo input counts twice only where it stays
// stereo.
int chooseRate(const std::vector<AudioInfo>& inputs, const Target& target);

// Whether the tracks made for `target` could not fit the image even with every
// mono track at the lower rates packed to 4 bits, by more than the error of the
// lengths a decoder reports: then the run can be refused before any decoding.
bool clearlyTooLong(const std::vector<AudioInfo>& inputs, const Target& target);

// For a refusal of tracks too long at `target`: one English line with their
// length, what they need and what the image holds, and the highest lower rate
// at which they would fit (with 4 bits where the track list allows them), or,
// where only stereo keeps them from fitting, that they fit in mono, or that
// none would. `rateGiven`: the person chose the rate with `--rate`.
std::string tooLongAdvice(const std::vector<AudioInfo>& inputs, const Target& target, bool rateGiven);

}  // namespace prepare
