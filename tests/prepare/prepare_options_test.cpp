/*
 * Checks how parseArguments splits a command line. When "--prepare" comes first, the options after
 * it up to the first other argument go into options, and the rest stays in rest in its given
 * order. Otherwise the arguments pass through untouched, with no options and no error, except that
 * "--stereo" without "--prepare" is refused.
 */
#include "prepare/prepare_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

TEST(PrepareOptions, LeadingOptionsAreTakenAndTheRestStaysAsGiven) {
  const prepare::ParsedArguments parsed =
      prepare::parseArguments({"--prepare", "--ntsc", "--rate", "7867", "--stereo", "--no-normalize",
                               "--keep", "/k", "a.flac", "--stereo"});
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  ASSERT_TRUE(parsed.options.has_value());
  EXPECT_EQ(parsed.options->standard, wav::VideoStandard::Ntsc);
  EXPECT_EQ(parsed.options->rate, 7867);
  EXPECT_TRUE(parsed.options->stereo);
  EXPECT_FALSE(parsed.options->normalize);
  EXPECT_EQ(parsed.options->keepFolder, "/k");
  // The second "--stereo" comes after "a.flac", so it is no option and stays in rest.
  EXPECT_EQ(parsed.rest, (Arguments{"a.flac", "--stereo"}));

  const prepare::ParsedArguments plain = prepare::parseArguments({"--prepare", "a.wav"});
  ASSERT_TRUE(plain.options.has_value());
  EXPECT_EQ(plain.options->standard, wav::VideoStandard::Pal);
  // Without any options the standard is PAL, normalizing is on, and rate and keep folder are left
  // unset.
  EXPECT_FALSE(plain.options->rate.has_value());
  EXPECT_TRUE(plain.options->normalize);
  EXPECT_TRUE(plain.options->keepFolder.empty());
}

TEST(PrepareOptions, WithoutPrepareTheArgumentsAreUntouched) {
  for (const Arguments& arguments :
       {Arguments{}, Arguments{"a.wav", "--prepare"}, Arguments{"--help"}, Arguments{"--", "--prepare"}}) {
    const prepare::ParsedArguments parsed = prepare::parseArguments(arguments);
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.rest, arguments);
  }
}

TEST(PrepareOptions, RefusesWhatCannotBeMeant) {
  struct Case {
    Arguments arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--stereo", "a.wav"}, "--stereo works only together with --prepare"},
      {{"--prepare", "--rate"}, "--rate needs a value"},
      {{"--prepare", "--keep"}, "--keep needs a value"},
      {{"--prepare", "--keep", "", "a.wav"}, "--keep needs a folder"},
      {{"--prepare", "--rate", "8000", "a.wav"},
       "--rate 8000: the rates of PAL are 15638, 11728, 7819, 5864 Hz"},
      {{"--prepare", "--rate", "7867", "a.wav"},
       "--rate 7867: the rates of PAL are 15638, 11728, 7819, 5864 Hz"},
      {{"--prepare", "--ntsc", "--rate", "7819", "a.wav"},
       "--rate 7819: the rates of NTSC are 15734, 7867 Hz"},
      {{"--prepare", "--rate", "7819Hz", "a.wav"},
       "--rate 7819Hz: the rates of PAL are 15638, 11728, 7819, 5864 Hz"},
  };
  for (const Case& c : cases) {
    const prepare::ParsedArguments parsed = prepare::parseArguments(c.arguments);
    EXPECT_EQ(parsed.error, c.error);
    // An error never comes with options.
    EXPECT_FALSE(parsed.options.has_value());
  }
}

}  // namespace
