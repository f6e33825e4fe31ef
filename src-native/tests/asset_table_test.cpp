#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "asset_table_builder.hpp"
#include "context/asset_table.hpp"
#include "context/content_type.hpp"
#include "context/siphash.hpp"
#include "shell/asset_serving.hpp"

using namespace quillavent_context;
using quillavent_tools::AssetFile;
using quillavent_tools::build_asset_blob;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::uint8_t> vec(std::string_view s) { return {s.begin(), s.end()}; }

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

struct Table {
  std::vector<std::uint8_t> blob;
  AssetTable table;
};

Table make_table(const std::vector<AssetFile>& files) {
  Table t{build_asset_blob(files), {}};
  auto parsed = AssetTable::from_blob(t.blob);
  EXPECT_TRUE(parsed.has_value());
  t.table = std::move(*parsed);
  return t;
}

}  // namespace

// Published SipHash-2-4 vectors (key 00..0f) check the shared round function;
// the table's own SipHash-1-3 is then checked through the buckets its shipped
// key gives.
TEST(SipHash, MatchesPublishedVectorsAndTheTableBuckets) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  std::vector<std::uint8_t> msg;
  EXPECT_EQ((siphash64<2, 4>(k0, k1, msg)), 0x726fdb47dd0e0e31ULL);
  for (std::uint8_t i = 0; i < 15; ++i) msg.push_back(i);
  EXPECT_EQ((siphash64<2, 4>(k0, k1, msg)), 0xa129ca6149be45e5ULL);

  const std::uint64_t shipped = 0xE207DE9EB6020399ULL;
  EXPECT_EQ(index_hashes(shipped, "/index.html").g % 487, 415u);
  EXPECT_EQ(index_hashes(shipped, "/main.js").g % 487, 300u);
  // The second half differs from the first: the 128-bit form really runs twice.
  const Hash128 h = siphash13_128(0, shipped, bytes_of("/index.html"));
  EXPECT_NE(h.h1, h.h2);
}

TEST(AssetTable, EveryKeySitsAtItsOwnIndexAndNearMissesMiss) {
  std::vector<AssetFile> files;
  for (int i = 0; i < 700; ++i)
    files.push_back({"/dir" + std::to_string(i % 13) + "/file" + std::to_string(i) + ".js", vec("x" + std::to_string(i))});
  files.push_back({"/index.html", vec("<!DOCTYPE html><p>hi</p>")});
  files.push_back({"/empty.txt", {}});
  Table t = make_table(files);
  ASSERT_EQ(t.table.size(), files.size());
  EXPECT_EQ(t.table.bucket_count(), (files.size() + 4) / 5);
  for (const AssetFile& f : files) {
    const auto index = t.table.find(f.key);
    ASSERT_TRUE(index) << f.key;
    EXPECT_EQ(t.table.record(*index).key, f.key);
    EXPECT_EQ(t.table.get(f.key), f.bytes) << f.key;
  }
  for (std::string_view miss : {"/INDEX.html", "/index.htm", "/index.html ", "index.html", "/dir1/file1.JS", ""})
    EXPECT_FALSE(t.table.find(miss)) << miss;
}

TEST(AssetTable, EmptyFilesAreOneByteStreamsAndScriptsGetHashes) {
  Table t = make_table({{"/a.js", {}}, {"/b.mjs", vec("x\r\ny")}, {"/c.css", vec("p{}")}});
  const auto empty = t.table.find("/a.js");
  ASSERT_TRUE(empty);
  EXPECT_EQ(t.table.record(*empty).compressed.size(), 1u);
  EXPECT_EQ(t.table.get("/a.js"), std::vector<std::uint8_t>{});
  // One entry per script; CRLF counts as LF, so "x\r\ny" hashes as "x\ny".
  ASSERT_EQ(t.table.script_hashes().size(), 2u);
  EXPECT_EQ(quillavent_tools::script_hash_source(vec("x\r\ny")), quillavent_tools::script_hash_source(vec("x\ny")));
  const std::string empty_hash = quillavent_tools::script_hash_source({});
  EXPECT_EQ(empty_hash, "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(empty_hash.size(), 53u);
}

TEST(AssetTable, TheWebRootIsPackedWithoutNodesPackageFile) {
  char pattern[] = "/tmp/qv-web-root-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "core");
  for (const char* name : {"index.html", "package.json", "core/a.js", "core/package.json"}) std::ofstream(root / name) << name;
  std::vector<std::string> keys;
  for (const AssetFile& f : quillavent_tools::collect_web_root(root)) keys.push_back(f.key);
  std::filesystem::remove_all(root);
  // Only the top one: a file of that name further down is the page's own.
  EXPECT_EQ(keys, (std::vector<std::string>{"/core/a.js", "/core/package.json", "/index.html"}));
}

TEST(Brotli, RoundTripsAndRejectsDamagedStreams) {
  std::string big;
  for (int i = 0; i < 50000; ++i) big += static_cast<char>((i * 7919) % 251);
  for (const std::string& original : {std::string(), std::string("a"), std::string(9000, 'z'), big}) {
    Table t = make_table({{"/f", vec(original)}});
    const auto packed = t.table.record(0).compressed;
    EXPECT_EQ(brotli_decompress(packed), vec(original));
    if (packed.size() > 1) EXPECT_FALSE(brotli_decompress(packed.first(packed.size() - 1))) << "truncated";
  }
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decompress(garbage));
  EXPECT_FALSE(brotli_decompress({}));
}

TEST(AssetTable, RejectsBlobsWithOffsetsOutsideThemselves) {
  auto blob = build_asset_blob({{"/index.html", vec("<html>")}});
  EXPECT_TRUE(AssetTable::from_blob(blob));
  EXPECT_FALSE(AssetTable::from_blob(std::span(blob).first(blob.size() - 1)));
  blob[0] = 'X';
  EXPECT_FALSE(AssetTable::from_blob(blob));
}

TEST(ContentType, ExtensionTableAndSniffing) {
  struct Case {
    std::string path;
    std::string body;
    std::string type;
  };
  const Case cases[] = {
      {"style/all.css", "body{}", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"t.csv", "a,b", "text/csv"},
      {"i.ico", "x", "image/vnd.microsoft.icon"},
      {"m.js", "export {}", "text/javascript"},
      {"m.mjs", "export {}", "text/javascript"},
      {"d.json", "{}", "application/json"},
      {"d.jsonld", "{}", "application/ld+json"},
      {"v.mp4", "x", "video/mp4"},
      {"b.bin", "x", "application/octet-stream"},
      {"r.rtf", "x", "application/rtf"},
      {"n.txt", "plain words", "text/plain"},
      {"no-extension", "plain", "text/html"},
      {"x.unknown", "plain", "text/html"},
      // Content before name, except for SVG.
      {"engine.dat", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"missing.js", "<!DOCTYPE html><html>", "text/html"},
      {"pic.bin", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"i.svg", "<?xml version=\"1.0\"?><html>", "image/svg+xml"},
      {"f.woff2", "wOF2....", "font/woff2"},
      {"run.txt", "#!/bin/sh\necho", "application/x-sh"},
      {"data.json", "BMx", "application/json"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.path, bytes_of(c.body)), c.type) << c.path;
}

TEST(AssetServing, RequestPathsFallbacksAndErrors) {
  Table t = make_table({
      {"/index.html", vec("<!DOCTYPE html><title>Q</title>")},
      {"/main.js", vec("console.log(1)")},
      {"/about.html", vec("<html>about")},
      {"/core/i18n/index.html", vec("<html>i18n")},
      {"/assets/a b.txt", vec("spaced")},
      {"/wasm/engine.wasm", vec(std::string("\0asm\1\0\0\0", 8))},
      {"/empty.js", {}},
  });
  struct Case {
    std::string uri;
    std::string body;
    std::string type;
  };
  const Case cases[] = {
      {"quillavent://localhost/", "<!DOCTYPE html><title>Q</title>", "text/html"},
      {"quillavent://localhost", "<!DOCTYPE html><title>Q</title>", "text/html"},
      {"quillavent://localhost/main.js?x=1#y", "console.log(1)", "text/javascript"},
      {"quillavent://localhost/missing.js", "<!DOCTYPE html><title>Q</title>", "text/html"},
      {"quillavent://localhost/about", "<html>about", "text/html"},
      {"quillavent://localhost/core/i18n/", "<html>i18n", "text/html"},
      {"quillavent://localhost/core/", "<!DOCTYPE html><title>Q</title>", "text/html"},
      {"quillavent://localhost/assets/a%20b.txt", "spaced", "text/plain"},
      {"quillavent://localhost/MAIN.js", "<!DOCTYPE html><title>Q</title>", "text/html"},
      {"quillavent://localhost/wasm/engine.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"quillavent://localhost/empty.js", "", "text/javascript"},
  };
  for (const Case& c : cases) {
    const auto r = quillavent_shell::serve_asset(t.table, c.uri);
    EXPECT_EQ(r.status, 200) << c.uri;
    EXPECT_EQ(text(r.body), c.body) << c.uri;
    EXPECT_EQ(r.content_type, c.type) << c.uri;
  }
  EXPECT_EQ(quillavent_shell::request_path("quillavent://localhost/%E9x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(quillavent_shell::request_path("quillavent://localhost/a%zzb"), "a%zzb");

  Table bare = make_table({{"/main.js", vec("1")}});
  const auto missing = quillavent_shell::serve_asset(bare.table, "quillavent://localhost/nothing");
  EXPECT_EQ(missing.status, 500);
  EXPECT_NE(text(missing.body).find("/nothing"), std::string::npos);
}
