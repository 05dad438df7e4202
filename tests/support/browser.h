// A page opened in headless Chromium, as a user's browser opens it: its screenshot, and what a
// probe in a copy of the page saw once it had loaded (each image's size on screen and whether it
// decoded, load and script errors, every resource fetched, every link) together with what the
// browser wrote to its console.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"

namespace panrbh::testing {

// The Debian package's browser, or empty when it is not installed (scripts/deps.sh installs it).
std::string chromium_path();

struct ImageOnScreen {
  double width = 0;  // of its box on the page, in CSS pixels
  double height = 0;
  double natural_width = 0;  // 0 when the image did not decode
};

struct PageProbe {
  bool loaded = false;  // the probe ran to its end
  std::string failure;  // why not: the browser's exit and standard error
  std::vector<ImageOnScreen> images;
  std::vector<std::string> errors;     // error events: images that failed, script errors
  std::vector<std::string> console;    // messages the page wrote to the console
  std::vector<std::string> resources;  // every URL fetched besides the page (data: ones too)
  std::vector<std::string> links;      // the href of every link, as written
  std::string state;                   // the text of the element with id "state"
};

// Opens the page (a path) in a copy beside it that carries the probe, and reads what the probe
// wrote into the page. The copy is removed again.
PageProbe probe_page(const std::string& page, const std::string& scratch);

// A screenshot of the page, width x height CSS pixels, as PNG; returns the browser's result.
RunResult screenshot(const std::string& page, const std::string& png, int width, int height,
                     const std::string& scratch);

}  // namespace panrbh::testing
