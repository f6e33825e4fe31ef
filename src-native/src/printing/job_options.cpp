#include "printing/job_options.hpp"

#include "lib/json_record.hpp"

namespace quillavent_lib::printing {

namespace {

// Record order, which is also the order of the array form.
const RecordSpec kPrintJobOptions{
    "struct PrintJobOptions",
    {
        {"printerId", FieldType::Text, true},
        {"jobName", FieldType::Text, true},
        {"copies", FieldType::U32, true},
        {"paperId", FieldType::OptionalText, false},
        {"duplex", FieldType::Text, true},
        {"colorMode", FieldType::Text, true},
        {"quality", FieldType::Text, true},
        {"landscape", FieldType::Bool, true},
    },
    8,
};

}  // namespace

std::variant<PrintJobOptions, std::string> read_print_job_options(std::string_view json) {
  auto read = read_record(json, kPrintJobOptions);
  if (auto* err = std::get_if<std::string>(&read)) return *err;
  const auto& r = std::get<quillavent_shell::Json>(read);
  PrintJobOptions o;
  o.printerId = r["printerId"];
  o.jobName = r["jobName"];
  o.copies = r["copies"];
  if (r.contains("paperId")) o.paperId = r["paperId"].get<std::string>();
  o.duplex = r["duplex"];
  o.colorMode = r["colorMode"];
  o.quality = r["quality"];
  o.landscape = r["landscape"];
  return o;
}

}  // namespace quillavent_lib::printing
