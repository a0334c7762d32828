#include "session/run_slots.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "session/caller.h"

namespace session {
namespace fs = std::filesystem;

HeldSlot::~HeldSlot() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
}

HeldSlot::HeldSlot(HeldSlot&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

struct SlotAccess {
  static void hold(HeldSlot& slot, fs::path path, int fd) {
    slot.path_ = std::move(path);
    slot.fd_ = fd;
  }
};

namespace {

// What a live slot says: the address of its caller. Nothing for a slot no
// run holds.
struct LiveSlot {
  bool live = false;
  std::string address;
};

LiveSlot look_at(const fs::path& slot) {
  LiveSlot seen;
  const int fd = ::open(slot.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return seen;
  seen.live = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (seen.live) {
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text);
    if (n > 0) seen.address.assign(text, static_cast<std::size_t>(n));
    if (const auto end = seen.address.find('\n'); end != std::string::npos) seen.address.resize(end);
  }
  ::close(fd);
  return seen;
}

struct Count {
  long live = 0;
  long from_address = 0;
};

// The live slots of the program; stale ones of this account's own are
// removed on the way (the run folder is sticky: nobody else's can be).
console::Outcome<Count> count(const fs::path& run_dir, std::string_view program, std::string_view address) {
  Count c;
  std::error_code error;
  const std::string prefix = std::string(program) + ".";
  for (const auto& entry : fs::directory_iterator(run_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const LiveSlot seen = look_at(entry.path());
    if (seen.live) {
      ++c.live;
      if (!address.empty() && seen.address == address) ++c.from_address;
      continue;
    }
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == ::getuid()) ::unlink(entry.path().c_str());
  }
  if (error) return console::Outcome<Count>::failure("run_dir " + run_dir.string() + ": " + error.message());
  return c;
}

SlotRequest refused(SlotRefusal::Why why, std::string fault = {}) {
  return SlotRequest::failure({.why = why, .fault = std::move(fault)});
}

SlotRequest make_slot(const fs::path& run_dir, std::string_view program, std::string_view address) {
  std::string pattern = (run_dir / (std::string(program) + ".XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return refused(SlotRefusal::Why::Fault, "run_dir " + run_dir.string() + ": " + std::strerror(errno));
  // Readable by every run, so that each can count it and read its address.
  ::fchmod(fd, 0644);
  ::flock(fd, LOCK_EX);
  write_all(fd, std::string(address) + "\n");
  HeldSlot slot;
  SlotAccess::hold(slot, pattern, fd);
  return slot;
}

}  // namespace

SlotRequest take_slot(const fs::path& run_dir, std::string_view program, std::string_view address,
                      const SlotLimits& limits) {
  const int dir = ::open(run_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return refused(SlotRefusal::Why::Fault, "run_dir " + run_dir.string() + ": " + std::strerror(errno));
  if (::access(run_dir.c_str(), W_OK | X_OK) != 0) {
    const std::string fault = "run_dir " + run_dir.string() + ": " + std::strerror(errno) + " for this account";
    ::close(dir);
    return refused(SlotRefusal::Why::Fault, fault);
  }
  while (::flock(dir, LOCK_EX) != 0 && errno == EINTR) {
  }
  SlotRequest request = [&] {
    const console::Outcome<Count> c = count(run_dir, program, address);
    if (!c) return refused(SlotRefusal::Why::Fault, c.why());
    if (c->live >= limits.max_sessions) return refused(SlotRefusal::Why::BoardFull);
    if (!address.empty() && c->from_address >= limits.max_per_address) return refused(SlotRefusal::Why::AddressFull);
    return make_slot(run_dir, program, address);
  }();
  ::close(dir);  // gives up the run folder's lock
  return request;
}

}  // namespace session
