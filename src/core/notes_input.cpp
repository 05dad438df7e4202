// The texts on standard error before a run starts: refusals of the input folder, of the run
// folder and of missing tools.
#include "core/notes.h"
#include "core/notes_parts.h"
#include "platform/status.h"

namespace panrbh::notes {

using parts::kNothingCreated;
using parts::quoted;
using parts::str;

namespace {

// Joins onto a sentence with "; " and leaves the full stop to kNothingCreated, which has to come
// after it.
constexpr std::string_view kMoveInput =
    "; move the input folder out of the run folder's db, blastout, filter1, filter2 and .panrbh, "
    "or start panrbh in another folder";

// Gives findings their common form, "place: fault". what therefore starts in lower case and has no
// full stop, and the result has no line feed, as input_refused indents and separates the lines.
std::string finding(std::string_view where, std::string_view what) {
  return str(where) + ": " + str(what);
}

// names holds noun and verb together so that they agree in number: "name makes" for one strain,
// "names make" for two.
std::string too_long(std::string_view where, std::string_view names, size_t bytes,
                     size_t max_bytes) {
  return finding(where, "the strain " + str(names) + " a file name of " + std::to_string(bytes) +
                            " bytes, more than a file name takes (" + std::to_string(max_bytes) +
                            ")");
}

// first and second are whole pairs, already joined by the caller, so one sentence serves both
// pairing files and hit tables.
std::string same_pair_name(std::string_view first, std::string_view second, std::string_view what,
                           std::string_view name) {
  return finding(str(first) + " and " + str(second), "both " + str(what) + " " + quoted(name));
}

}  // namespace

std::string input_not_listed(std::string_view input, const std::error_code& code) {
  return platform::describe("cannot list the input folder", input, code);
}

// The number in the head counts all problems, even those not listed. parts::counted is given both
// forms of the noun to choose from.
std::string input_refused(std::string_view input, size_t problems,
                          const std::vector<std::string>& shown,
                          const std::vector<std::string>& advice) {
  std::string out = "the input folder " + str(input) + " cannot be used (" +
                    parts::counted(problems, "problem", "problems") + ")" + str(kNothingCreated);
  for (const std::string& line : shown) out += "\n  " + line;
  // Skipped when every problem is listed; this also keeps the unsigned subtraction below from
  // wrapping.
  if (problems > shown.size()) {
    out += "\n  ... and " + std::to_string(problems - shown.size()) + " more";
  }
  out += "\nWhat to do:";
  for (const std::string& line : advice) out += "\n  " + line;
  return out;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new InputFault without advice. NotFile and Unreadable share one text, so a caller that asks for
// both gets the same line twice unless it drops repeats.
std::string input_advice(InputFault fault) {
  switch (fault) {
    case InputFault::NotFile:
    case InputFault::Unreadable:
      return "Keep only readable protein FASTA files, one per strain, in the input folder; move "
             "folders and other entries elsewhere.";
    case InputFault::NotText:
      return "Keep only protein FASTA text files in the input folder; move binary files (archives, "
             "compressed files, system files) elsewhere, and uncompress .gz files first.";
    case InputFault::NoRecord:
      return "Remove empty and non-FASTA files from the input folder: a strain file holds "
             "records that each start with a header line \">ID description\".";
    case InputFault::SequenceFirst:
      return "Start every strain file with a header line \">ID description\".";
    // The tab is exempt because it may end the protein ID, as the advice for EmptyId says.
    case InputFault::HeaderControl:
      return "Remove control bytes (bytes below a blank, other than the tab) from header lines: "
             "the search tool reads the IDs differently with them, so proteins would leave "
             "their groups unnoticed.";
    case InputFault::EmptyId:
      return "Give every protein an ID right after the '>', ended by a space or a tab.";
    case InputFault::RepeatedId:
      return "Make every protein ID unique within and across the strain files, for example by "
             "putting the strain name in front of it.";
    // Every ".fasta" is removed, not just the last: "a.fasta.fasta" gives the strain a, and a file
    // named only ".fasta" gives an empty name.
    case InputFault::BadStrainName:
      return "Rename the file: a strain's name is its file name with every \".fasta\" removed; "
             "it must not be empty nor hold a tab, carriage return or line feed, which would "
             "break the table lines.";
    case InputFault::MisreadStrainName:
      return "Rename the file: a strain's name also names its database and files, so it must not "
             "be \".\" or \"..\", hold a backslash, or end in \".pin\", \".pal\", \".nin\" or "
             "\".nal\", which the file system or BLAST+ read otherwise.";
    // The limit of 255 is fixed in this text, whereas the findings on long names print the
    // max_bytes they are given; the two have to agree.
    case InputFault::LongStrainNames:
      return "Shorten the strain names: the files of a search are named after both of its "
             "strains, and a file name takes at most 255 bytes.";
    case InputFault::SameStrain:
      return "Rename one of the two files: a strain's name is its file name with every "
             "\".fasta\" removed, and no two strains may share one.";
    // For example, the pair "a_b" and "c" and the pair "a" and "b_c" both join to "a_b_c".
    case InputFault::SamePairing:
      return "Rename strains so that no two pairs of strain names joined by '_' give the same "
             "text (an '_' inside a strain name can cause this).";
    // Order matters here, as a search has a direction: "A.vs.B" against "C" and "A" against
    // "B.vs.C" both give "A.vs.B.vs.C".
    case InputFault::SameHitTable:
      return "Rename strains so that no two ordered pairs of strain names joined by \".vs.\" "
             "give the same text (a \".vs.\" inside a strain name can cause this).";
    // Marks the number of kinds and is no fault itself; it is listed so that the switch covers the
    // whole enum.
    case InputFault::kCount:
      break;
  }
  // Reached for kCount, or for a value outside the enum, so the function returns a string on every
  // path.
  return "";
}

std::string file_line(std::string_view path, size_t line) {
  return str(path) + " line " + std::to_string(line);
}

// The parameter is unsigned so that bytes from 0x80 up do not become negative, which would index
// in front of the digit table.
std::string byte_text(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The upper four bits give the first digit and the lower four the second: 27 gives 1 and 11,
  // hence "0x1B". Starting from a std::string makes + append characters; on a bare literal it
  // would move the pointer.
  return std::string("0x") + kHex[byte >> 4] + kHex[byte & 0xf];
}

std::string entry_is_folder(std::string_view path) {
  return finding(path, "is a folder, not a strain file");
}

std::string entry_not_regular(std::string_view path) {
  return finding(path, "is not a regular file");
}

// Goes through platform::describe instead of finding, because the reason is in the error code.
std::string entry_unreadable(std::string_view path, const std::error_code& code) {
  return platform::describe("cannot read", path, code);
}

std::string control_byte_in_header(std::string_view where, unsigned char byte) {
  return finding(where, "control byte " + byte_text(byte) + " in a header line");
}

// NUL is also named in words, so byte 0 reads "0x00 (NUL)"; other bytes show only their
// hexadecimal value.
std::string binary_byte(std::string_view where, unsigned char byte) {
  return finding(where, "holds the byte " + byte_text(byte) + (byte == 0 ? " (NUL)" : "") +
                            ", so it is no FASTA text file");
}

std::string sequence_before_header(std::string_view where) {
  return finding(where, "sequence line before the first header line");
}

std::string empty_protein_id(std::string_view where) {
  return finding(where, "empty protein ID (nothing between '>' and the first space or tab)");
}

// where is the repeat and first_where the earlier place, which may be in another file since IDs
// must be unique across strains.
std::string repeated_protein_id(std::string_view where, std::string_view id,
                                std::string_view first_where) {
  return finding(where, "protein ID " + quoted(id) + " repeats " + str(first_where));
}

std::string no_protein_record(std::string_view path) {
  return finding(path, "holds no protein record (no header line with '>')");
}

std::string empty_strain_name(std::string_view path) {
  return finding(path, "gives an empty strain name");
}

std::string strain_name_breaks_lines(std::string_view path) {
  return finding(path, "the strain name holds a tab, carriage return or line feed");
}

// why follows the path and a colon, so its texts may start with a verb ("gives the strain name")
// or with their own subject ("the strain name holds").
std::string strain_name_misread(std::string_view path, std::string_view why) {
  return finding(path, why);
}

// Returns only the reason, without the file's path, which strain_name_misread puts in front.
std::string strain_name_is_dots(std::string_view strain) {
  return "gives the strain name " + quoted(strain) +
         ", a name the file system keeps for folders (\".\" and \"..\")";
}

std::string strain_name_has_backslash() {
  return "the strain name holds a backslash, which BLAST+ reads as a folder separator";
}

// ending is quoted with its dot, as passed; the test of the name itself is the caller's.
std::string strain_name_database_ending(std::string_view ending) {
  return "the strain name ends in " + quoted(ending) +
         ", which BLAST+ takes for the ending of a database file's name";
}

std::string strain_name_too_long(std::string_view path, size_t bytes, size_t max_bytes) {
  return too_long(path, "name makes", bytes, max_bytes);
}

// Both paths are named because neither name need be too long alone: it is the file named after the
// two strains that exceeds max_bytes.
std::string strain_names_too_long(std::string_view path_a, std::string_view path_b, size_t bytes,
                                  size_t max_bytes) {
  return too_long(str(path_a) + " + " + str(path_b), "names make", bytes, max_bytes);
}

std::string same_strain_name(std::string_view first, std::string_view second,
                             std::string_view strain) {
  return finding(str(first) + " and " + str(second), "both give the strain name " + quoted(strain));
}

// The partners of a pair are joined by " + ", and same_pair_name then puts "and" between the two
// pairs, so four paths stay readable in one line.
std::string same_pairing_file(std::string_view a1, std::string_view b1, std::string_view a2,
                              std::string_view b2, std::string_view name) {
  return same_pair_name(str(a1) + " + " + str(b1), str(a2) + " + " + str(b2),
                        "strain pairs give the pairing file name", name);
}

// Says "against" where same_pairing_file has " + ", since A searched against B is a different
// search from B against A.
std::string same_hit_table(std::string_view a1, std::string_view b1, std::string_view a2,
                           std::string_view b2, std::string_view name) {
  return same_pair_name(str(a1) + " against " + str(b1), str(a2) + " against " + str(b2),
                        "searches give the hit-table name", name);
}

// Compares the two spellings as text, not as folders: "/data/in/" and "/data/in" differ, so both
// are shown.
std::string input_as_found(std::string_view input, std::string_view canonical) {
  return canonical == input ? str(input) : str(input) + " (" + str(canonical) + ")";
}

std::string run_folder_is_input(std::string_view input) {
  return "the run folder (the working directory) is the input folder " + str(input) +
         "; start panrbh in another folder, since every file of the input folder is taken as a "
         "strain" +
         str(kNothingCreated);
}

// run comes first and input second; swapped, the message would state the nesting the wrong way
// round.
std::string run_folder_inside_input(std::string_view run, std::string_view input) {
  return "the run folder (the working directory) " + str(run) + " lies inside the input folder " +
         str(input) +
         ", whose every entry is taken as a strain, so the run's own folders and files would be "
         "taken for strains; start panrbh in a folder outside the input folder" +
         str(kNothingCreated);
}

std::string input_inside_run_folder(std::string_view input, std::string_view folder) {
  return "the input folder " + str(input) + " lies inside " + str(folder) +
         ", a folder the run writes into, so the run would write into its own input" +
         str(kMoveInput) + str(kNothingCreated);
}

// folder is the run's own name for the place and target is where it really leads, so the user can
// see why a path that looks separate touches the input.
std::string run_folder_leads_to_input(std::string_view folder, std::string_view target,
                                      std::string_view how, std::string_view input) {
  return str(folder) + ", a folder the run writes into, leads to " + str(target) + ", which " +
         str(how) + " the input folder " + str(input) +
         ", so the run would write into its own input" + str(kMoveInput) + str(kNothingCreated);
}

// The path is quoted as tried, with the system's reason in parentheses, so a mistyped --mmseqs
// value can be told from a missing package.
std::string mmseqs_not_found(std::string_view path, const std::error_code& code) {
  return "--search mmseqs2: cannot find MMseqs2 as " + quoted(path) + " (" +
         platform::error_text(code) +
         "); install it (Debian package mmseqs2) or give its path with --mmseqs PATH. Nothing was "
         "searched.";
}

// holder is checked only for being empty; any other text is printed as the pid.
std::string folder_in_use(std::string_view holder) {
  return "another panrbh run is using this folder (pid " +
         (holder.empty() ? std::string("unknown") : str(holder)) +
         "); wait for it to end, or start this run in another folder.";
}

// option must be the one that sets this very tool's path, because the advice tells the user to
// type it.
std::string core_tree_tool_missing(std::string_view path, bool on_path, std::string_view option,
                                   std::string_view package) {
  return "--core-tree needs " + str(path) + ", which " +
         (on_path ? "is not found on PATH" : "is no executable file") +
         " (install the Debian package " + str(package) + ", or give its path with " + str(option) +
         " PATH)";
}

}  // namespace panrbh::notes
