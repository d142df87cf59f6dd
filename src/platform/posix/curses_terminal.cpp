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

#include "console/console.h"
#include "console/cp437.h"
#include "console/failure_question.h"
#include "platform/cp437.h"
#include "platform/emergency_exit.h"
#include "platform/posix/emergency_exit.h"
#include "platform/terminals.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Nobody sees more than about 60 frames a second; a long phase that shows its
// progress after every step must not spend its time drawing.
constexpr std::chrono::milliseconds FrameInterval{16};
// Long enough for a cursor key's escape sequence over a slow line, short enough
// that Escape itself answers at once.
constexpr int EscapeDelayMs = 25;
constexpr int WaitForever = -1;

constexpr int PaletteSize = 16;
constexpr int BasicColours = 8;
constexpr int BlinkOffset = 16;
constexpr int BackgroundColours = 8;

constexpr char ControlC = '\x03';
constexpr wint_t ControlL = 0x0c;
constexpr wint_t EscapeKey = 0x1b;
// What follows the escape of a control sequence (CSI) or of a single shift (SS3),
// and the bytes that end a control sequence.
constexpr wint_t SequenceIntroducer = '[';
constexpr wint_t SingleShiftThree = 'O';
constexpr wint_t FinalByteFirst = 0x40;
constexpr wint_t FinalByteLast = 0x7E;
// No key sends a longer sequence; a stream of junk must not hold the dialogue.
constexpr int MaxSequenceBytes = 16;

// The dialogue's 25 rows fit through a view of one row less, so the window may
// lack one row, but not two, and no column.
constexpr int MinimumRows = console::ScreenRows - 1;
constexpr std::string_view TooSmallNote =
    "Das Fenster ist zu klein: bitte auf mindestens 80 x 24 Zeichen vergroessern.";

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

// Scan codes of the PC keyboard for the keys beyond the dialogue's own.
constexpr char ScanShiftTab = 15;
constexpr char ScanF1 = 59;
constexpr char ScanHome = 71;
constexpr char ScanPageUp = 73;
constexpr char ScanEnd = 79;
constexpr char ScanPageDown = 81;
constexpr char ScanInsert = 82;
constexpr char ScanDelete = 83;
constexpr char ScanF11 = static_cast<char>(133);
constexpr char ScanF12 = static_cast<char>(134);
// A key the PC keyboard has no code for still has to count as a key press.
constexpr char ScanOther = static_cast<char>(0xFF);
constexpr int FunctionKeysWithLowScan = 10;

constexpr const char* RunElsewhere = ", or pipe the keys into it (see --help)";

// The PC palette lists blue before red, curses lists red before blue.
constexpr std::array<short, BasicColours> CursesColour = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Colours of the failure report: dark text on grey, the chosen button bright on blue.
constexpr int BoxForeground = 0;
constexpr int BoxBackground = 7;
constexpr int ChosenForeground = 15;
constexpr int ChosenBackground = 1;
constexpr int BoxMaxInnerWidth = console::ScreenColumns - 8;
constexpr int BoxMinInnerWidth = 30;
// Frame, blank lines, "Continue?" and the buttons take eight rows of those in view.
constexpr int BoxFixedRows = 8;
constexpr std::uint8_t FrameTopLeft = 0xDA;
constexpr std::uint8_t FrameTopRight = 0xBF;
constexpr std::uint8_t FrameBottomLeft = 0xC0;
constexpr std::uint8_t FrameBottomRight = 0xD9;
constexpr std::uint8_t FrameHorizontal = 0xC4;
constexpr std::uint8_t FrameVertical = 0xB3;
constexpr std::string_view YesButton = "[  Yes  ]";
constexpr std::string_view NoButton = "[  No   ]";
constexpr int ButtonGap = 6;

std::string key(char scan) {
  return std::string{'\0', scan};
}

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

std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> pieces;
  while (text.size() > width) {
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  pieces.emplace_back(text);
  return pieces;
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
    titleSequence_ = "\x1b]2;" + cp437ToUtf8(title) + "\a";
    writeAll(titleSequence_);
    updateHandOver();
  }

  void show(const console::Screen& screen, bool force) override {
    const bool continued = takeContinuedAfterStop();
    if (continued) takeTerminalAgain();
    // A dropped frame is not even copied: a long phase shows its progress far
    // more often than it is drawn, and the dialogue shows with force before it
    // waits, so the last of the dropped frames is never what stays on screen.
    if (!force && !continued && Clock::now() - lastDraw_ < FrameInterval) return;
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
        return key(ScanOther);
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
        drawScreen(latest_);
        drawReport(report, answer.yesMarked());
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
      if (hasText(latest_, viewTop(latest_) + row - 1)) below = row;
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

  static bool tooSmall() { return LINES < MinimumRows || COLS < console::ScreenColumns; }

  static int visibleRows() { return std::min(LINES, console::ScreenRows); }

  static bool hasText(const console::Screen& screen, int row) {
    for (int column = 1; column <= console::ScreenColumns; ++column) {
      if (screen.at(row, column).code != ' ' && screen.at(row, column).code != 0) return true;
    }
    return false;
  }

  // The first model row in view. A window one row short shows rows 1 to 24, where
  // the dialogue writes, until the end-of-run prompt stands on row 25: then rows
  // 2 to 25, so that the prompt and the last lines above it are seen.
  static int viewTop(const console::Screen& screen) {
    return hasText(screen, console::ScreenRows) ? console::ScreenRows - visibleRows() + 1 : 1;
  }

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
    std::_Exit(static_cast<int>(console::ExitStatus::EndedBySignal) + SIGINT);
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
    if (kind != OK || (introducer != SequenceIntroducer && introducer != SingleShiftThree)) {
      if (kind == KEY_CODE_YES) {
        ungetch(static_cast<int>(introducer));
      } else {
        unget_wch(static_cast<wchar_t>(introducer));
      }
      return false;
    }
    for (int taken = 0; taken < MaxSequenceBytes; ++taken) {
      wint_t byte = 0;
      if (wget_wch(stdscr, &byte) == ERR) break;
      // A single shift takes exactly one byte; a control sequence runs to its final byte.
      if (introducer == SingleShiftThree || (byte >= FinalByteFirst && byte <= FinalByteLast)) break;
    }
    return true;
  }

  std::string translate(int kind, wint_t ch) {
    if (kind == KEY_CODE_YES) return specialKey(ch);
    if (ch == '\r' || ch == '\n') return std::string(console::KeyEnter);
    if (ch == 0) return key(ScanOther);
    if (ch < 0x80) return std::string(1, static_cast<char>(ch));
    if (const std::optional<std::uint8_t> code = console::cp437Code(static_cast<char32_t>(ch))) {
      return std::string(1, static_cast<char>(*code));
    }
    return key(ScanOther);
  }

  static std::string specialKey(wint_t ch) {
    switch (ch) {
      case KEY_UP:
        return std::string(console::KeyUp);
      case KEY_DOWN:
        return std::string(console::KeyDown);
      case KEY_LEFT:
        return std::string(console::KeyLeft);
      case KEY_RIGHT:
        return std::string(console::KeyRight);
      case KEY_ENTER:
        return std::string(console::KeyEnter);
      case KEY_BACKSPACE:
        return std::string(1, '\b');
      case KEY_BTAB:
        return key(ScanShiftTab);
      case KEY_HOME:
        return key(ScanHome);
      case KEY_END:
        return key(ScanEnd);
      case KEY_PPAGE:
        return key(ScanPageUp);
      case KEY_NPAGE:
        return key(ScanPageDown);
      case KEY_IC:
        return key(ScanInsert);
      case KEY_DC:
        return key(ScanDelete);
      case KEY_F(11):
        return key(ScanF11);
      case KEY_F(12):
        return key(ScanF12);
      default:
        break;
    }
    if (ch >= static_cast<wint_t>(KeypadCodeBase) &&
        ch < static_cast<wint_t>(KeypadCodeBase + static_cast<int>(KeypadCharacters.size()))) {
      return std::string(1, KeypadCharacters[ch - KeypadCodeBase]);
    }
    if (ch >= static_cast<wint_t>(KEY_F(1)) && ch <= static_cast<wint_t>(KEY_F(FunctionKeysWithLowScan))) {
      return key(static_cast<char>(ScanF1 + (ch - KEY_F(1))));
    }
    return key(ScanOther);
  }

  void draw() {
    if (tooSmall()) {
      drawTooSmallNote();
    } else {
      drawScreen(latest_);
    }
    doupdate();
    lastDraw_ = Clock::now();
    drawPending_ = false;
  }

  void drawTooSmallNote() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    const std::vector<std::string> note = wrap(TooSmallNote, static_cast<std::size_t>(std::max(COLS, 1)));
    for (int line = 0; line < LINES && line < static_cast<int>(note.size()); ++line) {
      mvwaddstr(stdscr, line, 0, note[static_cast<std::size_t>(line)].c_str());
    }
    wnoutrefresh(stdscr);
  }

  void drawScreen(const console::Screen& screen) {
    werase(stdscr);
    const int top = viewTop(screen);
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

  void drawReport(const console::FailureReport& report, bool yes) {
    const std::string title = " " + console::failureTitle(report) + " ";
    std::size_t widest = std::max<std::size_t>(title.size() + 2, BoxMinInnerWidth);
    // The place may name a path: one cell per character, as on the screen.
    std::vector<std::string> message = console::failureLines(report);
    for (std::string& text : message) text = console::nameOnScreen(text);
    for (const std::string& text : message) widest = std::max(widest, text.size() + 2);
    const auto inner = std::min<std::size_t>(widest, BoxMaxInnerWidth);

    std::vector<std::string> boxLines{""};
    for (const std::string& text : message) {
      for (std::string& line : wrap(text, inner - 2)) boxLines.push_back(std::move(line));
    }
    const auto maxMessageLines = static_cast<std::size_t>(visibleRows() - BoxFixedRows);
    boxLines.resize(std::min<std::size_t>(boxLines.size(), maxMessageLines + 1));
    for (std::string_view closing : {std::string_view(), console::ContinueQuestion, std::string_view(),
                                     std::string_view(), std::string_view()})
      boxLines.emplace_back(closing);
    const int buttonLine = static_cast<int>(boxLines.size()) - 2;

    const int height = static_cast<int>(boxLines.size()) + 2;
    const int top = (visibleRows() - height) / 2;
    const int left = (console::ScreenColumns - static_cast<int>(inner) - 2) / 2;
    const auto frame = [](std::uint8_t code) { return static_cast<char>(code); };

    std::string edge(inner, frame(FrameHorizontal));
    putText(top, left, frame(FrameTopLeft) + edge.replace(1, title.size(), title) + frame(FrameTopRight));
    for (std::size_t i = 0; i < boxLines.size(); ++i) {
      std::string body = " " + boxLines[i];
      body.resize(inner, ' ');
      putText(top + 1 + static_cast<int>(i), left, frame(FrameVertical) + body + frame(FrameVertical));
    }
    putText(top + height - 1, left,
            frame(FrameBottomLeft) + std::string(inner, frame(FrameHorizontal)) + frame(FrameBottomRight));

    const int buttonsWidth = static_cast<int>(YesButton.size() + NoButton.size()) + ButtonGap;
    const int yesColumn = left + 1 + (static_cast<int>(inner) - buttonsWidth) / 2;
    const int noColumn = yesColumn + static_cast<int>(YesButton.size()) + ButtonGap;
    putText(top + 1 + buttonLine, yesColumn, YesButton, yes);
    putText(top + 1 + buttonLine, noColumn, NoButton, !yes);
    wnoutrefresh(stdscr);
  }

  // Writes `text` (code page 437 bytes) at a 0-based position in the box colours.
  void putText(int row, int column, std::string_view text, bool chosen = false) {
    std::vector<cchar_t> cells;
    cells.reserve(text.size());
    for (char byte : text) {
      cells.push_back(makeCell(static_cast<std::uint8_t>(byte), chosen ? ChosenForeground : BoxForeground,
                               chosen ? ChosenBackground : BoxBackground));
    }
    mvwadd_wchnstr(stdscr, row, column, cells.data(), static_cast<int>(cells.size()));
  }

  cchar_t makeCell(std::uint8_t code, int foreground, int background) {
    attr_t attributes = A_NORMAL;
    if (foreground >= BlinkOffset) {
      attributes |= A_BLINK;
      foreground -= BlinkOffset;
    }
    foreground %= PaletteSize;
    background %= BackgroundColours;
    if (foreground >= BasicColours && !brightColours_) {
      // Terminals with eight colours show the bright half as bold.
      attributes |= A_BOLD;
      foreground -= BasicColours;
    }
    short pair = 0;
    if (colours_) {
      pair = pairFor(foreground, background);
    } else if (background != 0) {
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
    const auto curses = [](int colour) {
      return static_cast<short>(CursesColour[static_cast<std::size_t>(colour % BasicColours)] +
                                (colour >= BasicColours ? BasicColours : 0));
    };
    if (init_pair(nextPair_, curses(foreground), curses(background)) == ERR) return 0;
    pair = nextPair_++;
    return pair;
  }

  FILE* output_ = nullptr;
  bool ownsOutput_ = false;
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
  Clock::time_point lastDraw_{};
};

}  // namespace

std::unique_ptr<console::Terminal> makeCursesTerminal() {
  return std::make_unique<CursesTerminal>();
}

}  // namespace platform
