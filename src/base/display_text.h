// How text from outside the program (host paths, file names, CONFIG.DOG
// values) is shown on standard error: as one line of plain text whatever
// its bytes, so that no name can move the cursor, retitle a terminal or
// forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// How the console the text goes to reads its bytes: as UTF-8 (Linux), or
// as the letters of a code page, every byte from 0x80 up a character of
// its own (the OEM code page of the Windows console).
enum class TextBytes { utf8, code_page };

// `bytes` with every byte that is not plain text written as \xHH (two
// upper-case hex digits): the control bytes below 32 and 127, bytes that
// are not part of valid UTF-8, the UTF-8 forms of the C1 controls (U+0080
// to U+009F), and of every character that shows nothing yet changes what
// is shown (shows_nothing() of base/unicode_sets.h: joiners, direction
// marks and isolates, variation selectors, tag characters, fillers, the
// soft hyphen, the byte order mark, the line and paragraph separators).
// A backslash followed by an x is written \x5C, so that the text reads
// back to exactly the bytes it was made from: every \xHH stands for one
// byte, and any other character for itself.
// In a code page, only the control bytes below 32 and 127 are written \xHH.
std::string displayable(std::string_view bytes, TextBytes text = TextBytes::utf8);

// The same for a name the run prints on standard output (a dry run's file
// names): printable characters stand as they are, a backslash before an x
// too, and only what would act on a terminal is written \xHH: control
// bytes, the C1 controls (raw, and in UTF-8) and the characters that show
// nothing, which would hide or reorder the text around them.
std::string printable(std::string_view bytes, TextBytes text = TextBytes::utf8);

}  // namespace zandrel
