// Where an output's text goes piece by piece: a string, or a file that is put in place whole or
// not at all, so that an output larger than memory need never be held in it.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"

namespace panrbh {

class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void append(std::string_view text) = 0;
  void append(char c) { append(std::string_view(&c, 1)); }
};

class StringOut final : public TextOut {
 public:
  void append(std::string_view piece) override { text.append(piece); }
  using TextOut::append;
  std::string text;
};

// A file written in blocks under a temporary name (path + ".partial") and renamed over path once
// finished whole, as platform::replace_file puts a text in place: after a failure path is as it
// was and the temporary file is gone.
class ReplacedFile final : public TextOut {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  explicit ReplacedFile(std::string path);
  ~ReplacedFile() override;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  void append(std::string_view piece) override;
  using TextOut::append;
  // Hands the rest to the file, closes it and renames it over path. Returns the first failure on
  // the way: creating, writing or closing the temporary file, or renaming it (each naming it).
  platform::Status finish();

 private:
  void drop();

  std::string path_;
  std::string temp_;
  platform::OutputFile out_;
  platform::Status failure_;
  std::string pending_;
  bool finished_ = false;
};

}  // namespace panrbh
