// Build step: turns the web root into the asset blob the executable embeds.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "asset_table_builder.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_assets <web root> <output blob>\n";
    return 2;
  }
  try {
    const auto files = quillavent_tools::collect_web_root(argv[1]);
    const auto blob = quillavent_tools::build_asset_blob(files);
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) throw std::runtime_error("cannot rename to output");
  } catch (const std::exception& e) {
    std::cerr << "gen_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
