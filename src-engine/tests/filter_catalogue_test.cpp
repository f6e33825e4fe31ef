#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/filter_defs.hpp"
#include "psd/descriptor_codec.hpp"

namespace qv {
namespace {

using filters::create_filter_descriptor;

// The descriptor's parameters as "key:tag" in order, the class left out.
std::string signature(const Json& descriptor) {
  std::string out;
  for (const auto& [key, value] : descriptor.items()) {
    if (key == "classID") continue;
    if (!out.empty()) out += ' ';
    out += key + ':' + value.value("t", std::string("?"));
  }
  return out;
}

struct Defaults {
  const char* id;
  const char* class_id;
  const char* signature;
};

// Every filter of the Filter menu that opens a parameter editor, and every
// adjustment key but Invert.
const std::vector<Defaults> kParameterised{
    {"lightFilterGradient", "lightFilterGradient", "Amnt:UntF Invr:bool"},
    {"boxblur", "boxblur", "Rds:UntF"},
    {"GsnB", "GsnB", "Rds:UntF"},
    {"Bokh", "Bokh", "BkDi:enum BkDp:long BkDs:bool BkIs:enum BkIb:doub BkIc:long BkIr:long BkSb:doub BkSt:long BkNa:long "
                     "BkNt:enum BkNm:bool"},
    {"MtnB", "MtnB", "Angl:long Dstn:UntF"},
    {"RdlB", "RdlB", "Amnt:long BlrM:enum BlrQ:enum"},
    {"surfaceBlur", "surfaceBlur", "Rds:UntF Thsh:long"},
    {"Dspl", "Dspl", "HrzS:long VrtS:long DspM:enum UndA:enum"},
    {"Pnch", "Pnch", "Amnt:long"},
    {"Plr ", "Plr", "Cnvr:enum"},
    {"Rple", "Rple", "Amnt:long RplS:enum"},
    {"Shr ", "Shr", "UndA:enum"},
    {"Sphr", "Sphr", "Amnt:long SphM:enum"},
    {"Twrl", "Twrl", "Angl:long"},
    {"Wave", "Wave", "Wvtp:enum NmbG:long WLMn:long WLMx:long AmMn:long AmMx:long SclH:long SclV:long UndA:enum"},
    {"AdNs", "AdNs", "Dstr:enum Nose:UntF Mnch:bool"},
    {"DstS", "DstS", "Rds:long Thsh:long"},
    {"Mdn ", "Mdn", "Rds:UntF"},
    {"ClrH", "ClrH", "Rds:long Ang1:long Ang2:long Ang3:long Ang4:long"},
    {"Crst", "Crst", "ClSz:long"},
    {"Mztn", "Mztn", "MztT:enum"},
    {"Msc ", "Msc", "ClSz:UntF"},
    {"Pntl", "Pntl", "ClSz:long"},
    {"Clds", "Clds", "FlRs:long"},
    {"DfrC", "DfrC", "FlRs:long"},
    {"LnsF", "LnsF", "Brgh:long Lns:enum"},
    {"smartSharpen", "smartSharpen", "Amnt:UntF Rds:UntF noiseReduction:UntF blur:enum"},
    {"UnsM", "UnsM", "Amnt:UntF Rds:UntF Thsh:long"},
    {"Dfs ", "Dfs", "Md:enum"},
    {"Embs", "Embs", "Angl:long Hght:long Amnt:long"},
    {"oilPaint", "oilPaint", "stylization:doub cleanliness:doub brushScale:doub microBrush:doub lightingOn:bool LghD:long "
                             "specularity:doub"},
    {"TrcC", "TrcC", "Lvl:long Edg:enum"},
    {"Wnd ", "Wnd", "WndM:enum Drct:enum"},
    {"HghP", "HghP", "Rds:UntF"},
    {"Mxm ", "Mxm", "Rds:UntF"},
    {"Mnm ", "Mnm", "Rds:UntF"},
    {"Ofst", "Ofst", "Hrzn:long Vrtc:long Fl:enum"},
    {"brit", "BrgC", "Brgh:long Cntr:long useLegacy:bool"},
    {"levl", "Lvls", "Adjs:VlLs"},
    {"curv", "Crvs", "Adjs:VlLs"},
    {"expA", "Exps", "Exps:doub Ofst:doub gammaCorrection:doub"},
    {"vibA", "vibrance", "vibrance:long Strt:long"},
    {"hue2", "HStr", "Clrz:bool Adjs:VlLs"},
    {"blnc", "ClrB", "ShdL:VlLs MdtL:VlLs HghL:VlLs PrsL:bool"},
    {"blwh", "BanW", "Rd:long Yllw:long Grn:long Cyn:long Bl:long Mgnt:long useTint:bool tintColor:Objc"},
    {"phfl", "photoFilter", "Clr:Objc Dnst:long PrsL:bool"},
    {"mixr", "ChnM", "Mnch:bool Rd:Objc Grn:Objc Bl:Objc"},
    {"clrL", "colorLookup", "lookupType:enum Dthr:bool"},
    {"post", "Pstr", "Lvls:long"},
    {"thrs", "Thrs", "Lvl:long"},
    {"grdm", "GdMp", "Grad:Objc Rvrs:bool Dthr:bool"},
    {"selc", "SlcC", "Mthd:enum"},
    {"rplc", "rplc", "Fzns:long H:long Strt:long Lght:long"},
};

TEST(FilterCatalogue, EveryParameterisedIdAnswersItsClassAndTypedParameters) {
  for (const Defaults& row : kParameterised) {
    SCOPED_TRACE(row.id);
    const auto descriptor = create_filter_descriptor(row.id);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->begin().key(), "classID");
    EXPECT_EQ((*descriptor)["classID"], row.class_id);
    EXPECT_EQ(signature(*descriptor), row.signature);
  }
}

// Written as descriptor bytes and read back, every default is unchanged: its
// values have the shapes their tags ask for, and its keys are in read form.
TEST(FilterCatalogue, EveryDefaultSurvivesTheDescriptorCodec) {
  for (const Defaults& row : kParameterised) {
    SCOPED_TRACE(row.id);
    const Json descriptor = *create_filter_descriptor(row.id);
    const Bytes bytes = psd::descriptor_bytes(descriptor);
    EXPECT_EQ(psd::parse_descriptor(bytes, 0).descriptor, descriptor);
  }
}

TEST(FilterCatalogue, FiltersWithoutParametersAndUnknownIdsAnswerNothing) {
  const char* none[] = {"Avrg", "Blr ", "BlrM", "Dspc", "Frgm", "Shrp", "ShrE", "ShrM", "FndE", "Slrz",
                        "GEfc", "cameraRaw", "LnCr", "LqFy", "nvrt"};
  for (const char* id : none) EXPECT_FALSE(create_filter_descriptor(id)) << id;
  // Ids are matched exactly: trailing blanks belong to them, and case counts.
  const char* unknown[] = {"", "Zzzz", "unsm", "UnsM ", "Mdn", "Gsnb", "Lvls", "BrgC"};
  for (const char* id : unknown) EXPECT_FALSE(create_filter_descriptor(id)) << '"' << id << '"';
}

TEST(FilterCatalogue, UnsharpMaskIsExactlyItsKnownDefault) {
  const Json expected = Json::parse(R"({"classID": "UnsM",
    "Amnt": {"t": "UntF", "v": {"type": "#Prc", "val": 142}},
    "Rds": {"t": "UntF", "v": {"type": "#Pxl", "val": 4.5}},
    "Thsh": {"t": "long", "v": 0}})");
  // Ordered objects compare their keys in order too.
  EXPECT_EQ(*create_filter_descriptor("UnsM"), expected);
}

TEST(FilterCatalogue, AdjustmentListsStartAtTheIdentity) {
  const Json levels = *create_filter_descriptor("levl");
  const Json& level = levels["Adjs"]["v"].at(0)["v"];
  EXPECT_EQ(levels["Adjs"]["v"].size(), 1u);
  EXPECT_EQ(level["classID"], "LvlA");
  EXPECT_EQ(level["Chnl"]["v"].at(0)["v"]["enum"], "Cmps");
  EXPECT_EQ(level["Inpt"]["v"], Json::parse(R"([{"t": "long", "v": 0}, {"t": "long", "v": 255}])"));
  EXPECT_EQ(level["Otpt"], level["Inpt"]);
  EXPECT_EQ(level["Gmm"]["v"], 1.0);

  const Json curves = *create_filter_descriptor("curv");
  const Json& points = curves["Adjs"]["v"].at(0)["v"]["Crv"]["v"];
  ASSERT_EQ(points.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(points[i]["v"]["Hrzn"]["v"], 255.0 * static_cast<double>(i));
    EXPECT_EQ(points[i]["v"]["Vrtc"]["v"], points[i]["v"]["Hrzn"]["v"]);
  }

  EXPECT_EQ((*create_filter_descriptor("post"))["Lvls"]["v"], 4);
  EXPECT_EQ((*create_filter_descriptor("thrs"))["Lvl"]["v"], 128);
  EXPECT_EQ((*create_filter_descriptor("expA"))["gammaCorrection"]["v"], 1.0);
  const Json gradient = (*create_filter_descriptor("grdm"))["Grad"]["v"];
  EXPECT_EQ(gradient["Clrs"]["v"].size(), 2u);
  EXPECT_EQ(gradient["Clrs"]["v"].at(1)["v"]["Lctn"]["v"], gradient["Intr"]["v"]);
}

TEST(FilterCatalogue, EachCallAnswersAFreshDescriptor) {
  Json first = *create_filter_descriptor("GsnB");
  first["Rds"]["v"]["val"] = 40;
  EXPECT_EQ((*create_filter_descriptor("GsnB"))["Rds"]["v"]["val"], 1.0);
}

}  // namespace
}  // namespace qv
