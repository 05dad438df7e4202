/*
 * Turns tool jobs, their ends and array ids into text and back, for the files a run shares with
 * its tasks. Bundles and end markers go through the same pair of helpers: put() appends a field,
 * and Fields takes fields off the front in the order they were put. The fields carry no names, so
 * each encoder and its decoder must agree on order and number. The decoders of bundles and markers
 * give nothing at the first field that does not fit, never a partial list. Array ids are kept
 * apart from this scheme, as plain lines.
 */
#include "exec/slurm_files.h"

#include <charconv>

#include "core/line_reader.h"
#include "platform/fs.h"

namespace panrbh::slurm {

namespace {

// The first line of a bundle file: what wrote it and in which form.
constexpr std::string_view kBundleMagic = "panrbh tool jobs 4\n";

// The length counts bytes, so "a:b" becomes "3:a:b" and its inner colon is never taken for a
// separator; an empty field is "0:".
void put(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out.append(field);
}

// A number is a field like the others, its digits being the bytes: 12 becomes "2:12".
void put(std::string& out, size_t number) {
  put(out, std::to_string(number));
}

// Reads fields from the front of a text it does not own: the text must outlive the reader and the
// views that next() returns.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}

  bool done() const { return text_.empty(); }

  std::optional<std::string_view> next() {
    size_t colon = text_.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    size_t size = 0;
    auto [end, ec] = std::from_chars(text_.data(), text_.data() + colon, size);
    // The length must be digits right up to the colon and fit in what is left: "5:abc" has 3 bytes
    // after the colon, so it is refused. Subtracting from the remaining size, instead of adding to
    // the length read, keeps a huge length from overflowing.
    if (ec != std::errc() || end != text_.data() + colon || size > text_.size() - colon - 1) {
      return std::nullopt;
    }
    std::string_view field = text_.substr(colon + 1, size);
    text_.remove_prefix(colon + 1 + size);
    return field;
  }

  bool next(std::string& out) {
    auto field = next();
    if (!field) return false;
    out.assign(*field);
    return true;
  }

  bool next(size_t& out) {
    auto field = next();
    if (!field || field->empty()) return false;
    auto [end, ec] = std::from_chars(field->data(), field->data() + field->size(), out);
    // The whole field must be the number, so "12x" is refused, as is a value too large for size_t.
    return ec == std::errc() && end == field->data() + field->size();
  }

 private:
  std::string_view text_;
};

// Positions that may be absent (ToolJob::kNoArg) are written as one more than their value.
size_t absent_as_zero(size_t pos) {
  // Position 0 is a real one and is written as 1, which leaves 0 free to mean absent.
  return pos == ToolJob::kNoArg ? 0 : pos + 1;
}
size_t zero_as_absent(size_t n) {
  return n == 0 ? ToolJob::kNoArg : n - 1;
}

}  // namespace

std::string bundle_file(const std::string& array_dir, size_t index) {
  return platform::join(array_dir, std::to_string(index) + ".task");
}

std::string ends_file(const std::string& array_dir, size_t index) {
  return platform::join(array_dir, std::to_string(index) + ".ends");
}

// begin must not exceed end, as the count written first is their unsigned difference. A change to
// the fields or their order has to be made in decode_jobs too.
std::string encode_jobs(const JobSource& jobs, size_t begin, size_t end) {
  std::string out(kBundleMagic);
  put(out, end - begin);
  for (size_t i = begin; i < end; ++i) {
    const ToolJob job = jobs.make(i);
    put(out, job.argv.size());
    for (const std::string& a : job.argv) put(out, a);
    put(out, absent_as_zero(job.out_arg));
    put(out, absent_as_zero(job.link_arg));
    put(out, job.output_on_stdout ? "stdout" : "file");
    put(out, job.retry_if_crashed ? "retry" : "once");
    put(out, job.env.size());
    for (const std::string& v : job.env) put(out, v);
    const ToolOutput& o = job.output;
    put(out, o.kind == ToolOutput::Kind::Database  ? "db"
             : o.kind == ToolOutput::Kind::FileSet ? "files"
                                                   : "hits");
    for (const std::string* f :
         {&o.name, &o.final_path, &o.temp_path, &o.record_path, &o.record, &o.log_path}) {
      put(out, *f);
    }
  }
  return out;
}

std::optional<std::vector<ToolJob>> decode_jobs(std::string_view text) {
  if (text.substr(0, kBundleMagic.size()) != kBundleMagic) return std::nullopt;
  // The comparison above has shown that the text is at least as long as the first line, so this
  // substr cannot throw.
  Fields in(text.substr(kBundleMagic.size()));
  size_t count = 0;
  if (!in.next(count)) return std::nullopt;
  std::vector<ToolJob> jobs;
  for (size_t i = 0; i < count; ++i) {
    ToolJob job;
    size_t args = 0;
    if (!in.next(args)) return std::nullopt;
    for (size_t a = 0; a < args; ++a) {
      // The lists grow one field at a time and nothing is reserved from the counts, so a count
      // larger than the text holds ends at the first missing field.
      if (!in.next(job.argv.emplace_back())) return std::nullopt;
    }
    size_t out_arg = 0, link_arg = 0;
    if (!in.next(out_arg) || !in.next(link_arg)) return std::nullopt;
    job.out_arg = zero_as_absent(out_arg);
    job.link_arg = zero_as_absent(link_arg);
    auto where = in.next();
    if (!where || (*where != "stdout" && *where != "file")) return std::nullopt;
    job.output_on_stdout = *where == "stdout";
    auto tries = in.next();
    if (!tries || (*tries != "retry" && *tries != "once")) return std::nullopt;
    job.retry_if_crashed = *tries == "retry";
    size_t vars = 0;
    if (!in.next(vars)) return std::nullopt;
    for (size_t v = 0; v < vars; ++v) {
      if (!in.next(job.env.emplace_back())) return std::nullopt;
    }
    ToolOutput& o = job.output;
    auto kind = in.next();
    if (!kind || (*kind != "db" && *kind != "files" && *kind != "hits")) return std::nullopt;
    o.kind = *kind == "db"      ? ToolOutput::Kind::Database
             : *kind == "files" ? ToolOutput::Kind::FileSet
                                : ToolOutput::Kind::HitTable;
    for (std::string* f :
         {&o.name, &o.final_path, &o.temp_path, &o.record_path, &o.record, &o.log_path}) {
      if (!in.next(*f)) return std::nullopt;
    }
    jobs.push_back(std::move(job));
  }
  // Text left over after the counted jobs means that count and content disagree, and the whole
  // bundle is refused.
  if (!in.done()) return std::nullopt;
  return jobs;
}

std::string encode_end(const TaskEnd& end) {
  std::string out;
  put(out, end.job);
  // Only two words are written: an end of any kind but Finished is stored as "failed".
  put(out, end.end.kind == JobEnd::Kind::Finished ? "finished" : "failed");
  put(out, end.end.error);
  put(out, end.end.log_tail);
  return out;
}

std::optional<std::vector<TaskEnd>> decode_ends(std::string_view text) {
  Fields in(text);
  std::vector<TaskEnd> ends;
  // Markers have no count before them, so they are read until the text is used up, and an empty
  // text is a valid empty list. A marker cut short refuses the whole text; read_ends then leaves
  // its stamp as it was and reads the file again on a later look.
  while (!in.done()) {
    TaskEnd e;
    if (!in.next(e.job)) return std::nullopt;
    auto kind = in.next();
    if (!kind || (*kind != "finished" && *kind != "failed")) return std::nullopt;
    e.end.kind = *kind == "finished" ? JobEnd::Kind::Finished : JobEnd::Kind::Failed;
    if (!in.next(e.end.error) || !in.next(e.end.log_tail)) return std::nullopt;
    ends.push_back(std::move(e));
  }
  return ends;
}

std::string encode_array_ids(const std::vector<std::string>& ids) {
  std::string text;
  // Ids stand without a length, so none may hold a line feed.
  for (const std::string& id : ids) text += id + "\n";
  return text;
}

std::vector<std::string> decode_array_ids(std::string_view text) {
  std::vector<std::string> ids;
  for_each_line(text, [&](std::string_view id) {
    if (!id.empty()) ids.emplace_back(id);
  });
  return ids;
}

}  // namespace panrbh::slurm
