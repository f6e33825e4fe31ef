#include "printing/cups/cups.hpp"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "printing/cups/destination.hpp"

namespace quillavent_lib::printing::cups {

namespace {

constexpr const char* kNoDestinations = "Failed to get destinations from CUPS server";

class Destinations {
 public:
  Destinations() { count_ = cupsGetDests(&dests_); }
  ~Destinations() { cupsFreeDests(count_, dests_); }
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;
  int count() const { return count_; }
  cups_dest_t* get() const { return dests_; }

 private:
  cups_dest_t* dests_ = nullptr;
  int count_ = 0;
};

struct InfoFree {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoFree>;

class OptionSet {
 public:
  ~OptionSet() { cupsFreeOptions(count_, options_); }
  void add(const std::string& name, const std::string& value) {
    count_ = cupsAddOption(name.c_str(), value.c_str(), count_, &options_);
  }
  int count() const { return count_; }
  cups_option_t* get() const { return options_; }

 private:
  cups_option_t* options_ = nullptr;
  int count_ = 0;
};

bool utf8(const char* s) { return g_utf8_validate(s, -1, nullptr); }

const char* option(cups_dest_t& dest, const char* name) { return cupsGetOption(name, dest.num_options, dest.options); }

bool accepting_jobs(cups_dest_t& dest) {
  const char* v = option(dest, "printer-is-accepting-jobs");
  return v && std::strcmp(v, "true") == 0;
}

std::optional<std::string> text_option(cups_dest_t& dest, const char* name, std::string& fault) {
  const char* v = option(dest, name);
  if (!v) return std::nullopt;
  if (!utf8(v)) fault = std::string("the option ") + name + " is not valid UTF-8";
  return std::string(v);
}

Medium medium(const cups_size_t& size) {
  return Medium{size.media, size.width, size.length, size.left, size.right, size.top, size.bottom};
}

std::vector<PaperSize> papers(cups_dest_t& dest, cups_dinfo_t* info) {
  std::vector<PaperSize> out;
  const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, &dest, info, 0);
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, &dest, info, i, 0, &size)) continue;
    if (!utf8(size.media)) continue;
    std::optional<std::string> localized;
    if (const char* name = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, &dest, info, 0, &size); name && utf8(name))
      localized = name;
    if (auto paper = paper_size(medium(size), std::move(localized))) out.push_back(std::move(*paper));
  }
  return out;
}

std::optional<std::string> default_paper(cups_dest_t& dest, cups_dinfo_t* info) {
  cups_size_t size{};
  if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, &dest, info, 0, &size)) return std::nullopt;
  if (size.media[0] == '\0' || !utf8(size.media)) return std::nullopt;
  return std::string(size.media);
}

// What CUPS says about the last failed call on this thread.
std::string last_failure(const std::string& printer, const char* operation) {
  const char* message = cupsLastErrorString();
  return describe_cups_failure(printer, operation, static_cast<int>(cupsLastError()), message ? message : "");
}

bool ipp_failed(ipp_status_t status) { return status > IPP_STATUS_OK_CONFLICTING; }

}  // namespace

Values capability_values(cups_dest_t& dest, cups_dinfo_t* info, const char* attribute) {
  Values out;
  if (info) {
    if (ipp_attribute_t* attr = cupsFindDestSupported(CUPS_HTTP_DEFAULT, &dest, info, attribute)) {
      for (int i = 0; i < ippGetCount(attr); ++i) {
        // Ranges and resolutions are neither, and read as "0" then "false".
        if (const char* s = ippGetString(attr, i, nullptr)) {
          if (utf8(s)) out.emplace_back(s);
        } else if (const int n = ippGetInteger(attr, i); i == 0 || n != 0) {
          out.push_back(std::to_string(n));
        } else {
          out.emplace_back(ippGetBoolean(attr, i) ? "true" : "false");
        }
      }
      if (!out.empty()) return out;
    }
  }
  if (const char* v = option(dest, attribute)) return split_option_value(v);
  return out;
}

std::variant<PrinterInfo, std::string> printer_info(cups_dest_t& dest, cups_dinfo_t* info) {
  if (!dest.name) return std::string("the destination has no name");
  if (!utf8(dest.name)) return std::string("the destination name is not valid UTF-8");
  std::string fault;
  PrinterInfo p;
  p.id = dest.name;
  p.name = text_option(dest, "printer-info", fault).value_or(p.id);
  p.isDefault = dest.is_default != 0;
  p.location = text_option(dest, "printer-location", fault);
  p.model = text_option(dest, "printer-make-and-model", fault);
  if (!fault.empty()) return fault;
  p.state = printer_state(option(dest, "printer-state"));
  p.acceptingJobs = accepting_jobs(dest);
  if (info) {
    p.papers = papers(dest, info);
    p.defaultPaperId = default_paper(dest, info);
  }
  p.duplexModes = duplex_modes(capability_values(dest, info, "sides"));
  p.colorModes = color_modes(capability_values(dest, info, "print-color-mode"));
  p.qualities = qualities(capability_values(dest, info, "print-quality"));
  p.resolutionsDpi = resolutions(capability_values(dest, info, "printer-resolution"));
  p.maxCopies = max_copies(capability_values(dest, info, "copies"));
  return p;
}

PrinterList list_printers() {
  Destinations dests;
  if (dests.count() <= 0) return {{}, std::string("could not reach the print service: ") + kNoDestinations};
  PrinterList list;
  for (int i = 0; i < dests.count(); ++i) {
    cups_dest_t& dest = dests.get()[i];
    InfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, &dest));
    auto entry = printer_info(dest, info.get());
    if (auto* reason = std::get_if<std::string>(&entry)) {
      std::fprintf(stderr, "Warning: Failed to parse destination at index %d: %s\n", i, reason->c_str());
      continue;
    }
    list.printers.push_back(std::move(std::get<PrinterInfo>(entry)));
  }
  if (list.printers.empty()) list.warning = "no printers are set up on this system";
  return list;
}

std::variant<std::int32_t, std::string> submit(const PrintJobOptions& o, std::span<const std::uint8_t> pdf) {
  const std::string& name = o.printerId;
  const auto unavailable = [&](const std::string& reason) {
    return "printer \"" + name + "\" is not available: " + reason;
  };
  const auto refused = [](const std::string& reason) { return "the printer would not start the job: " + reason; };
  const auto unsent = [](const std::string& reason) { return "the page could not be sent to the printer: " + reason; };

  if (const auto nul = name.find('\0'); nul != std::string::npos)
    return unavailable("Invalid name containing null bytes: NUL at byte " + std::to_string(nul));
  Destinations dests;
  if (dests.count() <= 0) return unavailable(kNoDestinations);
  cups_dest_t* dest = cupsGetDest(name.c_str(), nullptr, dests.count(), dests.get());
  if (!dest) return unavailable("Destination '" + name + "' not found");

  if (!accepting_jobs(*dest))
    return refused("Printer '" + name + "' is not accepting jobs: Printer is not accepting new jobs");
  InfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest));
  if (!info) return refused("Detailed destination information unavailable");
  OptionSet options;
  for (const auto& [key, value] : job_option_set(o)) options.add(key, value);
  int job_id = 0;
  if (ipp_failed(cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info.get(), &job_id, o.jobName.c_str(), options.count(),
                                   options.get())) ||
      job_id <= 0)
    return refused(last_failure(name, "job creation with options"));

  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info.get(), job_id, o.jobName.c_str(), CUPS_FORMAT_PDF, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE)
    return unsent(last_failure(name, "document start"));
  const auto failed_at = write_in_pieces(pdf, [](std::span<const std::uint8_t> piece) {
    return cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(piece.data()), piece.size()) ==
           HTTP_STATUS_CONTINUE;
  });
  if (failed_at) {
    // Close the request so that the thread's connection serves the next call.
    cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.get());
    return unsent(write_failure_text(*failed_at));
  }
  if (ipp_failed(cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info.get())))
    return unsent(last_failure(name, "document finish"));
  return job_id;
}

}  // namespace quillavent_lib::printing::cups
