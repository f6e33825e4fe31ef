#pragma once
// Handles the page holds on shell objects (images, menus, tray icons) until it
// releases them.
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "shell/gtk_internal.hpp"

namespace quillavent_shell {

struct MenuNode;
struct TrayIcon;

using Resource = std::variant<std::shared_ptr<GdkPixbuf>, std::shared_ptr<MenuNode>, std::shared_ptr<TrayIcon>>;

class ResourceTable {
 public:
  int add(Resource r) {
    std::lock_guard lock(mutex_);
    const int id = next_++;
    items_.emplace(id, std::move(r));
    return id;
  }
  template <class T>
  std::shared_ptr<T> get(int id) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return nullptr;
    auto* p = std::get_if<std::shared_ptr<T>>(&it->second);
    return p ? *p : nullptr;
  }
  bool close(int id) {
    std::lock_guard lock(mutex_);
    return items_.erase(id) > 0;
  }
  template <class F>
  void each(F f) {
    std::lock_guard lock(mutex_);
    for (auto& [id, r] : items_) f(id, r);
  }

 private:
  std::mutex mutex_;
  int next_ = 1;
  std::map<int, Resource> items_;
};

ResourceTable& resources();

inline std::shared_ptr<GdkPixbuf> share_pixbuf(GdkPixbuf* p) {
  return std::shared_ptr<GdkPixbuf>(p, [](GdkPixbuf* q) { if (q) g_object_unref(q); });
}

bool handle_menu_service(App& app, std::string_view op, Invocation& call);
bool handle_tray_service(App& app, std::string_view op, Invocation& call);

}  // namespace quillavent_shell
