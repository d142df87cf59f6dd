// SPDX-License-Identifier: GPL-3.0-or-later
// The real terminal: ncurses with its wide-character interface, drawing each cell
// with its code page 437 glyph, reading keys without ever spinning.

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/failure_question.h"
#include "fileio/failure_codes.h"
#include "console/frame_pacing.h"
#include "console/key_decoding.h"
#include "console/screen_colours.h"
#include "console/screen_text.h"
#include "console/terminal_layout.h"
#include "platform/emergency_exit.h"
#include "platform/posix/emergency_exit.h"
#include "platform/terminals.h"
#include "run/exit_status.h"

namespace platform {
namespace {

using Clock = console::FramePacing::Clock;

// Long enough for a cursor key's escape sequence over a slow line, short enough
// that Escape itself answers at once.
constexpr int EscapeDelayMs = 25;
constexpr int WaitForever = -1;

constexpr int PaletteSize = 16;
constexpr int BackgroundColours = 8;
// The palette mapping (console/screen_colours.h) counts colours as ANSI does.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

constexpr char ControlC = '\x03';
constexpr wint_t ControlL = 0x0c;
constexpr wint_t EscapeKey = 0x1b;

// xterm's window operations, followed by many terminal emulators: a request to
// take a size in characters, and a stack on which the title is kept.
constexpr const char* ResizeRequest = "\x1b[8;%d;%dt";
constexpr std::string_view PushTitle = "\x1b[22;0t";
constexpr std::string_view PopTitle = "\x1b[23;0t";

// The key sequences of VT100-style terminals in both cursor and keypad modes,
// bound whatever the terminal description says: after a stop, or under a TERM
// that does not quite fit, the keys must still mean what their labels say.
struct KeySequence {
  const char* bytes;
  int code;
};
// Key codes beyond ncurses' own for the keypad's characters.
constexpr int KeypadCodeBase = KEY_MAX + 1;
constexpr std::string_view KeypadCharacters = "0123456789+-*/.,";
constexpr std::array<const char*, KeypadCharacters.size()> KeypadSequences = {
    "\x1bOp", "\x1bOq", "\x1bOr", "\x1bOs", "\x1bOt", "\x1bOu", "\x1bOv", "\x1bOw",
    "\x1bOx", "\x1bOy", "\x1bOk", "\x1bOm", "\x1bOj", "\x1bOo", "\x1bOn", "\x1bOl"};
constexpr std::array<KeySequence, 9> CursorSequences = {{{"\x1b[A", KEY_UP},
                                                         {"\x1b[B", KEY_DOWN},
                                                         {"\x1b[C", KEY_RIGHT},
                                                         {"\x1b[D", KEY_LEFT},
                                                         {"\x1bOA", KEY_UP},
                                                         {"\x1bOB", KEY_DOWN},
                                                         {"\x1bOC", KEY_RIGHT},
                                                         {"\x1bOD", KEY_LEFT},
                                                         {"\x1bOM", KEY_ENTER}}};

// ncurses' codes of the keys the dialogue knows by name.
struct NamedCursesKey {
  int code;
  console::NamedKey key;
};
constexpr std::array<NamedCursesKey, 13> NamedKeys = {{{KEY_UP, console::NamedKey::Up},
                                                       {KEY_DOWN, console::NamedKey::Down},
                                                       {KEY_LEFT, console::NamedKey::Left},
                                                       {KEY_RIGHT, console::NamedKey::Right},
                                                       {KEY_ENTER, console::NamedKey::Enter},
                                                       {KEY_BACKSPACE, console::NamedKey::Backspace},
                                                       {KEY_BTAB, console::NamedKey::ShiftTab},
                                                       {KEY_HOME, console::NamedKey::Home},
                                                       {KEY_END, console::NamedKey::End},
                                                       {KEY_PPAGE, console::NamedKey::PageUp},
                                                       {KEY_NPAGE, console::NamedKey::PageDown},
                                                       {KEY_IC, console::NamedKey::Insert},
                                                       {KEY_DC, console::NamedKey::Delete}}};
constexpr int LastFunctionKey = 12;

constexpr const char* RunElsewhere = ", or pipe the keys into it (see --help)";

// Stand-ins for glyphs that a terminal outside UTF-8 cannot show.
wchar_t asciiStandIn(std::uint8_t code) {
  switch (code) {
    case 0xC4:
    case 0xCD:
      return L'-';
    case 0xB3:
    case 0xBA:
      return L'|';
    default:
      return code >= 0xB3 && code <= 0xDA ? L'+' : L'?';
  }
}

class CursesTerminal final : public console::Terminal {
 public:
  CursesTerminal() {
    chooseLocale();
    // Drawing follows the terminal that standard input belongs to, even when
    // standard output is redirected to a file.
    output_ = stdout;
    if (!::isatty(STDOUT_FILENO)) {
      if (FILE* tty = std::fopen("/dev/tty", "w")) {
        output_ = tty;
        ownsOutput_ = true;
      }
    }
    std::string refusal = whyUnusable();
    if (refusal.empty() && (screen_ = newterm(nullptr, output_, stdin)) == nullptr) {
      refusal = "the terminal \"" + terminalType() + "\" cannot be set up" + RunElsewhere;
    }
    if (!refusal.empty()) {
      if (ownsOutput_) std::fclose(output_);
      throw std::runtime_error(refusal);
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    set_escdelay(EscapeDelayMs);
    curs_set(0);
    keepInterruptKey();
    if (has_colors()) {
      start_color();
      colours_ = true;
      brightColours_ = COLORS >= PaletteSize;
    }
    prepareGlyphs();
    bindKeys();
    alternateScreen_ = hasCapability("smcup");
    startRows_ = LINES;
    startColumns_ = COLS;
    requestedRows_ = std::max(LINES, console::ScreenRows);
    requestedColumns_ = std::max(COLS, console::ScreenColumns);
    sizeRequested_ = requestedRows_ != LINES || requestedColumns_ != COLS;
    if (sizeRequested_) writeAll(resizeRequest(requestedRows_, requestedColumns_));
    updateHandOver();
  }

  ~CursesTerminal() override {
    if (alternateScreen_) {
      endwin();
    } else {
      leaveScreenInView();
    }
    if (titlePushed_) writeAll(std::string(PopTitle));
    if (sizeRequested_ && windowSize() != std::pair{startRows_, startColumns_}) {
      writeAll(resizeRequest(startRows_, startColumns_));
    }
    setTerminalRestore(nullptr, false);
    setTerminalResume(nullptr);
    delscreen(screen_);
    if (ownsOutput_) std::fclose(output_);
  }

  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void setTitle(std::string_view title) override {
    // The terminal must not see the title in the middle of a drawing sequence:
    // after doupdate nothing of ncurses' is left unsent.
    doupdate();
    std::fflush(output_);
    // The person's own title comes back at the end, on every way out.
    if (!titlePushed_) writeAll(std::string(PushTitle));
    titlePushed_ = true;
    titleSequence_ = "\x1b]2;" + console::cp437ToUtf8(title) + "\a";
    writeAll(titleSequence_);
    updateHandOver();
  }

  void useTexts(const texts::ScreenTexts& texts) override { texts_ = &texts; }

  void show(const console::Screen& screen, bool force) override {
    const bool continued = takeContinuedAfterStop();
    if (continued) takeTerminalAgain();
    if (!pacing_.wants(Clock::now(), force || continued)) return;
    latest_ = screen;
    draw();
  }

  console::FinalScreenText finalScreenText() const override {
    return alternateScreen_ ? console::FinalScreenText::WithoutPrompt : console::FinalScreenText::None;
  }

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    if (drawPending_) draw();
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
      if (takeContinuedAfterStop()) {
        takeTerminalAgain();
        draw();
      }
      // A person who cannot see the screen cannot answer it: while the window is
      // too small, the dialogue waits however long that takes.
      const bool blind = tooSmall();
      wtimeout(stdscr, blind ? WaitForever : remainingMs(deadline));
      wint_t ch = 0;
      const int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) {
        if (blind || Clock::now() < deadline) continue;
        return std::string();
      }
      if (kind == OK && ch == static_cast<wint_t>(ControlC)) interrupt();
      // A repaint is the person's wish, not an answer to the dialogue.
      if (kind == OK && ch == ControlL) {
        repaint();
        continue;
      }
      if (kind == OK && ch == EscapeKey && takeRestOfSequence()) {
        if (blind) continue;
        return console::otherKeyCode();
      }
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
        draw();
        if (!tooSmall() && Clock::now() >= deadline) return std::string();
        continue;
      }
      if (blind) continue;
      return translate(kind, ch);
    }
  }

  void dropTypedKeys() override {
    for (;;) {
      wtimeout(stdscr, 0);
      wint_t ch = 0;
      const int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) return;
      if (kind == OK && ch == static_cast<wint_t>(ControlC)) interrupt();
      if (kind == OK && ch == ControlL) repaint();
      if (kind == KEY_CODE_YES && ch == KEY_RESIZE) draw();
    }
  }

  bool askToContinue(const console::FailureReport& report, const console::Screen& screen) override {
    latest_ = screen;
    console::FailureAnswer answer;
    std::optional<bool> given;
    while (!given) {
      if (takeContinuedAfterStop()) takeTerminalAgain();
      if (tooSmall()) {
        drawTooSmallNote();
      } else {
        const int top = viewTop(latest_);
        console::Screen asked = latest_;
        console::drawFailureBox(asked, report, answer.yesMarked(), top, visibleRows(), *texts_);
        drawScreen(asked, top);
      }
      doupdate();
      wtimeout(stdscr, WaitForever);
      wint_t ch = 0;
      const int kind = wget_wch(stdscr, &ch);
      if (kind == OK && ch == static_cast<wint_t>(ControlC)) interrupt();
      if (kind == OK && ch == ControlL) clearok(curscr, TRUE);
      if (kind == ERR || tooSmall()) continue;
      // A key unknown to the terminal description is no answer either way.
      if (kind == OK && ch == EscapeKey && takeRestOfSequence()) continue;
      given = answer.take(translate(kind, ch));
    }
    draw();
    return *given;
  }

 private:
  void chooseLocale() {
    // Only the character type: numbers must keep their decimal point whatever
    // language the person's session speaks.
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    // An unset locale is far more often a UTF-8 terminal nobody configured than
    // a real 7-bit one; any other explicit character set is taken at its word.
    if (codeset == "ANSI_X3.4-1968" && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
      std::setlocale(LC_CTYPE, "");
    }
  }

  static std::string terminalType() {
    const char* type = std::getenv("TERM");
    return type != nullptr ? type : "";
  }

  static bool hasCapability(const char* name) {
    const char* bytes = tigetstr(name);
    return bytes != nullptr && bytes != reinterpret_cast<const char*>(-1) && *bytes != '\0';
  }

  // A screen needs a terminal that can put the cursor anywhere. Asked before
  // newterm, which would keep memory it cannot free when the answer is no.
  // Empty when the terminal will do; else what is wrong and what to do instead.
  std::string whyUnusable() const {
    const std::string type = terminalType();
    if (type.empty())
      return std::string("TERM is not set; run tunekite-packwerk in a terminal such as xterm") + RunElsewhere;
    int error = 0;
    if (setupterm(nullptr, fileno(output_), &error) != OK) {
      if (error == 0) {
        return "the terminal type \"" + type +
               "\" is not known here; set TERM to the type of this terminal (such as xterm-256color)" +
               RunElsewhere;
      }
      return "no terminal descriptions (terminfo) are installed for \"" + type +
             "\"; install them (ncurses-base)" + RunElsewhere;
    }
    const bool found = hasCapability("cup");
    del_curterm(cur_term);
    if (found) return {};
    return "the terminal \"" + type +
           "\" cannot place the cursor; run tunekite-packwerk in a terminal such as xterm" + RunElsewhere;
  }

  // Binds the keypad's and the cursor keys' sequences of both keypad modes.
  static void bindKeys() {
    for (const KeySequence& sequence : CursorSequences) define_key(sequence.bytes, sequence.code);
    for (std::size_t i = 0; i < KeypadSequences.size(); ++i) {
      define_key(KeypadSequences[i], KeypadCodeBase + static_cast<int>(i));
    }
  }

  static std::string resizeRequest(int rowCount, int columnCount) {
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, ResizeRequest, rowCount, columnCount);
    return bytes;
  }

  std::pair<int, int> windowSize() const {
    winsize size{};
    if (::ioctl(fileno(output_), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
      return {LINES, COLS};
    }
    return {size.ws_row, size.ws_col};
  }

  // After a stop the terminal was the shell's: its size may have changed and what
  // it shows is unknown.
  void takeTerminalAgain() {
    const auto [rowCount, columnCount] = windowSize();
    if (rowCount != LINES || columnCount != COLS) resizeterm(rowCount, columnCount);
    clearok(curscr, TRUE);
  }

  void repaint() {
    clearok(curscr, TRUE);
    draw();
  }

  // A terminal without an alternate screen keeps the last screen in view: the
  // end-of-run prompt goes, the dialogue's rows stay, and the shell continues
  // below the last of them.
  void leaveScreenInView() {
    for (int column = 1; column <= console::ScreenColumns; ++column)
      latest_.at(console::ScreenRows, column) = {};
    draw();
    int below = 0;
    for (int row = 1; row <= visibleRows(); ++row) {
      if (console::rowHasText(latest_, viewTop(latest_) + row - 1)) below = row;
    }
    endwin();
    const char* move = tigetstr("cup");
    if (move == nullptr || move == reinterpret_cast<const char*>(-1)) return;
    std::fflush(output_);
    if (below < LINES) {
      writeAll(tiparm(move, below, 0));
    } else {
      writeAll(std::string(tiparm(move, LINES - 1, 0)) + "\r\n");
    }
  }

  void prepareGlyphs() {
    for (int code = 0; code < static_cast<int>(glyphs_.size()); ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      const auto glyph = static_cast<wchar_t>(console::cp437Glyph(byte));
      char encoded[MB_LEN_MAX];
      std::mbstate_t state{};
      const bool showable =
          std::wcrtomb(encoded, glyph, &state) != static_cast<std::size_t>(-1) && ::wcwidth(glyph) == 1;
      glyphs_[code] = showable ? glyph : asciiStandIn(byte);
    }
  }

  // What gives the terminal back and what takes it again, for a signal handler
  // that cannot call ncurses: on a stop, on an end by a signal, after `fg`.
  void updateHandOver() {
    restore_.clear();
    resume_.clear();
    for (const char* capability : {"sgr0", "rmkx", "cnorm", "rmcup"}) {
      if (hasCapability(capability)) restore_ += tigetstr(capability);
    }
    for (const char* capability : {"smcup", "smkx", "civis"}) {
      if (hasCapability(capability)) resume_ += tigetstr(capability);
    }
    if (titlePushed_) {
      restore_ += PopTitle;
      resume_ += std::string(PushTitle) + titleSequence_;
    }
    if (sizeRequested_) {
      restore_ += resizeRequest(startRows_, startColumns_);
      resume_ += resizeRequest(requestedRows_, requestedColumns_);
    }
    setTerminalRestore(restore_.c_str(), true);
    setTerminalResume(resume_.c_str());
  }

  void writeAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(fileno(output_), bytes.data() + done, bytes.size() - done);
      if (written <= 0) return;
      done += static_cast<std::size_t>(written);
    }
  }

  static int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  static bool tooSmall() { return console::windowTooSmall(LINES, COLS); }

  static int visibleRows() { return std::min(LINES, console::ScreenRows); }

  static int viewTop(const console::Screen& screen) { return console::firstRowInView(screen, visibleRows()); }

  // Raw mode keeps flow control and every key byte to us, but Ctrl-C must stop
  // the program at any moment, also while it converts and reads no keys: the
  // terminal itself turns it into SIGINT, as in every other terminal program.
  static void keepInterruptKey() {
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
    modes.c_lflag |= ISIG;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) def_prog_mode();
  }

  // Should Ctrl-C still arrive as a byte, it means "stop" all the same.
  [[noreturn]] static void interrupt() {
    std::raise(SIGINT);
    std::_Exit(static_cast<int>(run::ExitStatus::EndedBySignal) + SIGINT);
  }

  // A key that the terminal description does not know (Home as ESC [ 1 ~ where
  // it expects ESC O H, as from many terminals under a mismatched TERM) reaches
  // us as its bytes one by one; taken as keys of their own, its digits would
  // answer a menu. After an escape, the rest of such a sequence is read here and
  // the whole counts as one key. False, with nothing taken, when no sequence follows.
  bool takeRestOfSequence() {
    wtimeout(stdscr, EscapeDelayMs);
    wint_t introducer = 0;
    const int kind = wget_wch(stdscr, &introducer);
    if (kind == ERR) return false;
    if (kind != OK || !console::beginsSequence(introducer)) {
      if (kind == KEY_CODE_YES) {
        ungetch(static_cast<int>(introducer));
      } else {
        unget_wch(static_cast<wchar_t>(introducer));
      }
      return false;
    }
    for (int taken = 0; taken < console::MaxSequenceBytes; ++taken) {
      wint_t byte = 0;
      if (wget_wch(stdscr, &byte) == ERR) break;
      if (console::endsSequence(introducer, byte)) break;
    }
    return true;
  }

  static std::string translate(int kind, wint_t ch) {
    if (kind == KEY_CODE_YES) return specialKey(ch);
    return console::characterKeyCode(static_cast<char32_t>(ch));
  }

  static std::string specialKey(wint_t ch) {
    for (const NamedCursesKey& named : NamedKeys) {
      if (ch == static_cast<wint_t>(named.code)) return console::namedKeyCode(named.key);
    }
    if (ch >= static_cast<wint_t>(KeypadCodeBase) &&
        ch < static_cast<wint_t>(KeypadCodeBase + static_cast<int>(KeypadCharacters.size()))) {
      return std::string(1, KeypadCharacters[ch - KeypadCodeBase]);
    }
    if (ch > static_cast<wint_t>(KEY_F0) && ch <= static_cast<wint_t>(KEY_F(LastFunctionKey))) {
      return console::functionKeyCode(static_cast<int>(ch) - KEY_F0);
    }
    return console::otherKeyCode();
  }

  void draw() {
    if (tooSmall()) {
      drawTooSmallNote();
    } else {
      drawScreen(latest_, viewTop(latest_));
    }
    doupdate();
    pacing_.drawn(Clock::now());
    drawPending_ = false;
  }

  void drawTooSmallNote() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    const std::vector<std::string> note = console::tooSmallNote(LINES, COLS, *texts_);
    for (std::size_t line = 0; line < note.size(); ++line) {
      mvwaddstr(stdscr, static_cast<int>(line), 0, note[line].c_str());
    }
    wnoutrefresh(stdscr);
  }

  // The rows in view from model row `top` on.
  void drawScreen(const console::Screen& screen, int top) {
    werase(stdscr);
    std::array<cchar_t, console::ScreenColumns> row{};
    for (int line = 0; line < visibleRows(); ++line) {
      for (int c = 1; c <= console::ScreenColumns; ++c) {
        const console::Cell& cell = screen.at(top + line, c);
        row[c - 1] = makeCell(cell.code, cell.foreground, cell.background);
      }
      mvwadd_wchnstr(stdscr, line, 0, row.data(), console::ScreenColumns);
    }
    wnoutrefresh(stdscr);
  }

  cchar_t makeCell(std::uint8_t code, int foreground, int background) {
    const console::AnsiLook look = console::ansiLook(foreground, background, brightColours_);
    attr_t attributes = A_NORMAL;
    if (look.blink) attributes |= A_BLINK;
    // Terminals with eight colours show the bright half as bold.
    if (look.bold) attributes |= A_BOLD;
    short pair = 0;
    if (colours_) {
      pair = pairFor(look.foreground, look.background);
    } else if (look.background != 0) {
      attributes |= A_REVERSE;
    }
    const wchar_t text[2] = {glyphs_[code], L'\0'};
    cchar_t cell{};
    setcchar(&cell, text, attributes, pair, nullptr);
    return cell;
  }

  // Pairs are made on first use: the dialogue needs only a handful, and some
  // terminals offer fewer pairs than the palette has combinations.
  short pairFor(int foreground, int background) {
    short& pair = pairs_[static_cast<std::size_t>(foreground * BackgroundColours + background)];
    if (pair != 0) return pair;
    if (nextPair_ >= COLOR_PAIRS) return 0;
    const auto curses = [](int colour) { return static_cast<short>(console::ansiColour(colour)); };
    if (init_pair(nextPair_, curses(foreground), curses(background)) == ERR) return 0;
    pair = nextPair_++;
    return pair;
  }

  FILE* output_ = nullptr;
  bool ownsOutput_ = false;
  const texts::ScreenTexts* texts_ = &texts::german();
  SCREEN* screen_ = nullptr;
  std::string restore_;
  std::string resume_;
  bool alternateScreen_ = true;
  int startRows_ = 0;
  int startColumns_ = 0;
  int requestedRows_ = 0;
  int requestedColumns_ = 0;
  bool sizeRequested_ = false;
  bool titlePushed_ = false;
  std::string titleSequence_;
  bool colours_ = false;
  bool brightColours_ = false;
  std::array<wchar_t, 256> glyphs_{};
  std::array<short, PaletteSize * BackgroundColours> pairs_{};
  short nextPair_ = 1;
  console::Screen latest_;
  bool drawPending_ = true;
  console::FramePacing pacing_;
};

}  // namespace

std::unique_ptr<console::Terminal> makeCursesTerminal() {
  return std::make_unique<CursesTerminal>();
}

}  // namespace platform
