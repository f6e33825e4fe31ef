#include "printing/records.hpp"

namespace quillavent_lib::printing {
using quillavent_shell::Json;

namespace {
Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

// Every key is written, absent values as null, in the records' order.
Json to_json(const PaperSize& p) {
  return Json{{"id", p.id},
              {"name", p.name},
              {"widthPt", p.widthPt},
              {"heightPt", p.heightPt},
              {"printableWidthPt", p.printableWidthPt},
              {"printableHeightPt", p.printableHeightPt},
              {"marginLeftPt", p.marginLeftPt},
              {"marginTopPt", p.marginTopPt}};
}

Json to_json(const PrinterInfo& p) {
  Json papers = Json::array();
  for (const PaperSize& paper : p.papers) papers.push_back(to_json(paper));
  return Json{{"id", p.id},
              {"name", p.name},
              {"isDefault", p.isDefault},
              {"location", text_or_null(p.location)},
              {"model", text_or_null(p.model)},
              {"state", p.state},
              {"acceptingJobs", p.acceptingJobs},
              {"papers", std::move(papers)},
              {"defaultPaperId", text_or_null(p.defaultPaperId)},
              {"duplexModes", p.duplexModes},
              {"colorModes", p.colorModes},
              {"qualities", p.qualities},
              {"resolutionsDpi", p.resolutionsDpi},
              {"maxCopies", p.maxCopies}};
}

Json to_json(const PrinterList& list) {
  Json printers = Json::array();
  for (const PrinterInfo& p : list.printers) printers.push_back(to_json(p));
  return Json{{"printers", std::move(printers)}, {"warning", text_or_null(list.warning)}};
}

}  // namespace quillavent_lib::printing
