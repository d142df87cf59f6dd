// SPDX-License-Identifier: GPL-3.0-or-later
// The English table takes the German one's places: what the screens lay out in
// fixed columns keeps its width, and nothing runs past the screen's edge.
#include "texts/screen_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

// Width of the screen in bytes; every single line must fit within it.
constexpr std::size_t ScreenColumns = 80;
// "converting track 14 ..." and its German form end before the byte count at column 25.
constexpr std::size_t ProgressColumn = 25;
// Four bytes, the blanks around the number included, taken as the widest form a track number
// prints in.
constexpr std::string_view WidestTrackNumber = " 14 ";
// "bereite Track 14 vor ... 100 %" ends before the file name at column 33.
constexpr std::size_t PreparedNameColumn = 33;
// Six bytes, the widest percentage, added to the preparing line's length.
constexpr std::string_view WidestPercent = " 100 %";

// Gathers every text printed as a line of its own, both halves of two-line messages and every menu
// choice, so one loop checks them all. Words laid out in fixed columns are checked by the tests
// below instead.
std::vector<std::string_view> lines(const texts::ScreenTexts& t) {
  const texts::FormatMenuWords& menu = t.formatMenu;
  const texts::RefusalWords& refusal = t.refusal;
  std::vector<std::string_view> all{t.header,
                                    t.noFilesGiven.first,
                                    t.noFilesGiven.second,
                                    refusal.notStandardWave,
                                    refusal.noDataChunk,
                                    refusal.compressed.first,
                                    refusal.compressed.second,
                                    refusal.tooManyChannels.first,
                                    refusal.tooManyChannels.second,
                                    refusal.only8Bits,
                                    refusal.palRatesOnly,
                                    refusal.readError,
                                    refusal.tooLong.first,
                                    refusal.tooLong.second,
                                    refusal.undecodable,
                                    t.trackList.moveHelp,
                                    t.trackList.toggleHelp,
                                    t.trackList.enterHelp,
                                    menu.questionForAll,
                                    menu.eachTrackChoice,
                                    t.conversionFinished,
                                    t.canNowBePlayed,
                                    t.couldNotBeWritten,
                                    t.endPrompt,
                                    t.keyInputEnded};
  // Each loop lists only groups of one array type, as a braced list of pointers requires; choices
  // and stereo choices therefore go in separate loops.
  for (const auto* group : {&menu.commonChoices, &menu.tableChoices}) all.insert(all.end(), group->begin(), group->end());
  for (const auto* group : {&menu.stereoChoicesForAll, &menu.stereoChoicesForTrack})
    all.insert(all.end(), group->begin(), group->end());
  return all;
}

class EveryLanguage : public testing::TestWithParam<texts::Language> {
 protected:
  const texts::ScreenTexts& table() const { return texts::screenTexts(GetParam()); }
};

// Each line must be non-empty, at most 80 bytes, printable ASCII from blank to tilde, and must not
// end in a blank.
TEST_P(EveryLanguage, EveryLineFitsTheScreenInAsciiWithoutBlanksAtItsEnd) {
  for (std::string_view line : lines(table())) {
    EXPECT_FALSE(line.empty());
    EXPECT_LE(line.size(), ScreenColumns) << line;
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
    EXPECT_NE(line.back(), ' ') << line;
  }
  // The track list's help lines are blanked with 79 blanks when the Enter line goes.
  EXPECT_LT(table().trackList.enterHelp.size(), ScreenColumns);
}

// German is the reference: every word the track list places in a fixed column must have exactly
// the German word's byte count, so the columns after it stay put.
TEST_P(EveryLanguage, TheTrackListKeepsItsColumns) {
  const texts::TrackListWords& words = table().trackList;
  const texts::TrackListWords& german = texts::german().trackList;
  EXPECT_EQ(words.mono.size(), german.mono.size());
  EXPECT_EQ(words.stereo.size(), german.stereo.size());
  EXPECT_EQ(words.bitsAndComma.size(), german.bitsAndComma.size());
  EXPECT_EQ(words.hertz.size(), german.hertz.size());
  EXPECT_EQ(words.bytes.size(), german.bytes.size());
}

// The sum must stay strictly below the column. For example, a before of 16 bytes and an after of 4
// give 16 + 4 + 4 = 24, just under 25.
TEST_P(EveryLanguage, ProgressLinesEndBeforeTheirCounts) {
  const texts::ScreenTexts& t = table();
  EXPECT_LT(t.convertingTrack.before.size() + WidestTrackNumber.size() + t.convertingTrack.after.size(),
            ProgressColumn);
  // Here the percentage counts too: before + 4 + after + 6 must be under 33.
  EXPECT_LT(t.preparingTrack.before.size() + WidestTrackNumber.size() + t.preparingTrack.after.size() +
                WidestPercent.size(),
            PreparedNameColumn);
}

// Equal widths keep the two buttons aligned on the failure question.
TEST_P(EveryLanguage, TheButtonsAreAsWideAsEachOther) {
  EXPECT_EQ(table().failureQuestion.yesButton.size(), table().failureQuestion.noButton.size());
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryLanguage, testing::Values(texts::Language::German, texts::Language::English));

// The address comparison shows screenTexts returns the very tables german() and english() hold,
// not copies, and the answer keys differ by language.
TEST(ScreenTexts, EachLanguageHasItsOwnTable) {
  EXPECT_EQ(&texts::screenTexts(texts::Language::German), &texts::german());
  EXPECT_EQ(&texts::screenTexts(texts::Language::English), &texts::english());
  EXPECT_EQ(std::string_view(texts::german().failureQuestion.answerKeys), " (J/N)");
  EXPECT_EQ(std::string_view(texts::english().failureQuestion.answerKeys), " (Y/N)");
}

}  // namespace
