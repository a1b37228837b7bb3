#pragma once

// The language of the texts a window adds to its own. The main window and its progress log speak
// Indonesian, the tool windows English; a text shared between them (who holds the terminal, what would be
// lost by emptying its log) is worded once in each and shown in the language of the window that shows it.

namespace kelvara::terminal {

enum class TextLanguage
{
    Indonesian,
    English,
};

} // namespace kelvara::terminal
