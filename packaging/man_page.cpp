#include "man_page.h"

#include <cctype>
#include <utility>
#include <vector>

namespace panrbh::man {

namespace {

struct Line {
  size_t indent = 0;
  std::string_view text;  // without the indentation and trailing blanks; empty for a blank line
};

std::vector<Line> split_lines(std::string_view help) {
  std::vector<Line> lines;
  while (!help.empty()) {
    size_t end = help.find('\n');
    std::string_view raw = help.substr(0, end);
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    size_t first = raw.find_first_not_of(" \t");
    size_t last = raw.find_last_not_of(" \t\r");
    if (first == std::string_view::npos) {
      lines.push_back({});
    } else {
      lines.push_back({first, raw.substr(first, last - first + 1)});
    }
  }
  return lines;
}

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.size() > word.size() && text.substr(0, word.size()) == word &&
         text[word.size()] == ' ';
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Escapes text inside a line (no line-start rule).
std::string escape_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A heading of up to three words: "Options", "Exit status". Longer ones are sentences, such as
// "The tables are these:".
bool is_heading(std::string_view text) {
  if (text.empty() || !std::isupper(static_cast<unsigned char>(text[0]))) return false;
  int blanks = 0;
  for (char c : text) {
    if (c == ' ') ++blanks;
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && c != '-') return false;
  }
  return blanks <= 2;
}

// An entry's term and its description: apart by the first run of two or more blanks, or by one
// blank where the descriptions of the other entries begin (column desc_col; 0 when unknown).
std::pair<std::string_view, std::string_view> split_entry(const Line& line, size_t desc_col) {
  std::string_view text = line.text;
  size_t gap = text.find("  ");
  if (gap != std::string_view::npos) {
    size_t desc = text.find_first_not_of(' ', gap);
    return {text.substr(0, gap), text.substr(desc)};
  }
  if (desc_col > line.indent + 1) {
    size_t at = desc_col - line.indent;
    if (text.size() > at && text[at - 1] == ' ' && text[at - 2] != ' ') {
      return {text.substr(0, at - 1), text.substr(at)};
    }
  }
  return {text, {}};
}

// The column where the descriptions of a block's entries begin, from an entry with a wide gap or
// from a continued description; 0 when the block shows none.
size_t description_column(const std::vector<Line>& block) {
  size_t entry_indent = 0;
  for (const Line& line : block) {
    if (line.indent == 0) continue;
    if (entry_indent == 0) entry_indent = line.indent;
    if (line.indent > entry_indent) return line.indent;
    auto [term, description] = split_entry(line, 0);
    if (!description.empty()) {
      return line.indent + static_cast<size_t>(description.data() - line.text.data());
    }
  }
  return 0;
}

// Options in bold, placeholders in italics: "--jobs N", "--progress[=N]", "fasta-folder".
std::string term_troff(std::string_view term) {
  std::string out;
  while (!term.empty()) {
    size_t end = term.find(' ');
    std::string_view word = term.substr(0, end);
    term = end == std::string_view::npos ? std::string_view() : term.substr(end + 1);
    if (!out.empty()) out += ' ';
    if (word.empty()) continue;
    if (word[0] == '-') {
      size_t name_end = 0;
      while (name_end < word.size() && (std::isalnum(static_cast<unsigned char>(word[name_end])) ||
                                        word[name_end] == '-' || word[name_end] == '_')) {
        ++name_end;
      }
      out += "\\fB" + escape_text(word.substr(0, name_end)) + "\\fR" +
             escape_text(word.substr(name_end));
    } else {
      out += "\\fI" + escape_text(word) + "\\fR";
    }
  }
  return out;
}

// "panrbh [options] <fasta-folder> ...": the name in bold, what stands between < and > in italics.
std::string synopsis_troff(std::string_view text) {
  size_t name_end = text.find(' ');
  std::string out = "\\fB" + escape_text(text.substr(0, name_end)) + "\\fR";
  if (name_end == std::string_view::npos) return out;
  for (char c : text.substr(name_end)) {
    if (c == '<') {
      out += "<\\fI";
    } else if (c == '>') {
      out += "\\fR>";
    } else {
      out += escape_text(std::string_view(&c, 1));
    }
  }
  return out;
}

// The first sentence of a paragraph, without the program's name and version in front and the
// full stop at the end: the NAME line's summary.
std::string summary_of(std::string_view paragraph, std::string_view name) {
  size_t end = paragraph.find(". ");
  std::string_view sentence = paragraph.substr(0, end);
  if (!sentence.empty() && sentence.back() == '.') sentence.remove_suffix(1);
  if (starts_with_word(sentence, name)) {
    sentence.remove_prefix(name.size() + 1);
    if (!sentence.empty() && std::isdigit(static_cast<unsigned char>(sentence[0]))) {
      size_t space = sentence.find(' ');
      sentence = space == std::string_view::npos ? std::string_view() : sentence.substr(space + 1);
    }
  }
  return std::string(sentence);
}

class PageBody {
 public:
  void section(std::string_view heading) {
    finish_block();
    out_ += ".SH\n" + escape_line(upper(heading)) + "\n";
    in_section_ = true;
    fresh_ = true;
  }

  void paragraph_line(std::string_view text) {
    if (mode_ != Mode::Paragraph) {
      finish_block();
      ensure_section();
      if (!fresh_) out_ += ".PP\n";
      mode_ = Mode::Paragraph;
      paragraph_.clear();
    }
    fresh_ = false;
    out_ += escape_line(text) + "\n";
    if (!paragraph_.empty()) paragraph_ += ' ';
    paragraph_ += text;
  }

  // An indented line: an entry's first line, or the continuation of one.
  void entry_line(const Line& line, size_t desc_col) {
    if (mode_ != Mode::Entries) {
      finish_block();
      ensure_section();
      mode_ = Mode::Entries;
      entry_indent_ = line.indent;
    }
    if (line.indent > entry_indent_ && !entries_.empty()) {
      Entry& e = entries_.back();
      if (e.description.empty()) e.width = line.indent - entry_indent_;
      e.description.push_back(line.text);
      return;
    }
    auto [term, description] = split_entry(line, desc_col);
    Entry e;
    e.term = term;
    if (!description.empty()) {
      e.width =
          static_cast<size_t>(description.data() - line.text.data()) + line.indent - entry_indent_;
      e.description.push_back(description);
    }
    entries_.push_back(std::move(e));
  }

  void blank() {
    finish_block();
    mode_ = Mode::None;
  }

  // Text of the first paragraph seen, for the NAME line.
  const std::string& first_paragraph() const { return first_paragraph_; }

  std::string finish() {
    finish_block();
    return std::move(out_);
  }

 private:
  enum class Mode { None, Paragraph, Entries };
  struct Entry {
    std::string_view term;
    size_t width = 0;
    std::vector<std::string_view> description;
  };

  void ensure_section() {
    if (!in_section_) section("Description");
  }

  void finish_block() {
    if (mode_ == Mode::Paragraph && first_paragraph_.empty()) first_paragraph_ = paragraph_;
    paragraph_.clear();
    bool verbatim_open = false;
    for (const Entry& e : entries_) {
      if (e.description.empty()) {
        // A line on its own, such as an example command: kept as it is.
        if (!verbatim_open) {
          out_ += (fresh_ ? "" : ".PP\n") + std::string(".RS 2\n.nf\n");
          verbatim_open = true;
        }
        out_ += escape_line(e.term) + "\n";
      } else {
        if (verbatim_open) out_ += ".fi\n.RE\n";
        verbatim_open = false;
        out_ += ".TP " + std::to_string(e.width) + "\n" + term_troff(e.term) + "\n";
        for (std::string_view d : e.description) out_ += escape_line(d) + "\n";
      }
      fresh_ = false;
    }
    if (verbatim_open) out_ += ".fi\n.RE\n";
    entries_.clear();
    mode_ = Mode::None;
  }

  std::string out_;
  bool in_section_ = false;
  bool fresh_ = false;  // right after a section heading: no paragraph break needed
  Mode mode_ = Mode::None;
  std::string paragraph_;
  std::string first_paragraph_;
  size_t entry_indent_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace

std::string escape_line(std::string_view text) {
  std::string out = escape_text(text);
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string page_from_help(std::string_view help, const PageInfo& info) {
  std::vector<Line> lines = split_lines(help);
  size_t i = 0;
  while (i < lines.size() && lines[i].text.empty()) ++i;

  // The synopsis: "usage: NAME ..." and the indented lines right below it.
  std::string name = info.version_line.substr(0, info.version_line.find(' '));
  std::vector<std::string_view> synopsis;
  if (i < lines.size() && lines[i].indent == 0 && starts_with_word(lines[i].text, "usage:")) {
    std::string_view first = lines[i].text.substr(6);
    first.remove_prefix(first.find_first_not_of(' '));
    name = std::string(first.substr(0, first.find(' ')));
    synopsis.push_back(first);
    for (++i; i < lines.size() && lines[i].indent > 0 && !lines[i].text.empty(); ++i) {
      synopsis.push_back(lines[i].text);
    }
  }

  PageBody body;
  while (i < lines.size()) {
    if (lines[i].text.empty()) {
      body.blank();
      ++i;
      continue;
    }
    std::vector<Line> block;
    for (; i < lines.size() && !lines[i].text.empty(); ++i) block.push_back(lines[i]);
    size_t desc_col = description_column(block);
    for (size_t b = 0; b < block.size(); ++b) {
      const Line& line = block[b];
      std::string_view text = line.text;
      size_t colon = text.find(": ");
      if (line.indent > 0) {
        body.entry_line(line, desc_col);
      } else if (b == 0 && text.back() == ':' && is_heading(text.substr(0, text.size() - 1))) {
        body.section(text.substr(0, text.size() - 1));  // "Options:"
      } else if (b == 0 && colon != std::string_view::npos && is_heading(text.substr(0, colon))) {
        body.section(text.substr(0, colon));  // "Exit status: 0 clean run; ..."
        body.paragraph_line(text.substr(colon + 2));
      } else {
        body.paragraph_line(text);
      }
    }
  }
  std::string page_body = body.finish();

  std::string page;
  page += ".\\\" Made from the output of `" + name +
          " --help` at build time: change that text, not this page.\n";
  page += ".TH " + upper(name) + " 1 \"" + info.date + "\" \"" + info.version_line +
          "\" \"User Commands\"\n";
  page += ".nh\n.ad l\n";
  page += ".SH NAME\n" + escape_line(name);
  std::string summary = summary_of(body.first_paragraph(), name);
  if (!summary.empty()) page += " \\- " + escape_text(summary);
  page += "\n";
  if (!synopsis.empty()) {
    page += ".SH SYNOPSIS\n";
    for (size_t s = 0; s < synopsis.size(); ++s) {
      if (s > 0) page += ".br\n";
      page += synopsis_troff(synopsis[s]) + "\n";
    }
  }
  page += page_body;
  if (!info.see_also.empty()) page += ".SH SEE ALSO\n" + escape_line(info.see_also) + "\n";
  return page;
}

}  // namespace panrbh::man
