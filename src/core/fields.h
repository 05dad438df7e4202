// Tab-separated fields, taken one after another from a line without copying it.
#pragma once

#include <string_view>
#include <vector>

namespace panrbh {

// Splits at every tab: "a\tb\t" gives "a", "b" and a last, empty field; a line without a tab
// is one field.
class TabFields {
 public:
  explicit TabFields(std::string_view line) : rest_(line) {}

  // Puts the next field into field; false when every field has been taken.
  bool next(std::string_view& field) {
    if (done_) return false;
    size_t tab = rest_.find('\t');
    if (tab == std::string_view::npos) {
      field = rest_;
      done_ = true;
    } else {
      field = rest_.substr(0, tab);
      rest_.remove_prefix(tab + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Every field of line (see TabFields) into fields, which is cleared first.
inline void split_tabs(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  TabFields split(line);
  std::string_view field;
  while (split.next(field)) fields.push_back(field);
}

}  // namespace panrbh
