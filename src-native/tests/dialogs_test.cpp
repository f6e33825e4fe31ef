#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "lib/dialogs.hpp"
#include "shell/services.hpp"
#include "test_app.hpp"

using quillavent_shell::Json;
namespace fs = std::filesystem;

namespace {

// Answers each dialog with the next scripted answer and remembers what it was asked.
class ScriptedDialogs final : public quillavent_shell::DialogService {
 public:
  std::deque<std::optional<std::vector<std::string>>> open_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::deque<bool> message_answers;
  bool drop_next = false;
  std::vector<quillavent_shell::OpenDialogOptions> opened;
  std::vector<quillavent_shell::SaveDialogOptions> saved;
  std::vector<quillavent_shell::MessageDialogOptions> messages;

  void open(quillavent_shell::OpenDialogOptions o,
            std::function<void(std::optional<std::vector<std::string>>)> answer) override {
    opened.push_back(o);
    if (std::exchange(drop_next, false)) return;  // the callback goes away unanswered
    auto a = open_answers.front();
    open_answers.pop_front();
    answer(a);
  }
  void save(quillavent_shell::SaveDialogOptions o, std::function<void(std::optional<std::string>)> answer) override {
    saved.push_back(o);
    auto a = save_answers.front();
    save_answers.pop_front();
    answer(a);
  }
  void message(quillavent_shell::MessageDialogOptions o, std::function<void(bool)> answer) override {
    messages.push_back(o);
    const bool a = message_answers.front();
    message_answers.pop_front();
    answer(a);
  }
};

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qv-dialogs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "Pictures");
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "work");
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    dialogs_ = std::make_shared<ScriptedDialogs>();
    t_ = std::make_unique<TestApp>(dialogs_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path settings() const { return root_ / "data" / "app.quillavent" / "settings.json"; }
  Json read_settings() const {
    std::ifstream in(settings());
    return Json::parse(in);
  }
  void write_settings(const std::string& text) const {
    fs::create_directories(settings().parent_path());
    std::ofstream(settings()) << text;
  }

  fs::path root_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<TestApp> t_;
};

}  // namespace

TEST_F(Dialogs, OpenTitlesAndFiltersFollowImagesOnly) {
  for (const Json& args : {Json::object(), Json{{"imagesOnly", nullptr}}, Json{{"imagesOnly", false}}}) {
    dialogs_->open_answers.push_back(std::nullopt);
    EXPECT_EQ(t_->invoke("open_files", args).json, Json::array());
    EXPECT_EQ(dialogs_->opened.back().title, "Open");
    EXPECT_TRUE(dialogs_->opened.back().filters.empty());
    EXPECT_TRUE(dialogs_->opened.back().multiple);
    EXPECT_FALSE(dialogs_->opened.back().attach_to_main_window);
  }
  dialogs_->open_answers.push_back(std::nullopt);
  t_->invoke("open_files", Json{{"imagesOnly", true}});
  const auto& o = dialogs_->opened.back();
  EXPECT_EQ(o.title, "Open Image");
  ASSERT_EQ(o.filters.size(), 2u);
  EXPECT_EQ(o.filters[0].name, "Images");
  ASSERT_EQ(o.filters[0].extensions.size(), 61u);
  EXPECT_EQ(o.filters[0].extensions.front(), "png");
  EXPECT_EQ(o.filters[0].extensions.back(), "lbm");
  EXPECT_EQ(o.filters[1].name, "All files");
  EXPECT_EQ(o.filters[1].extensions, std::vector<std::string>{"*"});
  // A cancelled dialog remembers nothing.
  EXPECT_FALSE(fs::exists(settings()));
  EXPECT_EQ(t_->invoke("open_files", Json{{"imagesOnly", 1}}).error,
            "invalid args `imagesOnly` for command `open_files`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(dialogs_->opened.size(), 4u);
}

TEST_F(Dialogs, OpenAnswersEntriesAndRemembersTheFirstFolder) {
  const std::string dir = (root_ / "work").string();
  dialogs_->open_answers.push_back(std::vector<std::string>{dir + "/a.png", dir + "/b.jpg", dir + "/\xff.png"});
  const Json answer = *t_->invoke("open_files", Json{{"imagesOnly", true}}).json;
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], (Json{{"name", "a.png"}, {"path", dir + "/a.png"}}));
  EXPECT_EQ(answer[1]["name"], "b.jpg");
  EXPECT_EQ(answer[2]["name"], "unknown");
  EXPECT_EQ(answer[2]["path"], dir + "/\xEF\xBF\xBD.png");
  EXPECT_EQ(read_settings()["filesystem"]["lastOpenDirectory"], dir);
  // The next dialog starts there.
  dialogs_->open_answers.push_back(std::nullopt);
  t_->invoke("open_files", Json::object());
  EXPECT_EQ(dialogs_->opened.back().directory, dir);
}

TEST_F(Dialogs, StaleAndMalformedRecordsFallBack) {
  write_settings(R"({"theme": 2, "filesystem": {"lastOpenDirectory": "/no/such/folder"}})");
  dialogs_->open_answers.push_back(std::nullopt);
  t_->invoke("open_files", Json::object());
  EXPECT_EQ(dialogs_->opened.back().directory, (root_ / "home" / "Pictures").string());

  setenv("XDG_PICTURES_DIR", (root_ / "work").c_str(), 1);
  EXPECT_EQ(quillavent_lib::default_open_directory(), (root_ / "work").string());
  setenv("XDG_PICTURES_DIR", "/no/such", 1);
  fs::remove(root_ / "home" / "Pictures");
  EXPECT_EQ(quillavent_lib::default_open_directory(), (root_ / "home").string());
  setenv("HOME", "/no/such/home", 1);
  EXPECT_EQ(quillavent_lib::default_open_directory(), "/");
  setenv("HOME", (root_ / "home").c_str(), 1);

  // A record that is not an object is read as nothing and replaced by the next write.
  write_settings(R"({"theme": 2, "filesystem": ["x"]})");
  EXPECT_EQ(quillavent_lib::stored_directory(*t_->app, "lastOpenDirectory"), std::nullopt);
  dialogs_->save_answers.push_back((root_ / "work" / "out.png").string());
  EXPECT_EQ(t_->invoke("pick_save_path", Json{{"defaultName", "out.png"}}).json, Json((root_ / "work" / "out.png").string()));
  const Json s = read_settings();
  EXPECT_EQ(s["theme"], 2);
  EXPECT_EQ(s["filesystem"], (Json{{"lastSaveDirectory", (root_ / "work").string()}}));
}

TEST_F(Dialogs, SaveUsesItsKeyFilterAndStartingFolder) {
  const std::string work = (root_ / "work").string();
  fs::create_directories(root_ / "exports");
  const std::string exports = (root_ / "exports").string();
  write_settings(R"({"filesystem": {"lastExportDirectory": ")" + exports + R"(", "lastSaveDirectory": ")" + work + R"("}})");

  dialogs_->save_answers.push_back(std::nullopt);
  EXPECT_EQ(t_->invoke("pick_save_path", Json{{"defaultName", "photo.Png"}, {"defaultDirectory", "/no/such"},
                                              {"directoryKey", "lastExportDirectory"}})
                .json,
            Json(nullptr));
  auto o = dialogs_->saved.back();
  EXPECT_EQ(o.title, "Save");
  EXPECT_EQ(o.directory, exports);
  EXPECT_EQ(o.file_name, "photo.Png");
  ASSERT_EQ(o.filters.size(), 1u);
  EXPECT_EQ(o.filters[0].name, "PNG");
  EXPECT_EQ(o.filters[0].extensions, std::vector<std::string>{"png"});

  dialogs_->save_answers.push_back(work + "/new/x.tar.gz");
  fs::create_directories(root_ / "work" / "new");
  t_->invoke("pick_save_path", Json{{"defaultName", "x.tar.gz"}, {"defaultDirectory", work},
                                    {"directoryKey", "lastExportDirectory"}});
  EXPECT_EQ(dialogs_->saved.back().directory, work);
  EXPECT_EQ(dialogs_->saved.back().filters[0].name, "GZ");
  const Json s = read_settings()["filesystem"];
  EXPECT_EQ(s["lastExportDirectory"], work + "/new");
  EXPECT_EQ(s["lastSaveDirectory"], work);

  for (const char* name : {"README", ".bashrc", "folder/"}) EXPECT_FALSE(quillavent_lib::save_filter_for(name)) << name;
  EXPECT_EQ(t_->invoke("pick_save_path", Json::object()).error,
            "invalid args `defaultName` for command `pick_save_path`: command pick_save_path missing required key "
            "defaultName");
}

TEST_F(Dialogs, ConfirmAnswersTheChoiceWithOkAndCancel) {
  dialogs_->message_answers = {true, false};
  EXPECT_EQ(t_->invoke("confirm_dialog", Json{{"title", "Quit"}, {"message", "Discard?"}}).json, Json(true));
  EXPECT_EQ(t_->invoke("confirm_dialog", Json{{"title", "Quit"}, {"message", "Discard?"}}).json, Json(false));
  const auto& m = dialogs_->messages.back();
  EXPECT_EQ(m.title, "Quit");
  EXPECT_EQ(m.message, "Discard?");
  EXPECT_EQ(m.buttons, quillavent_shell::MessageButtons::OkCancel);
  EXPECT_EQ(m.kind, quillavent_shell::MessageKind::Info);
}

TEST_F(Dialogs, AnUnsavableStoreCostsOneLineAndTheAnswerStands) {
  // The data folder is a file, so the settings store cannot be written.
  fs::remove_all(root_ / "data" / "app.quillavent");
  std::ofstream(root_ / "data" / "app.quillavent") << "not a folder";
  const std::string file = (root_ / "work" / "a.png").string();
  dialogs_->open_answers.push_back(std::vector<std::string>{file});
  testing::internal::CaptureStderr();
  const auto answer = t_->invoke("open_files", Json::object());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.json);
  EXPECT_EQ((*answer.json)[0]["path"], file);
  EXPECT_EQ(err.rfind("Quillavent: failed to persist last open directory: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(Dialogs, ADroppedCallbackFailsTheCommand) {
  dialogs_->drop_next = true;
  const auto answer = t_->invoke("open_files", Json::object());
  EXPECT_FALSE(answer.json);
  EXPECT_NE(answer.error.find("the dialog ended without an answer"), std::string::npos) << answer.error;
}

TEST_F(Dialogs, TwoFoldersRememberedAtOnceAreBothKept) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([this, i] {
      EXPECT_EQ(quillavent_lib::persist_directory(*t_->app, "key" + std::to_string(i), "/f" + std::to_string(i)),
                std::nullopt);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(read_settings()["filesystem"].size(), 8u);
}
