#include "platform/command_line_win.h"

namespace panrbh::platform {

// Standard quoting of one argument, as CommandLineToArgvW and the Microsoft C runtime read it:
// - An argument that is empty or holds a blank or a tab is put in double quotes; any other
//   stays bare.
// - A double quote in the argument is written \".
// - Backslashes are literal except directly before a double quote: a run of n backslashes
//   before a quote of the argument becomes 2n (plus the \ of \"), and a run of n backslashes
//   at the end of a quoted argument becomes 2n, so the closing quote stays a quote.
// - Nothing else is special to the reader.
std::string quote_argument(std::string_view arg) {
  const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (quoted) out += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  if (quoted) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

namespace {

bool is_cmd_special(char c) {
  switch (c) {
    case '&':
    case '|':
    case '<':
    case '>':
    case '(':
    case ')':
    case '^':
    case '"':
    case '%':
    case '!':
      return true;
    default:
      return false;
  }
}

bool is_plain_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\\' ||
         c == '.' || c == ':' || c == '_' || c == '-';
}

// The trailing bytes of a UTF-8 sequence: a caret goes before a whole character, never inside.
bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// The command line that runs a tool through cmd.exe:
//
//   cmd.exe /D /V:OFF /S /C "<escaped>"
//
// where <escaped> is the tool's path in double quotes, then each argument after one blank,
// quoted by quote_argument, the whole escaped for cmd.exe as below.
//
// How cmd.exe reads the text after /C: /S makes it strip exactly the first and the last double
// quote and keep everything between (without /S it keeps both quotes when the text looks like
// one quoted program name). Then, first, it replaces %name% by the variable's value where name
// is a defined variable; an undefined one stays as written (on the command line %% is no
// escape). Then it reads the line: ^ takes the next character literally and is dropped; " opens
// or closes a quoted stretch in which ^ and everything else is plain; & | < > ( ) outside such a
// stretch end the command, pipe, redirect or open a block. Last it cuts the command name at the
// first blank (or ; , =) outside quotes and hands the tool the name as written and the rest of
// the line as the tool's command line.
//
// Hence the escaping:
// 1. Every " is written ^", so cmd never sees a quoted stretch and every ^ escapes. The quotes
//    reach the tool as quote_argument wrote them.
// 2. Every & | < > ( ) ^ ! " and % in the arguments gets a ^ before it. ! matters only under
//    delayed expansion, which /V:OFF turns off whatever the registry says; its ^ is dropped all
//    the same.
// 3. % cannot be escaped, since expansion comes before ^ is read. So the character after every
//    % gets a ^ as well (%PATH% is written ^%^PATH^%): whichever two % signs cmd pairs, the
//    name between them starts with ^ and so is no variable (the process start leaves variables
//    named so, which nothing uses, out of cmd's environment); the text stays and the carets go
//    in the second step. The name before a colon of %name:~0,3% or %name:a=b% starts with ^ too.
// 4. In the tool's path every character but ASCII letters, digits and \ . : _ - gets a ^, blanks
//    included, so nothing cuts the command name short; the path is always quoted, so / ; , =
//    and blanks stay in it. A path holds no double quote; one that does is refused.
// 5. /D leaves out the AutoRun commands that the registry may hold for cmd.exe.
// CR, LF and NUL cannot reach a tool through cmd.exe (CR is dropped, LF ends the command even
// after ^); no file name holds them, and an argument with one is refused.
//
// Wine's cmd.exe differs in one place: it drops the carets first and expands variables just
// before the command runs, rescanning what it has put in. So under Wine a %name% of a defined
// variable (%PATH%, %CD%) reaches the tool expanded, and no escaping can prevent that; since
// Wine splits commands before it expands, the value cannot start a command or redirect either.
// Nothing here is added for Wine; its tests expect Wine's expansion in those cases.
std::optional<std::string> cmd_command_line(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0].find('"') != std::string::npos) {
    return std::nullopt;
  }
  for (const std::string& a : argv) {
    if (a.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return std::nullopt;
  }

  // The tool's path in quotes, then each quoted argument after a blank.
  std::string joined = "\"" + argv[0] + "\"";
  const size_t path_end = joined.size();
  for (size_t i = 1; i < argv.size(); ++i) joined += ' ' + quote_argument(argv[i]);

  std::string out = "cmd.exe /D /V:OFF /S /C \"";
  bool after_percent = false;
  for (size_t i = 0; i < joined.size(); ++i) {
    const char c = joined[i];
    if (is_continuation(c)) {
      out += c;
      continue;
    }
    const bool special = i < path_end ? !is_plain_path_char(c) : is_cmd_special(c);
    if (special || after_percent) out += '^';
    out += c;
    after_percent = c == '%';
  }
  out += '"';
  return out;
}

}  // namespace panrbh::platform
