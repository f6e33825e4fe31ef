#pragma once
// The printing records that cross the command channel. Lengths are PDF points.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/types.hpp"

namespace quillavent_lib::printing {

struct PaperSize {
  std::string id;    // the CUPS media name
  std::string name;  // CUPS's localized name, else the media name
  double widthPt = 0;
  double heightPt = 0;
  double printableWidthPt = 0;
  double printableHeightPt = 0;
  double marginLeftPt = 0;
  double marginTopPt = 0;
};

struct PrinterInfo {
  std::string id;  // the destination name, which jobs are addressed to
  std::string name;
  bool isDefault = false;
  std::optional<std::string> location;
  std::optional<std::string> model;
  std::string state;  // "idle", "printing", "stopped" or "unknown"
  bool acceptingJobs = false;
  std::vector<PaperSize> papers;
  std::optional<std::string> defaultPaperId;
  std::vector<std::string> duplexModes;
  std::vector<std::string> colorModes;
  std::vector<std::string> qualities;
  std::vector<std::uint32_t> resolutionsDpi;
  std::uint32_t maxCopies = 99;
};

struct PrinterList {
  std::vector<PrinterInfo> printers;
  std::optional<std::string> warning;
};

struct PrintJobOptions {
  std::string printerId;
  std::string jobName;
  std::uint32_t copies = 1;
  std::optional<std::string> paperId;
  std::string duplex;
  std::string colorMode;
  std::string quality;
  bool landscape = false;
};

quillavent_shell::Json to_json(const PaperSize& paper);
quillavent_shell::Json to_json(const PrinterInfo& printer);
quillavent_shell::Json to_json(const PrinterList& list);

}  // namespace quillavent_lib::printing
