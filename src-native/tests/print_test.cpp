// The printing pieces that need no print service: capability rules, paper
// sizes, the options reader and mapping, the piece writer, the failure texts,
// the records' JSON, and the request checks of submit_print_job.
#include <gtest/gtest.h>

#include <numeric>

#include "printing/cups/capabilities.hpp"
#include "printing/cups/destination.hpp"
#include "printing/job_options.hpp"
#include "printing/records.hpp"
#include "test_app.hpp"

using namespace quillavent_lib::printing;
using namespace quillavent_lib::printing::cups;
using quillavent_shell::Bytes;
using quillavent_shell::Json;
using Strings = std::vector<std::string>;

TEST(PrintCapabilities, DuplexColourAndQualityFromSupportedValues) {
  const std::pair<Values, Strings> duplex[] = {
      {{}, {"none"}},
      {{"one-sided"}, {"none"}},
      {{"two-sided-short-edge", "one-sided", "two-sided-long-edge"}, {"none", "long", "short"}},
      {{"two-sided-short-edge"}, {"none", "short"}},
  };
  for (const auto& [in, out] : duplex) EXPECT_EQ(duplex_modes(in), out) << ::testing::PrintToString(in);

  const std::pair<Values, Strings> colour[] = {
      {{}, {"color", "mono"}},
      {{"monochrome"}, {"mono"}},
      {{"auto", "monochrome"}, {"color", "mono"}},
      {{"monochrome", "color"}, {"color", "mono"}},
      {{"process-monochrome"}, {"color"}},
  };
  for (const auto& [in, out] : colour) EXPECT_EQ(color_modes(in), out) << ::testing::PrintToString(in);

  const std::pair<Values, Strings> quality[] = {
      {{}, {"normal"}},
      {{"5", "3"}, {"draft", "high"}},
      {{"4"}, {"normal"}},
      {{"3", "4", "5"}, {"draft", "normal", "high"}},
      {{"0", "false"}, {"normal"}},
  };
  for (const auto& [in, out] : quality) EXPECT_EQ(qualities(in), out) << ::testing::PrintToString(in);
}

TEST(PrintCapabilities, ResolutionsAndMaximumCopies) {
  const std::pair<Values, std::vector<std::uint32_t>> dpi[] = {
      {{"600 dpi", "300x300 dpi", "600"}, {300, 600}},
      {{"0", "false", "false"}, {}},
      {{"dpi 300", "", "+300", "1200x600dpi"}, {1200}},
      {{"4294967295", "4294967296"}, {4294967295u}},
  };
  for (const auto& [in, out] : dpi) EXPECT_EQ(resolutions(in), out) << ::testing::PrintToString(in);

  const std::pair<Values, std::uint32_t> copies[] = {
      {{}, 99},   {{"0"}, 99},   {{"1"}, 99},       {{"1-50"}, 50},         {{" 1 - 9999 "}, 9999}, {{"+7"}, 7},
      {{"2"}, 2}, {{"x-y"}, 99}, {{"5", "1-3"}, 5}, {{"1-4294967296"}, 99}, {{"-12"}, 12},
  };
  for (const auto& [in, out] : copies) EXPECT_EQ(max_copies(in), out) << ::testing::PrintToString(in);
}

TEST(PrintCapabilities, StateAndOptionValueSplitting) {
  const std::pair<const char*, std::string> states[] = {
      {"3", "idle"},     {"4", "printing"}, {"5", "stopped"},     {"6", "unknown"},
      {"33", "unknown"}, {"", "unknown"},   {nullptr, "unknown"},
  };
  for (const auto& [in, out] : states) EXPECT_EQ(printer_state(in), out) << (in ? in : "(none)");
  EXPECT_EQ(split_option_value(" one-sided, ,two-sided-long-edge ,"), (Values{"one-sided", "two-sided-long-edge"}));
  EXPECT_EQ(split_option_value(""), Values{});
}

TEST(PrintPaper, ConvertsHundredthsOfAMillimetreToPoints) {
  // A4 with CUPS's usual 6.35 mm side and 12.7 mm top and bottom borders.
  const auto a4 = paper_size({"iso_a4_210x297mm", 21000, 29700, 635, 635, 1270, 1270}, std::nullopt);
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->id, "iso_a4_210x297mm");
  EXPECT_EQ(a4->name, "iso_a4_210x297mm");
  EXPECT_NEAR(a4->widthPt, 595.2756, 1e-4);
  EXPECT_NEAR(a4->heightPt, 841.8898, 1e-4);
  EXPECT_NEAR(a4->marginLeftPt, 18.0, 1e-9);
  EXPECT_NEAR(a4->marginTopPt, 36.0, 1e-9);
  EXPECT_NEAR(a4->printableWidthPt, a4->widthPt - 36.0, 1e-9);
  EXPECT_NEAR(a4->printableHeightPt, a4->heightPt - 72.0, 1e-9);

  const auto named = paper_size({"na_letter_8.5x11in", 21590, 27940, 0, 0, 0, 0}, "US Letter");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->name, "US Letter");
  EXPECT_DOUBLE_EQ(named->widthPt, 612.0);
  EXPECT_DOUBLE_EQ(named->printableHeightPt, 792.0);

  const auto tight = paper_size({"custom_10x10mm", 1000, 1000, 600, 600, 900, 200}, std::nullopt);
  ASSERT_TRUE(tight);
  EXPECT_EQ(tight->printableWidthPt, 0.0);
  EXPECT_EQ(tight->printableHeightPt, 0.0);

  EXPECT_FALSE(paper_size({"zero-width", 0, 29700}, std::nullopt));
  EXPECT_FALSE(paper_size({"zero-length", 21000, 0}, std::nullopt));
  EXPECT_FALSE(paper_size({"negative", -5, 100}, std::nullopt));
}

namespace {

// A destination as cupsGetDests would give one, from its options alone.
class Dest {
 public:
  explicit Dest(const char* name, std::vector<std::pair<const char*, const char*>> options = {}) : name_(name) {
    dest_.name = name_.data();
    for (const auto& [k, v] : options) dest_.num_options = cupsAddOption(k, v, dest_.num_options, &dest_.options);
  }
  ~Dest() { cupsFreeOptions(dest_.num_options, dest_.options); }
  cups_dest_t& get() { return dest_; }

 private:
  std::string name_;
  cups_dest_t dest_{};
};

}  // namespace

TEST(PrintDestination, WithoutDetailedInformationEverythingComesFromItsOptions) {
  Dest bare("bare");
  auto entry = printer_info(bare.get(), nullptr);
  ASSERT_TRUE(std::holds_alternative<PrinterInfo>(entry));
  EXPECT_EQ(to_json(std::get<PrinterInfo>(entry)).dump(),
            R"({"id":"bare","name":"bare","isDefault":false,"location":null,"model":null,"state":"unknown",)"
            R"("acceptingJobs":false,"papers":[],"defaultPaperId":null,"duplexModes":["none"],)"
            R"("colorModes":["color","mono"],"qualities":["normal"],"resolutionsDpi":[],"maxCopies":99})");

  Dest office("office", {{"printer-info", "Office Laser"},
                         {"printer-location", "Floor 2"},
                         {"printer-make-and-model", "Acme 9000"},
                         {"printer-state", "4"},
                         {"printer-is-accepting-jobs", "true"},
                         {"sides", "one-sided,two-sided-long-edge"},
                         {"print-color-mode", "monochrome"},
                         {"print-quality", "3,5"},
                         {"printer-resolution", "600dpi,300dpi"},
                         {"copies", "1-50"}});
  office.get().is_default = 1;
  auto p = std::get<PrinterInfo>(printer_info(office.get(), nullptr));
  EXPECT_EQ(p.name, "Office Laser");
  EXPECT_TRUE(p.isDefault);
  EXPECT_EQ(p.location, "Floor 2");
  EXPECT_EQ(p.model, "Acme 9000");
  EXPECT_EQ(p.state, "printing");
  EXPECT_TRUE(p.acceptingJobs);
  EXPECT_TRUE(p.papers.empty());
  EXPECT_EQ(p.defaultPaperId, std::nullopt);
  EXPECT_EQ(p.duplexModes, (Strings{"none", "long"}));
  EXPECT_EQ(p.colorModes, Strings{"mono"});
  EXPECT_EQ(p.qualities, (Strings{"draft", "high"}));
  EXPECT_EQ(p.resolutionsDpi, (std::vector<std::uint32_t>{300, 600}));
  EXPECT_EQ(p.maxCopies, 50u);

  Dest yes("yes", {{"printer-is-accepting-jobs", "TRUE"}, {"copies", "1"}});
  auto y = std::get<PrinterInfo>(printer_info(yes.get(), nullptr));
  EXPECT_FALSE(y.acceptingJobs);
  EXPECT_EQ(y.maxCopies, 99u);
}

TEST(PrintDestination, ARecordThatCannotBeReadIsRefusedWithItsReason) {
  Dest latin1("caf\xE9");
  EXPECT_EQ(std::get<std::string>(printer_info(latin1.get(), nullptr)), "the destination name is not valid UTF-8");
  Dest info("ok", {{"printer-info", "Caf\xE9"}});
  EXPECT_EQ(std::get<std::string>(printer_info(info.get(), nullptr)), "the option printer-info is not valid UTF-8");
  cups_dest_t nameless{};
  EXPECT_EQ(std::get<std::string>(printer_info(nameless, nullptr)), "the destination has no name");
}

namespace {

std::string read_error(std::string_view json) {
  auto r = read_print_job_options(json);
  if (auto* e = std::get_if<std::string>(&r)) return *e;
  return "read";
}

constexpr const char* kFull =
    R"({"printerId":"p","jobName":"Печать","copies":2,"paperId":"iso_a4_210x297mm","duplex":"long",)"
    R"("colorMode":"mono","quality":"draft","landscape":true})";

}  // namespace

TEST(PrintJobOptionsReader, ReadsTheObjectAndTheArrayForm) {
  const std::string forms[] = {
      kFull,
      R"(["p","Печать",2,"iso_a4_210x297mm","long","mono","draft",true])",
      // Unknown keys are skipped whole, duplicates inside them included.
      R"({"extra":{"copies":[1,{"a":1,"a":2}]},"printerId":"p","jobName":"Печать","copies":2,)"
      R"("paperId":"iso_a4_210x297mm","duplex":"long","colorMode":"mono","quality":"draft","landscape":true,"x":null})",
  };
  for (const std::string& text : forms) {
    auto r = read_print_job_options(text);
    ASSERT_TRUE(std::holds_alternative<PrintJobOptions>(r)) << std::get<std::string>(r);
    const auto& o = std::get<PrintJobOptions>(r);
    EXPECT_EQ(o.printerId, "p");
    EXPECT_EQ(o.jobName, "Печать");
    EXPECT_EQ(o.copies, 2u);
    EXPECT_EQ(o.paperId, "iso_a4_210x297mm");
    EXPECT_EQ(o.duplex, "long");
    EXPECT_EQ(o.colorMode, "mono");
    EXPECT_EQ(o.quality, "draft");
    EXPECT_TRUE(o.landscape);
  }
  for (const char* text : {R"({"printerId":"p","jobName":"j","copies":0,"duplex":"","colorMode":"",)"
                           R"("quality":"","landscape":false})",
                           R"({"printerId":"p","jobName":"j","copies":0,"paperId":null,"duplex":"","colorMode":"",)"
                           R"("quality":"","landscape":false})",
                           R"(["p","j",0,null,"","","",false])"}) {
    auto r = read_print_job_options(text);
    ASSERT_TRUE(std::holds_alternative<PrintJobOptions>(r)) << text;
    EXPECT_EQ(std::get<PrintJobOptions>(r).paperId, std::nullopt) << text;
    EXPECT_EQ(std::get<PrintJobOptions>(r).copies, 0u);
  }
}

TEST(PrintJobOptionsReader, RefusesWithTheKeyAndWhereItWasFound) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"printerId":"p","jobName":"j","duplex":"none","colorMode":"color","quality":"normal","landscape":false})",
       "missing field `copies` at line 1 column 104"},
      {R"({"printerId":"p","printerId":"q"})", "duplicate field `printerId` at line 1 column 32"},
      {"{\n  \"printerId\": \"p\",\n  \"copies\": \"2\"\n}",
       "invalid type: string \"2\", expected an unsigned "
       "32-bit integer for key `copies` at line 3 column 15"},
      {R"({"copies":-1})",
       "invalid value: integer `-1`, expected an unsigned 32-bit integer for key `copies` at line 1 column 12"},
      {R"({"copies":4294967296})",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer for key `copies` at line 1 column 20"},
      {R"({"copies":2.0})",
       "invalid type: floating point `2.0`, expected an unsigned 32-bit integer for key `copies` at line 1 column 13"},
      {R"({"landscape":"yes"})",
       "invalid type: string \"yes\", expected a boolean for key `landscape` at line 1 column 18"},
      {R"({"paperId":5})",
       "invalid type: integer `5`, expected a string or null for key `paperId` at line 1 column 12"},
      {R"({"printerId":null})", "invalid type: null, expected a string for key `printerId` at line 1 column 17"},
      {R"({"jobName":{"t":1}})", "invalid type: map, expected a string for key `jobName` at line 1 column 18"},
      {R"(["p","j",1,null])", "invalid length 4, expected struct PrintJobOptions with 8 elements at line 1 column 16"},
      {R"(["p","j",1,null,"","","",false,0])",
       "invalid length 9, expected struct PrintJobOptions with 8 elements at line 1 column 33"},
      {R"("p")", "invalid type: string \"p\", expected struct PrintJobOptions at line 1 column 3"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(read_error(in), out) << in;

  // Malformed text answers the parser's own description with its position.
  for (const std::string& bad :
       {std::string(), std::string("{"), std::string(R"({"printerId":"p",})"), kFull + std::string(" x")}) {
    const std::string e = read_error(bad);
    EXPECT_NE(e.find(" at line 1 column "), std::string::npos) << bad << " -> " << e;
  }
}

TEST(PrintJobOptionSet, MapsEachSettingToItsCupsOption) {
  using Set = std::vector<std::pair<std::string, std::string>>;
  PrintJobOptions o{"p", "j", 0, std::nullopt, "none", "color", "normal", false};
  EXPECT_EQ(job_option_set(o), (Set{{"copies", "1"},
                                    {"print-color-mode", "color"},
                                    {"print-quality", "4"},
                                    {"sides", "one-sided"},
                                    {"orientation-requested", "3"},
                                    {"print-scaling", "none"}}));
  o = {"p", "j", 3, "iso_a5_148x210mm", "long", "mono", "draft", true};
  EXPECT_EQ(job_option_set(o), (Set{{"copies", "3"},
                                    {"print-color-mode", "monochrome"},
                                    {"print-quality", "3"},
                                    {"sides", "two-sided-long-edge"},
                                    {"orientation-requested", "4"},
                                    {"print-scaling", "none"},
                                    {"media", "iso_a5_148x210mm"}}));
  o = {"p", "j", 1, "", "short", "Mono", "high", false};
  const Set short_high = job_option_set(o);
  EXPECT_EQ(short_high[1].second, "color");
  EXPECT_EQ(short_high[2].second, "5");
  EXPECT_EQ(short_high[3].second, "two-sided-short-edge");
  EXPECT_EQ(short_high.size(), 6u) << "an empty paperId sends no media";
  o = {"p", "j", 1, std::nullopt, "both", "grey", "best", false};
  const Set unknown = job_option_set(o);
  EXPECT_EQ(unknown[2].second, "4");
  EXPECT_EQ(unknown[3].second, "one-sided");
}

TEST(PrintPieces, WritesAtMost8192BytesAtATimeAndNamesTheFailingOffset) {
  Bytes pdf(20000);
  std::iota(pdf.begin(), pdf.end(), std::uint8_t{0});
  std::vector<std::size_t> sizes;
  Bytes written;
  auto record = [&](std::span<const std::uint8_t> piece) {
    sizes.push_back(piece.size());
    written.insert(written.end(), piece.begin(), piece.end());
    return true;
  };
  EXPECT_EQ(write_in_pieces(pdf, record), std::nullopt);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_EQ(written, pdf);

  sizes.clear();
  EXPECT_EQ(write_in_pieces(Bytes(16384), record), std::nullopt);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8192, 8192}));

  int calls = 0;
  const auto failed = write_in_pieces(pdf, [&](std::span<const std::uint8_t>) { return ++calls < 2; });
  EXPECT_EQ(calls, 2) << "nothing is written after a refused piece";
  ASSERT_EQ(failed, 8192u);
  EXPECT_EQ(write_failure_text(*failed),
            "Document submission failed: Failed to write data at byte 8192 (network error or timeout)");
}

TEST(PrintFailureTexts, DescribeAFailedCupsOperation) {
  struct Case {
    int status;
    const char* message;
    std::string text;
  };
  const Case cases[] = {
      {0, "successful-ok", "CUPS server unavailable"},
      {0x0503, "Printer is Offline", "Printer 'lab' is offline"},
      {0x0503, "Network is unreachable", "Printer 'lab' is offline"},
      {0x0400, "timeout while waiting", "Timeout waiting for operation to complete"},
      {0x0400, "Connection refused", "Network error: Connection refused"},
      {0x0400, "network down", "Network error: network down"},
      {0x0406, "", "CUPS server error: document start failed (code 1030): Unknown CUPS error"},
      {0x0507, "Not allowed", "CUPS server error: document start failed (code 1287): Not allowed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe_cups_failure("lab", "document start", c.status, c.message), c.text) << c.message;
}

namespace {

quillavent_shell::Headers print_header(const std::string& value) {
  return quillavent_shell::Headers({{"x-quillavent-PRINT", value}});
}

}  // namespace

TEST(PrintJobCommand, ChecksTheRequestBeforeAnyCupsCall) {
  TestApp t;
  const Bytes pdf{'%', 'P', 'D', 'F'};
  const std::string good = "%7B%22printerId%22%3A%22p%22%7D";  // {"printerId":"p"}: read fails later
  struct Case {
    quillavent_shell::Invocation::Payload payload;
    quillavent_shell::Headers headers;
    std::string error;
  };
  const Case cases[] = {
      {pdf, {}, "missing X-Quillavent-Print header"},
      {Json::object(), {}, "missing X-Quillavent-Print header"},
      {pdf, print_header("{\"a\":\"\xC3\xA9\"}"), "failed to convert header to a str"},
      {pdf, print_header("%7B%zz"), "bad percent-escape %zz"},
      {pdf, print_header("%7B%E9"), "path is not valid UTF-8"},
      {pdf, print_header("%7B%2"), "truncated percent-escape in path"},
      {pdf, print_header(good), "bad print options: missing field `jobName` at line 1 column 17"},
      {pdf, print_header("%7Bnot json"),
       "bad print options: key must be a string at line 1 column 1"},
      {Json::object({{"printerId", "p"}}),
       print_header("%5B%22p%22%2C%22j%22%2C1%2Cnull%2C%22%22%2C%22%22%2C%22%22%2Cfalse%5D"),
       "submit_print_job expects the page PDF as a binary invoke body (Uint8Array)"},
      {Bytes{}, print_header("%5B%22p%22%2C%22j%22%2C1%2Cnull%2C%22%22%2C%22%22%2C%22%22%2Cfalse%5D"),
       "nothing to print: the page document is empty"},
  };
  for (const Case& c : cases) {
    const Answer a = t.invoke("submit_print_job", c.payload, c.headers);
    EXPECT_EQ(a.error, c.error);
    EXPECT_FALSE(a.json);
  }
}
