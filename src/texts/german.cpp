// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogue in German, as it always was: ASCII only, umlauts written out
// ("ae", "oe", "ue"), the blank before "!" and "?" of the original screens.
#include "texts/screen_texts.h"

namespace texts {

// The table is a constexpr function-local static, so it is built at compile time with no
// construction or guard on first call, and every call returns the same object, valid for the whole
// run. screenTexts hands it out for every language but English. Each Text views the static storage
// of its literal, so those views never dangle.
const ScreenTexts& german() {
  // Designated initializers must follow the member order of ScreenTexts, and leaving out any Text
  // or Given fails to compile, as neither has a default constructor. The padding is part of the
  // layout: "Mono  " takes six columns like "Stereo", the units keep the widths the track list
  // counts on, and the table choices right-align 256, 128 and " 64" so the words after them line
  // up. description takes fileio::failureDescription itself, wrapped in Given, so the wording for
  // each failure code comes from fileio and not from this table.
  static constexpr ScreenTexts Table{
      .windowTitle = "TUNEKITE v03-v04 Packwerk - erstellt von ostwindKR (2020)",
      .header = "            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR",
      .noFilesGiven = {.first = "Bitte die zu konvertierende(n) wav-Datei(en)",
                       .second = "auf die TUNEKITE_v03_v04_Packwerk.exe per Drag & Drop ziehen !"},
      .summary = {.size = "Groesse: ",
                  .bytes = "Bytes, ",
                  .mono = "Mono,",
                  .stereo = "Stereo,",
                  .hertz = "Hz,",
                  .bits = "Bit,",
                  .seconds = "Sek."},
      .refusal = {.notStandardWave = "Eingabedatei ist keine Standard-Wave-Datei !",
                  .noDataChunk = "Fehler: data-Feld nicht gefunden in der Datei",
                  .compressed = {.first = "Wavedatei ist komprimiert und kann von diesem Programm",
                                 .second = "nicht verarbeitet werden !"},
                  .tooManyChannels = {.first = "Wavedatei hat mehr als 2 Kanaele und kann von diesem",
                                      .second = "Programm nicht verarbeitet werden !"},
                  .only8Bits = "Es werden nur Wavedateien mit 8 Bits/Sample unterstuetzt !",
                  .palRatesOnly = "Es werden nur folgende Sampleraten fuer PAL unterstuetzt:",
                  .ntscRatesOnly = "Es werden nur folgende Sampleraten fuer NTSC unterstuetzt:",
                  .noStereoAtRate = {.before = "Stereo ist mit einer Samplerate von", .after = "nicht moeglich !"},
                  .stereoRates = "Unterstuetze Sampleraten:",
                  .stereoRate = "Unterstuetze Samplerate:",
                  .readError = "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !",
                  .tooLong = {.first = "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich.",
                              .second = "Bitte weniger bzw. kuerzere wav-Datei(en) waehlen."},
                  .undecodable = "Fehler: Datei kann nicht dekodiert werden:",
                  .undecodableReason = "Grund: "},
      .trackList = {.mono = "Mono  ",
                    .stereo = "Stereo",
                    .bitsAndComma = " Bit, ",
                    .hertz = " Hz",
                    .bytes = " Bytes",
                    .moveHelp = "Mit Cursor hoch/runter zum naechsten einstellbaren Track springen",
                    .toggleHelp = "Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln",
                    .enterHelp = "Mit Enter Einstellung beenden und mit Konvertierung fortfahren"},
      .formatMenu =
          {.questionForAll = "In welches Format sollen die 8 Bit-Tracks konvertiert werden ?",
           .questionForTrack = {.before = "In welches Format soll Track", .after = "konvertiert werden ?"},
           .tableQuestion = {.before = "Welche Mahoney-Tabelle soll fuer Track", .after = "verwendet werden ?"},
           .commonChoices = {"  1  Mahoney fuer SID 6581", "  2  Mahoney fuer SID 8580",
                             "  3  Linear  fuer FPGASID"},
           .stereoChoicesForAll = {"  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)",
                                   "  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)"},
           .stereoChoicesForTrack = {"  4  Mahoney fuer SID 6581 + 8580", "  5  Mahoney fuer SID 8580 + 6581"},
           .eachTrackChoice = "  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)",
           .tableChoices = {"  1  256 (von 256) lineare Werte", "  2  128 (von 256) lineare Werte",
                            "  3   64 (von 256) lineare Werte"}},
      .convertingTrack = {.before = "konvertiere Track", .after = "..."},
      .bytesConverted = "Bytes konvertiert",
      .preparingTrack = {.before = "bereite Track", .after = "vor ..."},
      .failurePlace = {.opening = "Datei oeffnen: ",
                       .reading = "Datei lesen: ",
                       .creating = "Datei erstellen: ",
                       .writing = "Datei schreiben: ",
                       .closing = "Datei schliessen: "},
      // The report keeps the English words of the runtime's errors, as it always did.
      .failureQuestion = {.titleBeforeCode = "Unhandled Error #",
                          .description = fileio::failureDescription,
                          .question = "Continue?",
                          .yesButton = "[  Yes  ]",
                          .noButton = "[  No   ]",
                          .answerKeys = " (J/N)"},
      .conversionFinished = "Konvertieren beendet.",
      .theFile = "Die Datei ",
      .canNowBePlayed = "kann nun mit TUNEKITE v03 oder hoeher abgespielt werden.",
      .couldNotBeWritten = "konnte nicht geschrieben werden.",
      .endPrompt = "Press any key to continue",
      .keyInputEnded = "Tastatureingabe beendet - Abbruch.",
      .windowTooSmall = "Das Fenster ist zu klein: bitte auf mindestens 80 x 24 Zeichen vergroessern.",
  };
  // Returning a reference hands out no copy: callers that keep it, or the string_views its Text
  // pieces convert to, point into static storage that stays valid until the program ends. Where a
  // piece must be joined into a longer string, str() copies it, as openTrackFile does when it puts
  // a failure place before a path.
  return Table;
}

}  // namespace texts
