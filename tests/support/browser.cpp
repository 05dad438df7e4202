/*
 * Drives headless Chromium on a local page and reads back what happened, either as a screenshot or
 * as a list of facts. For the facts a script is spliced into a copy of the page, the browser
 * prints the finished DOM on standard output, and the script's lines are cut out of it, unescaped
 * and sorted into a PageProbe by their first word. The prefixes the script writes and the ones
 * parsed below form one format and must change together. Both uses start from the same argument
 * list, so they share a browser profile when given the same scratch folder.
 */
#include "support/browser.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace panrbh::testing {

namespace {

// Runs first in the page's head: it hears every error event (an image that does not decode
// fires one), and once the page has loaded writes its findings, one per line, into a <pre>.
constexpr const char* kProbe = R"(<script>
(function () {
  var errors = [];
  window.addEventListener('error', function (e) {
    var t = e.target;
    errors.push(e.message || (t && (t.src || t.href)) || 'error');
  }, true);
  window.addEventListener('load', function () {
    var lines = [];
    var images = document.images;
    for (var i = 0; i < images.length; i++) {
      var r = images[i].getBoundingClientRect();
      lines.push('image ' + r.width + ' ' + r.height + ' ' + images[i].naturalWidth);
    }
    performance.getEntriesByType('resource').forEach(function (e) {
      lines.push('resource ' + e.name);
    });
    var links = document.querySelectorAll('a[href]');
    for (var j = 0; j < links.length; j++) lines.push('link ' + links[j].getAttribute('href'));
    var state = document.getElementById('state');
    if (state) lines.push('state ' + state.textContent);
    errors.forEach(function (e) { lines.push('error ' + e); });
    lines.push('done');
    var pre = document.createElement('pre');
    pre.id = 'panrbh-probe';
    pre.textContent = '\n' + lines.join('\n') + '\n';
    document.body.appendChild(pre);
  });
})();
</script>)";

// Undoes the escaping of the dumped DOM in a single pass, so nothing is decoded twice: "&amp;lt;"
// gives "&lt;" and not "<". An entity outside this list stays as written.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (auto [entity, c] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'},
                             std::pair{"&gt;", '>'}, std::pair{"&quot;", '"'}}) {
      std::string_view e(entity);
      if (text.compare(i, e.size(), e) == 0) {
        out.push_back(c);
        // The loop's own ++i takes the last character: "&amp;" moves i by 4 here and by 1 there.
        i += e.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i]);
  }
  return out;
}

// The browser's arguments common to every use: no sandbox only for root (Chromium refuses to
// run as root with it), a profile of its own in the scratch folder, no network.
std::vector<std::string> browser(const std::string& scratch) {
  std::vector<std::string> argv = {
      "timeout",        "180",
      chromium_path(),  "--headless",
      "--disable-gpu",  "--user-data-dir=" + scratch + "/chromium-profile",
      "--no-first-run", "--host-resolver-rules=MAP * ~NOTFOUND"};
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  return argv;
}

std::string file_url(const std::string& path) {
  return "file://" + std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

std::string chromium_path() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (exists(path)) return path;
  }
  return {};
}

PageProbe probe_page(const std::string& page, const std::string& scratch) {
  PageProbe probe;
  std::string html = read_file(page);
  const size_t head = html.find("<head>");
  // 6 is the length of "<head>", so the probe lands just behind the tag; without that exact tag it
  // goes to the very start.
  html.insert(head == std::string::npos ? 0 : head + 6, kProbe);
  // The copy sits in the page's own folder so that relative links and images resolve as they do
  // for the page.
  const std::string copy =
      (std::filesystem::absolute(page).parent_path() / ".probe-copy.html").string();
  write_file(copy, html);
  std::vector<std::string> argv = browser(scratch);
  for (const char* arg :
       {"--enable-logging=stderr", "--v=0", "--virtual-time-budget=10000", "--dump-dom"}) {
    argv.emplace_back(arg);
  }
  argv.push_back(file_url(copy));
  RunResult run = run_program(argv, scratch);
  // Removed before the output is judged, so the early return below leaves no copy either.
  unlink(copy.c_str());

  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);) {
    if (line.find(":CONSOLE") != std::string::npos) probe.console.push_back(line);
  }
  const std::string open = "<pre id=\"panrbh-probe\">";
  const size_t at = run.out.find(open);
  // When the opening tag was not found, at is npos and this search gives npos too.
  const size_t end = run.out.find("</pre>", at);
  if (run.status != 0 || at == std::string::npos || end == std::string::npos) {
    probe.failure = "chromium exit status " + std::to_string(run.status) +
                    ", no probe in the page; " + "standard error:\n" + run.err;
    return probe;
  }
  std::istringstream lines(unescape(run.out.substr(at + open.size(), end - at - open.size())));
  for (std::string line; std::getline(lines, line);) {
    // Each n is the prefix's length with its space: "image 640 480 1280" leaves "640 480 1280".
    auto rest = [&](size_t n) { return line.substr(n); };
    if (line.rfind("image ", 0) == 0) {
      std::istringstream fields(rest(6));
      ImageOnScreen image;
      fields >> image.width >> image.height >> image.natural_width;
      probe.images.push_back(image);
    } else if (line.rfind("resource ", 0) == 0) {
      probe.resources.push_back(rest(9));
    } else if (line.rfind("link ", 0) == 0) {
      probe.links.push_back(rest(5));
    } else if (line.rfind("state ", 0) == 0) {
      probe.state = rest(6);
    } else if (line.rfind("error ", 0) == 0) {
      probe.errors.push_back(rest(6));
    } else if (line == "done") {
      // The script writes this line last, so it shows that the list is whole.
      probe.loaded = true;
    }
  }
  return probe;
}

RunResult screenshot(const std::string& page, const std::string& png, int width, int height,
                     const std::string& scratch) {
  std::vector<std::string> argv = browser(scratch);
  argv.push_back("--hide-scrollbars");
  argv.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
  argv.push_back("--screenshot=" + png);
  argv.push_back(file_url(page));
  return run_program(argv, scratch);
}

}  // namespace panrbh::testing
