// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/image_listing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "console/cp437.h"
#include "console/text_forms.h"
#include "convert/track_restoring.h"
#include "prepare/loudness_matching.h"
#include "rules/c64_rules.h"
#include "wav/track_summary.h"
#include "wav/track_table.h"

namespace run {
namespace {

// A line of exactly 80 characters makes some consoles (Windows among them) wrap
// before the line end and show an empty line after it.
constexpr std::size_t LineWidth = 79;
constexpr int NameWidth = 15;
constexpr int SecondsPerMinute = console::SecondsPerMinute;
constexpr int SecondsPerHour = 60 * SecondsPerMinute;
// Exact playing times in JSON are told to the millisecond.
constexpr std::int64_t MillisecondsPerSecond = 1000;
constexpr std::string_view Ellipsis = "...";
constexpr std::string_view ImageKind = "TUNEKITE REU image";
constexpr std::string_view ColumnHeads =
    " # Name            Time  Sound    Rate Hz    Format    Start  Length      Bytes\n";

// The tables as people name them; a 4-bit track goes through none.
std::string formatName(const reu::StoredTrack& track) {
  if (track.bits == rules::PackedBits) return "4-bit";
  switch (track.format) {
    case wav::ChipFormat::Sid6581:
      return "6581";
    case wav::ChipFormat::Sid8580:
      return "8580";
    case wav::ChipFormat::FpgaSid:
      return "FPGASID";
    case wav::ChipFormat::Sid6581And8580:
      return "6581+8580";
    case wav::ChipFormat::Sid8580And6581:
      return "8580+6581";
    case wav::ChipFormat::None:
      break;
  }
  return "?";
}

// The playing time of `samples` single samples in frames of `channels`, by the
// dialogue's own rule (wav::setPlayingTime): whole seconds, cut, not rounded.
wav::TrackRecord playingTime(std::int64_t samples, int channels, int rate) {
  wav::TrackRecord record;
  record.channels = channels;
  record.sampleRate = rate;
  if (rate > 0) wav::setPlayingTime(record, samples);
  return record;
}

// What a track's data holds: two samples in every byte of a 4-bit track.
wav::TrackRecord trackPlayingTime(const reu::StoredTrack& track) {
  const std::int64_t samples = track.bits == rules::PackedBits ? 2 * track.length : track.length;
  return playingTime(samples, track.stereo ? rules::StereoChannels : rules::MonoChannels, track.sampleRate);
}

// "mm:ss", or "h:mm:ss" from an hour on.
std::string clockText(std::int64_t seconds) {
  char text[32];
  if (seconds >= SecondsPerHour) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / SecondsPerHour),
                  static_cast<long long>(seconds / SecondsPerMinute % SecondsPerMinute),
                  static_cast<long long>(seconds % SecondsPerMinute));
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / SecondsPerMinute),
                  static_cast<long long>(seconds % SecondsPerMinute));
  }
  return text;
}

std::string freeRoomTime(std::int64_t freeBytes, int rate) {
  return clockText(playingTime(freeBytes, rules::MonoChannels, rate).seconds);
}

// The first `width` characters of `text`, which the reader gives as ASCII.
std::string cut(const std::string& text, std::size_t width) {
  return text.size() <= width ? text : text.substr(0, width);
}

std::string trackRow(const reu::StoredTrack& track) {
  const wav::TrackRecord time = trackPlayingTime(track);
  const std::string sound = std::to_string(track.bits) + (track.stereo ? " stereo" : " mono");
  const std::string rate = track.sampleRate > 0 ? std::to_string(track.sampleRate) : "?";
  char row[160];
  std::snprintf(row, sizeof row, "%2d %-*s %-5s %-8s %5s %-4s %-9s %06llX %06llX %10s\n", track.number,
                NameWidth, cut(track.name, NameWidth).c_str(),
                track.sampleRate > 0 ? time.durationText.c_str() : "--:--", sound.c_str(), rate.c_str(),
                rules::standardName(track.standard), formatName(track).c_str(),
                static_cast<unsigned long long>(track.address), static_cast<unsigned long long>(track.length),
                console::groupedDigits(track.length).c_str());
  return row;
}

// The file's name as given, its start left out where the line would not fit.
std::string nameLine(const std::string& imageName, const std::string& rest) {
  std::vector<console::NameCharacter> characters = console::nameCharacters(imageName);
  const std::size_t room = LineWidth - rest.size();
  if (characters.size() <= room) return imageName + rest;
  std::string kept(Ellipsis);
  for (std::size_t i = characters.size() - (room - Ellipsis.size()); i < characters.size(); ++i)
    kept += characters[i].bytes;
  return kept + rest;
}

// The free room as the playing time of 8-bit mono at the lowest and the highest
// rate of the image's own standard: the rates its tracks can have.
std::string footer(const reu::ImageReading& reading) {
  const auto [lowest, highest] = std::ranges::minmax(rules::ratesOf(reading.standard));
  return "Used " + console::groupedDigits(reading.usedBytes) + " bytes, free " +
         console::groupedDigits(reading.freeBytes) + " bytes\n" + "The free room plays " +
         freeRoomTime(reading.freeBytes, lowest) + " at " + std::to_string(lowest) + " Hz, " +
         freeRoomTime(reading.freeBytes, highest) + " at " + std::to_string(highest) + " Hz (8-bit mono)\n";
}

// JSON string text: UTF-8 passes, every byte that is not UTF-8 becomes U+FFFD,
// so that a file name in an older character set still gives valid JSON.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const console::NameCharacter& character : console::nameCharacters(text)) {
    const char32_t code = character.undecoded ? U'\uFFFD' : character.code;
    if (code == U'"' || code == U'\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
      out += escaped;
    } else if (character.undecoded) {
      console::appendUtf8(out, code);
    } else {
      out += character.bytes;
    }
  }
  return out + "\"";
}

std::string jsonNumber(std::int64_t value) {
  return std::to_string(value);
}

// The exact playing time of a track's data in seconds, rounded to the
// millisecond ("28.800"): every sample the image holds, two in each byte of a
// 4-bit track, over its channels and its rate. Whole numbers, so that no
// locale turns the point into a comma.
std::string exactSeconds(const reu::StoredTrack& track) {
  const std::int64_t samples = track.bits == rules::PackedBits ? 2 * track.length : track.length;
  const std::int64_t samplesPerSecond =
      std::int64_t{track.stereo ? rules::StereoChannels : rules::MonoChannels} * track.sampleRate;
  const std::int64_t milliseconds =
      (2 * samples * MillisecondsPerSecond + samplesPerSecond) / (2 * samplesPerSecond);
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%03lld",
                static_cast<long long>(milliseconds / MillisecondsPerSecond),
                static_cast<long long>(milliseconds % MillisecondsPerSecond));
  return text;
}

std::string jsonTrack(const reu::StoredTrack& track) {
  const wav::TrackRecord time = trackPlayingTime(track);
  const bool timed = track.sampleRate > 0;
  return "{\"number\":" + jsonNumber(track.number) + ",\"name\":" + jsonString(track.name) +
         ",\"seconds\":" + (timed ? exactSeconds(track) : "null") +
         ",\"time\":" + (timed ? jsonString(time.durationText) : "null") +
         ",\"stereo\":" + (track.stereo ? "true" : "false") + ",\"bits\":" + jsonNumber(track.bits) +
         ",\"sampleRate\":" + (timed ? jsonNumber(track.sampleRate) : "null") +
         ",\"standard\":" + jsonString(rules::standardName(track.standard)) +
         ",\"format\":" + (formatName(track) == "?" ? "null" : jsonString(formatName(track))) +
         ",\"address\":" + jsonNumber(track.address) + ",\"length\":" + jsonNumber(track.length) + "}";
}

// A loudness to a tenth ("-23.1"), in whole numbers, so that no locale turns
// the point into a comma.
std::string tenthsText(double value) {
  const long long tenths = std::llround(value * 10);
  const long long whole = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(whole / 10) + "." + std::to_string(whole % 10);
}

std::string loudnessText(const std::optional<double>& loudness) {
  if (!loudness) return "?";
  if (std::isinf(*loudness)) return "none";
  return tenthsText(*loudness) + " LUFS";
}

// "Loudness: 1 -23.1 LUFS, 2 none, ..." over as many lines as it takes.
std::string loudnessLines(const reu::ImageReading& reading, const TrackLoudness& loudness) {
  std::string text;
  std::string line = "Loudness:";
  for (std::size_t i = 0; i < reading.tracks.size(); ++i) {
    const std::string item = " " + std::to_string(reading.tracks[i].number) + " " + loudnessText(loudness[i]) +
                             (i + 1 < reading.tracks.size() ? "," : "");
    if (line.size() + item.size() > LineWidth) {
      text += line + "\n";
      line = "         ";
    }
    line += item;
  }
  return text + line + "\n";
}

std::string jsonLoudness(const std::optional<double>& loudness) {
  return loudness && std::isfinite(*loudness) ? tenthsText(*loudness) : "null";
}

template <typename Item, typename Form>
std::string jsonArray(const std::vector<Item>& items, Form form) {
  std::string out = "[";
  for (const Item& item : items) out += (out.size() > 1 ? "," : "") + form(item);
  return out + "]";
}

// Each track's loudness, measured from its samples as `--extract` gives them
// back: what the image plays, 4-bit tracks as restored. A track whose data
// cannot be read, or that names no rate, is not measured.
TrackLoudness measuredLoudness(const prepare::LoudnessLibrary& meter, fileio::ReadableFile& image,
                               const reu::ImageReading& reading) {
  TrackLoudness loudness;
  for (const reu::StoredTrack& track : reading.tracks) {
    const std::optional<std::vector<std::uint8_t>> stored =
        track.sampleRate > 0 ? reu::readTrackData(image, track) : std::nullopt;
    if (!stored) {
      loudness.emplace_back();
      continue;
    }
    const std::vector<std::uint8_t> samples =
        convert::restoreTrack(*stored, {track.bits, track.stereo, track.format});
    loudness.emplace_back(prepare::integratedLoudness(
        meter, samples, track.stereo ? rules::StereoChannels : rules::MonoChannels, track.sampleRate));
  }
  return loudness;
}

}  // namespace

std::string listingText(const std::string& imageName, const reu::ImageReading& reading,
                        const TrackLoudness& loudness) {
  if (!reading.isImage) {
    const std::string why = reading.faults.empty() ? "not a TUNEKITE REU image" : reading.faults.front();
    // The whole name, however long: it is all this line says about the file.
    return imageName + ": " + why + "\n";
  }
  const std::size_t count = reading.tracks.size();
  std::string text = nameLine(imageName, ": " + std::string(ImageKind) + ", " + std::to_string(count) +
                                             (count == 1 ? " track" : " tracks")) +
                     "\n";
  if (count > 0) text += ColumnHeads;
  for (const reu::StoredTrack& track : reading.tracks) text += trackRow(track);
  text += footer(reading);
  if (count > 0 && loudness.size() == count) text += loudnessLines(reading, loudness);
  for (const std::string& fault : reading.faults) text += fault + "\n";
  return text;
}

std::string listingJson(const std::string& imageName, const reu::ImageReading& reading,
                        const TrackLoudness& loudness) {
  std::string out =
      "{\"file\":" + jsonString(imageName) + ",\"isImage\":" + (reading.isImage ? "true" : "false");
  if (reading.isImage) {
    std::vector<std::string> tracks;
    for (std::size_t i = 0; i < reading.tracks.size(); ++i) {
      std::string track = jsonTrack(reading.tracks[i]);
      if (loudness.size() == reading.tracks.size())
        track.insert(track.size() - 1, ",\"loudness\":" + jsonLoudness(loudness[i]));
      tracks.push_back(std::move(track));
    }
    out += ",\"tracks\":" + jsonArray(tracks, [](const std::string& track) { return track; }) +
           ",\"usedBytes\":" + jsonNumber(reading.usedBytes) +
           ",\"freeBytes\":" + jsonNumber(reading.freeBytes);
  }
  return out + ",\"faults\":" + jsonArray(reading.faults, jsonString) + "}";
}

ListingOutcome listImages(const std::vector<std::string>& paths, bool json, fileio::FileSystem& files,
                          const LoudnessMeter& meter) {
  ListingOutcome outcome;
  if (!meter.library && !meter.missing.empty())
    outcome.errors.push_back("the loudness of the tracks is not shown: it needs " + meter.missing);
  std::vector<std::string> objects;
  for (const std::string& path : paths) {
    fileio::Opened<fileio::ReadableFile> opened = files.openForReading(path);
    if (!opened.file) {
      const std::string reason = files.lastFailureReason();
      outcome.errors.push_back(
          path + ": " + (reason.empty() ? std::string(fileio::failureDescription(opened.failure)) : reason));
      outcome.status = ExitStatus::Refused;
      continue;
    }
    const reu::ImageReading reading = reu::readImage(*opened.file);
    if (reading.readFailed) {
      const std::string reason = files.lastFailureReason();
      outcome.errors.push_back(path + ": " + reading.faults.front() + (reason.empty() ? "" : ": " + reason));
      outcome.status = ExitStatus::Refused;
      continue;
    }
    if (!reading.isImage || !reading.faults.empty()) outcome.status = ExitStatus::Refused;
    const TrackLoudness loudness =
        meter.library ? measuredLoudness(*meter.library, *opened.file, reading) : TrackLoudness();
    if (json) {
      objects.push_back(listingJson(path, reading, loudness));
    } else {
      outcome.out += (outcome.out.empty() ? "" : "\n") + listingText(path, reading, loudness);
    }
  }
  if (json) {
    // One object a line, so that a person can read it too.
    outcome.out = "[";
    for (const std::string& object : objects) outcome.out += (outcome.out.size() > 1 ? ",\n" : "\n") + object;
    outcome.out += "\n]\n";
  }
  return outcome;
}

}  // namespace run
