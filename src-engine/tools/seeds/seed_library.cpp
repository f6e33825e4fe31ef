#include "seed_library.hpp"

namespace qv::seeds {

std::vector<SeedFile> build_seed_files() {
  std::vector<SeedFile> files;
  // Loaded at every start.
  files.push_back({"resources/startup/brushes.abr", brush_library(false)});
  files.push_back({"resources/startup/gradients.grd", gradient_library(true, 16)});
  files.push_back({"resources/startup/patterns.pat", pattern_library(9, 1, true)});
  // A contour library despite its name: files are routed by their bytes.
  files.push_back({"resources/startup/shapes.shc", contour_library()});
  // Offered by the pickers, on demand.
  files.push_back({"resources/basic/extra_brushes.abr", brush_library(true)});
  files.push_back({"resources/basic/extra_gradients.grd", gradient_library(false, 30)});
  files.push_back({"resources/basic/default.pat", pattern_library(17, 2, false)});
  files.push_back({"resources/basic/extra_patterns.pat", pattern_library(22, 3, false)});
  files.push_back({"resources/basic/default.csh", shape_library(0, 1286)});
  files.push_back({"resources/basic/extra_shapes.csh", shape_library(1286, 371)});
  files.push_back({"resources/swatches/pantone.aco", swatch_book()});
  // The lookup picker lists the tables from this index, so that the list and
  // the files cannot disagree.
  Json index = Json::array();
  for (LookupTable& table : lookup_tables()) {
    std::string path = "resources/luts/" + table.name + ".CUBE";
    index.push_back(path);
    files.push_back({std::move(path), std::move(table.cube)});
  }
  const std::string listing = index.dump();
  files.push_back({"resources/basic/luts.json", Bytes(listing.begin(), listing.end())});
  return files;
}

}  // namespace qv::seeds
