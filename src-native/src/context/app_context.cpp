#include "context/app_context.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace quillavent_context {
namespace {

std::uint64_t parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t v = 0;
  if (part.empty() || (part.size() > 1 && part.front() == '0'))
    throw std::invalid_argument("invalid semantic version: " + std::string(whole));
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  if (ec != std::errc{} || end != part.data() + part.size())
    throw std::invalid_argument("invalid semantic version: " + std::string(whole));
  return v;
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (v.build.empty()) throw std::invalid_argument("invalid semantic version: " + std::string(text));
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (v.pre_release.empty()) throw std::invalid_argument("invalid semantic version: " + std::string(text));
  }
  const auto d1 = core.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) throw std::invalid_argument("invalid semantic version: " + std::string(text));
  v.major = parse_number(core.substr(0, d1), text);
  v.minor = parse_number(core.substr(d1 + 1, d2 - d1 - 1), text);
  v.patch = parse_number(core.substr(d2 + 1), text);
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

bool Capability::grants_operation(std::string_view service, std::string_view operation) const {
  for (const Grant& g : grants)
    if (g.service == service && g.operation == operation) return true;
  return false;
}

std::vector<ScopeEntry> Capability::allowed_scope(std::string_view service, std::string_view operation) const {
  std::vector<ScopeEntry> out;
  for (const Grant& g : grants) {
    if (g.service != service || g.operation != operation || g.scope == 0) continue;
    for (const Scope& s : scopes)
      if (s.number == g.scope) out.insert(out.end(), s.allow.begin(), s.allow.end());
  }
  return out;
}

std::size_t Capability::operation_count() const {
  std::set<std::pair<std::string, std::string>> ops;
  for (const Grant& g : grants) ops.emplace(g.service, g.operation);
  return ops.size();
}

AppContext build_context(AssetTable table) { return build_context(std::move(table), generated_config()); }

AppContext build_context(AssetTable table, const GeneratedConfig& g) {
  Configuration config;
  config.product_name = g.product_name;
  config.version = g.version;
  config.identifier = g.identifier;
  config.windows.assign(g.windows.begin(), g.windows.end());
  if (!g.content_security_policy.empty()) config.content_security_policy = std::string(g.content_security_policy);
  config.freeze_prototype = g.freeze_prototype;
  config.local_file_protocol = g.local_file_protocol;
  config.web_root = g.web_root;
  for (std::string_view icon : g.icons) config.icons.emplace_back(icon);

  PackageInfo package{std::string(g.package_name), SemVer::parse(g.version), std::string(g.authors),
                      std::string(g.description), std::string(g.internal_name)};

  Capability capability;
  capability.window = g.capability_window;
  capability.local_only = g.capability_content == "local";
  for (const GrantRecord& r : g.grants)
    capability.grants.push_back({std::string(r.service), std::string(r.operation), r.scope});
  for (const ScopePatternRecord& p : g.scope_patterns) {
    auto it = std::find_if(capability.scopes.begin(), capability.scopes.end(),
                           [&](const Capability::Scope& s) { return s.number == p.scope; });
    if (it == capability.scopes.end()) {
      capability.scopes.push_back({p.scope, {}, {}});
      it = std::prev(capability.scopes.end());
    }
    (p.allow ? it->allow : it->deny).push_back({std::string(p.path)});
  }

  Icon icon{g.icon_width, g.icon_height, std::vector<std::uint8_t>(g.icon_rgba.begin(), g.icon_rgba.end())};

  std::vector<std::string> scripts;
  if (g.global_bridge)
    for (std::string_view s : g.bridge_scripts) scripts.emplace_back(s);

  return AppContext{std::move(config),          AssetProvider(std::move(table)), std::move(icon),
                    std::move(package),         std::string(g.messaging_pattern), std::move(capability),
                    std::move(scripts)};
}

namespace {

// HOME, or the account's own entry when HOME is unset: a relative data folder
// would put the user's settings wherever the program happened to start.
std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

}  // namespace

std::filesystem::path app_data_dir(std::string_view identifier) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // A relative XDG_DATA_HOME counts as unset, as the base-directory rules ask.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    base = home_folder() / ".local" / "share";
  }
  return base / identifier;
}

}  // namespace quillavent_context
