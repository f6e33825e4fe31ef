// The command channel's large path on the host's side: the caller check and
// the capability as on the command scheme, each answer form, and the sealed
// memory files that carry bytes across.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "lib/file_commands.hpp"
#include "shell/transfer.hpp"
#include "test_app.hpp"

using namespace quillavent_shell;
namespace fs = std::filesystem;

namespace {

const CallerInfo kLocal{"quillavent://localhost", "quillavent://localhost/index.html", "main"};

Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

std::string to_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes read_fd(const UniqueFd& fd) {
  auto r = read_to_end(fd.get());
  EXPECT_TRUE(std::holds_alternative<Bytes>(r));
  return std::holds_alternative<Bytes>(r) ? std::get<Bytes>(r) : Bytes();
}

UniqueFd sealed_copy(const Bytes& bytes) {
  auto [buffer, err] = SealedBuffer::copy_of(bytes);
  EXPECT_EQ(err, 0);
  return buffer->seal().first;
}

class TransferPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-transfer-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }

  // Routes one call and answers what was sent back; every call is answered exactly once.
  TransferAnswer call(const CallerInfo& caller, std::string command, Json args, Headers headers = {},
                      std::optional<UniqueFd> body = std::nullopt) {
    Json header_object = Json::object();
    for (const auto& [name, value] : headers.list()) header_object[name] = value;
    int sent = 0;
    TransferAnswer answer;
    route_transfer(*t_.app, caller, TransferRequest{std::move(command), args.dump(), header_object.dump(), std::move(body)},
                   [&](TransferAnswer a) {
                     ++sent;
                     answer = std::move(a);
                   });
    EXPECT_EQ(sent, 1);
    return answer;
  }

  TestApp t_;
  fs::path dir_;
};

TEST_F(TransferPath, RefusesCallersOutsideLocalContentWithoutLookingAtTheBody) {
  const std::string target = (dir_ / "out.bin").string();
  const Headers header({{"X-Quillavent-Path", target}});
  const CallerInfo refused[] = {
      {"null", "quillavent://localhost/index.html", "main"},  // a sandboxed frame
      {"https://example.com", "quillavent://localhost/index.html", "main"},
      {"quillavent://localhost", "https://example.com/", "main"},  // a view showing something else
  };
  for (const CallerInfo& caller : refused) {
    // An unsealed descriptor would be refused if it were looked at; a refused caller's never is.
    UniqueFd unsealed(::open(write("body.bin", {1, 2, 3}).c_str(), O_RDONLY | O_CLOEXEC));
    const TransferAnswer a = call(caller, "save_file", nullptr, header, std::move(unsealed));
    EXPECT_EQ(a.kind, "error") << caller.origin << " " << caller.view_uri;
    EXPECT_EQ(a.text, "command save_file refused: the caller is not the application's own content");
    EXPECT_FALSE(a.fd);
  }
  EXPECT_FALSE(fs::exists(target));

  // Local content with a body the sender could still change is refused too.
  UniqueFd unsealed(::open(write("body.bin", {1, 2, 3}).c_str(), O_RDONLY | O_CLOEXEC));
  const TransferAnswer a = call(kLocal, "save_file", nullptr, header, std::move(unsealed));
  EXPECT_EQ(a.text, "the command channel failed: the transferred bytes are not sealed");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(TransferPath, KeepsTheCapabilityAndTheFileSystemScope) {
  const Bytes content = random_bytes(5000, 1);
  const std::string picked = write("picked.bin", content);
  const std::string other = write("other.bin", content);
  t_.app->fs_scope().allow_file(picked);

  TransferAnswer outside = call(kLocal, "plugin:fs|read_file", {{"path", other}});
  EXPECT_EQ(outside.kind, "error");
  EXPECT_EQ(outside.text, "forbidden path: " + other);
  TransferAnswer inside = call(kLocal, "plugin:fs|read_file", {{"path", picked}});
  ASSERT_EQ(inside.kind, "bytes");
  EXPECT_EQ(read_fd(inside.fd), content);

  // Shell services stay the window "main"'s; a refused operation stays refused.
  CallerInfo elsewhere = kLocal;
  elsewhere.window_label = "other";
  EXPECT_EQ(call(elsewhere, "plugin:fs|read_file", {{"path", picked}}).text,
            "plugin:fs|read_file not allowed: the access-control list does not allow this operation");
  EXPECT_EQ(call(kLocal, "plugin:fs|write_file", {{"path", picked}}).text,
            "plugin:fs|write_file not allowed: the access-control list does not allow this operation");
}

TEST_F(TransferPath, AnswersEachFormOnceByDescriptorOrInline) {
  const Bytes content = random_bytes(100000, 2);
  const std::string file = write("picture.bin", content);

  // A regular file goes on as the command opened it: the same file, read by the receiver.
  TransferAnswer raw = call(kLocal, "read_file_raw", {{"path", file}});
  ASSERT_EQ(raw.kind, "bytes");
  struct stat answered {}, on_disk {};
  ASSERT_EQ(::fstat(raw.fd.get(), &answered), 0);
  ASSERT_EQ(::stat(file.c_str(), &on_disk), 0);
  EXPECT_EQ(answered.st_ino, on_disk.st_ino);
  EXPECT_EQ(read_fd(raw.fd), content);

  TransferAnswer folder = call(kLocal, "read_file_raw", {{"path", dir_.string()}});
  EXPECT_EQ(folder.kind, "error");
  EXPECT_EQ(folder.text, "Is a directory (os error 21)");

  TransferAnswer version = call(kLocal, "get_app_version", Json::object());
  EXPECT_EQ(version.kind, "json");
  EXPECT_EQ(version.text, "\"0.9.7\"");
  EXPECT_FALSE(version.fd);

  // A large JSON answer comes as a sealed memory file holding its text.
  TransferAnswer list = call(kLocal, "read_file_bytes", {{"path", file}});
  ASSERT_EQ(list.kind, "json");
  ASSERT_TRUE(list.fd);
  EXPECT_EQ(to_text(read_fd(list.fd)), Json(std::vector<int>(content.begin(), content.end())).dump());

  const Bytes body = random_bytes(1 << 20, 3);
  const std::string target = (dir_ / "saved.bin").string();
  TransferAnswer saved = call(kLocal, "save_file", nullptr, Headers({{"x-quillavent-path", target}}), sealed_copy(body));
  EXPECT_EQ(saved.kind, "json");
  EXPECT_EQ(saved.text, "null");
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), body);

  EXPECT_EQ(call(kLocal, "no_such_command", Json::object()).text, "Command no_such_command not found");
}

TEST_F(TransferPath, JsonTextIsWrittenExactlyFromTheBytes) {
  // Sizes around the base64 encoder's pieces of 49152 bytes.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 255u, 49151u, 49152u, 49153u, 98305u, 200000u}) {
    const Bytes content = random_bytes(n, static_cast<unsigned>(n));
    const std::string file = write("f.bin", content);
    auto bytes = quillavent_lib::read_file_bytes(file);
    auto base64 = quillavent_lib::read_file_base64(file);
    ASSERT_TRUE(std::holds_alternative<SealedBuffer>(bytes));
    ASSERT_TRUE(std::holds_alternative<SealedBuffer>(base64));
    EXPECT_EQ(to_text(read_fd(std::get<SealedBuffer>(bytes).seal().first)),
              Json(std::vector<int>(content.begin(), content.end())).dump())
        << n;
    EXPECT_EQ(to_text(read_fd(std::get<SealedBuffer>(base64).seal().first)),
              Json(quillavent_lib::base64_encode(content)).dump())
        << n;
    // A transport without descriptors parses the same text.
    EXPECT_EQ(t_.invoke("read_file_base64", Json{{"path", file}}).json, Json(quillavent_lib::base64_encode(content)));
    EXPECT_EQ(t_.invoke("read_file_raw", Json{{"path", file}}).bytes, content);
  }
}

TEST_F(TransferPath, HandsOnNoDescriptorForWhatIsNoRegularFileAndAnswersBadArgumentsOnce) {
  // What the receiver would read on its own is checked as every read is, so
  // the page's side is never handed a pipe that blocks or a device that never ends.
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "not a regular file (a named pipe)"},
      {"/dev/zero", "not a regular file (a character device)"},
  };
  for (const auto& [path, text] : cases) {
    for (const char* command : {"read_file_raw", "read_file_bytes"}) {
      const TransferAnswer a = call(kLocal, command, {{"path", path}});
      EXPECT_EQ(a.kind, "error") << command << " " << path;
      EXPECT_EQ(a.text, text) << command << " " << path;
      EXPECT_FALSE(a.fd);
    }
  }
  EXPECT_EQ(call(kLocal, "read_file_raw", {{"path", -1}}).text,
            "invalid args `path` for command `read_file_raw`: invalid type: integer `-1`, expected a string");
  EXPECT_EQ(call(kLocal, "plugin:clipboard|write_image", {{"width", "x"}}).kind, "error");
}

TEST(SharedBytes, SealedMeansUnchangeableAndOnlySealedFilesAreMapped) {
  const Bytes content{1, 2, 3, 4};
  UniqueFd fd = sealed_copy(content);
  EXPECT_EQ(::write(fd.get(), "x", 1), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(::ftruncate(fd.get(), 1), -1);
  auto [mapped, problem] = MappedBytes::map(std::move(fd));
  ASSERT_TRUE(mapped) << problem;
  EXPECT_EQ(Bytes(mapped->view().begin(), mapped->view().end()), content);

  auto [empty, none] = MappedBytes::map(sealed_copy({}));
  ASSERT_TRUE(empty) << none;
  EXPECT_TRUE(empty->view().empty());

  UniqueFd unsealed(::memfd_create("t", MFD_CLOEXEC));
  EXPECT_EQ(MappedBytes::map(std::move(unsealed)).second, "the transferred bytes are not sealed");
  UniqueFd regular(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(MappedBytes::map(std::move(regular)).second, "the transferred bytes are not sealed");
}

}  // namespace
