#pragma once

#include <string>
#include <string_view>

namespace vantry {

// A file's, folder's or project's name as it is put on screen: valid UTF-8 (each bad byte
// becomes U+FFFD), on one line, in the order its characters are stored. A name is the
// user's data, and a character that steers the text would otherwise let one name pass for
// another ("rlo\u202Egnp.js" drawn as "rlosj.png") or break a row in two, so:
//   - a control character is shown as its picture: line feed as U+240A, carriage return as
//     U+240D, tab as U+2409, any other C0 control as U+2400 plus its code, delete as U+2421;
//   - a direction control (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and the
//     other line breaks (U+0085, U+2028, U+2029) are shown as "<U+XXXX>".
// Everything else, right-to-left letters included, is shown as it is.
std::string shownName(std::string_view name);

}  // namespace vantry
