// Writes the RGB-to-RGB device links the colour-lookup tests read, every one
// made by Little CMS: two from colour transforms between matrix-shaper
// profiles, three assembled stage by stage so that each kind of A-to-B table
// and each element it may hold occurs. Usage: make_device_links <folder>.
// Little CMS stamps its profiles with the time they were made, so a new run
// gives new bytes; the fixtures are what one run wrote.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool save(cmsHPROFILE profile, const std::string& path) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size)) return false;
  std::vector<unsigned char> bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

void describe(cmsHPROFILE profile, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

// A wide-gamut display: its own primaries, a D65 white and a plain gamma.
cmsHPROFILE wide_display(double gamma) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1}, {0.1152, 0.8264, 1}, {0.1566, 0.0177, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return p;
}

// The device link of sRGB to the wide display, through a transform of the
// given pixel format and flags.
bool transform_link(const std::string& path, double version, cmsUInt32Number format, cmsUInt32Number flags,
                    double gamma, const char* text) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE wide = wide_display(gamma);
  cmsHTRANSFORM xform = cmsCreateTransform(srgb, format, wide, format, INTENT_PERCEPTUAL, flags);
  cmsHPROFILE link = xform ? cmsTransform2DeviceLink(xform, version, flags) : nullptr;
  if (link) describe(link, text);
  const bool ok = link && save(link, path);
  if (link) cmsCloseProfile(link);
  if (xform) cmsDeleteTransform(xform);
  cmsCloseProfile(wide);
  cmsCloseProfile(srgb);
  return ok;
}

cmsToneCurve* tabulated(cmsUInt32Number n, double (*f)(double)) {
  std::vector<cmsUInt16Number> v(n);
  for (cmsUInt32Number i = 0; i < n; ++i) v[i] = static_cast<cmsUInt16Number>(std::lround(f(i / (n - 1.0)) * 65535));
  return cmsBuildTabulatedToneCurve16(nullptr, n, v.data());
}

cmsStage* curve_set(cmsToneCurve* a, cmsToneCurve* b, cmsToneCurve* c) {
  cmsToneCurve* curves[3] = {a, b, c};
  cmsStage* stage = cmsStageAllocToneCurves(nullptr, 3, curves);
  cmsFreeToneCurve(a);
  cmsFreeToneCurve(b);
  cmsFreeToneCurve(c);
  return stage;
}

cmsToneCurve* parametric(int type, std::initializer_list<double> params) {
  return cmsBuildParametricToneCurve(nullptr, type, std::vector<double>(params).data());
}

// A look that bends each channel and mixes them, so the colour table between
// its points matters.
int look(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
  const double o[3] = {0.75 * r + 0.25 * g * g, std::sqrt(0.6 * g + 0.4 * b), 0.15 + 0.7 * b * (1 - 0.3 * r)};
  for (int c = 0; c < 3; ++c) out[c] = static_cast<cmsUInt16Number>(std::lround(std::fmin(1, std::fmax(0, o[c])) * 65535));
  return 1;
}

cmsStage* colour_table(cmsUInt32Number points) {
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, points, 3, 3, nullptr);
  cmsStageSampleCLut16bit(clut, look, nullptr, 0);
  return clut;
}

bool pipeline_link(const std::string& path, double version, cmsPipeline* lut, const char* text) {
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, version);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigRgbData);
  describe(link, text);
  const bool ok = cmsWriteTag(link, cmsSigAToB0Tag, lut) && save(link, path);
  cmsCloseProfile(link);
  cmsPipelineFree(lut);
  return ok;
}

double ease(double x) { return x * x * (3 - 2 * x); }
double lift(double x) { return 0.1 + 0.85 * std::pow(x, 0.9); }
double root(double x) { return std::sqrt(x); }
double square(double x) { return x * x; }

// Every element of an "mAB " table: A curves, colour table, M curves, a
// matrix with offsets, B curves; parametric, gamma and sampled curves.
cmsPipeline* full_mab() {
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(lut, cmsAT_END,
                         curve_set(parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}),
                                   cmsBuildGamma(nullptr, 0.8), tabulated(256, ease)));
  cmsPipelineInsertStage(lut, cmsAT_END, colour_table(11));
  cmsPipelineInsertStage(lut, cmsAT_END,
                         curve_set(cmsBuildGamma(nullptr, 1.2), parametric(2, {1.5, 0.9, 0.1}), tabulated(1024, lift)));
  const double m[9] = {0.8, 0.15, 0.05, 0.1, 0.75, 0.1, 0.02, 0.08, 0.85};
  const double offset[3] = {0.02, 0.03, 0.05};
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, m, offset));
  cmsPipelineInsertStage(lut, cmsAT_END,
                         curve_set(parametric(5, {1 / 2.2, 1.0, 0.0, 0.9, 0.01, 0.02, 0.0}), tabulated(4096, root),
                                   parametric(3, {0.7, 0.95, 0.05, 0.02})));
  return lut;
}

// An "mft2" table: a matrix, input curves, a colour table, output curves.
cmsPipeline* lut16() {
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
  const double m[9] = {0.9, 0.1, 0.0, 0.05, 0.9, 0.05, 0.0, 0.2, 0.8};
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, m, nullptr));
  cmsPipelineInsertStage(lut, cmsAT_END, curve_set(tabulated(1024, square), tabulated(1024, ease), tabulated(1024, root)));
  cmsPipelineInsertStage(lut, cmsAT_END, colour_table(17));
  cmsPipelineInsertStage(lut, cmsAT_END, curve_set(tabulated(4096, root), tabulated(4096, lift), tabulated(4096, ease)));
  return lut;
}

// An "mft1" table: 8-bit curves of 256 entries around an 8-bit colour table.
cmsPipeline* lut8() {
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(lut, cmsAT_END, curve_set(tabulated(256, ease), tabulated(256, root), tabulated(256, lift)));
  cmsPipelineInsertStage(lut, cmsAT_END, colour_table(9));
  cmsPipelineInsertStage(lut, cmsAT_END, curve_set(tabulated(256, square), tabulated(256, ease), tabulated(256, root)));
  cmsPipelineSetSaveAs8bitsFlag(lut, TRUE);
  return lut;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_device_links <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok =
      transform_link(dir + "/srgb-to-wide-v4.icc", 4.3, TYPE_RGB_8, 0, 1.8, "sRGB to a wide display, 8-bit") &&
      transform_link(dir + "/srgb-to-wide-v2.icc", 2.1, TYPE_RGB_16,
                     cmsFLAGS_CLUT_PRE_LINEARIZATION | cmsFLAGS_CLUT_POST_LINEARIZATION | cmsFLAGS_GRIDPOINTS(17), 2.6,
                     "sRGB to a wide display, 16-bit") &&
      pipeline_link(dir + "/every-element-v4.icc", 4.3, full_mab(), "A curves, colour table, M curves, matrix, B curves") &&
      pipeline_link(dir + "/matrix-lut16-v2.icc", 2.1, lut16(), "matrix, curves, colour table, curves (16-bit)") &&
      pipeline_link(dir + "/lut8-v2.icc", 2.1, lut8(), "curves, colour table, curves (8-bit)");
  if (!ok) std::fprintf(stderr, "make_device_links: Little CMS could not write a link\n");
  return ok ? 0 : 1;
}
