// The small disk: unshare, mount, fill.
#include "small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace test_support {
namespace {

bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Enters a mount namespace of this process's own, once: mounts made from
// then on are seen by this process and its children only.
bool enter_own_mount_namespace(std::string& why) {
  static int entered = -1;  // -1: not tried; else 1 or 0
  static std::string failure;
  if (entered < 0) {
    entered = 0;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root may lack the right to mount (a container): a user namespace of
    // its own then gives it one, as it does an ordinary user.
    if (uid == 0 && ::unshare(CLONE_NEWNS) == 0) {
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      failure = std::string("unshare of a user namespace: ") + std::strerror(errno);
    } else if (!write_text("/proc/self/setgroups", "deny") ||
               !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      failure = "the user namespace's id maps cannot be written";
    }
    // Nothing mounted here reaches the namespace it came from.
    if (failure.empty() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      failure = std::string("mount --make-rprivate /: ") + std::strerror(errno);
    if (failure.empty()) entered = 1;
  }
  why = failure;
  return entered == 1;
}

// Writes to `path` until the file system has no page left.
bool fill(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n > 0) continue;
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
  }
}

}  // namespace

std::optional<SmallDisk> SmallDisk::make(Kind kind, std::string& why) {
  if (!enter_own_mount_namespace(why)) return std::nullopt;
  std::string tmpl = (std::filesystem::temp_directory_path() / "small_disk.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    why = std::string("mkdtemp: ") + std::strerror(errno);
    return std::nullopt;
  }
  SmallDisk disk{std::filesystem::path(tmpl)};
  const unsigned long flags = kind == Kind::ReadOnly ? MS_RDONLY : 0;
  if (::mount("tmpfs", tmpl.c_str(), "tmpfs", flags | MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) {
    why = std::string("mount of a tmpfs: ") + std::strerror(errno);
    ::rmdir(tmpl.c_str());
    disk.path_.clear();
    return std::nullopt;
  }
  if (kind == Kind::Full && !fill(disk.path_ / kFiller)) {
    why = "the tmpfs would not fill up";
    return std::nullopt;
  }
  return disk;
}

SmallDisk::SmallDisk(SmallDisk&& other) noexcept : path_(std::exchange(other.path_, {})) {}

SmallDisk::~SmallDisk() {
  if (path_.empty()) return;
  ::umount2(path_.c_str(), MNT_DETACH);
  ::rmdir(path_.c_str());
}

}  // namespace test_support
