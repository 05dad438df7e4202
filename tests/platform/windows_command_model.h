// Models of how a cmd.exe command line reaches a tool, for tests on any host: the command
// interpreter of Windows, the one of Wine (which expands variables later and differently), and
// the C runtime's reading of the tool's own command line. Plus the awkward arguments every
// Windows quoting test sends.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace panrbh::testing {

// How the tool reads its command line (CommandLineToArgvW; the C runtime since 2008 reads the
// same): argv[0] up to the next quote when it starts with one, else up to a blank; then
// arguments split at blanks outside quotes, 2n backslashes before a quote giving n and a
// delimiting quote, 2n+1 giving n and a literal quote, "" inside quotes a literal quote.
std::vector<std::string> read_argv(const std::string& line);

enum class Interpreter { Windows, Wine };

// A variable's value, or nullopt when it is not defined. Names are compared without case.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct CmdOutcome {
  std::string problem;            // empty when the line runs one program with no redirection
  std::string tool_line;          // the command line the tool gets
  std::vector<std::string> argv;  // read_argv(tool_line)
};

// What cmd.exe makes of "cmd.exe /D /V:OFF /S /C \"...\"". For Windows any expansion of a
// variable counts as a problem; for Wine expansion is what Wine does and the outcome shows it.
CmdOutcome run_cmd_model(const std::string& line, Interpreter interpreter,
                         const VariableLookup& lookup);

// Wine's expansion of %name%, %name:~n,m% and %name:a=b% in a command after its carets are
// gone: an undefined name is passed over up to its closing %, %% moves on by one, and the
// value put in is read again.
std::string wine_expand(const std::string& text, const VariableLookup& lookup);

// Thirty-odd arguments that break naive quoting.
const std::vector<std::string>& awkward_arguments();

}  // namespace panrbh::testing
