/*
 * Lays out the strain files and the table, calls write_extras in-process and keeps both console
 * streams for the tests to compare. The files are written before the input folder is added and the
 * extras are made. CSV output is parsed by a separate Python process, so its quoting is judged by
 * an independent reader.
 */
#include "finish/extras_fixture.h"

#include "finish/extras.h"

namespace panrbh::testing {

void run_extras(ExtrasRun& r, const std::vector<std::pair<std::string, std::string>>& fasta,
                const char* table) {
  make_dir(r.run());
  for (const auto& [name, content] : fasta) write_file(r.in() + "/" + name, content);
  if (table != nullptr) write_file(r.run() + "/PG_50_70.txt", table);
  r.rig.add_input_folder();
  write_extras(r.rig.plan(), r.rig.console());
  r.out = r.rig.out();
  r.err = r.rig.err();
}

std::string python_csv_rows(const std::string& path, char delimiter) {
  static const char* kScript =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
      "sys.stdout.buffer.write(''.join('|'.join(r) + '\\n' for r in rows).encode('utf-8'))\n";
  RunResult res = run_program({"python3", "-c", kScript, path, std::string(1, delimiter)}, ".");
  // The failure text takes the place of the rows, so the caller's comparison fails and shows the
  // reason.
  if (res.status != 0) return "python3 failed: " + res.err;
  return res.out;
}

}  // namespace panrbh::testing
