#include "session/caller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/drop_file.h"

namespace session {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

Caller Caller::on_the_terminal() {
  Caller c;
  if (::isatty(STDOUT_FILENO) != 0) c.fd_ = STDOUT_FILENO;
  return c;
}

Caller Caller::of_the_door(const std::filesystem::path& drop_file) {
  const console::Outcome<console::DropFile> drop = console::read_drop_file(drop_file.string());
  // A local door (comm type 0) runs on the terminal.
  if (!drop || drop->comm_type != console::CommType::Telnet) return on_the_terminal();
  Caller c;
  struct stat info {};
  if (::fstat(drop->handle, &info) == 0 && S_ISSOCK(info.st_mode)) {
    c.fd_ = drop->handle;
    c.socket_ = true;
  }
  return c;
}

void Caller::tell(std::string_view text) const {
  if (fd_ < 0) return;
  write_all(fd_, socket_ ? "\r\n" + std::string(text) + "\r\n" : std::string(text) + "\n");
}

}  // namespace session
