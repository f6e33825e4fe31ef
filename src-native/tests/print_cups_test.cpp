// Listing and submission against a real cupsd that each test starts for itself
// on a private socket, with file-backed PDF printers.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/print/cupsd.hpp"
#include "test_app.hpp"

using print_test::CupsServerScope;
using print_test::PrivateCupsd;
using quillavent_shell::Bytes;
using quillavent_shell::Headers;
using quillavent_shell::Json;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const fs::path kPagePdf = fs::path(__FILE__).parent_path() / "fixtures/print/page.pdf";

Bytes page_pdf() {
  const std::string text = print_test::read_text(kPagePdf);
  return Bytes(text.begin(), text.end());
}

std::string encode_uri_component(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Headers options_header(const Json& options) {
  return Headers({{"X-Quillavent-Print", encode_uri_component(options.dump())}});
}

Json options_for(const std::string& printer) {
  return Json{{"printerId", printer}, {"jobName", "page"},    {"copies", 1},         {"paperId", nullptr},
              {"duplex", "none"},     {"colorMode", "color"}, {"quality", "normal"}, {"landscape", false}};
}

const Json* find_printer(const Json& list, const std::string& id) {
  for (const Json& p : list["printers"])
    if (p["id"] == id) return &p;
  return nullptr;
}

}  // namespace

TEST(PrintCups, ListsEachPrinterWithItsPapersAndCapabilities) {
  PrivateCupsd cupsd;
  cupsd.add_printer("test-pdf", true, "Test PDF", "Lab 1");
  cupsd.add_printer("paused-pdf", false);
  TestApp t;
  const Answer a = t.invoke("list_printers", Json::object());
  ASSERT_TRUE(a.json) << a.error;
  const Json& list = *a.json;
  EXPECT_TRUE(list["warning"].is_null());
  ASSERT_EQ(list["printers"].size(), 2u);

  const Json* p = find_printer(list, "test-pdf");
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)["name"], "Test PDF");
  EXPECT_EQ((*p)["location"], "Lab 1");
  EXPECT_EQ((*p)["model"], "Generic PDF Printer");
  EXPECT_EQ((*p)["isDefault"], false);
  EXPECT_EQ((*p)["state"], "idle");
  EXPECT_EQ((*p)["acceptingJobs"], true);
  EXPECT_EQ((*p)["defaultPaperId"], "na_letter_8.5x11in");
  EXPECT_EQ((*p)["duplexModes"], Json::parse(R"(["none","long","short"])"));
  EXPECT_EQ((*p)["colorModes"], Json::parse(R"(["color","mono"])"));
  EXPECT_EQ((*p)["qualities"], Json::parse(R"(["normal"])"));
  // Supported resolutions and the copies range are neither texts nor integers.
  EXPECT_EQ((*p)["resolutionsDpi"], Json::array());
  EXPECT_EQ((*p)["maxCopies"], 99);

  const Json& papers = (*p)["papers"];
  ASSERT_GT(papers.size(), 10u);
  const Json* a4 = nullptr;
  for (const Json& paper : papers) {
    EXPECT_GT(paper["widthPt"].get<double>(), 0) << paper.dump();
    EXPECT_EQ(paper.size(), 8u);
    if (paper["id"] == "iso_a4_210x297mm") a4 = &paper;
  }
  ASSERT_TRUE(a4);
  EXPECT_FALSE((*a4)["name"].get<std::string>().empty());
  // The driver states A4 as 20990 x 29704 hundredths with 6.35 / 12.7 mm borders.
  EXPECT_NEAR((*a4)["widthPt"].get<double>(), 20990 / 100.0 / 25.4 * 72, 1e-9);
  EXPECT_NEAR((*a4)["heightPt"].get<double>(), 29704 / 100.0 / 25.4 * 72, 1e-9);
  EXPECT_NEAR((*a4)["marginLeftPt"].get<double>(), 18.0, 1e-9);
  EXPECT_NEAR((*a4)["marginTopPt"].get<double>(), 36.0, 1e-9);
  EXPECT_NEAR((*a4)["printableWidthPt"].get<double>(), (*a4)["widthPt"].get<double>() - 36.0, 1e-9);

  const Json* paused = find_printer(list, "paused-pdf");
  ASSERT_TRUE(paused);
  EXPECT_EQ((*paused)["name"], "paused-pdf");
  EXPECT_EQ((*paused)["state"], "stopped");
  EXPECT_EQ((*paused)["acceptingJobs"], false);
}

TEST(PrintCups, SubmitsThePageAndCupsPrintsItWithTheJobsOptions) {
  PrivateCupsd cupsd;
  cupsd.add_printer("test-pdf");
  TestApp t;
  Json options = options_for("test-pdf");
  options["jobName"] = "Печать — 写真 ✓";
  options["copies"] = 2;
  options["paperId"] = "iso_a5_148x210mm";
  options["duplex"] = "long";
  options["colorMode"] = "mono";
  options["quality"] = "draft";
  options["landscape"] = true;
  const Answer a = t.invoke("submit_print_job", page_pdf(), options_header(options));
  ASSERT_TRUE(a.json) << a.error;
  ASSERT_TRUE(a.json->is_number_integer());
  const int job = a.json->get<int>();
  EXPECT_GT(job, 0);

  const auto entry = cupsd.wait_for_completed(job);
  ASSERT_TRUE(entry) << print_test::read_text(cupsd.root() / "log/error_log");
  const std::map<std::string, std::string> expected{{"printer", "test-pdf"},
                                                    {"job-name", "Печать — 写真 ✓"},
                                                    {"media", "iso_a5_148x210mm"},
                                                    {"sides", "two-sided-long-edge"},
                                                    {"copies", "2"},
                                                    {"print-color-mode", "monochrome"},
                                                    {"print-quality", "3"},
                                                    {"orientation-requested", "4"},
                                                    {"print-scaling", "none"},
                                                    {"document-format", "application/pdf"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(entry->at(field), value) << field;

  // The filters rewrite the page, after a PJL header, but keep its title.
  const std::string out = print_test::read_text(cupsd.output("test-pdf"));
  const auto pdf = out.find("%PDF-");
  EXPECT_NE(pdf, std::string::npos) << out.substr(0, 200);
  EXPECT_NE(out.find("(Quillavent test page)", pdf), std::string::npos);
}

TEST(PrintCups, WithoutAPaperNoMediumIsSentAndThePrinterUsesItsOwn) {
  PrivateCupsd cupsd;
  cupsd.add_printer("test-pdf");
  TestApp t;
  const Answer a = t.invoke("submit_print_job", page_pdf(), options_header(options_for("test-pdf")));
  ASSERT_TRUE(a.json) << a.error;
  const auto entry = cupsd.wait_for_completed(a.json->get<int>());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->at("media"), "-");
  EXPECT_EQ(entry->at("copies"), "1");
  EXPECT_EQ(entry->at("sides"), "one-sided");
}

TEST(PrintCups, RefusesPrintersThatCannotTakeTheJob) {
  PrivateCupsd cupsd;
  cupsd.add_printer("paused-pdf", false);
  TestApp t;
  const std::pair<std::string, std::string> cases[] = {
      {"paused-pdf",
       "the printer would not start the job: Printer 'paused-pdf' is not accepting jobs: Printer is not accepting new "
       "jobs"},
      {"nope", "printer \"nope\" is not available: Destination 'nope' not found"},
      {"paused-pdf\0x"s,
       "printer \"paused-pdf\0x\" is not available: Invalid name containing null bytes: NUL at byte 10"s},
  };
  for (const auto& [printer, error] : cases) {
    const Answer a = t.invoke("submit_print_job", page_pdf(), options_header(options_for(printer)));
    EXPECT_EQ(a.error, error);
  }
  EXPECT_TRUE(cupsd.page_log().empty());
}

TEST(PrintCups, WithNothingToListTheAnswerIsEmptyWithItsWarning) {
  const Json unreachable = Json::parse(
      R"({"printers":[],"warning":"could not reach the print service: Failed to get destinations from CUPS server"})");
  {
    PrivateCupsd empty;  // a print service with no printers set up
    TestApp t;
    EXPECT_EQ(t.invoke("list_printers", Json::object()).json, unreachable);
  }
  const fs::path dir = fs::temp_directory_path() / ("qv-nocups-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    CupsServerScope nowhere((dir / "cups.sock").string());
    TestApp t;
    EXPECT_EQ(t.invoke("list_printers", Bytes{1, 2}).json, unreachable);
    EXPECT_EQ(t.invoke("submit_print_job", page_pdf(), options_header(options_for("test-pdf"))).error,
              "printer \"test-pdf\" is not available: Failed to get destinations from CUPS server");
  }
  fs::remove_all(dir);
}
