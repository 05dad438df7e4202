/*
 * Turns a Tree into Newick text and back. Writing walks the tree recursively from the root,
 * appending to one string and quoting labels where needed. Reading is a single left-to-right pass
 * with no recursion: a cursor names the node being filled in, and the parent indexes stored in the
 * tree take the place of a stack. Both directions share one delimiter test, so a label written
 * bare is also read back as one token.
 */
#include "tree/newick.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace panrbh {

namespace {

// A fixed set instead of std::isspace, so the answer does not depend on the locale and a negative
// char is a valid argument.
bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Characters that end a bare label or branch length.
bool delimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '\'':
    case ':':
    case ';':
    case ',':
      return true;
    default:
      return space(c);
  }
}

// An empty label returns false and is therefore written as nothing at all, not as ''.
bool needs_quotes(std::string_view label) {
  for (char ch : label) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f || delimiter(ch)) return true;
    // Punctuation that readers built on NEXUS tokenizers split on.
    if (ch == '"' || ch == '\\' || ch == '=' || ch == '{' || ch == '}') return true;
  }
  return false;
}

std::string length_text(double value) {
  // Negative zero also compares equal to 0, so it is written without its sign.
  if (!std::isfinite(value) || value == 0) return "0";
  // Fixed notation spells out every leading zero: a double near 1e-308 takes some 326 characters,
  // which still fits.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

void write_node(const Tree& tree, int node, std::string& out) {
  const TreeNode& n = tree.nodes[static_cast<size_t>(node)];
  if (!n.children.empty()) {
    out.push_back('(');
    for (size_t i = 0; i < n.children.size(); ++i) {
      if (i > 0) out.push_back(',');
      write_node(tree, n.children[i], out);
    }
    out.push_back(')');
  }
  out += newick_label(n.label);
  // has_length decides, not the value: a stored zero gives ":0", a node without a length gives no
  // colon.
  if (n.has_length) out.append(":").append(length_text(n.length));
}

class Parser {
 public:
  Parser(std::string_view text, Tree& tree) : text_(text), tree_(tree) {}

  // Example: in "(a:1,b);" the '(' adds node 1 under root 0, "a" and ":1" fill it, ',' adds node 2
  // under the same parent, "b" names it, ')' moves back to node 0, and ';' is accepted because the
  // cursor is at the root.
  platform::Status run() {
    tree_ = {};
    tree_.nodes.emplace_back();
    tree_.root = 0;
    labelled_ = {false};
    int cur = 0;
    while (true) {
      if (platform::Status st = skip(); !st.ok()) return st;
      if (pos_ == text_.size()) return platform::Status::failure("the tree does not end with ';'");
      char c = text_[pos_];
      switch (c) {
        case '(':
          // Children come before a node's own label and length, so "a(b)" and "(a)(b)" are both
          // refused here.
          if (started(cur)) return at("'(' after a label, branch length or ')'");
          cur = add_child(cur);
          ++pos_;
          break;
        case ',':
          // Only the root has a negative parent, so this also refuses "a,b;".
          if (node(cur).parent < 0) return at("',' outside the parentheses");
          cur = add_child(node(cur).parent);
          ++pos_;
          break;
        case ')':
          if (node(cur).parent < 0) return at("')' without its '('");
          cur = node(cur).parent;
          ++pos_;
          break;
        case ':': {
          if (node(cur).has_length) return at("a second branch length");
          ++pos_;
          if (platform::Status st = skip(); !st.ok()) return st;
          size_t start = pos_;
          while (pos_ < text_.size() && !delimiter(text_[pos_])) ++pos_;
          std::string_view number = text_.substr(start, pos_ - start);
          // A sign is allowed, as in any decimal number; from_chars takes only '-'.
          if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') {
            number.remove_prefix(1);
          }
          double value = 0;
          auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                           std::chars_format::general);
          // The whole token must be consumed, so "1.5x" fails, as does a value out of double's
          // range such as 1e999. Going back to start makes the message point at the number, not
          // past it.
          if (number.empty() || ec != std::errc() || end != number.data() + number.size()) {
            pos_ = start;
            return at("a branch length that is not a number");
          }
          // Nothing can be drawn or rooted with an endless or undefined length.
          if (!std::isfinite(value)) {
            // from_chars accepts "inf" and "nan" as numbers, so they get past the check above.
            pos_ = start;
            return at("a branch length that is not finite (\"" + std::string(number) + "\")");
          }
          node(cur).length = value;
          node(cur).has_length = true;
          break;
        }
        case ';':
          if (cur != tree_.root) return at("';' before every '(' is closed");
          ++pos_;
          if (platform::Status st = skip(); !st.ok()) return st;
          if (pos_ != text_.size()) return at("text after the closing ';'");
          return {};
        case ']':
          return at("']' without its '['");
        case '\'': {
          if (platform::Status st = label_check(cur); !st.ok()) return st;
          std::string label;
          size_t start = pos_++;
          while (true) {
            if (pos_ == text_.size()) {
              pos_ = start;
              return at("a quoted label that is not closed");
            }
            char q = text_[pos_++];
            if (q != '\'') {
              label.push_back(q);
            } else if (pos_ < text_.size() && text_[pos_] == '\'') {
              label.push_back('\'');
              ++pos_;
            } else {
              break;
            }
          }
          node(cur).label = std::move(label);
          labelled_[static_cast<size_t>(cur)] = true;
          break;
        }
        // Every delimiter is handled by a case above or by skip(), so the token has at least one
        // character and the loop always advances.
        default: {
          if (platform::Status st = label_check(cur); !st.ok()) return st;
          size_t start = pos_;
          while (pos_ < text_.size() && !delimiter(text_[pos_])) ++pos_;
          node(cur).label = std::string(text_.substr(start, pos_ - start));
          labelled_[static_cast<size_t>(cur)] = true;
        }
      }
    }
  }

 private:
  TreeNode& node(int n) { return tree_.nodes[static_cast<size_t>(n)]; }

  bool labelled(int n) const { return labelled_[static_cast<size_t>(n)]; }
  bool started(int n) { return labelled(n) || node(n).has_length || !node(n).children.empty(); }

  // Called before pos_ moves, so an error points at the label's first byte. A blank inside a bare
  // label, as in "a b", ends up here as a second label.
  platform::Status label_check(int n) {
    if (labelled(n)) return at("a second label for one node");
    if (node(n).has_length) return at("a label after the branch length");
    return {};
  }

  // Appending may move the nodes in memory, so callers keep indexes, not references, across this
  // call. labelled_ must grow in step with the nodes.
  int add_child(int parent) {
    int child = static_cast<int>(tree_.nodes.size());
    tree_.nodes.emplace_back();
    tree_.nodes.back().parent = parent;
    node(parent).children.push_back(child);
    labelled_.push_back(false);
    return child;
  }

  // Skips white space and comments.
  platform::Status skip() {
    while (pos_ < text_.size()) {
      if (space(text_[pos_])) {
        ++pos_;
      } else if (text_[pos_] == '[') {
        // Comments do not nest: the first ']' closes one, whatever '[' came in between.
        size_t close = text_.find(']', pos_);
        if (close == std::string_view::npos) return at("a comment that is not closed");
        pos_ = close + 1;
      } else {
        break;
      }
    }
    return {};
  }

  // What is wrong, and where.
  platform::Status at(const std::string& what) const {
    // pos_ counts from 0, the message from 1.
    return platform::Status::failure(what + " at byte " + std::to_string(pos_ + 1));
  }

  std::string_view text_;
  Tree& tree_;
  size_t pos_ = 0;
  // One flag per node, since a quoted empty label '' counts as a label but leaves the same empty
  // string as none.
  std::vector<bool> labelled_;
};

}  // namespace

std::string newick_label(std::string_view label) {
  if (!needs_quotes(label)) return std::string(label);
  std::string out = "'";
  for (char c : label) {
    // it's becomes 'it''s'.
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string write_newick(const Tree& tree) {
  std::string out;
  if (tree.root >= 0) write_node(tree, tree.root, out);
  out += ";\n";
  return out;
}

platform::Result<Tree> parse_newick(std::string_view text) {
  Tree tree;
  if (platform::Status st = Parser(text, tree).run(); !st.ok()) return st;
  return tree;
}

}  // namespace panrbh
