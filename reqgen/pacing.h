// reqgen's pacing: every pause of the program, counted in pause units. The
// real length of a unit is one setting for the whole program (the build's
// REQGEN_PAUSE_UNIT_US), so the rhythm of the title, the persona's typing
// and the screens between comes from these counts alone.
#pragma once

namespace reqgen {

// --- Title screen -----------------------------------------------------------
// After every logo row, once more after the logo, and after every reveal
// step: the title builds up row by row and letter by letter.
inline constexpr long kTitleStepPause = 250;
// After the marquee's key, before the interview clears the screen: the
// title stays a moment once the requester has pressed a key.
inline constexpr long kHandOverPause = 9999;

// --- Marquee ----------------------------------------------------------------
// The light rests on the caption's first column at the start of a sweep.
inline constexpr long kSweepStartPause = 1000;
// The light rests on each place it moves to, but for the move back to the
// first column, which ends the sweep.
inline constexpr long kLightMovePause = 1090;

// --- Chat stage ---------------------------------------------------------------
// After every character the persona types: its typing speed.
inline constexpr long kTypingStepPause = 795;
// For every key discarded while the persona types or before an answer: a
// held key slows the typing and never reaches the next answer.
inline constexpr long kDrainPause = 100;

// --- Interview script ---------------------------------------------------------
// Between two of the persona's messages that follow one another with no
// answer between, and after the handle before the persona goes on.
inline constexpr long kBetweenMessagesPause = 495;
// After the board's numbers, before the persona asks for the sysops.
inline constexpr long kAfterBoardNumbersPause = 995;
// "Ok, next page..." stays on the screen, the cursor behind its last dot,
// before page 2 is drawn.
inline constexpr long kNextPagePause = 6000;
// The persona's farewell stays on the screen before it is cleared.
inline constexpr long kFarewellPause = 5000;
// The empty screen at the interview's end, before the request file.
inline constexpr long kEmptyScreenPause = 1300;

// --- Closing screen -----------------------------------------------------------
// The closing screen looks at the keyboard after every pause of this length,
// so the program never ends sooner than this after the screen is drawn.
inline constexpr long kClosingPollPause = 6000;

// --- Request file failure report ------------------------------------------------
// Between the report and its key wait (0.45 s at the default unit of
// 150 µs), so that a key still held from the last answer is discarded
// rather than taken for the answer to the report.
inline constexpr long kReportDelayPause = 3000;

}  // namespace reqgen
