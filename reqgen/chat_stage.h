// The chat stage: the two page layouts of the split screen chat, the chat
// cursor, and the typing effect with which the persona's messages appear.
#pragma once

#include <string_view>
#include <vector>

#include "console/console.h"

namespace reqgen {

// The chat cursor: where the persona's next character goes. It is not the
// screen cursor: typing_step moves the screen cursor onto it after each
// character, but nothing moves it there before a message's first character.
struct ChatCursor {
  int chat_row = 0;
  int chat_column = 0;
};

// A piece of message text (CP437 bytes) and the colour it is typed in.
struct ColourRun {
  std::string_view text;
  console::Colour colour;
};

// One of the persona's messages: its runs, and whether its last character
// is untyped (written without a typing step).
struct Message {
  std::vector<ColourRun> runs;
  bool untyped_last = false;
};

// Clears the screen and draws page 1 or 2; leaves the chat cursor at the
// page's start with the screen cursor on it, grey foreground, cursor hidden.
void draw_chat_page(ChatCursor& chat, int page);

// After each typed character: the pause, the drain, one column on.
void typing_step(ChatCursor& chat);

// Types one message from wherever the screen cursor stands.
void type_text(ChatCursor& chat, const Message& message);

// Discards every pending key, kDrainPause units each.
void drain_keys();

}  // namespace reqgen
