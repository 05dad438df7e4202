// Turns panrbh's --help text into a man page (troff with the man macros), so that the page is
// made at build time from the text the program prints and cannot drift from it.
#pragma once

#include <string>
#include <string_view>

namespace panrbh::man {

// What the page says beyond the help text.
struct PageInfo {
  std::string version_line;  // what --version prints, e.g. "panrbh 1.2.3": the page's footer
  std::string date;          // the page's date, e.g. "2025-01-31"
  std::string see_also;      // a plain paragraph for SEE ALSO; none when empty
};

// The help text is read as
//   usage: NAME ...            the synopsis (indented lines right below it continue it)
//   Heading:                   a section; indented lines in it are entries
//     term   description       an entry: term and description apart by two or more blanks,
//            more description  deeper indented lines continue the entry's description
//   Heading: text              a section that starts with a paragraph
//   text                       a paragraph; the first one's first sentence is the page's NAME line
// Blank lines separate blocks. Every word of the help text appears on the page, in its order.
std::string page_from_help(std::string_view help, const PageInfo& info);

// Escapes text for a troff text line: backslashes and hyphens, and a leading '.' or '\''.
std::string escape_line(std::string_view text);

}  // namespace panrbh::man
