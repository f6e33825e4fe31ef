// Hostile input at the host's edges: malformed arguments on every channel
// route, files that are no regular file, saves that cannot replace the old file
// safely, and a settings file that cannot be read.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "lib/dialogs.hpp"
#include "lib/file_commands.hpp"
#include "shell/call_args.hpp"
#include "shell/channel.hpp"
#include "shell/services.hpp"
#include "test_app.hpp"

using quillavent_shell::Bytes;
using quillavent_shell::Invocation;
using quillavent_shell::Json;
namespace fs = std::filesystem;

namespace {

// A fresh data home for the stores and plugins, and a scratch folder.
class Hostile : public ::testing::Test {
 protected:
  // The folder name carries the process id, so test processes running at once never share a root;
  // remove_all clears whatever an earlier run left behind before it could tear down.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qv-hostile-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "scratch");
    // XDG_DATA_HOME is set before TestApp is built, so the stores the app writes land under
    // root_/data, where data_file looks for them.
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    t_ = std::make_unique<TestApp>();
  }
  void TearDown() override {
    // The app goes first, while its data folder still exists; only then is the whole tree removed.
    t_.reset();
    fs::remove_all(root_);
  }

  // One call through the channel, as the main window's own page makes it.
  Answer route(const std::string& name, Invocation::Payload payload) {
    // The Invocation lives in an inner scope so it is destroyed before the wait: an operation that
    // never answers is answered when its call is dropped, and without the scope the wait below
    // would never end for such a call.
    auto answer = std::make_shared<Answer>();
    {
      Invocation call(name, std::move(payload), {}, std::make_shared<CollectingReply>(answer));
      // Origin, page URL and window label, all as the main window's own page would send them.
      const quillavent_shell::CallerInfo caller{"quillavent://localhost", "quillavent://localhost/index.html", "main"};
      quillavent_shell::route_call(*t_->app, caller, call);
    }
    // The answer may come from another thread after route_call returns, so this waits on the mutex
    // and condition variable shared by every CollectingReply until this one answer is done.
    std::unique_lock lock(CollectingReply::mutex());
    CollectingReply::cv().wait(lock, [&] { return answer->done; });
    return *answer;
  }
  fs::path scratch(const std::string& name) const { return root_ / "scratch" / name; }
  // A local socket bound at the path, or -1; the caller closes it.
  static int bound_socket(const fs::path& p) {
    // addr{} zeroes the address, and copying at most sizeof sun_path - 1 bytes keeps its last byte
    // as the terminator.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
    ::close(s);
    return -1;
  }
  // data_file("") ends in a separator, so its parent_path is the app's store folder itself.
  fs::path data_file(const std::string& name) const { return root_ / "data" / "app.quillavent" / name; }
  // Reads the file as raw bytes, with no newline translation; the comparisons against old_ and
  // body_ depend on that.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The per-process root: data, scratch and, for SafeSaves, the test disk all sit under it, and
  // TearDown removes it whole.
  fs::path root_;
  // Tests replace this with a new TestApp when they need an app that has not yet read the settings
  // file.
  std::unique_ptr<TestApp> t_;
};

// Builds the exact text the channel gives for a refused plugin argument; op is "service|operation"
// and key may be dotted, so refusal("dialog|open", "options.multiple", r) gives "invalid args
// `options.multiple` for command `plugin:dialog|open`: " followed by r.
std::string refusal(const std::string& op, const std::string& key, const std::string& reason) {
  return "invalid args `" + key + "` for command `plugin:" + op + "`: " + reason;
}

}  // namespace

// Compares the (service, operation) pairs the capability grants with those that have argument
// specs. Equality means no granted operation goes unchecked and no spec exists for an operation
// nobody may call. The size check pins the count, so an operation dropped from both lists still
// fails.
TEST_F(Hostile, EveryGrantedOperationHasItsArgumentsChecked) {
  std::set<std::pair<std::string, std::string>> granted, checked;
  for (const auto& g : t_->app->context().capability.grants) granted.insert({g.service, g.operation});
  for (const auto& op : quillavent_shell::service_operations())
    checked.insert({std::string(op.service), std::string(op.operation)});
  EXPECT_EQ(granted.size(), 121u);
  EXPECT_EQ(checked, granted);
}

TEST_F(Hostile, MalformedServiceArgumentsAreRefusedBeforeTheOperationRuns) {
  // One expected refusal: the operation without its "plugin:" prefix, the arguments sent, and the
  // whole error text.
  struct Row {
    std::string op;
    Json args;
    std::string error;
  };
  // The calls that used to end the editor, and the limits of each kind.
  const Row rows[] = {
      {"clipboard|write_image", {{"width", "x"}, {"height", 1}, {"rgba", {0, 0, 0, 0}}},
       refusal("clipboard|write_image", "width",
               "invalid type: string \"x\", expected an image side of 1 to 536870911 pixels")},
      {"clipboard|write_image", {{"width", 1}, {"height", 1}, {"rgba", {"255", 0, 0, 0}}},
       refusal("clipboard|write_image", "rgba", "invalid type: string \"255\" at index 0, expected a byte (0 to 255)")},
      {"image|new", {{"width", 1}, {"height", 1}, {"rgba", {0, 0, 256, 0}}},
       refusal("image|new", "rgba", "invalid value: integer `256` at index 2, expected a byte (0 to 255)")},
      {"image|new", {{"width", -1}, {"height", 1}, {"rgba", Json::array()}},
       refusal("image|new", "width", "invalid value: integer `-1`, expected an image side of 1 to 536870911 pixels")},
      {"image|new", {{"width", 65536}, {"height", 65536}, {"rgba", {1, 2, 3, 4}}},
       refusal("image|new", "rgba", "invalid length 4, expected width x height x 4 = 17179869184 bytes")},
      {"image|size", {{"rid", "abc"}},
       refusal("image|size", "rid", "invalid type: string \"abc\", expected a handle (0 to 2147483647)")},
      {"image|rgba", {{"rid", 18446744073709551615u}},
       refusal("image|rgba", "rid", "invalid value: integer `18446744073709551615`, expected a handle (0 to 2147483647)")},
      {"dialog|open", {{"options", {{"multiple", "yes"}}}},
       refusal("dialog|open", "options.multiple", "invalid type: string \"yes\", expected a boolean")},
      {"dialog|save",
       {{"options", Json::object({{"filters", Json::array({Json{{"name", "PNG"}, {"extensions", {"png", 7}}}})}})}},
       refusal("dialog|save", "options.filters",
               "invalid type: integer `7` at index 1 for the extensions at index 0, expected a string")},
      {"dialog|save", {{"options", "Save"}}, refusal("dialog|save", "options", "invalid type: string \"Save\", expected a map")},
      {"window|monitor_from_point", {{"x", "a"}, {"y", 0}},
       refusal("window|monitor_from_point", "x",
               "invalid type: string \"a\", expected a number from -2147483648 to 2147483647")},
      {"window|monitor_from_point", {{"x", 1e300}, {"y", 0}},
       refusal("window|monitor_from_point", "x",
               "invalid value: floating point `1e+300`, expected a number from -2147483648 to 2147483647")},
      {"menu|insert", {{"rid", 1}, {"items", {1}}, {"position", 2147483648}},
       refusal("menu|insert", "position",
               "invalid value: integer `2147483648`, expected an integer from -2147483648 to 2147483647")},
      {"menu|set_enabled", {{"rid", 1}, {"enabled", nullptr}},
       refusal("menu|set_enabled", "enabled", "invalid type: null, expected a boolean")},
      {"tray|set_visible", {{"rid", 1}, {"visible", 1}}, refusal("tray|set_visible", "visible", "invalid type: integer `1`, expected a boolean")},
      {"store|load", {{"path", "settings.json"}, {"autoSave", "no"}},
       refusal("store|load", "autoSave", "invalid type: string \"no\", expected a boolean")},
      {"fs|read_text_file_lines_next", {{"id", 1.5}},
       refusal("fs|read_text_file_lines_next", "id", "invalid type: floating point `1.5`, expected a handle (0 to 2147483647)")},
      {"path|join", {{"paths", {"a", nullptr}}},
       refusal("path|join", "paths", "invalid type: null at index 1, expected a string")},
      {"opener|open_url", Json::array({"https://example.org"}),
       refusal("opener|open_url", "url", "command plugin:opener|open_url missing required key url")},
  };
  // The whole text must match. For the 65536 by 65536 image, the expected length is 65536 × 65536
  // × 4 = 17179869184, a number past 32 bits, reported against the 4 bytes sent. The opener row
  // sends an array where a map is expected, and the refusal is that the required key url is
  // missing.
  for (const Row& r : rows) EXPECT_EQ(route("plugin:" + r.op, r.args).error, r.error) << r.op;
  // A bytes payload sent to an operation that takes JSON keys is refused under its first required
  // key, path.
  EXPECT_EQ(route("plugin:fs|exists", Bytes{1, 2}).error,
            refusal("fs|exists", "path", "command plugin:fs|exists expected a value for key path but the IPC call used a bytes payload"));

  // Every operation with arguments, every way to get one wrong: the call is
  // refused naming that key, and nothing of the operation runs (most would
  // need a display this test does not have). Extra keys change nothing.
  const auto wrong_value = [](quillavent_shell::ArgKind kind) -> std::vector<Json> {
    using K = quillavent_shell::ArgKind;
    // For each argument kind, the values its check must reject; Any takes everything, so it has
    // none, and a required Any key is tried only by removing it.
    switch (kind) {
      // A number, an array and a boolean: every JSON type but a string.
      case K::Text: return {5, Json::array(), false};
      case K::Bool: return {"true", 0};
      // A numeric string, then one value on each side beyond the -2147483648 to 2147483647 range
      // the number refusals name.
      case K::Number: return {"1", -1e12, 1e40};
      // A fraction, a string, then -2^32 and the largest signed 64-bit value, both outside the
      // 32-bit range.
      case K::Integer: return {1.5, "2", -4294967296, 9223372036854775807};
      // Parsed page JSON holds non-negative integers as unsigned: those too.
      case K::Handle: return {-1, 4294967296, "3", Json::parse("4294967296")};
      // 0 and -5 fall below the smallest side of 1; 1 << 29 is 536870912, one above the 536870911
      // limit; the parsed 0 and 536870912 repeat the two bounds as unsigned values.
      case K::Extent: return {0, -5, 1 << 29, 2.5, Json::parse("0"), Json::parse("536870912")};
      // A string instead of an array, then elements at -1, 300, and a parsed unsigned 256, each
      // outside 0 to 255.
      case K::Bytes: return {"AAEC", Json::array({1, -1}), Json::array({300}), Json::parse("[1, 256]")};
      case K::Texts: return {"a", Json::array({1})};
      case K::Handles: return {3, Json::array({-2}), Json::array({"x"})};
      // A bare string, an array holding a string in place of a filter, and a filter whose name is
      // a number.
      case K::Filters: return {"png", Json::array({"png"}), Json::array({Json{{"name", 3}}})};
      case K::Object: return {"x", Json::array({1})};
      // Any accepts everything, so there is no wrong value to try.
      case K::Any: return {};
    }
    // Reached only for a kind the switch does not list, which gets no wrong values.
    return {};
  };
  // Counts each payload tried; every one must have been refused for the loop to continue without
  // failures.
  std::size_t refused = 0;
  for (const auto& op : quillavent_shell::service_operations()) {
    const std::string name = "plugin:" + std::string(op.service) + "|" + std::string(op.operation);
    // A payload that passes the check, to spoil one key at a time.
    Json good = Json::object();
    // Only required keys are filled, each with the plainest value of its kind: "x" for text, true
    // for a boolean, an empty array for the list kinds, and 1 for the rest.
    for (const auto& spec : *op.specs) {
      if (!spec.required) continue;
      using K = quillavent_shell::ArgKind;
      good[std::string(spec.key)] = spec.kind == K::Text ? Json("x") : spec.kind == K::Bool ? Json(true)
                                    : spec.kind == K::Texts || spec.kind == K::Handles || spec.kind == K::Bytes
                                        ? Json::array()
                                        : Json(1);
    }
    // An unknown key rides along on every payload; the refusal must still name the spoiled key,
    // never this one.
    good["unknownExtraKey"] = Json::array({1, "two"});
    for (const auto& spec : *op.specs) {
      const std::string key(spec.key);
      // A dotted key such as options.multiple is spoiled inside its parent map; if good lacks the
      // parent, operator[] creates it.
      const auto dot = key.find('.');
      std::vector<Json> payloads;
      for (const Json& v : wrong_value(spec.kind)) {
        Json p = good;
        if (dot == std::string::npos)
          p[key] = v;
        else
          p[key.substr(0, dot)][key.substr(dot + 1)] = v;
        payloads.push_back(std::move(p));
      }
      // A required key is also tried absent, on top of its wrong values.
      if (spec.required) {
        Json p = good;
        p.erase(key);
        payloads.push_back(std::move(p));
      }
      for (const Json& p : payloads) {
        const Answer a = route(name, p);
        // rfind(prefix, 0) == 0 tests for a prefix, so the error must begin with the refusal for
        // this very key; the payload and whatever came back are printed when it does not.
        EXPECT_EQ(a.error.rfind("invalid args `" + key + "` for command `" + name + "`: ", 0), 0u)
            << p.dump() << " -> " << (a.json ? a.json->dump() : a.error);
        ++refused;
      }
    }
  }
  // A floor on the count, so the test cannot pass with an empty list of operations or specs.
  EXPECT_GT(refused, 300u);
}

TEST_F(Hostile, WhateverAnOperationThrowsBecomesItsAnswer) {
  class Throwing final : public quillavent_shell::Service {
   public:
    std::string_view name() const override { return "store"; }
    void handle(quillavent_shell::App&, std::string_view op, Invocation& call) override {
      if (op == "keys") throw std::logic_error("broken invariant");
      if (op == "values") throw 42;
      if (op == "length") (void)call.args().at("path").get<int>();  // a JSON type error
    }
  };
  // A separate headless app holds this service plus a command handler, replacing the app that
  // route() reaches.
  quillavent_shell::Builder b;
  b.plugin(std::make_unique<Throwing>());
  // The handler throws for explode and returns false for every other command.
  b.invoke_handler([](quillavent_shell::App&, Invocation& call) {
    if (call.command() == "explode") throw std::runtime_error("out of cheese");
    return false;
  });
  b.headless();
  t_->app = b.build(quillavent_context::build_context(quillavent_context::AssetTable{}));
  const Json args{{"path", "settings.json"}};
  // A std::exception's message follows "failed: "; the thrown int carries no message, so its
  // answer ends at "failed".
  EXPECT_EQ(route("plugin:store|keys", args).error, "command plugin:store|keys failed: broken invariant");
  EXPECT_EQ(route("plugin:store|values", args).error, "command plugin:store|values failed");
  // Only the start of the JSON library's message is checked, since its full wording follows.
  EXPECT_EQ(route("plugin:store|length", args).error.rfind("command plugin:store|length failed: [json.exception.type_error", 0), 0u);
  EXPECT_EQ(route("explode", Json::object()).error, "command explode failed: out of cheese");
  // An operation that forgets to answer is answered when the call is dropped.
  EXPECT_EQ(route("plugin:store|clear", args).error, "the command ended without an answer");
}

// The task owns the call it captured. When the task throws, the runtime writes one line to stderr,
// the call is dropped and answered, and the test process keeps running.
TEST(TaskRuntime, AThrowingTaskAnswersItsCallAndEndsNothing) {
  quillavent_shell::TaskRuntime runtime;
  auto answer = std::make_shared<Answer>();
  Invocation call("open_files", Json::object(), {}, std::make_shared<CollectingReply>(answer));
  testing::internal::CaptureStderr();
  // The call is moved into the task, so the answer can only come from the call being destroyed
  // along with the task.
  runtime.spawn([call = std::move(call)]() { throw std::runtime_error("lost the dialog"); });
  std::unique_lock lock(CollectingReply::mutex());
  CollectingReply::cv().wait(lock, [&] { return answer->done; });
  // The lock is released before the checks, since the answer is already recorded.
  lock.unlock();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillavent: a task failed: lost the dialog\n");
  EXPECT_EQ(answer->error, "the command ended without an answer");
}

// Every host command gets a malformed payload and must answer: either the exact refusal, or its
// usual value for commands that take no arguments. The final check ties the rows to the full
// command list.
TEST_F(Hostile, EveryHostCommandAnswersMalformedArguments) {
  // The exact answer, or "" for a command that takes no arguments and so answers
  // its value whatever the payload.
  const std::string huge = "12345678901234567890123";
  struct Row {
    std::string command;
    Invocation::Payload payload;
    std::string error;
  };
  const auto args_error = [](const std::string& key, const std::string& command, const std::string& reason) {
    return "invalid args `" + key + "` for command `" + command + "`: " + reason;
  };
  // Keys of wrong types that commands without arguments must ignore.
  const Json junk{{"unknown", -1}, {"path", 1e300}, {"spec", Json::array()}};
  const Row rows[] = {
      {"open_files", Json{{"imagesOnly", "yes"}, {"extra", 1}},
       args_error("imagesOnly", "open_files", "invalid type: string \"yes\", expected a boolean")},
      {"pick_save_path", Json{{"defaultName", 18446744073709551615u}},
       args_error("defaultName", "pick_save_path", "invalid type: integer `18446744073709551615`, expected a string")},
      {"pick_save_path", Json{{"defaultName", "a.png"}, {"directoryKey", -1}},
       args_error("directoryKey", "pick_save_path", "invalid type: integer `-1`, expected a string")},
      {"confirm_dialog", Json{{"message", "m"}},
       args_error("title", "confirm_dialog", "command confirm_dialog missing required key title")},
      {"read_file_raw", Json{{"path", -1}, {"extra", true}},
       args_error("path", "read_file_raw", "invalid type: integer `-1`, expected a string")},
      {"read_file_bytes", Json{{"path", Json::parse(huge)}},
       args_error("path", "read_file_bytes", "invalid type: floating point `1.2345678901234568e+22`, expected a string")},
      {"read_file_base64", Json{{"path", {{"nested", "x"}}}},
       args_error("path", "read_file_base64", "invalid type: map, expected a string")},
      {"save_file", Json{{"path", "/tmp/x"}}, "missing X-Quillavent-Path header"},
      {"get_app_version", junk, ""},
      {"list_system_fonts", Bytes{0xff}, ""},
      {"take_pending_open_files", Json::array({1, 2}), ""},
      {"quillavent_exit_app", junk, ""},
      {"quillavent_install_native_menu", Json{{"spec", -3}},
       args_error("spec", "quillavent_install_native_menu", "invalid type: integer `-3`, expected struct NativeMenuInstallSpec at line 1 column 10")},
      {"quillavent_emit_menu_action", Bytes{1},
       args_error("payload", "quillavent_emit_menu_action",
                  "command quillavent_emit_menu_action expected a value for key payload but the IPC call used a bytes payload")},
      {"ensure_plugins_directory", junk, ""},
      {"discover_sidebar_plugins_command", junk, ""},
      {"read_plugin_file", Json{{"path", "/x"}, {"base64", "yes"}},
       args_error("base64", "read_plugin_file", "invalid type: string \"yes\", expected a boolean")},
      {"list_printers", junk, ""},
      {"submit_print_job", Json{{"copies", -1}}, "missing X-Quillavent-Print header"},
      {"ensure_resources_directory", junk, ""},
      {"list_user_resources", junk, ""},
      {"user_resource_path", Json{{"name", nullptr}},
       args_error("name", "user_resource_path", "invalid type: null, expected a string")},
      {"delete_user_resource", Json{{"name", 1.5}},
       args_error("name", "delete_user_resource", "invalid type: floating point `1.5`, expected a string")},
  };
  std::set<std::string> covered;
  for (const Row& r : rows) {
    covered.insert(r.command);
    // The command goes through the test app's own invoke, not through route().
    const Answer a = t_->invoke(r.command, r.payload);
    EXPECT_TRUE(a.done) << r.command;
    // An empty expected error marks a command without arguments: it must answer with JSON or
    // bytes, and if it does not, the error is printed.
    if (r.error.empty())
      EXPECT_TRUE(a.json || a.bytes) << r.command << ": " << a.error;
    else
      EXPECT_EQ(a.error, r.error) << r.command;
  }
  const auto names = quillavent_lib::command_names();
  // The equality fails both for a command that has no row here and for a row naming a command that
  // no longer exists.
  EXPECT_EQ(covered, std::set<std::string>(names.begin(), names.end()));
}

// Opening a named pipe for reading blocks until a writer appears, and /dev/zero never ends. Each
// read path must name the file's kind instead of hanging or reading forever.
TEST_F(Hostile, ReadsRefuseWhatIsNoRegularFileWithoutBlocking) {
  const fs::path fifo = scratch("pipe"), sock = scratch("socket"), zero = scratch("zero-link");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int s = bound_socket(sock);
  ASSERT_GE(s, 0);
  // The link checks that the kind is judged on where a path leads, not on the link itself.
  fs::create_symlink("/dev/zero", zero);
  const std::pair<fs::path, std::string> cases[] = {
      {fifo, "not a regular file (a named pipe)"},
      {sock, "not a regular file (a socket)"},
      {"/dev/zero", "not a regular file (a character device)"},
      {zero, "not a regular file (a character device)"},
      {root_, "Is a directory (os error 21)"},
  };
  for (const auto& [path, text] : cases) {
    for (const char* command : {"read_file_raw", "read_file_bytes", "read_file_base64"})
      EXPECT_EQ(t_->invoke(command, Json{{"path", path.string()}}).error, text) << command << " " << path;
    // The page's file-system service reads through the same open, for a path the user picked.
    t_->app->fs_scope().allow_file(path);
    // Each service wraps the same reason in its own words.
    EXPECT_EQ(route("plugin:fs|read_file", Json{{"path", path.string()}}).error,
              "failed to read file at path: " + path.string() + " with error: " + text);
    EXPECT_EQ(route("plugin:fs|read_text_file_lines", Json{{"path", path.string()}}).error,
              "failed to open file at path: " + path.string() + " with error: " + text);
    EXPECT_EQ(route("plugin:image|from_path", Json{{"path", path.string()}}).error,
              "cannot read the image " + path.string() + ": " + text);
  }
  ::close(s);
  // A regular file still reads whole, lines and all.
  std::ofstream(scratch("lines.txt")) << "one\r\ntwo\nthree";
  t_->app->fs_scope().allow_file(scratch("lines.txt"));
  const Answer first = route("plugin:fs|read_text_file_lines", Json{{"path", scratch("lines.txt").string()}});
  ASSERT_TRUE(first.json) << first.error;
  EXPECT_EQ((*first.json)["line"], "one");
  // The first answer carries the id under which the next lines are fetched.
  const Json id{{"id", (*first.json)["id"]}};
  EXPECT_EQ((*route("plugin:fs|read_text_file_lines_next", id).json)["line"], "two");
  EXPECT_EQ((*route("plugin:fs|read_text_file_lines_next", id).json)["line"], "three");
  EXPECT_EQ((*route("plugin:fs|read_text_file_lines_next", id).json)["line"], nullptr);
}

TEST_F(Hostile, ASaveOntoWhatIsNoRegularFileFailsAndLeavesItAsItWas) {
  const fs::path fifo = scratch("pipe"), sock = scratch("socket"), device = scratch("null-device");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int s = bound_socket(sock);
  ASSERT_GE(s, 0);
  // A device node of our own (the null device's numbers), never a system one.
  const bool own_device = ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  // A link to the pipe: the save must judge the pipe it leads to and leave the link itself in
  // place.
  fs::create_symlink(fifo, scratch("pipe-link"));
  struct Case {
    fs::path path;
    mode_t kind;
    std::string error;
  };
  std::vector<Case> cases{
      {fifo, S_IFIFO, "not a regular file (a named pipe)"},
      {scratch("pipe-link"), S_IFIFO, "not a regular file (a named pipe)"},
      {sock, S_IFSOCK, "not a regular file (a socket)"},
      {root_ / "scratch", S_IFDIR, "Is a directory (os error 21)"},
  };
  if (own_device) cases.push_back({device, S_IFCHR, "not a regular file (a character device)"});
  const Bytes body{'n', 'e', 'w'};
  for (const Case& c : cases) {
    // The header carries the path as it stands: it holds no character to escape.
    EXPECT_EQ(quillavent_lib::save_file(c.path.string(), true, body), c.error) << c.path;
    struct stat st {};
    // stat follows links, so for pipe-link this checks that the pipe is still a pipe.
    ASSERT_EQ(::stat(c.path.c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.path << " was replaced";
  }
  EXPECT_TRUE(fs::is_symlink(scratch("pipe-link")));
  // Nothing was left beside them: no temporary file was ever made.
  std::set<std::string> names;
  // A temporary file left by any failed save would show up in this listing.
  for (const auto& e : fs::directory_iterator(root_ / "scratch")) names.insert(e.path().filename().string());
  std::set<std::string> made{"pipe", "pipe-link", "socket"};
  if (own_device) made.insert("null-device");
  EXPECT_EQ(names, made);
  ::close(s);
}

TEST_F(Hostile, ScopesHoldForWhereAPathLeadsNotOnlyForItsText) {
  // The user's font folder is itself a link, as a shared fonts folder may be.
  const fs::path store = root_ / "font-store", fonts = root_ / "data" / "fonts";
  fs::create_directories(store);
  fs::create_directory_symlink(store, fonts);
  std::ofstream(store / "real.ttf") << "font";
  std::ofstream(scratch("secret.txt")) << "secret";
  fs::create_directories(scratch("outside"));
  std::ofstream(scratch("outside") / "deep.txt") << "secret";
  fs::create_symlink(scratch("secret.txt"), store / "out.ttf");
  fs::create_directory_symlink(scratch("outside"), store / "outdir");
  // A picked folder holding links out, and a picked link to a file.
  const fs::path picked = scratch("picked");
  fs::create_directories(picked / "inner");
  std::ofstream(picked / "inner" / "own.txt") << "own";
  fs::create_symlink(scratch("secret.txt"), picked / "escape");
  fs::create_directory_symlink(scratch("outside"), picked / "up");
  // picked is granted as a folder and photo-link.png as a single file; escape and up inside picked
  // point outside it.
  t_->app->fs_scope().allow_directory(picked);
  std::ofstream(scratch("photo.png")) << "photo";
  fs::create_symlink(scratch("photo.png"), scratch("photo-link.png"));
  t_->app->fs_scope().allow_file(scratch("photo-link.png"));

  // Turns an answer into text: the error, or the body's bytes, or the dumped JSON. That is why
  // read_text_file gives "\"own\"", mkdir gives "null", and exists gives "false".
  const auto call = [&](const std::string& op, const fs::path& path, Json extra = Json::object()) {
    extra["path"] = path.string();
    const Answer a = route("plugin:" + op, extra);
    if (!a.error.empty()) return a.error;
    if (a.bytes) return std::string(a.bytes->begin(), a.bytes->end());
    return a.json->dump();
  };
  const auto forbidden = [](const fs::path& p) { return "forbidden path: " + p.string(); };
  struct Case {
    std::string op;
    fs::path path;
    std::string answer;
    Json extra = Json::object();
  };
  // A path under a granted folder is refused when a link takes it elsewhere, even for exists and
  // for a recursive mkdir. Links that stay in bounds read as usual, such as the fonts folder
  // itself and the granted photo link. mkdir without recursive fails with os error 2 because "one"
  // does not exist.
  const Case cases[] = {
      {"fs|read_file", fonts / "real.ttf", "font"},
      {"fs|read_file", fonts / "out.ttf", forbidden(fonts / "out.ttf")},
      {"fs|read_file", fonts / "outdir" / "deep.txt", forbidden(fonts / "outdir" / "deep.txt")},
      {"fs|read_text_file", picked / "escape", forbidden(picked / "escape")},
      {"fs|read_text_file", picked / "inner" / "own.txt", "\"own\""},
      {"fs|read_text_file_lines", picked / "escape", forbidden(picked / "escape")},
      {"fs|read_dir", picked / "up", forbidden(picked / "up")},
      {"fs|exists", picked / "escape", forbidden(picked / "escape")},
      {"fs|exists", picked / "inner" / "none", "false"},
      {"fs|mkdir", picked / "up" / "made", forbidden(picked / "up" / "made")},
      {"fs|mkdir", picked / "up" / "a" / "b", forbidden(picked / "up" / "a" / "b"), {{"recursive", true}}},
      {"fs|mkdir", picked / "new" / "deeper", "null", {{"recursive", true}}},
      {"fs|mkdir", picked / "one" / "two", "failed to create directory at path: " + (picked / "one" / "two").string() +
                                             " with error: No such file or directory (os error 2)"},
      {"image|from_path", picked / "escape", forbidden(picked / "escape")},
      {"fs|read_file", scratch("photo-link.png"), "photo"},
  };
  // Each answer is matched in full, refusals included.
  for (const Case& c : cases) EXPECT_EQ(call(c.op, c.path, c.extra), c.answer) << c.op << " " << c.path;
  // Neither refused mkdir created anything through the link.
  EXPECT_FALSE(fs::exists(scratch("outside") / "made"));
  EXPECT_FALSE(fs::exists(scratch("outside") / "a"));
  EXPECT_TRUE(fs::is_directory(picked / "new" / "deeper"));
  const Answer listed = route("plugin:fs|read_dir", Json{{"path", picked.string()}});
  ASSERT_TRUE(listed.json) << listed.error;
  std::set<std::string> names;
  // Each entry gets a marker: "@" for a link and "/" for a folder. The listing shows links as
  // links and does not follow them out: escape is a file link, up is a link to a folder, new came
  // from the recursive mkdir, and one is missing because its mkdir failed.
  for (const Json& e : *listed.json)
    names.insert(e["name"].get<std::string>() + (e["isSymlink"] ? "@" : "") + (e["isDirectory"] ? "/" : ""));
  EXPECT_EQ(names, (std::set<std::string>{"inner/", "escape@", "up@/", "new/"}));
}

TEST_F(Hostile, ArgumentsThatAreNoJsonSayWhatIsWrongWithThem) {
  // As the channel hands them on: the text as sent, the arguments as null.
  const auto bound = [&](const std::string& text) {
    auto answer = std::make_shared<Answer>();
    Invocation call("read_file_raw", quillavent_shell::parse_args(text).value, {}, std::make_shared<CollectingReply>(answer),
                    text);
    const quillavent_shell::CallerInfo caller{"quillavent://localhost", "quillavent://localhost/index.html", "main"};
    quillavent_shell::route_call(*t_->app, caller, call);
    return answer->error;
  };
  const std::string arg = "invalid args `path` for command `read_file_raw`: ";
  const std::string lone = ", half of a UTF-16 pair, which is no Unicode character";
  // The cut-off input is the 9 characters {"path": , so the parser reaches its end at column 10.
  // Empty text is treated like {}: the required path is missing.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"path": "/tmp/a\ud800b"})", arg + "the text holds a lone surrogate \\ud800" + lone},
      {R"({"path": "/tmp/\udc00"})", arg + "the text holds a lone surrogate \\udc00" + lone},
      {R"({"path": "/tmp/\ud83d\ude00\ud800\u0041"})", arg + "the text holds a lone surrogate \\ud800" + lone},
      {R"({"path": "/tmp/\ud800\ud800"})", arg + "the text holds a lone surrogate \\ud800" + lone},
      {R"({"mode": {"x": "\udbff"}, "path": "/tmp/a"})", arg + "the text of key mode holds a lone surrogate \\udbff" + lone},
      {R"({"path": )", arg + "the arguments are not JSON: parse error at line 1, column 10: syntax error while parsing "
                               "value - unexpected end of input; expected '[', '{', or a literal"},
      {"", arg + "command read_file_raw missing required key path"},
      {"{}", arg + "command read_file_raw missing required key path"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(bound(text), error) << text;
}

TEST_F(Hostile, ALimitedReadNamesItsLimit) {
  // The limit counts whole bytes: a file of exactly 8 fits, and a file of 9 is refused with its
  // size and the limit's own text.
  const quillavent_shell::ReadLimit limit{8, "8 bytes allowed here"};
  std::ofstream(scratch("eight")) << "12345678";
  std::ofstream(scratch("nine")) << "123456789";
  auto fits = quillavent_shell::read_whole_file(scratch("eight").string(), limit);
  ASSERT_TRUE(std::holds_alternative<Bytes>(fits));
  EXPECT_EQ(std::get<Bytes>(fits).size(), 8u);
  auto over = quillavent_shell::read_whole_file(scratch("nine").string(), limit);
  ASSERT_TRUE(std::holds_alternative<quillavent_shell::FileError>(over));
  EXPECT_EQ(std::get<quillavent_shell::FileError>(over).text, "file too large: 9 bytes, more than the 8 bytes allowed here");
}

// Saves where the old file cannot be replaced by a renamed sibling. As root the
// test mounts a small tmpfs and fills it, and saves as another user (root
// passes every permission check); without root it saves as itself in a plain
// folder, where the rows that need another user's file are left out.
class SafeSaves : public Hostile {
 protected:
  void SetUp() override {
    Hostile::SetUp();
    disk_ = root_ / "disk";
    fs::create_directories(disk_);
    root_user_ = ::geteuid() == 0;
    // The tmpfs is mounted only as root. At 256 KiB, fill_disk finishes quickly; when the mount is
    // not made, mounted_ stays false and fill_disk does nothing.
    mounted_ = root_user_ && ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
  }
  void TearDown() override {
    // A lazy unmount detaches the mount even while it is busy, so the remove_all that follows
    // deletes the mount point, not the tmpfs contents.
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    Hostile::TearDown();
  }

  // Takes every free block, so no write that needs one can succeed.
  void fill_disk() {
    // Writes 4096-byte blocks until a write or flush fails, which on the tmpfs means every free
    // block is taken.
    if (!mounted_) return;
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }

  // A folder with the old file in it, the file writable by the saving user.
  fs::path folder_with_file(const std::string& name, mode_t folder_mode, bool file_is_savers) {
    const fs::path folder = disk_ / name;
    fs::create_directory(folder);
    const fs::path file = folder / "picture.png";
    std::ofstream(file, std::ios::binary) << old_;
    ::chmod(file.c_str(), 0666);
    if (root_user_ && file_is_savers) EXPECT_EQ(::chown(file.c_str(), kSaver, kSaver), 0);
    ::chmod(folder.c_str(), folder_mode);
    return file;
  }

  // The save as the saving user, in a child process when that means dropping root.
  std::optional<std::string> save(const fs::path& file, const std::string& body) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
    if (!root_user_) {
      auto err = quillavent_shell::replace_file_contents(file.string(), data, body.size());
      return err ? std::optional(err->text) : std::nullopt;
    }
    int pipe_fds[2];
    // Each side closes the end it does not use, so the parent's read sees end of file once the
    // child exits.
    EXPECT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      // Exit status 2 marks a failed drop, which the WEXITSTATUS check reports.
      if (::setgid(kSaver) != 0 || ::setuid(kSaver) != 0) ::_exit(2);
      auto err = quillavent_shell::replace_file_contents(file.string(), data, body.size());
      const std::string text = err ? "E" + err->text : "OK";
      [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // "OK" means no error; otherwise the leading "E" is stripped.
    if (text == "OK") return std::nullopt;
    return text.substr(1);
  }

  static constexpr uid_t kSaver = 65534;
  // The old file spans more than one 4096-byte block and ends in a marker; the new body is 64 KiB,
  // so a changed file never compares equal to old_.
  const std::string old_ = std::string(6000, 'o') + "the old picture";
  const std::string body_ = std::string(64 * 1024, 'n');
  fs::path disk_;
  bool root_user_ = false, mounted_ = false;
};

TEST_F(SafeSaves, AFolderThatRefusesTheTemporaryFileFailsTheSaveAndKeepsTheFile) {
  // In a 0555 folder the saving user cannot create the temporary file. As root that user is not
  // the folder's owner; without root even the owner lacks write permission. The file itself is
  // writable, yet the save fails and leaves the file unchanged.
  const fs::path file = folder_with_file("read-only", 0555, false);
  fill_disk();
  const auto error = save(file, body_);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "cannot save " + file.string() + ": its folder " + file.parent_path().string() +
                        " refuses the temporary file a save writes first (Permission denied (os error 13)); the file "
                        "was left as it was");
  EXPECT_TRUE(read(file) == old_) << "the old file changed";
  // A new file there fails as any write would, and nothing appears.
  EXPECT_EQ(save(file.parent_path() / "new.png", body_), "Permission denied (os error 13)");
  // Only picture.png is there: neither save left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SafeSaves, AStickyFolderNeverHasAnotherUsersFileWrittenInPlace) {
  if (!root_user_) GTEST_SKIP() << "needs a file of another user: run as root";
  // An 01777 folder lets anyone create the temporary file, but the sticky bit lets only the file's
  // owner replace it. Here the file is root's, so the save by kSaver fails with os error 1.
  const fs::path file = folder_with_file("sticky", 01777, false);
  EXPECT_EQ(save(file, body_), "cannot save " + file.string() + ": the sticky folder " + file.parent_path().string() +
                                   " lets only the file's owner replace it (Operation not permitted (os error 1)); the "
                                   "file was left as it was");
  EXPECT_TRUE(read(file) == old_) << "the old file changed";
  // On a full disk the temporary file cannot be written: the same file stays.
  fill_disk();
  const auto full = save(file, body_);
  ASSERT_TRUE(full);
  if (mounted_) EXPECT_EQ(*full, "No space left on device (os error 28)");
  EXPECT_TRUE(read(file) == old_) << "the old file changed";
  // The owner's own file in a sticky folder is replaced as anywhere else.
  fs::remove(disk_ / "filler");
  const fs::path own = folder_with_file("sticky-own", 01777, true);
  EXPECT_EQ(save(own, body_), std::nullopt);
  EXPECT_TRUE(read(own) == body_) << "the owner's file was not replaced";
  // Only the replaced file is left, so the temporary file was renamed over it.
  EXPECT_EQ(std::distance(fs::directory_iterator(own.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Hostile, AFileNamedNearTheLimitStillSaves) {
  // The temporary file's name must fit the folder as well as the file's own
  // does: 254 bytes of two-byte letters and ".png".
  std::string name;
  // 125 two-byte sequences plus ".png" make 250 + 4 = 254 bytes, one under the 255-byte name limit
  // common on Linux file systems. A temporary name much longer than the file's own would not fit.
  for (int i = 0; i < 125; ++i) name += "\xC3\xA9";
  const fs::path file = scratch(name + ".png");
  const Bytes body{1, 2, 3};
  const auto err = quillavent_shell::replace_file_contents(file.string(), body.data(), body.size());
  EXPECT_FALSE(err) << err->text;
  EXPECT_EQ(read(file), "\x01\x02\x03");
  // Only the saved file remains; no temporary file was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "scratch"), fs::directory_iterator()), 1);
}

TEST_F(Hostile, AnUnreadableSettingsFileIsKeptAsideAndToldOnce) {
  // The store folder may not exist yet in a new data home.
  fs::create_directories(data_file("").parent_path());
  const std::string broken = "{\"theme\": 2, \"recentFiles\": [\"/a.png\"";  // cut short
  std::ofstream(data_file("settings.json"), std::ios::binary) << broken;
  // settings.json.corrupt is already taken, so the broken file is kept as .corrupt.2 and the
  // earlier one is left alone.
  std::ofstream(data_file("settings.json.corrupt"), std::ios::binary) << "an earlier one";
  testing::internal::CaptureStderr();
  const Answer loaded = route("plugin:store|load", Json{{"path", "settings.json"}});
  const std::string line = testing::internal::GetCapturedStderr();
  const fs::path kept = data_file("settings.json.corrupt.2");
  ASSERT_TRUE(loaded.json) << loaded.error;
  // The first load answers with where the file was kept, and stderr gets one line saying so.
  EXPECT_EQ(*loaded.json, (Json{{"setAside", kept.string()}}));
  EXPECT_EQ(line, "Quillavent: " + data_file("settings.json").string() + " holds no JSON object; kept it as " +
                      kept.string() + " and started afresh\n");
  EXPECT_EQ(read(kept), broken);
  EXPECT_EQ(read(data_file("settings.json.corrupt")), "an earlier one");
  // The store starts empty, and the first set writes a file holding only that key while the kept
  // copy stays as it was.
  EXPECT_EQ(*route("plugin:store|keys", Json{{"path", "settings.json"}}).json, Json::array());
  route("plugin:store|set", Json{{"path", "settings.json"}, {"key", "theme"}, {"value", 1}});
  EXPECT_EQ(Json::parse(read(data_file("settings.json"))), (Json{{"theme", 1}}));
  EXPECT_EQ(read(kept), broken);
  // Told once: the next load answers as usual.
  EXPECT_EQ(*route("plugin:store|load", Json{{"path", "settings.json"}}).json, nullptr);

  // The host's own remembered folders meet a broken file first: it is kept
  // aside all the same, and the page's load is still told.
  t_ = std::make_unique<TestApp>();
  std::ofstream(data_file("settings.json"), std::ios::binary) << "[1, 2]";
  testing::internal::CaptureStderr();
  EXPECT_EQ(quillavent_lib::persist_directory(*t_->app, "lastOpenDirectory", root_.string()), std::nullopt);
  // Reading the capture only ends it; its line is not checked here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read(data_file("settings.json.corrupt.3")), "[1, 2]");
  EXPECT_EQ(Json::parse(read(data_file("settings.json")))["filesystem"]["lastOpenDirectory"], root_.string());
  EXPECT_EQ(*route("plugin:store|load", Json{{"path", "settings.json"}}).json,
            (Json{{"setAside", data_file("settings.json.corrupt.3").string()}}));

  // A pipe or a folder in its place is kept aside as well, or no setting
  // would ever be kept again.
  const std::pair<std::function<void(const fs::path&)>, std::string> kinds[] = {
      {[](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is not a regular file (a named pipe)"},
      {[](const fs::path& p) { fs::create_directory(p); }, "is a folder"},
      // An object nested far deeper than any setting would be copied level by
      // level on every later read.
      {[](const fs::path& p) {
         std::string deep;
         for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
         std::ofstream(p, std::ios::binary) << deep << 1 << std::string(100000, '}');
       },
       "nests too deeply"},
  };
  // .corrupt, .2 and .3 are taken, so the kinds are kept as .4, .5 and .6 in order.
  int n = 4;
  for (const auto& [make, fault] : kinds) {
    // A new app each time, so each load is the first for that app and gives the notice.
    t_ = std::make_unique<TestApp>();
    // Removes the regular file the previous set wrote, so the new kind can take its place.
    fs::remove(data_file("settings.json"));
    make(data_file("settings.json"));
    const fs::path kept_as = data_file("settings.json.corrupt." + std::to_string(n++));
    testing::internal::CaptureStderr();
    const Answer answer = route("plugin:store|load", Json{{"path", "settings.json"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillavent: " + data_file("settings.json").string() + " " + fault +
                                                           "; kept it as " + kept_as.string() + " and started afresh\n");
    ASSERT_TRUE(answer.json) << answer.error;
    EXPECT_EQ(*answer.json, (Json{{"setAside", kept_as.string()}}));
    route("plugin:store|set", Json{{"path", "settings.json"}, {"key", "theme"}, {"value", 2}});
    // After the set, a regular file holding only theme 2 stands where the broken one was.
    EXPECT_EQ(Json::parse(read(data_file("settings.json"))), (Json{{"theme", 2}})) << fault;
  }
}
