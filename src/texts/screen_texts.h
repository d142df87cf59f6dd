// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every text the dialogue draws on its screen, named by what it says, in one
// table per language: texts/german.cpp and texts/english.cpp. A table that
// leaves out a text does not compile (Text and Given have no empty value), so
// a language is never missing a line that would come out blank. The notes on
// standard error, `--list` and `--help` are English in either language and stay
// with the code that writes them.
//
// The words around a number or a name are kept apart from it, as the items the
// console prints one by one, so that a line breaks where it always did.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "fileio/failure_codes.h"

namespace texts {

// A piece of screen text: a string literal, and nothing that could be left empty
// by forgetting it.
class Text {
 public:
  template <std::size_t N>
  consteval Text(const char (&literal)[N]) : text_(literal, N - 1) {}  // NOLINT: taken as written
  constexpr operator std::string_view() const { return text_; }
  std::string str() const { return std::string(text_); }
  constexpr std::size_t size() const { return text_.size(); }

 private:
  std::string_view text_;
};

// A value that a table must give, such as a function of its own.
template <class T>
class Given {
 public:
  constexpr Given(T value) : value_(value) {}  // NOLINT: taken as written
  constexpr operator T() const { return value_; }

 private:
  T value_;
};

// The words before and after an item printed on its own between them (a number
// such as "3 " or a rate, with the blanks the number form gives it).
struct AroundItem {
  Text before;
  Text after;
};

struct TwoLines {
  Text first;
  Text second;
};

// The parts of a file's summary line: "Groesse:  15638 Bytes, Mono, 7819 Hz, 8 Bit, 2 Sek.".
struct SummaryWords {
  Text size;      // before the byte count
  Text bytes;     // after it, ending in the blank before the channels
  Text mono;      // with the comma that ends the channels
  Text stereo;
  Text hertz;     // after the rate
  Text bits;      // after the bits
  Text seconds;   // after the seconds, ending the line
};

// The words of the track list. Mono and stereo take the same six columns, and
// the units keep the width they have in every language: the byte counts and the
// cursor marks stand in fixed columns.
struct TrackListWords {
  Text mono;          // six columns
  Text stereo;        // six columns
  Text bitsAndComma;  // " Bit, ", six columns
  Text hertz;         // " Hz", three columns
  Text bytes;         // " Bytes", six columns
  // Under the list while it takes keys.
  Text moveHelp;
  Text toggleHelp;
  Text enterHelp;  // shown only while the tracks fit
};

// The format menus: the question, then one line per choice.
struct FormatMenuWords {
  Text questionForAll;
  AroundItem questionForTrack;  // around the track number
  AroundItem tableQuestion;     // around the track number
  // Choices 1 to 3, in every menu.
  std::array<Text, 3> commonChoices;
  // Choices 4 and 5 of the menu for all tracks, which says what mono tracks get.
  std::array<Text, 2> stereoChoicesForAll;
  // Choices 4 and 5 of a stereo track's own menu.
  std::array<Text, 2> stereoChoicesForTrack;
  Text eachTrackChoice;  // choice 6
  // The three Mahoney tables.
  std::array<Text, 3> tableChoices;
};

// The files' refusals, each on a cleared screen unless said otherwise.
struct RefusalWords {
  Text notStandardWave;
  Text noDataChunk;  // the file's name follows on a line of its own; the screen stays
  TwoLines compressed;
  TwoLines tooManyChannels;
  Text only8Bits;
  Text palRatesOnly;   // the rates follow on the next line
  Text ntscRatesOnly;  // the rates follow on the same line
  AroundItem noStereoAtRate;  // around the rate that plays mono only
  Text stereoRates;  // before the rates that play stereo, more than one
  Text stereoRate;   // before the one rate that plays stereo
  Text readError;    // after any refusal of a file, before the end prompt
  TwoLines tooLong;  // the tracks cannot fit, on a cleared screen
  // `--prepare` found no file it could make into a track: the heading, the
  // file's name, and the reason after this word.
  Text undecodable;
  Text undecodableReason;
};

// Where a failure report happened: these words, then the file's path.
struct FailurePlaces {
  Text opening;
  Text reading;
  Text creating;
  Text writing;
  Text closing;
};

// The question after a failure, as a box, a message box or plain lines.
struct FailureQuestionWords {
  Text titleBeforeCode;  // "Unhandled Error #", the code follows
  Given<std::string_view (*)(fileio::FailureCode)> description;
  Text question;
  Text yesButton;  // as wide as the no button
  Text noButton;
  Text answerKeys;  // after the question where keys answer it
};

struct ScreenTexts {
  Text windowTitle;
  Text header;
  TwoLines noFilesGiven;  // the run named no file
  SummaryWords summary;
  RefusalWords refusal;
  TrackListWords trackList;
  FormatMenuWords formatMenu;
  AroundItem convertingTrack;  // around the track number; the counts follow in place
  Text bytesConverted;         // after the count of bytes
  AroundItem preparingTrack;   // around the track number; the percentage follows in place
  FailurePlaces failurePlace;
  FailureQuestionWords failureQuestion;
  Text conversionFinished;
  Text theFile;          // before the image's name, on a line of its own
  Text canNowBePlayed;   // the line after it, when the image was written
  Text couldNotBeWritten;  // the line after it, when it was not
  Text endPrompt;
  Text keyInputEnded;
  Text windowTooSmall;  // shown instead of the screen, wrapped at words
};

enum class Language { German, English };

const ScreenTexts& screenTexts(Language language);
const ScreenTexts& german();
const ScreenTexts& english();

}  // namespace texts
