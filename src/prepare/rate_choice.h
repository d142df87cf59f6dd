#pragma once
// The rate the prepared tracks get when none is asked for: the highest rate of
// the standard at which all tracks together fit the image at 8 bits, else the
// lowest (the track list can then still pack mono tracks to 4 bits). A rate above
// the lowest one that holds every input's band is never chosen: upsampling adds
// nothing but bytes, and files already at a rate of the standard keep it, so
// that ready files stand in the image as they are.

#include <vector>

#include "prepare/track_preparation.h"

namespace prepare {

// `inputs` in track order. `target.sampleRate` is ignored; stereo and standard
// count as for preparing, so a stereo input counts twice only where it stays
// stereo. Tracks that stand in the image as they are count at their own size.
int chooseRate(const std::vector<AudioInfo>& inputs, const Target& target);

// Whether the tracks made for `target` could not fit the image even with every
// mono track at the lower rates packed to 4 bits, by more than the error of the
// lengths a decoder reports: then the run can be refused before any decoding.
bool clearlyTooLong(const std::vector<AudioInfo>& inputs, const Target& target);

}  // namespace prepare
