// The run's page as text: escaping of everything from the input, links that stay in the run
// folder, figures as data: URIs that decode to the SVG, and a first line that says how the run
// ended.
#include "run/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout.h"

namespace panrbh {
namespace {

// Each bad byte gives its own question mark, so \xff and the control byte \x01 become two, while
// valid multi-byte characters pass unchanged.
TEST(ReportText, HtmlTextEscapesMarkupAndShowsBadBytesAsQuestionMarks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"BuchAPS", "BuchAPS"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &apos;d&apos;"},
      {"名前 β", "名前 β"},
      {"bad\xff\x01", "bad??"},
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(html_text(text), html) << text;
}

// The leading ./ and the encoded colon keep a name such as javascript:alert(1) from being read as
// a URL scheme. Encoding goes byte by byte: the one character 名 is three UTF-8 bytes and gives
// three escapes. The slash of db/ stays as it is.
TEST(ReportText, LinksStayRelativeWithEveryOtherByteEncoded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PG_50_70.txt", "./PG_50_70.txt"},
      {"PG_0.5_1e1.txt", "./PG_0.5_1e1.txt"},
      {"db/", "./db/"},
      {"javascript:alert(1)", "./javascript%3Aalert%281%29"},
      {"a b#?\"<.txt", "./a%20b%23%3F%22%3C.txt"},
      {"名", "./%E5%90%8D"},
  };
  for (const auto& [name, href] : cases) EXPECT_EQ(file_href(name), href) << name;
}

// The cases cover all three remainders of the length by 3, with two, one or no padding signs. The
// last one has bytes above 127, which must be taken as unsigned: ff fe splits into the digits 63,
// 63 and 56, written //4.
TEST(ReportText, Base64AsTheStandardGivesIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << bytes;
}

// Collects six bits per digit and emits a byte whenever eight are held. For "Zg==", Z is 25 and g
// is 32, so acc is 1632 with 12 bits; shifted right by 4 that is 102, the letter f. The four bits
// left over are padding and are dropped. The text must hold only base64 digits and padding signs.
std::string decode64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    acc = acc << 6 | static_cast<uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// The base report the page tests start from and alter. Its strain names and input path hold
// markup, so a page that copies them unescaped is caught.
RunReport sample() {
  RunReport r;
  r.summary.strains = 2;
  r.summary.proteins_counted = true;
  r.summary.proteins = 40;
  r.summary.ended = "complete";
  r.summary.stage_seconds = {{"search", 1.5, 2.5, 0.1}, {"extras", 0.25, 0, 0.2}};
  r.input = "../in <&>";
  r.identity_text = "50";
  r.coverage_text = "70";
  r.engine = "blastp (NCBI BLAST+)";
  r.strains = {"A<b>", "C&D"};
  r.classes = {3, 0, 1, 2, 6};
  // The second figure already holds an &amp; entity, which must come back from the data URI
  // exactly as written, not escaped a second time.
  r.figures = {{kMatrixPicture, "the matrix", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
               {kFrequencyPlot, "bars", "<svg><text>a &amp; b</text></svg>"}};
  r.outputs = {kPGTableName, "PG_50_70.txt", kReportPage, "db/"};
  // Repeats a name from outputs; that entry is the one the page must describe as the regrouped
  // table.
  r.regrouped_table = "PG_50_70.txt";
  return r;
}

TEST(ReportPage, SelfContainedWithEveryInputTextEscapedAndFiguresThatDecodeToTheirSvg) {
  const std::string page = report_html(sample());
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("A<b>"), std::string::npos);
  EXPECT_NE(page.find("A&lt;b&gt;, C&amp;D"), std::string::npos);
  EXPECT_NE(page.find("../in &lt;&amp;&gt;"), std::string::npos);
  // Nothing is fetched: no URL of a scheme but data: in any src or href.
  for (const char* attribute : {"src=\"", "href=\""}) {
    // The step by one moves past the match just found, so the next search cannot return it again.
    // Six characters of the value are enough to tell either allowed prefix.
    for (size_t at = 0; (at = page.find(attribute, at)) != std::string::npos; ++at) {
      const std::string value = page.substr(at + std::string(attribute).size(), 6);
      EXPECT_TRUE(value.rfind("data:", 0) == 0 || value.rfind("./", 0) == 0) << value;
    }
  }
  std::vector<std::string> decoded;
  const std::string prefix = "src=\"data:image/svg+xml;base64,";
  for (size_t at = 0; (at = page.find(prefix, at)) != std::string::npos; ++at) {
    const size_t start = at + prefix.size();
    // Base64 has no quotation mark, so the next one closes the attribute and ends the picture's
    // data.
    decoded.push_back(decode64(page.substr(start, page.find('"', start) - start)));
  }
  // Stops the test before decoded is indexed if a figure is missing.
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0], "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  EXPECT_EQ(decoded[1], "<svg><text>a &amp; b</text></svg>");
  // Each output linked with what it is; the regrouped table named as such.
  EXPECT_NE(page.find("<a href=\"./PG.tab.txt\">PG.tab.txt</a>: the pan-genome table"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"./PG_50_70.txt\">PG_50_70.txt</a>: the regrouped table"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"./db/\">db/</a>: the protein database"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"n\">6 in the regrouped table</td>"), std::string::npos);
}

TEST(ReportPage, TheFirstLineSaysPlainlyHowTheRunEnded) {
  struct Case {
    const char* what;
    bool finished;
    long failures;
    std::vector<std::string> lines;
    const char* says;
    const char* css;
  };
  const std::vector<Case> cases = {
      {"clean", true, 0, {}, "This run finished without failures.", "state ok"},
      {"failures",
       true,
       2,
       {"Error: exit status 1 <b>", "coreTreeErr: x"},
       "This run finished with failures: 2 failure lines on standard output",
       "state warn"},
      {"not finished",
       false,
       0,
       {},
       "This run did not finish (interrupted by SIGINT)",
       "state warn"},
  };
  for (const Case& c : cases) {
    RunReport r = sample();
    r.finished = c.finished;
    r.failures = c.failures;
    r.failure_lines = c.lines;
    // The page takes the words in its brackets from summary.ended, so the unfinished case has to
    // replace the sample's "complete".
    if (!c.finished) r.summary.ended = "interrupted by SIGINT";
    const std::string page = report_html(r);
    const size_t state = page.find("<p class=\"" + std::string(c.css) + "\" id=\"state\">");
    ASSERT_NE(state, std::string::npos) << c.what;
    // The first place the sentence occurs must be right after the > that closes the state
    // paragraph's opening tag. This proves both that the paragraph begins with it and that it
    // stands nowhere earlier in the page.
    EXPECT_EQ(page.find(c.says), page.find('>', state) + 1) << c.what;
    if (c.failures > 0) {
      // The failure lines are escaped too and keep their order, one to a line.
      EXPECT_NE(page.find("<pre id=\"failures\">Error: exit status 1 &lt;b&gt;\ncoreTreeErr: x\n"),
                std::string::npos)
          << c.what;
    } else {
      EXPECT_NE(page.find("<p id=\"failures\">None.</p>"), std::string::npos) << c.what;
    }
  }
}

// A tree that was not made leaves the run counted as free of failures; the reason follows in the
// same state line, worded as in summary.core_tree and not as in tree_note.
TEST(ReportPage, AMissingCoreTreeIsSaidWithTheSummarysReason) {
  RunReport r = sample();
  r.summary.core_tree = "none (fewer than three strains)";
  r.tree_note = "the core-genome tree was not made";
  const std::string page = report_html(r);
  EXPECT_NE(page.find("This run finished without failures. No core-genome tree: none (fewer than "
                      "three strains)."),
            std::string::npos);
}

// Goes through run_outputs itself, so an output added there without a description fails here. The
// regrouped table's name varies between runs, so the second argument tells output_description
// which entry it is.
TEST(ReportPage, EveryOutputARunWritesHasALineSayingWhatItIs) {
  for (const RunOutput& output : run_outputs("PG_50_70.txt")) {
    EXPECT_FALSE(output_description(output.name, output.name == "PG_50_70.txt").empty())
        << output.name;
  }
}

}  // namespace
}  // namespace panrbh
