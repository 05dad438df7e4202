#include "platform/windows_command_model.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace panrbh::testing {

std::vector<std::string> read_argv(const std::string& line) {
  std::vector<std::string> argv;
  size_t i = 0;
  const size_t n = line.size();
  std::string first;
  if (i < n && line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') first += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && line[i] != ' ' && line[i] != '\t') first += line[i++];
  }
  argv.push_back(first);
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool in_quotes = false;
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        size_t k = 0;
        for (; i < n && line[i] == '\\'; ++i) ++k;
        if (i < n && line[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (c == '"') {
        if (in_quotes && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else if ((c == ' ' || c == '\t') && !in_quotes) {
        break;
      } else {
        arg += c;
        ++i;
      }
    }
    argv.push_back(arg);
  }
  return argv;
}

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A leading integer as cmd.exe reads it (wcstol): optional sign, digits; nullopt for none.
std::optional<long> leading_int(std::string_view s, size_t* used) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  size_t start = i;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) v = v * 10 + (s[i++] - '0');
  if (i == start) return std::nullopt;
  *used = i;
  return negative ? -v : v;
}

// %name:~n,m% and %name:a=b% applied to value; nullopt when the modifier is none of these.
std::optional<std::string> modify(const std::string& value, std::string_view mod) {
  const long size = static_cast<long>(value.size());
  if (!mod.empty() && mod[0] == '~') {
    size_t used = 0;
    std::optional<long> start = leading_int(mod.substr(1), &used);
    if (!start) return std::nullopt;
    long from = *start < 0 ? std::max(0L, size + *start) : std::min(size, *start);
    long to = size;
    std::string_view rest = mod.substr(1 + used);
    if (!rest.empty() && rest[0] == ',') {
      std::optional<long> len = leading_int(rest.substr(1), &used);
      if (len) to = *len < 0 ? std::max(from, size + *len) : std::min(size, from + *len);
    }
    return value.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  }
  size_t eq = mod.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  const std::string from = lower(std::string(mod.substr(0, eq)));
  const std::string to(mod.substr(eq + 1));
  std::string out;
  const std::string low = lower(value);
  for (size_t i = 0; i < value.size();) {
    if (low.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += value[i++];
    }
  }
  return out;
}

}  // namespace

std::string wine_expand(const std::string& input, const VariableLookup& lookup) {
  std::string text = input;
  size_t p = text.find('%');
  for (int guard = 0; p != std::string::npos && guard < 10000; ++guard) {
    if (p + 1 < text.size() && (text[p + 1] == '%' || text[p + 1] == '~')) {
      p = text.find('%', p + 1);
      continue;
    }
    size_t q = text.find('%', p + 1);
    if (q == std::string::npos) break;
    std::string name = text.substr(p + 1, q - p - 1);
    size_t colon = name.find(':');
    std::optional<std::string> value = lookup(name.substr(0, colon));
    std::optional<std::string> replacement;
    if (value) {
      replacement = colon == std::string::npos
                        ? value
                        : modify(*value, std::string_view(name).substr(colon + 1));
    }
    if (!replacement) {
      p = text.find('%', q + 1);
      continue;
    }
    text.replace(p, q - p + 1, *replacement);
    p = text.find('%', p);
  }
  return text;
}

CmdOutcome run_cmd_model(const std::string& line, Interpreter interpreter,
                         const VariableLookup& lookup) {
  CmdOutcome out;
  const std::string head = "cmd.exe /D /V:OFF /S /C \"";
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 1 || line.back() != '"') {
    out.problem = "not of the form cmd.exe /D /V:OFF /S /C \"...\"";
    return out;
  }
  // /S: the first and the last quote go, the rest stays.
  const std::string text = line.substr(head.size(), line.size() - head.size() - 1);

  // Windows expands variables first. Whether it goes on after an undefined %name% from its
  // closing % or from the character after the opening one, it looks at no name that does not
  // stand between two neighbouring % signs; so the text stays as it is exactly when none of
  // those names (up to a colon: %name:~0,3%, %name:a=b%) is a variable.
  if (interpreter == Interpreter::Windows) {
    for (size_t p = text.find('%'); p != std::string::npos;) {
      size_t q = text.find('%', p + 1);
      if (q == std::string::npos) break;
      std::string name = text.substr(p + 1, q - p - 1);
      name = name.substr(0, name.find(':'));
      if (lookup(name)) {
        out.problem = "expands %" + name + "%";
        return out;
      }
      p = q;
    }
  }

  // Then ^ escapes, quotes and operators.
  std::string processed;
  std::vector<bool> plain;  // whether the character kept its special meaning
  bool in_quotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_quotes) {
      if (c == '"') in_quotes = false;
      processed += c;
      plain.push_back(c == '"');
      continue;
    }
    if (c == '^') {
      if (i + 1 >= text.size()) {
        out.problem = "a ^ ends the line";
        return out;
      }
      processed += text[++i];
      plain.push_back(false);
      continue;
    }
    if (std::string_view("&|<>()").find(c) != std::string_view::npos) {
      out.problem = std::string("an unescaped ") + c;
      return out;
    }
    if (c == '"') in_quotes = true;
    processed += c;
    plain.push_back(true);
  }

  // Wine expands only now, in the command about to run.
  if (interpreter == Interpreter::Wine) {
    processed = wine_expand(processed, lookup);
    plain.assign(processed.size(), true);
  }

  // The command name ends at the first delimiter outside quotes. Escaped quotes are taken not to
  // count there, the stricter reading (so blanks in the tool's path must be escaped too).
  size_t cut = 0;
  bool name_quoted = false;
  for (; cut < processed.size(); ++cut) {
    char c = processed[cut];
    if (c == '"' && plain[cut]) name_quoted = !name_quoted;
    if (!name_quoted && plain[cut] && std::string_view(" \t;,=").find(c) != std::string::npos) {
      break;
    }
  }
  std::string name = processed.substr(0, cut);
  name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
  out.tool_line = processed;
  out.argv = read_argv(processed);
  if (out.argv[0] != name) out.problem = "the command name is cut to " + name;
  return out;
}

const std::vector<std::string>& awkward_arguments() {
  static const std::vector<std::string> args = {
      "plain",
      "two words",
      "tab\there",
      "",
      " ",
      "\"",
      "\"\"",
      "\"quoted\"",
      "in\"side",
      "trailing\\",
      "trailing two\\\\",
      "blank and trailing\\",
      "back\\\"quote",
      "back\\\\\"quote and blank",
      "\\\\server\\share\\x",
      "a&b",
      "a|b",
      "<in",
      ">out.txt",
      "2>&1",
      "^caret^^",
      "100%",
      "%PATH%",
      "%%",
      "%PATH:~0,3%",
      "%PATH:a=b%",
      "!PATH!",
      "(paren) )",
      "=;,",
      "x & echo pwned > pwned.txt",
      "x&mkdir pwned",
      "x|mkdir pwned",
      "\" & echo pwned > pwned.txt & \"",
      "%NOPE%\"&echo pwned>pwned.txt",
      "C:\\Program Files\\x y\\z.txt",
      "\xC3\xA9t\xC3\xA9",                    // été
      "\xE4\xB8\xAD\xE6\x96\x87",             // 中文
      "\xF0\x9F\xA7\xAC %\xF0\x9F\xA7\xAC%",  // 🧬 %🧬%
  };
  return args;
}

}  // namespace panrbh::testing
